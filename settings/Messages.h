// Every message box the add-on shows goes through here: a default caption and the texts translated
// through the active language's "Message" section.
#pragma once

#include <string>

#include "vl/wintypes.h"

// The caption used when none is given.
inline constexpr const wchar_t* kProductTitle = L"Vellora for IE";

// The message box's result (IDOK, IDYES, ...).
int ShowMessage(HWND owner, const std::wstring& caption, const std::wstring& text, UINT style);
// ShowMessage with the error icon.
int ShowError(const std::wstring& text, const std::wstring& caption = L"", HWND owner = nullptr);
