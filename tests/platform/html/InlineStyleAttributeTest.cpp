// Writes through the inline style object reach the style attribute: in their order among the other
// attributes, as the last write left them, and each counted as one change of the page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CssProperties.h"
#include "Document.h"
#include "HtmlParser.h"
#include "InlineStyle.h"

using namespace vl::html;

namespace {

// Writes to an element's style through the inline style object, through the attribute calls or
// through both, and checks that the two views agree. Listed joins the attributes in their stored
// order, so one string comparison covers names, values and order. Each table row brings a function
// that does the writes, and the test runs it between two reads of the document's version. The
// second test repeats one write and watches three version counters.
std::wstring Listed(const Element& e) {
  std::wstring out;
  for (const Attribute& a : e.attributes()) out += (out.empty() ? L"" : L"|") + a.name + L"=" + a.value;
  return out;
}

// Goes through the style object and not setAttribute, so the attribute has to follow by itself.
void Set(Element& e, const wchar_t* name, const wchar_t* value) { e.inlineStyle().set(PropertyIdOf(name), value); }

struct StyleCase {
  // Used as the gtest name of the row, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* markup;  // the element has id "e"
  std::function<void(Element&)> writes;
  const wchar_t* attributes;
};

class InlineStyleAttribute : public testing::TestWithParam<StyleCase> {};

TEST_P(InlineStyleAttribute, FollowsTheWrites) {
  const StyleCase& c = GetParam();
  Ref<Document> doc = ParseDocumentUtf8(std::string("<body>") + c.markup, L"about:blank");
  // The tree owns the element, so doc must outlive the use of this reference.
  Element& e = *doc->elementById(L"e");
  const auto before = doc->version();
  c.writes(e);
  EXPECT_NE(doc->version(), before);
  EXPECT_EQ(Listed(e), c.attributes);
  // false leaves the children out. The copy must carry the style as last written, in the same
  // place among the attributes.
  Ref<Node> copy = e.clone(false);
  EXPECT_EQ(Listed(*copy->asElement()), c.attributes) << "a copy";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, InlineStyleAttribute,
    testing::Values(StyleCase{"FirstWriteComesAfterTheOthers", "<div id=e title=t></div>",
                              [](Element& e) { Set(e, L"color", L"red"); }, L"id=e|title=t|style=color: red;"},
                    StyleCase{"AttributeSetLaterComesAfterTheStyle", "<div id=e></div>",
                              [](Element& e) {
                                // style takes its place at this first write, so the title set next
                                // comes behind it.
                                Set(e, L"color", L"red");
                                e.setAttribute(L"title", L"t");
                              },
                              L"id=e|style=color: red;|title=t"},
                    StyleCase{"SeveralWritesGiveTheLastState", "<div id=e style='left:0'></div>",
                              [](Element& e) {
                                // left is in the markup already and keeps its place before top; of
                                // its two writes only 2px remains.
                                Set(e, L"left", L"1px");
                                Set(e, L"left", L"2px");
                                Set(e, L"top", L"3px");
                              },
                              L"id=e|style=left: 2px; top: 3px;"},
                    StyleCase{"EmptiedStyleLeavesNoAttribute", "<div id=e style='color:red' title=t></div>",
                              [](Element& e) { e.inlineStyle().remove(PropertyIdOf(L"color")); }, L"id=e|title=t"},
                    StyleCase{"AttributeWrittenOverTheStyleWins", "<div id=e></div>",
                              [](Element& e) {
                                Set(e, L"color", L"red");
                                // Replaces what the object held, so the colour reads empty. The
                                // text stays as given, without the closing semicolon that text
                                // built from the object has.
                                e.setAttribute(L"style", L"width: 1px");
                                EXPECT_EQ(e.inlineStyle().get(PropertyIdOf(L"color")), L"");
                              },
                              L"id=e|style=width: 1px"},
                    StyleCase{"AttributeRemovedAfterAWrite", "<div id=e></div>",
                              [](Element& e) {
                                Set(e, L"color", L"red");
                                // The attribute exists only through the write above, yet the
                                // removal must find it and empty the object too.
                                EXPECT_TRUE(e.removeAttribute(L"style"));
                                EXPECT_EQ(e.inlineStyle().cssText(), L"");
                              },
                              L"id=e"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every write is a change of the page the layout sees, the first one as well as those after it.
TEST(InlineStyleAttribute, EachWriteMovesTheVersions) {
  Ref<Document> doc = ParseDocumentUtf8("<body><div id=e></div>", L"about:blank");
  Element& e = *doc->elementById(L"e");
  for (const wchar_t* left : {L"1px", L"2px", L"3px"}) {
    // Read again on each pass, so a counter that moved only for the first write would fail at 2px.
    const auto version = doc->version(), layout = doc->layoutVersion(), style = doc->styleVersion();
    Set(e, L"left", left);
    EXPECT_GT(doc->version(), version) << left;
    EXPECT_GT(doc->layoutVersion(), layout) << left;
    EXPECT_GT(doc->styleVersion(), style) << left;
  }
  EXPECT_EQ(*e.attribute(L"style"), L"left: 3px;");
}

}  // namespace
