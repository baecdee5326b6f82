#include "CommandLine.h"
#include "PageFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../platform/html/HtmlParser.h"
#include "vl/text.h"
#include "vl/url.h"

namespace shell {

namespace {
std::string FileUrl(const std::string& file) {
  // The error_code overload does not throw; on failure the path goes into the URL as given.
  std::error_code ec;
  const auto abs = std::filesystem::absolute(file, ec);
  return "file://" + (ec ? file : abs.string());
}

bool ReadLocal(const std::wstring& url, std::string* bytes) {
  std::string path = vl::ToUtf8(url);
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  else if (path.find("://") != std::string::npos) return false;  // the render command reads no network
  // The query and fragment are cut before unescaping, so an escaped "%23" in a file name is not
  // mistaken for the start of a fragment.
  path = vl::UnescapeUrl(path.substr(0, path.find_first_of("?#")));
  std::string error;  // a page naming a folder, a device or a pipe gets nothing for it
  return ReadLocalFile(path, bytes, &error);
}
}  // namespace

std::string LocalFileProblem(const std::string& path) {
  // stat follows symbolic links, so a link is judged by its target.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "cannot read '" + path + "': " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "'" + path + "' is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "'" + path + "' is not a regular file (a device, pipe or socket is not read)";
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxLocalFileBytes)
    return "'" + path + "' is larger than " + std::to_string(kMaxLocalFileBytes >> 20) + " MiB and is not read";
  return {};
}

bool ReadLocalFile(const std::string& path, std::string* bytes, std::string* error) {
  // This must come before the open, since opening a pipe that has no writer would block.
  if (std::string why = LocalFileProblem(path); !why.empty()) return *error = why, false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "cannot read '" + path + "'", false;
  // Read no more than the size looked at (and one byte to see whether it grew past the limit).
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A 10-byte file gets an 11-byte buffer; the read then hits end of file with gcount 10 and the
  // loop below is skipped. If the size is unknown, one byte is read here and the loop fetches the
  // rest.
  bytes->assign(static_cast<std::size_t>(std::min(ec ? 0 : size, kMaxLocalFileBytes)) + 1, '\0');
  in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  bytes->resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return *error = "cannot read '" + path + "'", false;
  // A file that grew since is read on to the limit.
  while (in && bytes->size() <= kMaxLocalFileBytes) {
    char block[65536];
    in.read(block, sizeof block);
    bytes->append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (bytes->size() > kMaxLocalFileBytes)
    return *error =
               "'" + path + "' is larger than " + std::to_string(kMaxLocalFileBytes >> 20) + " MiB and is not read",
           false;
  return true;
}

vl::html::Ref<vl::html::Document> OpenPageFile(const std::string& file, int width, int height) {
  std::string bytes, error;
  if (!ReadLocalFile(file, &bytes, &error)) {
    std::cerr << "vellora: " << error << "\n";
    return nullptr;
  }
  auto doc = vl::html::ParseDocument(bytes, vl::FromUtf8(FileUrl(file)));
  if (!doc) return nullptr;
  doc->setResourceLoader(&ReadLocal);
  doc->setViewport(vl::html::Viewport{width, height});
  return doc;
}

// Only the first "--width" is looked at. When it is the last argument the result is -1 and args
// stays as it was.
int TakeWidth(std::vector<std::string>& args, int fallback) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--width") continue;
    if (i + 1 >= args.size()) return -1;
    char* end = nullptr;
    const long w = std::strtol(args[i + 1].c_str(), &end, 10);
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return (*end || w < 1 || w > 100000) ? -1 : static_cast<int>(w);
  }
  return fallback;
}

}  // namespace shell
