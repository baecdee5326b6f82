// Real pages of the corpus through both finders: nothing crashes, and what is found is content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Corpus.h"
#include "ExtractionTestSupport.h"
#include "document/ElementUtils.h"
#include "document/Serialization.h"
#include "extraction/ContentFinder.h"
#include "extraction/HtmlExtractor.h"

namespace {

using namespace extraction_test;

// Runs every corpus page through both finders as a test case of its own. The raw bytes of a page
// take two ways: decoded as UTF-8 into ExtractFromHtml with the shipped parameters, and undecoded
// into CreateHtmlDocument, whose body goes to FindContentElement. The checks are properties that
// hold for any page, such as no script tags and no hidden result, so a new page needs no expected
// text.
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
  // An unclosed comment swallows the rest of the markup: at moves to the end, the next search
  // finds nothing and the last append adds nothing. For "a<!--b-->c", open is 1 and close is 6, so
  // copying resumes at 9 and gives "ac".
  for (std::size_t open; (open = markup.find(L"<!--", at)) != std::wstring::npos;) {
    out.append(markup, at, open - at);
    std::size_t close = markup.find(L"-->", open + 4);
    at = close == std::wstring::npos ? markup.size() : close + 3;
  }
  return out.append(markup, std::min(at, markup.size()));
}

const ExtractionParameters& Shipped() {
  static ExtractionParameters parameters = [] {
    ExtractionParameters p;
    EXPECT_EQ(p.Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml")), 0);
    return p;
  }();
  return parameters;
}

// One test per page, so that each reports (and is timed out) on its own.
class CorpusPageTest : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void SetUp() override {
    if (GetParam().empty()) GTEST_SKIP() << vltest::NoCorpus();
    CoInitialize(nullptr);
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_P(CorpusPageTest, BothFindersGiveVisibleContentWithoutDebris) {
  const std::string bytes = Read(GetParam());
  auto found = ExtractFromHtml(Shipped(), L"http://fakehost/page.html", vl::FromUtf8(bytes), true);
  ASSERT_FALSE(found.empty()) << "every parsed page has a body";
  // The first entry is the title and the second the content, so a single entry means that no
  // content was found, which is allowed here.
  if (found.size() > 1) {
    std::wstring markup = WithoutComments(found[1]);
    EXPECT_EQ(markup.find(L"<script"), std::wstring::npos);
    EXPECT_EQ(markup.find(L" style=\""), std::wstring::npos);
  }

  ComPtr<IHTMLDocument2> doc;
  ASSERT_EQ(vl::CreateHtmlDocument(bytes, vl::FromUtf8("file://" + GetParam().string()), "", doc.put()), S_OK);
  if (ComPtr<IHTMLElement> content = FindContentElement(Body(doc.get()).get())) {
    EXPECT_FALSE(IsHidden(content.get(), true));
    EXPECT_GE(GetInnerText(content.get()).size(), 200u);
  }
}

INSTANTIATE_TEST_SUITE_P(Articles, CorpusPageTest, ::testing::ValuesIn(vltest::CorpusSourcesOrMissing()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return vltest::CorpusPageName(info.param);
                         });

}  // namespace
