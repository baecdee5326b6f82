// The layout version moves on every change that can move the page's boxes and stays put for the
// add-on's overlay boxes ("__classClip") and for nodes outside the document.
#include <gtest/gtest.h>

#include <functional>

#include "CssProperties.h"
#include "Document.h"
#include "HtmlParser.h"
#include "InlineStyle.h"
#include "StyleSheet.h"

using namespace vl::html;

namespace {

// Loads this fixed page, applies one change and compares two counters: version must move in every
// row, layoutVersion only where the row says so. The page has plain content around para, an
// overlay named clip with the span inner, and a second overlay that holds a style sheet. Each row
// is a function on the document and gets a freshly parsed page, so rows can't affect one another.
// NewOverlay makes a further overlay for the rows about inserted and detached boxes.
constexpr const char* kPage =
    "<style id=sheet>p{color:red}</style><body><div id=page><p id=para>text</p></div>"
    "<div class=__classClip id=clip style='position:absolute;left:1px'><span id=inner>x</span></div>"
    "<div class=__classClip style='position:absolute'><style id=clipsheet>i{}</style></div>";

// Class and style are set while the element is still outside the tree, so it is already an overlay
// at the moment it is inserted.
Ref<Element> NewOverlay(Document& doc) {
  Ref<Element> e = Element::create(&doc, L"div");
  e->setAttribute(L"class", L"__classClip");
  e->setAttribute(L"style", L"position:absolute;left:5px");
  return e;
}

// change only labels failures. apply has to alter something, as a row that leaves version alone
// fails too.
struct VersionCase {
  const char* change;
  std::function<void(Document&)> apply;
  bool movesLayout;
};

class LayoutVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LayoutVersion, MovesOnlyForChangesThatReachThePage) {
  const VersionCase& c = GetParam();
  Ref<Document> doc = ParseDocumentUtf8(kPage, L"about:blank");
  doc->styleSheets().sheets();  // sheets read once, as a layout would
  // Taken after the sheets are read, so nothing that first read may set off is counted as part of
  // the change.
  const auto version = doc->version(), layout = doc->layoutVersion();
  c.apply(*doc);
  EXPECT_NE(doc->version(), version) << c.change << ": the change must be a real one";
  // Comparing the inequality with the flag makes a row fail both when the layout version moves
  // needlessly and when it wrongly stays.
  EXPECT_EQ(doc->layoutVersion() != layout, c.movesLayout) << c.change;
}

// The lookup is dereferenced at once, so the ids used in the rows must be in kPage.
Element& ById(Document& d, const wchar_t* id) { return *d.elementById(id); }

// What decides a row is whether the page's own boxes can move. Editing an overlay or carrying it
// about leaves them alone. Moving para into clip takes a box out of the page, and gaining or
// losing the class __classClip turns a page box into an overlay or back, so these count. A style
// sheet counts even inside an overlay, because its rules reach the whole page: the new text of
// clipsheet gives p a margin, and removing its overlay takes rules away.
INSTANTIATE_TEST_SUITE_P(
    Changes, LayoutVersion,
    ::testing::Values(
        // Overlay boxes: moved, restyled, filled, added, removed, carried elsewhere.
        VersionCase{"overlay style attribute",
                    [](Document& d) { ById(d, L"clip").setAttribute(L"style", L"position:absolute;left:9px"); }, false},
        VersionCase{"overlay inline style object",
                    [](Document& d) { ById(d, L"clip").inlineStyle().set(PropertyIdOf(L"top"), L"4px"); }, false},
        VersionCase{"text inside an overlay", [](Document& d) { ById(d, L"inner").firstChild()->setData(L"y"); },
                    false},
        VersionCase{"attribute inside an overlay", [](Document& d) { ById(d, L"inner").setAttribute(L"title", L"t"); },
                    false},
        VersionCase{"overlay inserted", [](Document& d) { d.body()->appendChild(NewOverlay(d)); }, false},
        VersionCase{"overlay removed", [](Document& d) { ById(d, L"clip").removeFromParent(); }, false},
        VersionCase{"overlay moved into the page",
                    [](Document& d) { ById(d, L"page").appendChild(Ref<Node>(&ById(d, L"clip"))); }, false},
        VersionCase{"detached element edited", [](Document& d) { NewOverlay(d)->setAttribute(L"class", L"x"); }, false},
        // Everything else reaches the page.
        VersionCase{"page attribute", [](Document& d) { ById(d, L"para").setAttribute(L"title", L"t"); }, true},
        VersionCase{"page text", [](Document& d) { ById(d, L"para").firstChild()->setData(L"other"); }, true},
        VersionCase{"page inline style",
                    [](Document& d) { ById(d, L"para").inlineStyle().set(PropertyIdOf(L"width"), L"3px"); }, true},
        VersionCase{"page element removed", [](Document& d) { ById(d, L"para").removeFromParent(); }, true},
        VersionCase{"page element moved into an overlay",
                    [](Document& d) { ById(d, L"clip").appendChild(Ref<Node>(&ById(d, L"para"))); }, true},
        VersionCase{"page element becomes an overlay",
                    [](Document& d) { ById(d, L"page").setAttribute(L"class", L"__classClip"); }, true},
        VersionCase{"overlay class taken away", [](Document& d) { ById(d, L"clip").removeAttribute(L"class"); }, true},
        VersionCase{"style sheet inside an overlay",
                    [](Document& d) { ById(d, L"clipsheet").firstChild()->setData(L"p{margin:9px}"); }, true},
        VersionCase{"overlay holding a style sheet removed",
                    [](Document& d) { ById(d, L"clipsheet").parent()->removeFromParent(); }, true},
        VersionCase{"sheet rules", [](Document& d) { d.styleSheets().sheets().front()->setCssText(L"p{margin:1px}"); },
                    true},
        VersionCase{"sheet disabled", [](Document& d) { d.styleSheets().sheets().front()->setDisabled(true); }, true},
        VersionCase{"viewport",
                    [](Document& d) {
                      // No node changes here, but the size the page is laid out in does, so both
                      // counters must move.
                      d.setViewport(Viewport{800, 600});
                    },
                    true}));

}  // namespace
