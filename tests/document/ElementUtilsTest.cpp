// Style properties and attributes as text, overlays, hidden elements, computed style copies and
// document order, on real pages of the engine.
#include <gtest/gtest.h>

#include "Pages.h"
#include "document/ElementUtils.h"

namespace {

using pages::ById;
using pages::Load;

// The three divs differ in where a value comes from: sheet has its colour from a rule only, inline
// has its values in its own style attribute, and plain has neither.
const char kStyled[] =
    "<style>#sheet{color:#f00} .gone{display:none}</style>"
    "<body><div id=sheet>x</div>"
    "<div id=inline style='color: blue; margin-left: 3px' title=t>y</div><div id=plain>z</div></body>";

TEST(Properties, ReadInlineComputedAndAttributes) {
  auto doc = Load(kStyled);
  // The flags choose the source: inline style only, attribute, or with 0 the computed value. Style
  // names are in script form, so margin-left is asked for as marginLeft. Whatever the source lacks
  // reads as the text "undefined", not as an empty string.
  struct Case {
    const wchar_t* id;
    const wchar_t* name;
    LONG flags;
    const wchar_t* expect;
  } cases[] = {
      {L"sheet", L"color", kPropertyInlineOnly, L"undefined"},  // only a sheet sets it
      {L"sheet", L"color", 0, L"#f00"},                         // the computed value as written
      {L"inline", L"color", kPropertyInlineOnly, L"blue"},
      {L"inline", L"marginLeft", 0, L"3px"},
      {L"inline", L"title", kPropertyAttribute, L"t"},
      {L"inline", L"lang", kPropertyAttribute, L"undefined"},
      {L"plain", L"backgroundColor", kPropertyInlineOnly, L"undefined"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetProperty(ById(doc.get(), c.id).get(), c.name, c.flags), c.expect)
        << pages::Narrow(c.id) << " " << pages::Narrow(c.name) << " flags " << c.flags;
  // A null element reads just like a missing property, so callers cannot tell the two apart by the
  // result.
  EXPECT_EQ(GetProperty(nullptr, L"color", 0), L"undefined");
}

// Writing the text "undefined" means removal, which lets a value read with GetProperty be written
// back even when it was absent.
TEST(Properties, WriteAndRemove) {
  auto doc = Load(kStyled);
  auto inlined = ById(doc.get(), L"inline");
  auto plain = ById(doc.get(), L"plain");

  // Only the named property goes; the margin in the same style attribute has to survive.
  SetProperty(inlined.get(), L"color", L"undefined", 0);  // set inline: removed
  EXPECT_EQ(GetProperty(inlined.get(), L"color", kPropertyInlineOnly), L"undefined");
  EXPECT_EQ(GetProperty(inlined.get(), L"marginLeft", kPropertyInlineOnly), L"3px");

  SetProperty(plain.get(), L"color", L"undefined", 0);  // never set: the inline style stays empty
  // An element without inline style gives an empty string for its style attribute, unlike other
  // absent attributes. The markup is therefore checked too, to show that no empty style attribute
  // was added.
  EXPECT_EQ(GetProperty(plain.get(), L"style", kPropertyAttribute), L"");
  EXPECT_EQ(pages::Outer(plain.get()), L"<div id=\"plain\">z</div>");

  SetProperty(plain.get(), L"backgroundColor", L"red", 0);
  EXPECT_EQ(GetProperty(plain.get(), L"backgroundColor", kPropertyInlineOnly), L"red");
  // The property is set as backgroundColor but must appear in the markup under its CSS name.
  EXPECT_NE(pages::Outer(plain.get()).find(L"background-color: red"), std::wstring::npos);

  SetProperty(plain.get(), L"title", L"note", kPropertyAttribute);
  EXPECT_EQ(GetProperty(plain.get(), L"title", kPropertyAttribute), L"note");
  SetProperty(plain.get(), L"title", L"undefined", kPropertyAttribute);
  EXPECT_EQ(GetProperty(plain.get(), L"title", kPropertyAttribute), L"undefined");
  // Nothing to remove: the attribute is left present and empty.
  SetProperty(plain.get(), L"lang", L"undefined", kPropertyAttribute);
  EXPECT_EQ(GetProperty(plain.get(), L"lang", kPropertyAttribute), L"");

  SetProperty(nullptr, L"color", L"red", 0);  // no element: nothing happens
}

TEST(Elements, OverlaysHiddenElementsAndTagNames) {
  // The values NONE and Hidden are capitalised on purpose: the check has to ignore case.
  auto doc = Load(
      "<style>.gone{display:none}</style><body>"
      "<div id=none style='display:NONE'><p id=inNone>a</p></div>"
      "<div id=invisible style='visibility:Hidden'><span id=inInvisible>b</span></div>"
      "<div id=bySheet class=gone>c</div><div id=shown>d</div>"
      "<div id=overlay class=__classClip></div><div id=notOverlay class='__classClip x'></div></body>");
  // Without ancestors only the element's own inline style is judged, so inNone is not hidden
  // although its parent is; with ancestors the parent's style makes it hidden.
  struct Case {
    const wchar_t* id;
    bool withAncestors;
    bool hidden;
  } cases[] = {
      {L"none", false, true},      {L"inNone", false, false},      {L"inNone", true, true},
      {L"invisible", false, true}, {L"inInvisible", false, false}, {L"inInvisible", true, true},
      {L"bySheet", true, false},  // only inline styles count
      {L"shown", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsHidden(ById(doc.get(), c.id).get(), c.withAncestors), c.hidden)
        << pages::Narrow(c.id) << (c.withAncestors ? " with ancestors" : "");
  // No element counts as hidden, so a caller that skips hidden elements skips null as well.
  EXPECT_TRUE(IsHidden(nullptr, false));

  EXPECT_TRUE(IsOverlay(ById(doc.get(), L"overlay").get()));
  // The whole class attribute must equal __classClip; a second class next to it is enough for the
  // element not to be an overlay.
  EXPECT_FALSE(IsOverlay(ById(doc.get(), L"notOverlay").get()));
  EXPECT_FALSE(IsOverlay(ById(doc.get(), L"shown").get()));
  EXPECT_FALSE(IsOverlay(nullptr));

  // Tag names come back in lower case, and as an empty string for null.
  EXPECT_EQ(GetTagName(ById(doc.get(), L"inInvisible").get()), L"span");
  EXPECT_EQ(GetTagName(nullptr), L"");
}

TEST(Elements, CopyComputedStyleWritesWhatTheTargetLacks) {
  // Both src and same centre their text through separate rules, while target has no rule of its
  // own. This gives one target that differs in every listed property and one that already agrees
  // in one of them.
  auto doc = Load(
      "<style>.src{color:#123456; font-size:14px; margin-left:5px; font-weight:bold;"
      " text-align:center} .same{text-align:center}</style>"
      "<body><div id=src class=src>a</div><div id=same class=same>b</div><p id=target>c</p></body>");
  auto target = ById(doc.get(), L"target");
  CopyComputedStyle(ById(doc.get(), L"src").get(), target.get());
  struct Case {
    const wchar_t* name;
    const wchar_t* inlineValue;
  } copied[] = {{L"color", L"#123456"},
                {L"fontSize", L"14px"},
                {L"marginLeft", L"5px"},
                {L"fontWeight", L"bold"},
                {L"textAlign", L"center"}};
  for (const Case& c : copied)
    EXPECT_EQ(GetProperty(target.get(), c.name, kPropertyInlineOnly), c.inlineValue) << pages::Narrow(c.name);
  // A div and a p both compute display as block, so there is no difference to write.
  EXPECT_EQ(GetProperty(target.get(), L"display", kPropertyInlineOnly), L"undefined");  // both block

  // What the target already computes (here through its own sheet rule) is not written inline.
  auto same = ById(doc.get(), L"same");
  // The comparison is made property by property: the alignment already matches and is skipped,
  // while the colour differs and is written.
  CopyComputedStyle(ById(doc.get(), L"src").get(), same.get());
  EXPECT_EQ(GetProperty(same.get(), L"textAlign", kPropertyInlineOnly), L"undefined");
  EXPECT_EQ(GetProperty(same.get(), L"color", kPropertyInlineOnly), L"#123456");

  CopyComputedStyle(nullptr, target.get());  // nothing to copy from: no change, no crash
  EXPECT_EQ(GetProperty(target.get(), L"color", kPropertyInlineOnly), L"#123456");
}

TEST(Elements, ContainmentAncestorsAndDocumentOrder) {
  auto doc = Load("<body><div id=a><p id=b><span id=c>1</span></p><p id=d>2</p></div><div id=e>3</div></body>");
  // The second document supplies x, an element that shares no tree with the others.
  auto other = Load("<body><div id=x></div></body>");
  auto a = ById(doc.get(), L"a"), b = ById(doc.get(), L"b"), c = ById(doc.get(), L"c"), d = ById(doc.get(), L"d"),
       e = ById(doc.get(), L"e"), x = ById(other.get(), L"x");

  // Containment includes the element itself and runs in one direction only, from the outer element
  // to the inner.
  EXPECT_TRUE(Contains(a.get(), c.get()));
  EXPECT_TRUE(Contains(a.get(), a.get()));
  EXPECT_FALSE(Contains(c.get(), a.get()));
  EXPECT_FALSE(Contains(nullptr, a.get()));

  // The nearest shared element is wanted: c sits in b and b in a, while d is directly in a, so the
  // answer is a and not the body.
  EXPECT_TRUE(vl::SameObject(CommonAncestor(c.get(), d.get()).get(), a.get()));
  EXPECT_TRUE(vl::SameObject(CommonAncestor(c.get(), e.get()).get(), pages::Body(doc.get()).get()));
  // When one element holds the other, the outer one is itself the answer, not its parent.
  EXPECT_TRUE(vl::SameObject(CommonAncestor(c.get(), b.get()).get(), b.get()));
  // A null second element leaves the first as the result, whereas elements of two documents give
  // null.
  EXPECT_TRUE(vl::SameObject(CommonAncestor(c.get(), nullptr).get(), c.get()));
  EXPECT_FALSE(CommonAncestor(c.get(), x.get()));

  // The result is -1 when the first element starts earlier, so a container comes before its
  // content. A 0 does not prove the elements equal: null and elements of different documents give
  // it too. The raw pointers are borrowed from the smart pointers above, which live until the test
  // ends.
  struct Case {
    IHTMLElement* first;
    IHTMLElement* second;
    int order;
  } cases[] = {{a.get(), c.get(), -1}, {c.get(), a.get(), 1}, {c.get(), d.get(), -1},
               {d.get(), c.get(), 1},  {e.get(), b.get(), 1}, {b.get(), e.get(), -1},
               {c.get(), c.get(), 0},  {nullptr, c.get(), 0}, {c.get(), x.get(), 0}};
  // The message also works for the null case, where the id reads as "undefined".
  for (const Case& k : cases)
    EXPECT_EQ(CompareDocumentOrder(k.first, k.second), k.order)
        << pages::Narrow(GetProperty(k.first, L"id", kPropertyAttribute)) << " vs "
        << pages::Narrow(GetProperty(k.second, L"id", kPropertyAttribute));
}

}  // namespace
