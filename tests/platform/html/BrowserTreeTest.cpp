// Small pages whose trees Chromium builds one way and gumbo another; the expected markup beside each
// fixture is Chromium's serialized DOM (scripts off), written once with shared/tools/browser-ref.mjs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HtmlParser.h"
#include "InnerText.h"
#include "NestingLimit.h"
#include "Serializer.h"
#include "StyleSheet.h"
#include "Utf8.h"

namespace {

namespace fs = std::filesystem;
using namespace vl::html;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BrowserTrees, ParsedAsChromiumParsesThem) {
  const fs::path folder = fs::path(VL_SOURCE_DIR) / "tests/platform/html/browser_trees";
  int fixtures = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path page = entry.path();
    if (page.extension() != ".html" || page.stem().extension() == ".chromium") continue;
    SCOPED_TRACE(page.filename().string());
    std::string expected = Read(fs::path(page).replace_extension(".chromium.html"));
    ASSERT_FALSE(expected.empty());
    if (expected.starts_with("<!DOCTYPE html>")) expected.erase(0, 15);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    Ref<Document> doc = ParseDocument(Read(page), L"file:///page.html");
    ASSERT_TRUE(doc && doc->documentElement());
    EXPECT_EQ(WideToUtf8(OuterHtml(*doc->documentElement())), expected);
    ++fixtures;
  }
  EXPECT_GE(fixtures, 8);
}

// Browsers keep every attribute; here one element keeps its first kMaxAttributes, so that a page
// of 100 000 attributes parses in linear time.
TEST(BrowserTrees, AttributesPerElementAreCapped) {
  std::string page = "<div id=first";
  for (int i = 0; i < 100000; ++i) page += " a" + std::to_string(i) + "=" + std::to_string(i);
  page += ">x</div>";
  Ref<Document> doc = ParseDocument(page, L"file:///page.html");
  Element* div = doc->body() ? doc->body()->firstChild()->asElement() : nullptr;
  ASSERT_NE(div, nullptr);
  EXPECT_EQ(div->attributeOr(L"id"), L"first");
  EXPECT_EQ(div->attributeOr(L"a998"), L"998");
  EXPECT_EQ(div->attributeOr(L"a999", L"absent"), L"absent");
}

TEST(BrowserTrees, NoscriptContentIsText) {
  Ref<Document> doc = ParseDocument("<body><noscript><p>fallback</p></noscript><p>after</p>", L"file:///p.html");
  EXPECT_NE(InnerText(*doc->body()).find(L"fallback"), std::wstring::npos);
}

// What Chromium applies of sheets whose brackets swallow rules (its computed styles, checked once).
TEST(BrowserTrees, SheetsLoseTheRulesBrowsersDrop) {
  const std::wstring cdata = L"<![CDATA[\np { color: red }\n]]> div { color: blue }\nspan { color: green }";
  const std::wstring read = SheetTextAsBrowsersRead(cdata);
  EXPECT_EQ(read.find(L"red"), std::wstring::npos);
  EXPECT_EQ(read.find(L"blue"), std::wstring::npos);
  EXPECT_NE(read.find(L"span { color: green }"), std::wstring::npos);
  EXPECT_EQ(SheetTextAsBrowsersRead(L"<![CDATA[ p { color: red } ]]>").find(L"red"), std::wstring::npos);
  const std::wstring plain = L"a[title=x] { color: red } /* c */ p:not(.x) { color: blue }";
  EXPECT_EQ(SheetTextAsBrowsersRead(plain), plain);
  const std::wstring wrapped = L"/*<![CDATA[*/ p { color: red } /*]]>*/";
  EXPECT_EQ(SheetTextAsBrowsersRead(wrapped), wrapped);
}

}  // namespace
