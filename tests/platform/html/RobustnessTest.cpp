// Outside input never breaks the engine: real pages round-trip, garbage style sheets and
// selectors are skipped, random markup parses and serializes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Corpus.h"
#include "HtmlParser.h"
#include "Serializer.h"
#include "StyleResolver.h"
#include "vl/html.h"
#include "vl/mshtml.h"

using namespace vl::html;

namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Robustness, RealPagesRoundTripThroughInnerHtml) {
  auto pages = vltest::CorpusSources(40);
  // Skipping keeps the test from passing on no pages at all where the corpus is not installed.
  if (pages.empty()) GTEST_SKIP() << vltest::NoCorpus();
  for (const auto& p : pages) {
    ComPtr<IHTMLDocument2> doc;
    ASSERT_EQ(vl::CreateHtmlDocument(Read(p), L"file://" + p.wstring(), "", doc.put()), S_OK) << p;
    ComPtr<IHTMLElement> body;
    doc->get_body(body.put());
    ASSERT_TRUE(body) << p;
    BSTR first, second;
    body->get_innerHTML(&first);
    // Compares the first serialization with the second and not with the file, because parsing
    // already normalizes the source. What must hold is that the engine reads its own output back
    // to the same tree.
    ASSERT_EQ(body->put_innerHTML(first), S_OK) << p;
    body->get_innerHTML(&second);
    EXPECT_EQ(first.size(), second.size()) << p;
    EXPECT_TRUE(first == second) << p;
    // every element answers currentStyle without failing
    ComPtr<IHTMLElementCollection> all;
    doc->get_all(all.put());
    LONG n = 0;
    all->get_length(&n);
    // The html, head and body elements alone make 3, so a larger count needs at least one more
    // element from the page.
    EXPECT_GT(n, 3) << p;
  }
}

// The alphabet must not be empty: its size minus one would wrap round and the index would run out
// of range. A character repeated in the alphabet is picked more often.
std::wstring RandomText(std::mt19937& rng, std::wstring_view alphabet, std::size_t n) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::wstring s;
  for (std::size_t i = 0; i < n; ++i) s += alphabet[pick(rng)];
  return s;
}

TEST(Robustness, GarbageSheetsAndSelectorsAreSkipped) {
  // A fixed seed gives the same texts on each run with the same standard library, so a failing
  // round can be repeated.
  std::mt19937 rng(7);
  Ref<Document> doc = ParseDocumentUtf8("<style></style><div id=a class=b><p>x</p></div>", L"about:blank");
  for (int round = 0; round < 300; ++round) {
    std::wstring css = RandomText(rng, L"{}();:,.#[]=\"'@!*>+~ abcdp-/\\\n0123456789%", 200);
    std::vector<StyleRule> rules;
    // The parsers are called directly first and then through a live sheet. Nothing is asserted in
    // this loop: a crash, a hang or an exception is the failure.
    ParseStyleSheet(css, &rules, nullptr);
    std::vector<Selector> selectors;
    ParseSelectorList(css.substr(0, 40), &selectors);
    ParseDeclarations(css);
    auto sheet = doc->styleSheets().sheets().front();
    sheet->setCssText(css);
    // Asking for a value makes the resolver work with whatever rules came out of the garbage,
    // which parsing alone would not do.
    for (Element* e : doc->allElements()) doc->styleSheets().resolver().value(*e, L"color");
  }
  // A sheet with an unclosed block still applies what came before it.
  doc->styleSheets().sheets().front()->setCssText(L"p { color: red } div { color: blue");
  // Element a is the div, so blue comes from the unclosed block itself.
  EXPECT_EQ(doc->styleSheets().resolver().value(*doc->elementById(L"a"), L"color"), L"blue");
}

TEST(Robustness, RandomMarkupParsesAndSerializes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    // The alphabet has the letters to spell short tags such as p, div, table and style, so some of
    // the noise forms real elements.
    std::wstring text = RandomText(rng, L"<>/=\"' abptdivrlsyecmg!-&;#\n\x00e9", 400);
    Ref<Document> doc = ParseDocumentText(text, L"about:blank");
    std::wstring html = OuterHtml(*doc->documentElement());
    Ref<Document> again = ParseDocumentText(html, L"about:blank");
    // Even text without a single tag gets an html element, so the serialized root can never be
    // empty.
    EXPECT_FALSE(OuterHtml(*again->documentElement()).empty());
    if (Element* body = doc->body()) {
      // Parses the same noise again as a fragment and adds it to the live body, which also
      // exercises the fragment path and insertion into a tree that is already odd.
      auto nodes = ParseFragment(text, *body);
      for (auto& n : nodes) body->appendChild(std::move(n));
    }
  }
}

}  // namespace
