#include "MailEnvironment.h"

#include <cstdlib>
#include <system_error>

#include "vl/text.h"

namespace vl::mail {
namespace {

// Until the machine hive tells otherwise, the ANSI code page is the Western European one.
constexpr UINT kDefaultAnsiCodePage = 1252;

std::filesystem::path StateFolderPath() {
  if (const char* home = std::getenv("VELLORA_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vellora";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".config" / "vellora";
  return std::filesystem::temp_directory_path() / "vellora";
}

}  // namespace

std::filesystem::path OutboxFolder() {
  std::filesystem::path folder = StateFolderPath() / "Mail" / "Outbox";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return {};
  return folder;
}

std::string AnsiToUtf8(std::string_view ansi) {
  bool ascii = true;
  for (unsigned char c : ansi) ascii = ascii && c < 0x80;
  if (ascii) return std::string(ansi);
  std::wstring wide;
  if (vl::CodePageToWide(kDefaultAnsiCodePage, ansi, &wide)) return vl::ToUtf8(wide);
  // bytes the code page does not define: keep what is readable rather than lose the text
  return vl::ToUtf8(vl::FromUtf8(ansi));
}

std::filesystem::path LocalPath(std::string_view ansiPath) {
  std::string path = AnsiToUtf8(ansiPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  return std::filesystem::path(path);
}

}  // namespace vl::mail
