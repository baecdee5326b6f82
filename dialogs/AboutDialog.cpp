/*
 * Runs a modal dialog whose text control holds placeholders, which Initialize fills from the
 * module's version block before the dialog is shown. Proc closes the dialog with the id of the
 * pressed button, and DoModal returns that id so the caller can act on it.
 */
#include "dialogs/AboutDialog.h"

#include "settings/LanguagePack.h"
#include "settings/ModuleVersion.h"
#include "vl/winsystem.h"

namespace {

constexpr int kMaxInfoText = 1024;

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  // The search resumes behind the inserted text, so a value that contains its own placeholder is
  // not expanded again and the loop ends.
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The address of a function in this module identifies the module, so the dialog template is looked
// up here and not in the host program.
HINSTANCE OwnModule() { return vl::ModuleOf(reinterpret_cast<const void*>(&ReplaceAll)); }

}  // namespace

std::wstring AboutDialog::FillPlaceholders(std::wstring text, const std::wstring& name, const std::wstring& version,
                                           const std::wstring& copyright) {
  ReplaceAll(text, L"#ProductName#", name);
  ReplaceAll(text, L"#ProductVersion#", version);
  ReplaceAll(text, L"#LegalCopyright#", copyright);
  return text;
}

INT_PTR AboutDialog::DoModal(HWND parent) {
  return DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(kAboutDialogId), parent, &AboutDialog::Proc,
                         reinterpret_cast<LPARAM>(this));
}

void AboutDialog::Initialize(HWND dialog) {
  vl::CenterWindow(dialog, GetParent(dialog));
  // Localized before the text is read below, so the placeholders are filled in the text the
  // control finally holds.
  LanguagePack::Instance().LocalizeDialog(dialog, L"Dialog::About");
  CModuleVersion version;
  if (!version.OpenOwnModule()) return;  // the placeholders stay visible
  wchar_t buffer[kMaxInfoText + 1] = {};
  GetDlgItemTextW(dialog, kAboutTextId, buffer, kMaxInfoText + 1);
  std::wstring text = FillPlaceholders(buffer, version.GetValue(L"ProductName"), version.GetValue(L"ProductVersion"),
                                       version.GetValue(L"LegalCopyright"));
  SetDlgItemTextW(dialog, kAboutTextId, text.c_str());
}

INT_PTR AboutDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    Initialize(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL || id == kAboutCheckUpdateId) {
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}
