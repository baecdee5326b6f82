/*
 * Lets the user edit the program's options in a modal dialog and carries the choices between the
 * stored settings, the dialog's fields and its controls. RunOptions copies the settings into the
 * fields and opens the dialog, LoadControls puts the fields into the controls, and on OK
 * ReadControls brings them back for RunOptions to store. Fixed list entries stand for empty
 * fields: they are put in on loading and taken out on reading. Storing starts only after DoModal
 * has returned IDOK, so Reset alone changes no setting.
 */
#include "dialogs/OptionDialog.h"

#include <iterator>
#include <optional>

#include "commands/PageStyles.h"
#include "host/BrowserTable.h"
#include "output/PrintCopy.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/LanguagePack.h"
#include "settings/Messages.h"
#include "settings/Settings.h"
#include "toolbar/ToolboxEntries.h"
#include "vl/shdocvw.h"
#include "vl/winsystem.h"

namespace {

// An empty folder stays empty rather than becoming the root "\". "C:\data" gains a backslash,
// while "C:/data/" is left as it is.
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
    // Only neighbours are compared: A, A, B gives two entries, but A, B, A gives three.
    if (previous && *previous == name) continue;
    previous = &name;
    LRESULT at = SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (selection == CB_ERR && at != CB_ERR && name == selected) selection = at;
  }
  // Without a match selection is still CB_ERR (-1), which clears the selection. SelectedText then
  // returns false and the field behind the list keeps its value.
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// The selected entry's text; false when nothing is selected.
bool SelectedText(HWND dialog, int id, std::wstring* text) {
  LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return false;
  LRESULT length = SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length == CB_ERR) return false;
  // CB_GETLBTEXTLEN does not count the terminating null that CB_GETLBTEXT writes, hence one
  // character more.
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  if (SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buffer.data())) ==
      CB_ERR)
    return false;
  buffer.resize(static_cast<std::size_t>(length));
  *text = buffer.c_str();
  return true;
}

HINSTANCE OwnModule() { return vl::ModuleOf(reinterpret_cast<const void*>(&FillList)); }

// Null when there is no browser or it gives no window; the dialog then opens without an owner.
HWND BrowserWindow(IWebBrowser2* browser) {
  SHANDLE_PTR hwnd = 0;
  if (!browser || FAILED(browser->get_HWND(&hwnd))) return nullptr;
  return reinterpret_cast<HWND>(hwnd);
}

// The print lists in the interface language; their order gives the value.
std::vector<std::wstring> LinkEntries() {
  std::vector<std::wstring> names;
  for (const wchar_t* name : kLinkAddressEntries)
    names.push_back(LanguagePack::Instance().Translate(L"Dialog::Options", name, L""));
  return names;
}

// The locale entry comes first, so a place here is one more than in kPaperEntries: 0 the locale's,
// 1 A4, 2 Letter. LoadControls and ReadControls rely on this order.
std::vector<std::wstring> PaperEntries() {
  std::vector<std::wstring> names{LanguagePack::Instance().Translate(L"Dialog::Options", kLocalePaperEntry, L"")};
  names.insert(names.end(), std::begin(kPaperEntries), std::end(kPaperEntries));
  return names;
}

// The entry's place in the list, -1 when it is none of them.
int IndexOf(const std::vector<std::wstring>& names, const std::wstring& text) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int>(i);
  return -1;
}

// "" for the page style's margin, else whole millimetres within the range; nothing for other text.
std::optional<long> MarginOfText(const std::wstring& text) {
  std::size_t a = text.find_first_not_of(L" \t"), b = text.find_last_not_of(L" \t");
  // Blank text gives -1, the value for the page style's margin. A typed "-1" cannot, since its
  // minus sign fails the digit test below.
  if (a == std::wstring::npos) return -1;
  // For "  12 " a is 2 and b is 3, so two characters are taken and "12" remains. A blank inside,
  // as in "1 2", is kept and then refused.
  const std::wstring digits = text.substr(a, b - a + 1);
  // The limit counts characters, not the value: "007" gives 7, "0012" is refused. It also keeps
  // wcstol far from overflow.
  if (digits.size() > 3 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
  const long mm = std::wcstol(digits.c_str(), nullptr, 10);
  if (mm > settings::kMaxPrintMargin) return std::nullopt;
  return mm;
}

// Text beyond 63 characters is cut off, since the buffer must also hold the null.
std::wstring ControlText(HWND dialog, int id) {
  wchar_t buffer[64] = {};
  GetDlgItemTextW(dialog, id, buffer, static_cast<int>(std::size(buffer)));
  return buffer;
}

// The separator can be selected like the other entries, so choosing it counts as the built-in
// language too.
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

// The dialog gets a plain pointer to this object, which stays valid because DialogBoxParamW
// returns only after the dialog has ended.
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
  // The fixed names go into the fields themselves because FillList selects by exact text.
  // ReadControls turns them back into empty strings.
  if (language.empty()) language = kDefaultLanguageEntry;
  if (pageStyle.empty()) pageStyle = kNoPageStyleEntry;
  FillList(dialog, kOptionLanguageId, LanguageEntries(), language);
  FillList(dialog, kOptionThemeId, ThemeEntries(), theme);
  FillList(dialog, kOptionPageStyleId, PageStyleEntries(), pageStyle);
  CheckDlgButton(dialog, kOptionAutoUpdateId, autoUpdate ? BST_CHECKED : BST_UNCHECKED);
  const std::vector<std::wstring> links = LinkEntries(), papers = PaperEntries();
  // The number is turned into its entry's text for FillList: 1 selects the second entry. A value
  // outside 0 to 2 falls back to the first, which keeps the index within the list.
  FillList(dialog, kOptionLinkAddressesId, links, links[linkAddresses >= 0 && linkAddresses <= 2 ? linkAddresses : 0]);
  FillList(dialog, kOptionPaperId, papers, paper.empty() ? papers[0] : paper);
  // A negative margin shows as an empty box, which MarginOfText reads back as -1.
  SetDlgItemTextW(dialog, kOptionMarginId, margin >= 0 ? std::to_wstring(margin).c_str() : L"");
  CheckDlgButton(dialog, kOptionHeaderFooterId, headerFooter ? BST_CHECKED : BST_UNCHECKED);
}

