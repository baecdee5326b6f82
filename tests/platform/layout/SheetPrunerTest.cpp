// Rules that cannot match the page are left out before litehtml sees them; everything that might
// match, or that the pruner cannot read for sure, stays exactly as written.
#include <gtest/gtest.h>

#include "SheetPruner.h"
#include "vl/layout.h"

namespace vl::layout {
namespace {

// Checks that pruning a style sheet against a page's markup drops just the rules that cannot
// match, and that layout does not change by it. The table cases compare the pruned text character
// by character with this markup as the vocabulary; two further tests cover markup whose names
// cannot be read for sure and a large sheet run through the layout engine. The markup mixes letter
// case and quoting and hides class names in a comment and a script, which the cases rely on.
constexpr const char* kMarkup =
    "<!DOCTYPE html><body class='Page wide'><div id=Main class=\"card\"><!-- <p class=commented> -->"
    "<script>var s = '<i class=scripted>';</script><p class=text>x</p></div>";

struct PruneCase {
  const char* name;
  const char* css;
  const char* expect;
};

class Prune : public testing::TestWithParam<PruneCase> {};

TEST_P(Prune, KeepsWhatMightMatch) {
  // The comparison is exact, so white space counts: dropping the middle rule of three leaves the
  // spaces from both its sides.
  EXPECT_EQ(PruneSheet(GetParam().css, SelectorVocabulary(kMarkup)), GetParam().expect) << GetParam().name;
}

// A rule goes when each selector in its list needs a name the page lacks: ".card .gone" goes
// although "card" exists, ".gone, .text" stays for "text". Where braces do not balance, the whole
// sheet comes back, even rules that would otherwise go.
INSTANTIATE_TEST_SUITE_P(
    Sheets, Prune,
    testing::Values(PruneCase{"missing class", ".card{a:1} .gone{b:2} p{c:3}", ".card{a:1}  p{c:3}"},
                    PruneCase{"missing id", "#main{a:1}#other{b:2}", "#main{a:1}"},
                    PruneCase{"case never hides a match", ".PAGE .Wide{a:1}", ".PAGE .Wide{a:1}"},
                    PruneCase{"one selector of a list matches", ".gone, .text{a:1}", ".gone, .text{a:1}"},
                    PruneCase{"every part must be there", ".card .gone{a:1}div{b:1}", "div{b:1}"},
                    PruneCase{"names in comments and scripts do not count", ".commented{a:1}.scripted{b:2}", ""},
                    PruneCase{"negations and attribute tests are not requirements",
                              ":not(.gone){a:1}[class~=gone]{b:2}a[href=\".gone\"]{c:3}",
                              ":not(.gone){a:1}[class~=gone]{b:2}a[href=\".gone\"]{c:3}"},
                    PruneCase{"media blocks are pruned inside", "@media screen{.gone{a:1}.card{b:2}}",
                              "@media screen{.card{b:2}}"},
                    PruneCase{"other at-rules stay", "@import url(a.css);@font-face{font-family:x}.gone{a:1}",
                              "@import url(a.css);@font-face{font-family:x}"},
                    PruneCase{"braces in strings and comments", ".gone{content:\"}\"}/* .card{ */.card{a:1}",
                              "/* .card{ */.card{a:1}"},
                    PruneCase{"escaped names are kept", ".gone\\:x{a:1}", ".gone\\:x{a:1}"},
                    PruneCase{"unbalanced sheets are kept whole", ".gone{a:1} } .card{b:2", ".gone{a:1} } .card{b:2"},
                    PruneCase{"a block that never closes keeps the sheet", ".gone{a:1", ".gone{a:1"},
                    PruneCase{"markup around a sheet", "<![CDATA[ .gone{a:1} .other{b:2} .card{c:3} ]]>",
                              "<![CDATA[ .gone{a:1}  .card{c:3} ]]>"}));

TEST(Prune, MarkupWithUnreadNamesPrunesNothing) {
  const char* css = ".gone{a:1}";
  // The class holds a character reference, so the names are not known for sure and the rule has to
  // stay.
  EXPECT_EQ(PruneSheet(css, SelectorVocabulary("<p class='a&amp;b'>")), css);
  // A vocabulary built from no markup rules nothing out.
  EXPECT_EQ(PruneSheet(css, SelectorVocabulary()), css);
}

// A page styled by a big sheet lays out the same whether the unused rules are there or not.
TEST(Prune, LayoutIsTheSameAsWithTheWholeSheet) {
  std::string big;
  // No element has these classes, so the rules could only change the result if pruning damaged the
  // sheet around them.
  for (int i = 0; i < 2000; ++i) big += ".unused" + std::to_string(i) + " p{margin:" + std::to_string(i) + "px}\n";
  LayoutInput input;
  input.markup = "<body><div class='card'><p data-vl-id=3>text</p></div></body>";
  input.styleSheets = {big + ".card p{margin:7px;padding:3px}"};
  auto engine = CreateLayoutEngine();
  engine->Layout(input);
  input.styleSheets = {".card p{margin:7px;padding:3px}"};
  auto reference = CreateLayoutEngine();
  reference->Layout(input);
  // Stops here if there is no box, as the last check dereferences it.
  ASSERT_TRUE(engine->BorderBox(3).has_value());
  EXPECT_EQ(engine->BorderBox(3), reference->BorderBox(3));
  // The body's default 8 px margins take 16 and the paragraph's 7 px margins 14, leaving 994.
  // Padding lies inside the border box and takes nothing off.
  EXPECT_EQ(engine->BorderBox(3)->width, 1024 - 16 - 14);
}

}  // namespace
}  // namespace vl::layout
