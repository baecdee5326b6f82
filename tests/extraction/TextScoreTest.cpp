// The text-score finder and ExtractFromHtml on pages that are parsed, never laid out.
#include <gtest/gtest.h>

#include <thread>

#include "ExtractionTestSupport.h"
#include "TempStateFolder.h"
#include "extraction/HtmlExtractor.h"
#include "extraction/TextScore.h"
#include "vl/registry.h"
#include "vl/winsystem.h"

namespace {

using namespace extraction_test;

class TextScoreTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

std::wstring Found(const ExtractionParameters& p, const std::string& html) {
  auto doc = Page(html);
  return IdOf(ScoreTextContent(p, Body(doc.get()).get()).get());
}

TEST_F(TextScoreTest, CreditGoesToTheHolderAndShareToItsParentDiv) {
  // One paragraph of 1000 bytes in a div in a div: inner 1000, outer 500, the paragraph nothing.
  // A rival block decides which score is the best: it wins only when strictly above.
  struct Case {
    const char* what;
    std::size_t rival;  // letters in a paragraph of div#rival
    const wchar_t* expect;
  } cases[] = {
      {"no rival", 0, L"inner"},
      {"rival just below inner's 1000", 999, L"inner"},
      {"rival equal to inner: the first to reach it stays", 1000, L"inner"},
      {"rival above", 1001, L"rival"},
  };
  ExtractionParameters p = Parameters("<tagRanks><item name='P' value='100'/></tagRanks>");
  for (const Case& c : cases) {
    std::string rival = c.rival ? "<div id=rival><p>" + Letters(c.rival) + "</p></div>" : "";
    EXPECT_EQ(Found(p, "<body><div id=outer><div id=inner><p id=p>" + Letters(1000) + "</p></div></div>" + rival),
              c.expect)
        << c.what;
  }
  // The outer div's 500 is below the inner's 1000 only because of the default share of 0.5: at 1.5
  // the outer div overtakes it.
  ExtractionParameters strong = Parameters(
      "<tagRanks><item name='P' value='100'/></tagRanks><params><item name='transferToUpper' value='1.5'/></params>");
  EXPECT_EQ(Found(strong, "<body><div id=outer><div id=inner><p>" + Letters(1000) + "</p></div></div>"), L"outer");
}

TEST_F(TextScoreTest, ScoresFollowRanksAndTheShareFromTheFile) {
  // Rank 50 halves the credit: 1000 letters score 500 for #a; #b's 600 letters score 300 (+ no
  // share, its parent is the body). The share of #a's credit goes to #wrap: 250.
  ExtractionParameters p = Parameters("<tagRanks><item name='P' value='50'/></tagRanks>");
  EXPECT_EQ(Found(p, "<body><div id=wrap><div id=a><p>" + Letters(1000) + "</p></div></div><div id=b><p>" +
                         Letters(600) + "</p><p>" + Letters(500) + "</p></div>"),
            L"b")
      << "#b gathers 300 + 250 from two paragraphs";
  // The best score is kept as it is reached, so a negative rank only counts against what comes later.
  const std::string links = "<body><div id=links><p>" + Letters(300) + "</p><a>" + Letters(300) + "</a><a>" +
                            Letters(300) + "</a></div><div id=text><p>" + Letters(250) + "</p></div>";
  EXPECT_EQ(Found(Parameters("<tagRanks><item name='P' value='100'/><item name='A' value='-100'/></tagRanks>"), links),
            L"links");
  EXPECT_EQ(Found(Parameters("<tagRanks><item name='A' value='-100'/><item name='P' value='100'/></tagRanks>"), links),
            L"text");
}

TEST_F(TextScoreTest, DivsScoreTheirOwnTextUnlessWrittenInLowerCase) {
  std::string page =
      "<body><div id=outer>" + Letters(300) + "<div id=inner><span>" + Letters(400) + "</span></div></div>";
  // "DIV": only loose text counts, credited to the div itself: #outer 300, #inner nothing.
  EXPECT_EQ(Found(Parameters("<tagRanks><item name='DIV' value='100'/></tagRanks>"), page), L"outer");
  // "div": a tag like any other, each div's whole text credited to its parent: the body gets
  // #outer's 700, #outer gets #inner's 400 plus nothing shared (the body is not a div).
  EXPECT_EQ(Found(Parameters("<tagRanks><item name='div' value='100'/></tagRanks>"), page), L"(no id)");
}

TEST_F(TextScoreTest, HiddenTextAndEmptyPagesScoreNothing) {
  ExtractionParameters p = Parameters("<tagRanks><item name='P' value='100'/></tagRanks>");
  struct Case {
    const char* what;
    std::string html;
    const wchar_t* expect;
  } cases[] = {
      {"hidden by its own style", "<body><div id=a><p style='display:none'>" + Letters(500) + "</p></div>", L"(none)"},
      {"inside a hidden block",
       "<body><div id=a style='visibility:hidden'><div id=b><p>" + Letters(500) + "</p></div></div><div id=c><p>" +
           Letters(10) + "</p></div>",
       L"c"},
      {"empty paragraphs", "<body><div id=a><p></p><p></p></div>", L"(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(p, c.html), c.expect) << c.what;
  EXPECT_EQ(Found(Parameters("<tagRanks><item name='P' value='50'/></tagRanks>"), "<body><div id=a><p>a</p></div>"),
            L"(none)")
      << "one byte at rank 50 truncates to 0";
  EXPECT_EQ(Found(ExtractionParameters(), "<body><div id=a><p>" + Letters(500) + "</p></div>"), L"(none)")
      << "without parameters nothing is ever found";
}

TEST(AnsiLengthTest, CountsBytesOfTheAnsiCodePage) {
  vltest::TempStateFolder state;
  ::setenv("VELLORA_MACHINE", state.path().c_str(), 1);
  vl::RefreshAnsiCodePage();
  std::wstring japanese(300, L'\u65E5');
  EXPECT_EQ(AnsiLength(L""), 0);
  EXPECT_EQ(AnsiLength(L"abc\u00e9"), 4) << "1252: one byte each";
  EXPECT_EQ(AnsiLength(japanese), 300) << "1252 lacks the character: one replacement byte each";

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto data = vl::RegStringData(L"932");
  ASSERT_EQ(RegSetValueEx(key, L"ACP", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
  vl::RefreshAnsiCodePage();
  ASSERT_EQ(GetACP(), 932u);
  EXPECT_EQ(AnsiLength(japanese), 600) << "double-byte code page: two bytes each";
  EXPECT_EQ(AnsiLength(L"ab\u65E5"), 4);
  vl::CloseRegistry();
  ::unsetenv("VELLORA_MACHINE");
  vl::RefreshAnsiCodePage();
}

TEST_F(TextScoreTest, ExtractFromHtmlGivesTitleAndCleanContent) {
  ExtractionParameters p = Parameters(
      "<tagRanks><item name='P' value='100'/></tagRanks><tagChars><item name='SCRIPT' value='0'/></tagChars>");
  const std::wstring page =
      L"<html><head><title>The &lt;b&gt; title</title></head><body><div id=nav><p>menu</p></div>"
      L"<div id=main style='color:red'><p>" +
      std::wstring(300, L'w') +
      L"</p><img src='img/a.png'>"
      L"<a href='rel.html'>link</a><script>var x;</script><p style='display:none'>hidden</p></div></body></html>";
  auto markup = ExtractFromHtml(p, L"http://example.test/dir/page.html", page, true);
  ASSERT_EQ(markup.size(), 2u);
  EXPECT_EQ(markup[0], L"The <b> title");
  EXPECT_NE(markup[1].find(L"<div id=\"main\">"), std::wstring::npos) << vl::ToUtf8(markup[1]);
  EXPECT_NE(markup[1].find(L"src=\"http://example.test/dir/img/a.png\""), std::wstring::npos) << "images resolved";
  EXPECT_NE(markup[1].find(L"href=\"rel.html\""), std::wstring::npos) << "anchors left as they are";
  for (const wchar_t* gone : {L"script", L"hidden", L"menu", L"style="})
    EXPECT_EQ(markup[1].find(gone), std::wstring::npos) << vl::ToUtf8(gone);

  auto text = ExtractFromHtml(p, L"http://example.test/", page, false);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_NE(text[1].find(std::wstring(300, L'w')), std::wstring::npos);
  EXPECT_EQ(text[1].find(L'<'), std::wstring::npos) << "text, not markup";

  EXPECT_EQ(
      ExtractFromHtml(p, L"http://example.test/", L"<title>Only</title><p style='display:none'>x</p><p></p>", false),
      (std::vector<std::wstring>{L"Only"}))
      << "nothing scores: the title alone";
  EXPECT_EQ(ExtractFromHtml(p, L"http://example.test/", L"", false), (std::vector<std::wstring>{L""}));
}

TEST_F(TextScoreTest, ExtractFromHtmlRunsOnThreadsOfItsOwn) {
  ExtractionParameters p = Parameters("<tagRanks><item name='P' value='100'/></tagRanks>");
  const std::wstring page = L"<title>T</title><div id=main><p>" + std::wstring(300, L'w') + L"</p></div>";
  std::vector<std::thread> threads;
  std::vector<std::vector<std::wstring>> results(4);
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = ExtractFromHtml(p, L"http://example.test/", page, true); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_EQ(results[0].size(), 2u);
}

}  // namespace
