// Real pages of the corpus through both finders: nothing crashes, and what is found is content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExtractionTestSupport.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "extraction/ContentFinder.h"
#include "extraction/HtmlExtractor.h"

namespace {

using namespace extraction_test;

std::vector<std::filesystem::path> CorpusPages() {
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(std::string(VL_CORPUS_DIR) + "/articles", ec))
    if (std::filesystem::exists(dir.path() / "source.html")) pages.push_back(dir.path() / "source.html");
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Comments keep their text (conditional comments hold markup); they are not part of the content.
std::wstring WithoutComments(const std::wstring& markup) {
  std::wstring out;
  std::size_t at = 0;
  for (std::size_t open; (open = markup.find(L"<!--", at)) != std::wstring::npos;) {
    out.append(markup, at, open - at);
    std::size_t close = markup.find(L"-->", open + 4);
    at = close == std::wstring::npos ? markup.size() : close + 3;
  }
  return out.append(markup, std::min(at, markup.size()));
}

class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    pages_ = CorpusPages();
    if (pages_.empty()) GTEST_SKIP() << "no corpus at " << VL_CORPUS_DIR;
  }
  void TearDown() override { CoUninitialize(); }
  std::vector<std::filesystem::path> pages_;
};

TEST_F(CorpusTest, ExtractFromHtmlFindsTextOnRealPages) {
  ExtractionParameters shipped;
  ASSERT_EQ(shipped.Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml")), 0);
  std::size_t withContent = 0;
  for (const auto& page : pages_) {
    std::string bytes = Read(page);
    auto found = ExtractFromHtml(shipped, L"http://fakehost/page.html", vl::FromUtf8(bytes), true);
    ASSERT_FALSE(found.empty()) << page << ": every parsed page has a body";
    if (found.size() < 2) continue;
    ++withContent;
    std::wstring markup = WithoutComments(found[1]);
    EXPECT_EQ(markup.find(L"<script"), std::wstring::npos) << page;
    EXPECT_EQ(markup.find(L" style=\""), std::wstring::npos) << page;
  }
  EXPECT_GT(withContent, 0u);
}

TEST_F(CorpusTest, AutoSelectFindsVisibleBlocksWithText) {
  for (const auto& page : pages_) {
    ComPtr<IHTMLDocument2> doc;
    ASSERT_EQ(vl::CreateHtmlDocument(Read(page), vl::FromUtf8("file://" + page.string()), "", doc.put()), S_OK);
    ComPtr<IHTMLElement> content = FindContentElement(Body(doc.get()).get());
    if (!content) continue;
    EXPECT_FALSE(IsHidden(content.get(), true)) << page;
    EXPECT_GE(GetInnerText(content.get()).size(), 200u) << page;
  }
}

}  // namespace
