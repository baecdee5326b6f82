/*
 * Shows a message box after running caption and text through the active language pack, and returns
 * the button the user chose.
 */
#include "settings/Messages.h"

#include "settings/LanguagePack.h"
#include "vl/windialogs.h"

int ShowMessage(HWND owner, const std::wstring& caption, const std::wstring& text, UINT style) {
  const LanguagePack& pack = LanguagePack::Instance();
  // The default title is substituted before translation, so a language pack can translate it too.
  std::wstring shownCaption = pack.Translate(L"Message", caption.empty() ? kProductTitle : caption, L"");
  std::wstring shownText = pack.Translate(L"Message", text, L"");
  return MessageBoxW(owner, shownText.c_str(), shownCaption.c_str(), style);
}

int ShowError(const std::wstring& text, const std::wstring& caption, HWND owner) {
  return ShowMessage(owner, caption, text, MB_ICONERROR);
}
