#include "CommandLine.h"
#include "PageFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../platform/html/HtmlParser.h"
#include "vl/text.h"

namespace shell {

namespace {
std::string FileUrl(const std::string& file) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(file, ec);
  return "file://" + (ec ? file : abs.string());
}

bool ReadLocal(const std::wstring& url, std::string* bytes) {
  std::string path = vl::ToUtf8(url);
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  else if (path.find("://") != std::string::npos) return false;  // the render command reads no network
  path = path.substr(0, path.find_first_of("?#"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return true;
}
}  // namespace

vl::html::Ref<vl::html::Document> OpenPageFile(const std::string& file, int width, int height) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "vellora: cannot read '" << file << "': " << WhyUnreadable(file) << "\n";
    return nullptr;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  auto doc = vl::html::ParseDocument(ss.str(), vl::FromUtf8(FileUrl(file)));
  if (!doc) return nullptr;
  doc->setResourceLoader(&ReadLocal);
  doc->setViewport(vl::html::Viewport{width, height});
  return doc;
}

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
