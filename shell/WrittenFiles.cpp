/*
 * Tells which files under a folder were created or changed between two moments by comparing
 * snapshots of it. The constructor takes the first snapshot; Since takes a new one, reports the
 * difference and keeps it as the next baseline. Deleted files are not reported.
 */
#include "WrittenFiles.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The registry's own databases change with every setting; they are not output.
bool IsRegistryFile(const fs::path& p) {
  const std::string name = p.filename().string();
  for (const char* end : {".db", ".db-wal", ".db-shm", ".db-journal", ".lock"})
    if (name.size() >= std::char_traits<char>::length(end) &&
        name.compare(name.size() - std::char_traits<char>::length(end), std::string::npos, end) == 0)
      return true;
  return false;
}

}  // namespace

WrittenFiles::WrittenFiles(std::string folder) : folder_(std::move(folder)), seen_(Scan()) {}

std::map<std::string, WrittenFiles::Stamp> WrittenFiles::Scan() const {
  std::map<std::string, Stamp> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || IsRegistryFile(it->path())) continue;
    // The path is the map key, so Since reports in path order; write time and size together make
    // the stamp it compares.
    files[it->path().string()] = {it->last_write_time(ec), it->file_size(ec)};
  }
  return files;
}

std::vector<std::string> WrittenFiles::Since() {
  std::map<std::string, Stamp> now = Scan();
  std::vector<std::string> changed;
  for (const auto& [path, stamp] : now) {
    auto before = seen_.find(path);
    if (before == seen_.end() || before->second != stamp) changed.push_back(path);
  }
  seen_ = std::move(now);
  return changed;
}

}  // namespace shell
