// What the mail library needs from the rest of the platform: where the user's outbox is, how the
// caller's narrow strings are encoded, and where a Windows-style path lives on this system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vl::mail {

// The state folder's "Mail/Outbox", created when missing; empty when it cannot be made.
std::filesystem::path OutboxFolder();

// Narrow strings from the caller are in the ANSI code page; mail is written in UTF-8.
std::string AnsiToUtf8(std::string_view ansi);

// An attachment path as the caller gives it (POSIX, or Windows-style with backslashes).
std::filesystem::path LocalPath(std::string_view ansiPath);

}  // namespace vl::mail
