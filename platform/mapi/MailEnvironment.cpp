#include "MailEnvironment.h"

#include <system_error>

#include "vl/statefolder.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

namespace vl::mail {

std::filesystem::path OutboxFolder() {
  std::filesystem::path folder = std::filesystem::path(vl::StateFolder()) / "Mail" / "Outbox";
  if (!vl::EnsureFolder(folder.string())) return {};
  return folder;
}

std::string AnsiToUtf8(std::string_view ansi) {
  bool ascii = true;
  for (unsigned char c : ansi) ascii = ascii && c < 0x80;
  if (ascii) return std::string(ansi);
  std::wstring wide;
  // a byte the code page does not define becomes U+FFFD; the rest of the text stays readable
  if (vl::CodePageToWideLenient(GetACP(), ansi, &wide)) return vl::ToUtf8(wide);
  return vl::ToUtf8(vl::FromUtf8(ansi));
}

std::filesystem::path LocalPath(std::string_view ansiPath) {
  return std::filesystem::path(vl::ToPosixPath(vl::FromUtf8(AnsiToUtf8(ansiPath))));
}

}  // namespace vl::mail