bool OptionDialog::ReadControls(HWND dialog) {
  // Checked before a field is changed, so a refused margin leaves the object as it was.
  const std::optional<long> mm = MarginOfText(ControlText(dialog, kOptionMarginId));
  if (!mm) {
    ShowError(L"The margin is a whole number of millimetres from 0 to 50, or empty for the page style's margin.", L"",
              dialog);
    return false;
  }
  margin = *mm;
  autoUpdate = IsDlgButtonChecked(dialog, kOptionAutoUpdateId) == BST_CHECKED ? 1 : 0;
  headerFooter = IsDlgButtonChecked(dialog, kOptionHeaderFooterId) == BST_CHECKED ? 1 : 0;
  if (SelectedText(dialog, kOptionLanguageId, &language) && SelectedText(dialog, kOptionPageStyleId, &pageStyle))
    SelectedText(dialog, kOptionThemeId, &theme);
  if (language == kDefaultLanguageEntry) language.clear();
  if (pageStyle == kNoPageStyleEntry) pageStyle.clear();
  std::wstring text;
  // Looked up by text, not by combo box position, because FillList drops a name equal to its
  // neighbour and the positions could then differ. Without a selection or a match the old value
  // stays.
  if (SelectedText(dialog, kOptionLinkAddressesId, &text))
    if (int at = IndexOf(LinkEntries(), text); at >= 0) linkAddresses = at;
  // Place 0 is stored as an empty string; place 2 gives kPaperEntries[1], "Letter".
  if (SelectedText(dialog, kOptionPaperId, &text))
    if (int at = IndexOf(PaperEntries(), text); at >= 0) paper = at == 0 ? L"" : kPaperEntries[at - 1];
  return true;
}

void OptionDialog::Reset(HWND dialog) {
  language = kDefaultLanguageEntry;
  pageStyle = L"Novel";
  theme = L"Orange";
  autoUpdate = 1;
  linkAddresses = 0;
  headerFooter = 0;
  paper.clear();
  margin = -1;
  LoadControls(dialog);
}

INT_PTR OptionDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before Initialize, so that messages the controls send while being filled already find
    // the object.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<OptionDialog*>(lParam)->Initialize(dialog);
    return TRUE;
  }
  // Windows sends some messages, WM_SETFONT among them, before WM_INITDIALOG. The pointer is still
  // null then, and they are left to the default handling.
  auto* self = reinterpret_cast<OptionDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // BN_CLICKED is 0, which is also the high word when Enter or Esc arrives as IDOK or IDCANCEL, so
  // those keys pass this test.
  if (message != WM_COMMAND || !self || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      if (!self->ReadControls(dialog)) return TRUE;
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

namespace {

// Only what changed is written: an OK that changed no print option leaves them unstored.
void StorePrintOptions(const OptionDialog& dialog) {
  auto linkAddresses = Setting(settings::PrintLinkAddresses, registry_value::kAlwaysSave);
  auto headerFooter = Setting(settings::PrintHeaderFooter, registry_value::kAlwaysSave);
  auto paper = Setting(settings::PrintPaper, registry_value::kAlwaysSave);
  auto margin = Setting(settings::PrintMargin, registry_value::kAlwaysSave);
  if (dialog.linkAddresses != linkAddresses.value()) linkAddresses = dialog.linkAddresses;
  // Compared in the same 1 or 0 form that RunOptions gave the dialog.
  if (dialog.headerFooter != (headerFooter.value() ? 1 : 0)) headerFooter = dialog.headerFooter;
  if (dialog.paper != paper.value()) paper = dialog.paper;
  if (dialog.margin != margin.value()) margin = dialog.margin;
}

}  // namespace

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
  auto linkAddresses = Setting(settings::PrintLinkAddresses, registry_value::kNoSaveOnExit);
  auto headerFooter = Setting(settings::PrintHeaderFooter, registry_value::kNoSaveOnExit);
  auto paper = Setting(settings::PrintPaper, registry_value::kNoSaveOnExit);
  auto margin = Setting(settings::PrintMargin, registry_value::kNoSaveOnExit);
  dialog.linkAddresses = static_cast<int>(linkAddresses.value());
  dialog.headerFooter = headerFooter.value() ? 1 : 0;
  // Shown as the printer takes it: a value it would not read shows as the default.
  if (auto name = PrintPaperName(paper.value())) dialog.paper = *name == L"a4" ? kPaperEntries[0] : kPaperEntries[1];
  // A stored margin outside the range becomes -1 in the dialog. StorePrintOptions then sees a
  // difference, so OK replaces the stored value even if the user did not touch the box.
  dialog.margin = margin.value() >= 0 && margin.value() <= settings::kMaxPrintMargin ? margin.value() : -1;
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (dialog.DoModal(BrowserWindow(browser.get())) != IDOK) return 2;
  StorePrintOptions(dialog);

  // Taken before SelectLanguage, which may change the stored language and so hide the difference.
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
