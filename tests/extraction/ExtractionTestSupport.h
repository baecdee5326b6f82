// Small helpers shared by the extraction tests: parameters written as a file, pages from markup.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "extraction/ExtractionParameters.h"
#include "vl/html.h"
#include "vl/mshtml.h"
#include "vl/text.h"

namespace extraction_test {

// A parameters file in a folder of its own, removed again afterwards.
class ParametersFile {
 public:
  ParametersFile() {
    dir_ = std::filesystem::temp_directory_path() /
           ("vl-extract-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
  }
  ~ParametersFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::wstring Write(const std::string& text, const std::string& name = "grab.xml") {
    std::ofstream(dir_ / name) << text;
    return vl::FromUtf8((dir_ / name).string());
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

// Parameters from the body of a "config" element.
inline ExtractionParameters Parameters(const std::string& config) {
  ParametersFile file;
  ExtractionParameters p;
  EXPECT_EQ(p.Load(file.Write("<?xml version='1.0'?><config>" + config + "</config>")), 0);
  return p;
}

inline ComPtr<IHTMLDocument2> Page(const std::string& html) {
  ComPtr<IHTMLDocument2> doc;
  EXPECT_EQ(vl::CreateHtmlDocument(html, L"http://example.test/dir/page.html", "utf-8", doc.put()), S_OK);
  return doc;
}

inline ComPtr<IHTMLElement> Body(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  if (doc) doc->get_body(body.put());
  return body;
}

inline ComPtr<IHTMLElement> ById(IHTMLDocument2* doc, const std::wstring& id) {
  ComPtr<IHTMLElement> e;
  if (auto d3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()) d3->getElementById(id, e.put());
  return e;
}

// The element's id, "(none)" for no element and "(no id)" for one without.
inline std::wstring IdOf(IHTMLElement* e) {
  if (!e) return L"(none)";
  BSTR id;
  e->get_id(&id);
  return id.empty() ? L"(no id)" : id;
}

// n characters of text without blanks to break it.
inline std::string Letters(std::size_t n) { return std::string(n, 'a'); }

}  // namespace extraction_test
