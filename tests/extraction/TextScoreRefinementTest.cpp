// The text-score finder with the shipped grab.xml on the kinds of page that defeat the tag scores
// alone, and the refinements each on its own; files that name none of them find what they always did.
#include <gtest/gtest.h>

#include "ExtractionTestSupport.h"
#include "extraction/HtmlExtractor.h"
#include "extraction/TextScore.h"
#include "extraction/TextScoreReport.h"

namespace {

using namespace extraction_test;

// Tests the text-score finder in two ways. Small pages built from marked sentences go through
// ExtractFromHtml, where the extracted text shows which blocks were taken, and pages of plain
// letters go to ScoreTextContent or ScoreTextCandidates, where element ids show it. The same
// failure pages are run with the shipped parameters, which must succeed, and with bare tag ranks,
// which must fail, so each page is known to need the refinements. Later tests switch on one
// refinement at a time beside the same P rank, and the last one checks the written explanation.
class TextScoreRefinementTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

// The file is loaded once, on the first call, and shared from then on. That call has to come from
// inside a test, after SetUp has initialized COM, and a failed load is reported in that test.
const ExtractionParameters& Shipped() {
  static ExtractionParameters parameters = [] {
    ExtractionParameters p;
    EXPECT_EQ(p.Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml")), 0);
    return p;
  }();
  return parameters;
}

// A sentence that says which block it belongs to, so the extracted text shows what was taken.
std::string Words(const std::string& tag, int n) {
  // Numbering starts again at 0 with each call, so a paragraph of three sentences holds numbers 0
  // to 2. A search for "story sentence number 2" is therefore met by any one paragraph of the
  // story.
  std::string out;
  for (int i = 0; i < n; ++i) out += tag + " sentence number " + std::to_string(i) + " goes on with more words. ";
  return out;
}
std::string Paragraphs(const std::string& tag, int count, int sentences = 3) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<p>" + Words(tag, sentences) + "</p>";
  return out;
}
std::string Links(const std::string& tag, int count) {
  std::string out = "<ul>";
  // All the text of an item lies inside its link, which gives the list as much text as real
  // paragraphs but a link density near 1.
  for (int i = 0; i < count; ++i) out += "<li><a href='/" + std::to_string(i) + "'>" + Words(tag, 1) + "</a></li>";
  return out + "</ul>";
}
// This builder of strings hides the helper of the same name that returns a document, which is why
// the tests below write extraction_test::Page when they need one.
std::string Page(const std::string& body) {
  return "<html><head><title>T</title></head><body>" + body + "</body></html>";
}

std::wstring ExtractedText(const ExtractionParameters& p, const std::string& html) {
  auto found = ExtractFromHtml(p, L"http://example.test/", vl::FromUtf8(html), false);
  // The content is the second entry, after the title. An empty result stands for a page where none
  // was found, so a check for kept words fails on it with the page named.
  return found.size() > 1 ? found[1] : L"";
}

struct Kind {
  const char* what;
  std::string page;
  std::vector<std::string> kept, cut;  // words the content holds / must not hold
};

std::vector<Kind> FailureKinds() {
  return {
      {"comments under an article",
       Page("<div id=post><div class=entry-content>" + Paragraphs("story", 3) + "</div><div id=comments>" +
            [] {
              std::string c;
              // Eight comments of two paragraphs each make sixteen paragraphs against three in the
              // story, so the amount of text alone favours the readers.
              for (int i = 0; i < 8; ++i) c += "<div class=comment-body>" + Paragraphs("reader", 2) + "</div>";
              return c;
            }() +
            "</div></div>"),
       {"story sentence number 2"},
       {"reader"}},
      {"a footer with more text than a short story",
       Page("<div id=main><div class=story-text>" + Paragraphs("story", 2) + "</div></div><div class=site-footer>" +
            Paragraphs("legal", 6) + "</div>"),
       {"story sentence number 1"},
       {"legal"}},
      {"a link list beside the article",
       Page("<div class=headlines>" + Links("headline", 40) + "</div><div class=content>" + Paragraphs("story", 3) +
            "</div>"),
       {"story sentence number 2"},
       {"headline"}},
      {"an article split in three sibling blocks",
       Page("<div class=menu>" + Links("menu", 5) + "</div><section><div class=part>" + Paragraphs("first", 3) +
            "</div><div class=ad>Buy now</div><div class=part>" + Paragraphs("second", 2) + "</div><div class=part>" +
            Paragraphs("third", 3) + "</div></section>"),
       {"first sentence", "second sentence", "third sentence"},
       {"menu", "Buy now"}},
      {"a short article with a sidebar",
       Page("<div id=wrap><div class=sidebar>" + Paragraphs("aside", 4) + "</div><div class=article>" +
            Paragraphs("story", 2) + "</div></div>"),
       {"story sentence number 1"},
       {"aside"}},
  };
}

TEST_F(TextScoreRefinementTest, ShippedParametersFindTheArticleOfEachKindOfPage) {
  for (const Kind& kind : FailureKinds()) {
    const std::string text = vl::ToUtf8(ExtractedText(Shipped(), kind.page));
    for (const auto& word : kind.kept) EXPECT_NE(text.find(word), std::string::npos) << kind.what << ": " << text;
    // Blocks to be cut are checked as well as those to be kept, because taking the whole body
    // would satisfy the kept words on every page.
    for (const auto& word : kind.cut) EXPECT_EQ(text.find(word), std::string::npos) << kind.what << ": " << text;
  }
}

TEST_F(TextScoreRefinementTest, TagScoresAloneFailOnThoseKinds) {
  // The same tag ranks without the refinements: each page loses its article or takes in what is not.
  ExtractionParameters plain = Parameters(
      "<tagRanks><item name='P' value='100'/><item name='LI' value='50'/><item name='DIV' value='25'/></tagRanks>");
  for (const Kind& kind : FailureKinds()) {
    const std::string text = vl::ToUtf8(ExtractedText(plain, kind.page));
    // A page counts as lost if one kept word is missing or one cut word is present. If tag scores
    // alone got a page right, the test above would prove nothing about the refinements.
    bool lost = false;
    for (const auto& word : kind.kept) lost = lost || text.find(word) == std::string::npos;
    for (const auto& word : kind.cut) lost = lost || text.find(word) != std::string::npos;
    EXPECT_TRUE(lost) << kind.what << " is no test of the refinements: " << text;
  }
}

TEST_F(TextScoreRefinementTest, EachRefinementOnItsOwn) {
  auto doc = [](const std::string& html) { return extraction_test::Page(html); };
  // Names: a "comments" block with more text loses to the story at -100 %.
  const std::string comments =
      "<div id=story><p>" + Letters(400) + "</p></div><div id=comments><p>" + Letters(600) + "</p></div>";
  auto page = doc("<body>" + comments);
  const std::string ranks = "<tagRanks><item name='P' value='100'/></tagRanks>";
  // This is the baseline: by tag ranks alone the 600 letters of the comments beat the 400 of the
  // story. The next check differs from it only by the name rank.
  EXPECT_EQ(IdOf(ScoreTextContent(Parameters(ranks), Body(page.get()).get()).get()), L"comments");
  // The rank is written "Comment" and the id is "comments", so it matches as a part of the name
  // and in another case. At -100 the block keeps nothing of its score, and the story wins with
  // fewer letters.
  EXPECT_EQ(IdOf(ScoreTextContent(Parameters(ranks + "<nameRanks><item name='Comment' value='-100'/></nameRanks>"),
                                  Body(page.get()).get())
                     .get()),
            L"story")
      << "names are found in the id without regard to case";
  // The names match the id exactly here, so the unchanged winner shows that the sections are
  // ignored and not merely that nothing matched.
  EXPECT_EQ(IdOf(ScoreTextContent(Parameters(ranks + "<idRanks><item name='comments' value='-100'/></idRanks>"
                                                     "<classRanks><item name='comments' value='-100'/></classRanks>"),
                                  Body(page.get()).get())
                     .get()),
            L"comments")
      << "an older file's idRanks and classRanks still weigh nothing";

  // Link density: a block of links with more text loses once a link costs its share of the score.
  auto links = doc("<body><div id=links><p><a href=/a>" + Letters(600) + "</a></p></div><div id=text><p>" +
                   Letters(400) + "</p></div>");
  // Without the penalty, text inside links counts like any other, and 600 letters beat 400.
  EXPECT_EQ(IdOf(ScoreTextContent(Parameters(ranks), Body(links.get()).get()).get()), L"links");
  // The text of the links block lies wholly in a link, so a penalty of 1 takes its whole score.
  // The other block has no links and loses nothing.
  EXPECT_EQ(IdOf(ScoreTextContent(Parameters(ranks + "<params><item name='linkDensityPenalty' value='1'/></params>"),
                                  Body(links.get()).get())
                     .get()),
            L"text");

  // Siblings: parts of at least the share of the winner's score are gathered in page order, others not.
  auto split = doc("<body><section><div id=a><p>" + Letters(300) + "</p></div><div id=b><p>" + Letters(1000) +
                   "</p></div><div id=small><p>" + Letters(100) + "</p></div><div id=c><p>" + Letters(500) +
                   "</p></div></section>");
  // Without a sibling share the content is the winner alone, even though its siblings hold text
  // too.
  TextScoreResult plain = ScoreTextCandidates(Parameters(ranks), Body(split.get()).get());
  ASSERT_EQ(plain.content.size(), 1u);
  EXPECT_EQ(IdOf(plain.content[0].get()), L"b");
  // Going by letter counts, the bar is 0.3 of the 1000 in b, or 300: a sits exactly on it, c
  // clears it with 500, and small misses it with 100.
  TextScoreResult gathered = ScoreTextCandidates(
      Parameters(ranks + "<params><item name='siblingShare' value='0.3'/></params>"), Body(split.get()).get());
  std::vector<std::wstring> ids;
  for (auto& part : gathered.content) ids.push_back(IdOf(part.get()));
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  // The winner remains the best candidate and is not simply the first part, which here is a.
  EXPECT_EQ(IdOf(gathered.Winner().get()), L"b");
}

TEST_F(TextScoreRefinementTest, PartsAreLookedForAFewLevelsUpAndLooseTextFallsBackToTheBody) {
  const std::string ranks = "<tagRanks><item name='P' value='100'/></tagRanks>";
  // Each part sits in a wrapper of its own: the parts are the wrappers, found one level up.
  auto cousins =
      extraction_test::Page("<body><section><div id=wa><div id=a><p>" + Letters(300) +
                            "</p></div></div><div id=wb><div id=b><p>" + Letters(1000) + "</p></div></div></section>");
  auto parts = [&](const std::string& params) {
    std::vector<std::wstring> ids;
    // The temporary result is destroyed only after its content has been taken out, and the ids are
    // copied into strings, so the returned list does not depend on it.
    for (auto& part :
         ScoreTextCandidates(Parameters(ranks + "<params>" + params + "</params>"), Body(cousins.get()).get()).content)
      ids.push_back(IdOf(part.get()));
    return ids;
  };
  // The blocks a and b are not siblings, since each is alone in its wrapper. One level up, wa and
  // wb are, so the wrappers become the parts in place of the blocks inside them.
  EXPECT_EQ(parts("<item name='siblingShare' value='0.3'/>"), (std::vector<std::wstring>{L"wa", L"wb"}));
  // With a single level the search stays among the children of wb, where b is alone, and the
  // result is b itself and not its wrapper.
  EXPECT_EQ(parts("<item name='siblingShare' value='0.3'/><item name='siblingLevels' value='1'/>"),
            (std::vector<std::wstring>{L"b"}))
      << "one level: only the winner's own siblings";

  const std::wstring loose = L"<title>T</title><body>Only loose text here</body>";
  // No P surrounds the text, so nothing gets a score and only the title is returned.
  EXPECT_EQ(ExtractFromHtml(Parameters(ranks), L"http://example.test/", loose, false),
            (std::vector<std::wstring>{L"T"}));
  // The same page and ranks are used, so the second entry can come only from the fallback, which
  // takes the text of the body.
  auto fallback = ExtractFromHtml(Parameters(ranks + "<params><item name='fallbackToBody' value='1'/></params>"),
                                  L"http://example.test/", loose, false);
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_EQ(fallback[1], L"Only loose text here");
}

TEST_F(TextScoreRefinementTest, GatheredPartsBecomeOneContentBlock) {
  ExtractionParameters p = Parameters(
      "<tagRanks><item name='P' value='100'/></tagRanks><params><item name='siblingShare' value='0.3'/>"
      "</params>");
  // The larger part has 400 letters, so a share of 0.3 asks for about 120, and the 300 of the
  // other part are well above it. The aside between them has no ranked tag.
  const std::wstring html = L"<title>T</title><article><div id=a><p>" + std::wstring(300, L'x') +
                            L"</p></div><aside>between</aside><div id=b><p>" + std::wstring(400, L'y') +
                            L"</p></div></article>";
  auto found = ExtractFromHtml(p, L"http://example.test/", html, true);
  ASSERT_EQ(found.size(), 2u);
  // Searching backwards from position 0 tests whether the string starts with this text. The parts
  // are children of an article element, so the outer div is one made to hold them and not one from
  // the page.
  EXPECT_EQ(found[1].rfind(L"<div><div id=\"a\">", 0), 0u) << vl::ToUtf8(found[1]);
  EXPECT_NE(found[1].find(L"<div id=\"b\">"), std::wstring::npos);
  EXPECT_EQ(found[1].find(L"between"), std::wstring::npos) << "what lies between the parts is left out";
}

TEST_F(TextScoreRefinementTest, ExplanationNamesTheCandidatesAndTheWinner) {
  auto page = extraction_test::Page("<body><div id=links class='nav list'><p><a href=/a>" + Letters(600) +
                                    "</a></p></div><div id=text><p>" + Letters(400) + "</p></div>");
  ExtractionParameters p = Parameters(
      "<tagRanks><item name='P' value='100'/></tagRanks><params><item name='linkDensityPenalty' value='1'/></params>");
  // The result and the parameters are passed on together below, so the explanation has to be given
  // the same parameters that produced the scores.
  TextScoreResult result = ScoreTextCandidates(p, Body(page.get()).get());
  const std::string text = vl::ToUtf8(DescribeTextScore(p, result, 5));
  EXPECT_NE(text.find("linkDensityPenalty 1"), std::string::npos) << text;
  // A candidate is named by its tag, its id and then each of its classes, so "nav list" becomes
  // ".nav.list".
  EXPECT_NE(text.find("div#links.nav.list"), std::string::npos) << text;
  EXPECT_NE(text.find("*    1"), std::string::npos) << "the winner is marked and ranked first: " << text;
  // The links block has more letters but loses everything to the penalty. It is still listed, and
  // its density of 1.00 shows why it lost.
  EXPECT_NE(text.find("winner (*): div#text"), std::string::npos) << text;
  EXPECT_NE(text.find("1.00"), std::string::npos) << "the link block's density: " << text;

  const std::string plain = vl::ToUtf8(DescribeTextScore(
      Parameters("<tagRanks><item name='P' value='100'/></tagRanks>"),
      ScoreTextCandidates(Parameters("<tagRanks><item name='P' value='100'/></tagRanks>"), Body(page.get()).get()), 5));
  EXPECT_NE(plain.find("no refinements"), std::string::npos) << plain;
  // On the same page without the penalty the links block wins, so the explanation follows the
  // parameters and not the page alone.
  EXPECT_NE(plain.find("winner (*): div#links"), std::string::npos) << plain;
}

}  // namespace
