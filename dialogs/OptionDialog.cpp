#include "dialogs/OptionDialog.h"

#include "commands/PageStyles.h"
#include "host/BrowserTable.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/LanguagePack.h"
#include "settings/Settings.h"
#include "toolbar/ToolboxEntries.h"
#include "vl/shdocvw.h"
#include "vl/winsystem.h"

namespace {

std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// Empties the list and fills it, a name equal to the one before it added once; the first entry equal
// to selected (exactly) becomes the selection.
void FillList(HWND dialog, int id, const std::vector<std::wstring>& names, const std::wstring& selected) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  const std::wstring* previous = nullptr;
  LRESULT selection = CB_ERR;
  for (const std::wstring& name : names) {
    if (previous && *previous == name) continue;
    previous = &name;
    LRESULT at = SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (selection == CB_ERR && at != CB_ERR && name == selected) selection = at;
  }
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// The selected entry's text; false when nothing is selected.
bool SelectedText(HWND dialog, int id, std::wstring* text) {
  LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return false;
  LRESULT length = SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length == CB_ERR) return false;
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  if (SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buffer.data())) ==
      CB_ERR)
    return false;
  buffer.resize(static_cast<std::size_t>(length));
  *text = buffer.c_str();
  return true;
}

HINSTANCE OwnModule() { return vl::ModuleOf(reinterpret_cast<const void*>(&FillList)); }

HWND BrowserWindow(IWebBrowser2* browser) {
  SHANDLE_PTR hwnd = 0;
  if (!browser || FAILED(browser->get_HWND(&hwnd))) return nullptr;
  return reinterpret_cast<HWND>(hwnd);
}

bool MeansBuiltInLanguage(const std::wstring& language) {
  return language.empty() || language == kDefaultLanguageEntry || language == kListSeparator;
}

}  // namespace

std::vector<std::wstring> OptionDialog::LanguageEntries() {
  std::vector<std::wstring> names = ListLanguages();
  if (!names.empty()) names.push_back(kListSeparator);
  names.push_back(kDefaultLanguageEntry);
  return names;
}

std::vector<std::wstring> OptionDialog::ThemeEntries() {
  std::vector<std::wstring> names;
  for (const std::wstring& path : ListFolders(WithSeparator(DataFolder(L"resources")) + L"toolbar\\", false)) {
    std::wstring name = FileNameOfPath(path);
    if (name != L"." && name != L"..") names.push_back(name);
  }
  return names;
}

std::vector<std::wstring> OptionDialog::PageStyleEntries() {
  std::vector<std::wstring> names = PageStyles::Instance().GetStyleNames();
  if (!names.empty()) names.push_back(kListSeparator);
  names.push_back(kNoPageStyleEntry);
  return names;
}

INT_PTR OptionDialog::DoModal(HWND parent) {
  return DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(kOptionDialogId), parent, &OptionDialog::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void OptionDialog::Initialize(HWND dialog) {
  vl::CenterWindow(dialog, GetParent(dialog));
  // Translated first, so the fixed list entries put in afterwards stay as they are.
  LanguagePack::Instance().LocalizeDialog(dialog, L"Dialog::Options");
  LoadControls(dialog);
}

void OptionDialog::LoadControls(HWND dialog) {
  if (language.empty()) language = kDefaultLanguageEntry;
  if (pageStyle.empty()) pageStyle = kNoPageStyleEntry;
  FillList(dialog, kOptionLanguageId, LanguageEntries(), language);
  FillList(dialog, kOptionThemeId, ThemeEntries(), theme);
  FillList(dialog, kOptionPageStyleId, PageStyleEntries(), pageStyle);
  CheckDlgButton(dialog, kOptionAutoUpdateId, autoUpdate ? BST_CHECKED : BST_UNCHECKED);
}

void OptionDialog::ReadControls(HWND dialog) {
  autoUpdate = IsDlgButtonChecked(dialog, kOptionAutoUpdateId) == BST_CHECKED ? 1 : 0;
  if (SelectedText(dialog, kOptionLanguageId, &language) && SelectedText(dialog, kOptionPageStyleId, &pageStyle))
    SelectedText(dialog, kOptionThemeId, &theme);
  if (language == kDefaultLanguageEntry) language.clear();
  if (pageStyle == kNoPageStyleEntry) pageStyle.clear();
}

void OptionDialog::Reset(HWND dialog) {
  language = kDefaultLanguageEntry;
  pageStyle = L"Novel";
  theme = L"Orange";
  autoUpdate = 1;
  LoadControls(dialog);
}

INT_PTR OptionDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<OptionDialog*>(lParam)->Initialize(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<OptionDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message != WM_COMMAND || !self || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      self->ReadControls(dialog);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kOptionResetId:
      self->Reset(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

int RunOptions(int browserIndex) {
  auto autoUpdate = Setting(settings::AutoUpdate, registry_value::kAlwaysSave);
  auto language = Setting(settings::Language, registry_value::kAlwaysSave);
  auto theme = Setting(settings::ThemeName, registry_value::kAlwaysSave);
  auto pageStyle = Setting(settings::PageStyleGrab, registry_value::kAlwaysSave);

  OptionDialog dialog;
  dialog.autoUpdate = autoUpdate.value() ? 1 : 0;
  dialog.language = language.value();
  dialog.theme = theme.value();
  dialog.pageStyle = pageStyle.value();
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (dialog.DoModal(BrowserWindow(browser.get())) != IDOK) return 2;

  bool rebuildToolbar = dialog.language != language.value();
  // SelectLanguage stores the name of the table actually loaded: a file that cannot be read leaves
  // the previous one, and that is what stays stored.
  SelectLanguage(MeansBuiltInLanguage(dialog.language) ? std::wstring() : dialog.language);
  pageStyle = dialog.pageStyle;
  if (dialog.theme != theme.value()) {
    theme = dialog.theme;
    rebuildToolbar = true;
  }
  if (rebuildToolbar) ReloadToolbox(browserIndex, dialog.theme);
  autoUpdate = dialog.autoUpdate;
  return 2;
}
