// Mailing the page, or the part the user chose, as an HTML attachment.
#pragma once

#include <string>

#include "output/OutputEntries.h"

inline constexpr const wchar_t* kSendEmailFailedMessage = L"Can't send by Email, Please check email client setting.";

// The attachment's file name (without ".html") made from the page title: characters a file name
// cannot hold become spaces, and spaces, dots and line breaks are trimmed from both ends.
std::wstring MailFileName(const std::wstring& title);
// What is mailed from the tab: the text the user marked in the browser when there is some, else the
// readable page or the body; line breaks outside pre made spaces.
std::wstring MailBody(int browserIndex);
// The attached document around the body markup.
std::string MailDocument(const std::wstring& body);
