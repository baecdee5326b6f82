// Small pages for the document tests: real documents of the engine, found by id.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TempStateFolder.h"
#include "vl/com.h"
#include "vl/html.h"
#include "vl/mshtml.h"

namespace pages {

// COM on the test thread and a state folder of its own, so the registry is the test's.
class Environment : public testing::Environment {
 public:
  // The folder comes before CoInitialize and TearDown goes the other way round, so COM is up only
  // while the state folder exists.
  void SetUp() override {
    folder_ = std::make_unique<vltest::TempStateFolder>();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    folder_.reset();
  }

 private:
  std::unique_ptr<vltest::TempStateFolder> folder_;
};

// A failed creation is recorded with EXPECT, so the helper still returns and the test goes on with
// whatever pointer was filled in. The default address ends in dir/page.html, which makes dir/ the
// place relative URLs start from.
inline ComPtr<IHTMLDocument2> Load(const std::string& html,
                                   const std::wstring& url = L"http://site.test/dir/page.html") {
  ComPtr<IHTMLDocument2> doc;
  EXPECT_EQ(vl::CreateHtmlDocument(html, url, "", doc.put()), S_OK);
  return doc;
}

// getElementById belongs to IHTMLDocument3, hence the step through As. A missing id adds a test
// failure naming it and returns null, so a caller that dereferences the result relies on the id
// being in its page.
inline ComPtr<IHTMLElement> ById(IHTMLDocument2* doc, const wchar_t* id) {
  ComPtr<IHTMLElement> e;
  if (auto d3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()) d3->getElementById(id, e.put());
  EXPECT_TRUE(e) << "no element with id " << std::string(id, id + wcslen(id));
  return e;
}

inline ComPtr<IHTMLElement> Body(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  return body;
}

inline ComPtr<IHTMLElement> Root(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> root;
  ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()->get_documentElement(root.put());
  return root;
}

// A null element gives an empty string, as in Outer below.
inline std::wstring Inner(IHTMLElement* e) {
  BSTR s;
  if (e) e->get_innerHTML(&s);
  return s;
}

inline std::wstring Outer(IHTMLElement* e) {
  BSTR s;
  if (e) e->get_outerHTML(&s);
  return s;
}

// A node that does not offer IHTMLElement, such as a text node, ends up as a null element and so
// as an empty string.
inline std::wstring Outer(IHTMLDOMNode* n) { return Outer(ComPtr<IHTMLDOMNode>(n).As<IHTMLElement>().get()); }

// Each wide character is cut to one char, which suits failure messages about ASCII text; other
// characters do not survive.
inline std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

}  // namespace pages
