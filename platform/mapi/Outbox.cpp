/*
 * Saves rendered mail and its attachments through one write path: the data goes into a .part file,
 * is flushed to disk, and is then renamed to its final name. Store picks a fresh dated name in the
 * folder; KeepAttachment expects the path Store returned and derives a sibling folder from it.
 * Failure comes back as an empty path.
 */
#include "Outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "MimeMessage.h"

namespace vl::mail {
namespace {

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Write to a temporary name first and rename, so a reader never sees half a message.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::path part = path;
  part += ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  // close stands first so the descriptor is closed even when writing failed, and its own error
  // still counts.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(part.c_str(), path.c_str()) == 0) return true;
  ::unlink(part.c_str());
  return false;
}

std::string NewMessageName() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return std::string(stamp) + "-" + MimeMessage::MakeUniqueToken().substr(0, 12) + ".eml";
}

}  // namespace

std::filesystem::path Outbox::Store(const std::string& rendered) const {
  if (folder_.empty()) return {};
  std::filesystem::path path = folder_ / NewMessageName();
  return WriteFileAtomically(path, rendered) ? path : std::filesystem::path{};
}

std::filesystem::path Outbox::KeepAttachment(const std::filesystem::path& message, const std::filesystem::path& file,
                                             const std::string& content) const {
  std::filesystem::path dir = message;
  // "x.eml" gives the folder "x.files" next to it.
  dir.replace_extension(".files");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // filename() drops any directories, so the copy stays inside dir; a path ending in a slash gives
  // an empty name.
  std::filesystem::path name = file.filename();
  if (name.empty() || name == "." || name == "..") name = "attachment";
  std::filesystem::path copy = dir / name;
  // The final rename would replace an existing file, so a second file of the same name gets an
  // eight-character prefix.
  if (std::filesystem::exists(copy, ec))
    copy = dir / (MimeMessage::MakeUniqueToken().substr(0, 8) + "-" + name.string());
  return WriteFileAtomically(copy, content) ? copy : std::filesystem::path{};
}

}  // namespace vl::mail
