// The corpus pages as the extraction programs read them: decoded text, and the expected text.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vl/html.h"
#include "vl/pageencoding.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace corpus {

inline std::vector<std::filesystem::path> Pages() {
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(std::string(VL_CORPUS_DIR) + "/articles", ec))
    if (std::filesystem::exists(dir.path() / "source.html")) pages.push_back(dir.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// As every page is read: vl/pageencoding.h.
inline std::wstring Decode(const std::string& bytes) { return vl::DecodePage(bytes); }

// The text of a page's body as the document engine renders it to text.
inline std::wstring BodyText(const std::string& bytes) {
  ComPtr<IHTMLDocument2> doc;
  if (FAILED(vl::CreateHtmlDocument(bytes, L"http://fakehost/", "utf-8", doc.put())) || !doc) return L"";
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  BSTR text;
  if (body) body->get_innerText(&text);
  return text;
}

}  // namespace corpus
