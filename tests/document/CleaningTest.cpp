// Clean copies, tag removal, tree cleaning and table wrapping, checked on the markup they leave.
#include <gtest/gtest.h>

#include "Pages.h"
#include "document/Cleaning.h"

namespace {

using pages::ById;
using pages::Load;
using pages::Outer;

// CleanCopy, WrapTablePart and cloneNode work on the node interface, while ById returns an
// element.
ComPtr<IHTMLDOMNode> NodeById(IHTMLDocument2* doc, const wchar_t* id) { return ById(doc, id).As<IHTMLDOMNode>(); }

// Each case checks the markup of the copy, that the page is unchanged afterwards, and that the
// copy has no parent.
TEST(CleanCopy, CopiesAreDetachedCleanAndLeaveThePageAlone) {
  // The paragraph with display:none, the span with visibility:hidden and the second table cell
  // appear in no expected copy, whatever the flags, so hidden content is dropped even with flags
  // 0.
  const char kPage[] =
      "<html><head><title>T</title><script>s()</script><style>p{}</style><meta name=m></head><body>"
      "<div id=mixed><script>x()</script><iframe src=f.html></iframe><p style='display:none'>gone</p>"
      "<p id=kept onclick='k()'>kept<!--note--></p><span style='visibility:hidden'><b>inner</b></span></div>"
      "<table id=table><tr><td>1</td><td style='display:none'>2</td></tr></table>"
      "<ul id=list><li>a</li></ul></body></html>";
  // The flags add to the dropping of hidden content: scripts, frames, styles and comments stay
  // unless their flag is given. A table comes back inside a new div, while the div, the list and
  // the head come back as their own outermost element.
  struct Case {
    const wchar_t* id;  // null: the head
    LONG flags;
    const wchar_t* expect;
  } cases[] = {
      {L"mixed", kRemoveScript | kRemoveIframe,
       L"<div id=\"mixed\"><p id=\"kept\" onclick=\"k()\">kept<!--note--></p></div>"},
      {L"mixed", kRemoveComment,
       L"<div id=\"mixed\"><script>x()</script><iframe src=\"f.html\"></iframe>"
       L"<p id=\"kept\" onclick=\"k()\">kept</p></div>"},
      {L"table", 0, L"<div><table id=\"table\"><tbody><tr><td>1</td></tr></tbody></table></div>"},
      {L"list", 0, L"<ul id=\"list\"><li>a</li></ul>"},
      {nullptr, kRemoveScript | kRemoveStyle, L"<head><title>T</title><meta name=\"m\"></head>"},
      {nullptr, 0, L"<head><title>T</title><script>s()</script><style>p{}</style><meta name=\"m\"></head>"},
  };
  for (const Case& c : cases) {
    auto doc = Load(kPage);
    ComPtr<IHTMLDOMNode> source;
    if (c.id) {
      source = NodeById(doc.get(), c.id);
    } else {
      // The head has no id in this page, so it is reached as the first child of the root element.
      ComPtr<IHTMLDOMNode> html = pages::Root(doc.get()).As<IHTMLDOMNode>();
      html->get_firstChild(source.put());
    }
    // Taken before the copy is made and compared after it, so a cleaning step that touched the
    // source instead of the copy would show up here.
    std::wstring before = Outer(pages::Root(doc.get()).get());
    ComPtr<IHTMLDOMNode> copy = CleanCopy(source.get(), c.flags);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Outer(copy.get()), c.expect) << (c.id ? pages::Narrow(c.id) : "head") << " flags " << c.flags;
    EXPECT_EQ(Outer(pages::Root(doc.get()).get()), before) << "the page changed";
    // The pointer starts out null and must still be null after the call, which is how a node
    // outside any tree reports its parent.
    ComPtr<IHTMLDOMNode> parent;
    copy->get_parentNode(parent.put());
    EXPECT_FALSE(parent) << "the copy is in a tree";
  }
  EXPECT_FALSE(CleanCopy(nullptr, 0));
}

TEST(RemoveTags, EachFlagTakesOutItsTagWithItsContent) {
  const char kPage[] =
      "<body><div id=root><iframe></iframe><script>1</script><style>a{}</style><object><b>o</b></object>"
      "<embed><applet>x</applet><form><input></form><!--c--><p>text</p></div></body>";
  // left is the markup inside root after the call. The value 255 sets the low eight bits, and the
  // last case expects all eight removable kinds to go, leaving the paragraph. Removal takes the
  // content too: with the object goes its bold text, with the form its input.
  struct Case {
    LONG flags;
    const wchar_t* left;
  } cases[] = {
      {0,
       L"<iframe></iframe><script>1</script><style>a{}</style><object><b>o</b></object><embed>"
       L"<applet>x</applet><form><input></form><!--c--><p>text</p>"},
      {kRemoveIframe | kRemoveScript | kRemoveStyle,
       L"<object><b>o</b></object><embed><applet>x</applet><form><input></form><!--c--><p>text</p>"},
      {kRemoveObject | kRemoveEmbed | kRemoveApplet,
       L"<iframe></iframe><script>1</script><style>a{}</style>"
       L"<form><input></form><!--c--><p>text</p>"},
      {kRemoveForm | kRemoveComment,
       L"<iframe></iframe><script>1</script><style>a{}</style><object><b>o</b></object><embed><applet>x</applet>"
       L"<p>text</p>"},
      {255, L"<p>text</p>"},
  };
  // RemoveTags edits the tree it is given, so each case loads the page again; otherwise a later
  // case would start from what an earlier one left.
  for (const Case& c : cases) {
    auto doc = Load(kPage);
    auto root = ById(doc.get(), L"root");
    // The return value is the very element passed in, not a copy.
    EXPECT_EQ(RemoveTags(root.get(), c.flags), root.get());
    EXPECT_EQ(pages::Inner(root.get()), c.left) << "flags " << c.flags;
  }
}

TEST(CleanTree, FlagsChooseWhatIsTakenOut) {
  // The odd capitals matter: "text/CSS" must count as a CSS type and "JavaScript:" as a script
  // address, so both comparisons have to ignore case. The two links after the first each break one
  // condition for staying: one has no type, the other is disabled.
  const char kPage[] =
      "<head><link id=css rel=stylesheet type='text/CSS' href=a.css><link id=untyped rel=stylesheet href=b.css>"
      "<link id=off rel=stylesheet type=text/css href=c.css disabled></head><body>"
      "<div id=root><div class=readable_content_item onclick='a()' onmouseover='b()'>item</div>"
      "<p class=other name=n1 id=p1>p</p><input name=q><a href='JavaScript:void(0)'>js</a>"
      "<a href='vbscript:x'>vb</a><a href='page.html'>ok</a><img src='javascript:alert(1)'>"
      "<span style='display:none'>hidden</span></div></body>";
  // With class marks, the class readable_content_item turns into the attribute _clip_item="1" and
  // other classes are dropped. With names, the name replaces an existing id, so name n1 and id p1
  // become id n1, but the input without an id just loses its name. Event attributes go only when
  // the hidden and scripting flags are given together.
  struct Case {
    LONG flags;
    const wchar_t* root;
  } cases[] = {
      {kCleanHidden,
       L"<div class=\"readable_content_item\" onclick=\"a()\" onmouseover=\"b()\">item</div>"
       L"<p class=\"other\" name=\"n1\" id=\"p1\">p</p><input name=\"q\"><a href=\"JavaScript:void(0)\">js</a>"
       L"<a href=\"vbscript:x\">vb</a><a href=\"page.html\">ok</a><img src=\"javascript:alert(1)\">"},
      {kCleanHidden | kCleanClassMarks,
       L"<div onclick=\"a()\" onmouseover=\"b()\" _clip_item=\"1\">item</div>"
       L"<p name=\"n1\" id=\"p1\">p</p><input name=\"q\"><a href=\"JavaScript:void(0)\">js</a>"
       L"<a href=\"vbscript:x\">vb</a><a href=\"page.html\">ok</a><img src=\"javascript:alert(1)\">"},
      {kCleanHidden | kCleanNames,
       L"<div class=\"readable_content_item\" onclick=\"a()\" onmouseover=\"b()\">item</div>"
       L"<p class=\"other\" id=\"n1\">p</p><input><a href=\"JavaScript:void(0)\">js</a>"
       L"<a href=\"vbscript:x\">vb</a><a href=\"page.html\">ok</a><img src=\"javascript:alert(1)\">"},
      // Without the walk only script links and images go; event attributes stay.
      {kCleanScripting,
       L"<div class=\"readable_content_item\" onclick=\"a()\" onmouseover=\"b()\">item</div>"
       L"<p class=\"other\" name=\"n1\" id=\"p1\">p</p><input name=\"q\"><a href=\"page.html\">ok</a>"
       L"<span style=\"display:none\">hidden</span>"},
      {kCleanHidden | kCleanScripting,
       L"<div class=\"readable_content_item\">item</div>"
       L"<p class=\"other\" name=\"n1\" id=\"p1\">p</p><input name=\"q\"><a href=\"page.html\">ok</a>"},
  };
  for (const Case& c : cases) {
    auto doc = Load(kPage);
    auto root = ById(doc.get(), L"root");
    // Success is any result of 0 or more; the null case at the end of this test gives -1.
    EXPECT_GE(CleanTree(root.get(), c.flags), 0);
    EXPECT_EQ(pages::Inner(root.get()), c.root) << "flags " << c.flags;
  }

  // Style links: only enabled CSS ones stay.
  auto doc = Load(kPage);
  // The links stand in the head, so the cleaning starts from the root element rather than from the
  // div used above.
  CleanTree(pages::Root(doc.get()).get(), kCleanStyleLinks);
  ComPtr<IHTMLElementCollection> links;
  doc.As<IHTMLDocument3>()->getElementsByTagName(L"link", links.put());
  LONG count = 0;
  links->get_length(&count);
  // Of three links one is left. The lookup by id that follows shows it is the right one, which the
  // count alone would not.
  EXPECT_EQ(count, 1);
  ComPtr<IHTMLDocument3> d3 = doc.As<IHTMLDocument3>();
  ComPtr<IHTMLElement> css;
  d3->getElementById(L"css", css.put());
  EXPECT_TRUE(css);

  EXPECT_EQ(CleanTree(nullptr, kCleanHidden), -1);
}

// Here both links have the right type and no disabled attribute in the markup, so the state of the
// style sheet object alone must decide which link goes.
TEST(CleanTree, SheetsSwitchedOffTakeTheirLinksAlong) {
  auto doc = Load(
      "<head><link id=a rel=stylesheet type=text/css href=a.css>"
      "<link id=b rel=stylesheet type=text/css href=b.css></head><body>x</body>");
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  doc->get_styleSheets(sheets.put());
  // Index 0 is the sheet of link a, the first in document order, so a is the link expected to go.
  VARIANT first = VARIANT::FromInt(0), item;
  ASSERT_EQ(sheets->item(&first, &item), S_OK);
  ComPtr<IDispatch>(item.pdispVal).As<IHTMLStyleSheet>()->put_disabled(VARIANT_TRUE);
  CleanTree(pages::Root(doc.get()).get(), kCleanStyleLinks);
  ComPtr<IHTMLDocument3> d3 = doc.As<IHTMLDocument3>();
  ComPtr<IHTMLElement> a, b;
  d3->getElementById(L"a", a.put());
  d3->getElementById(L"b", b.put());
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
}

// Each part gets just the levels it lacks: a cell gets a row, a body and a table, a row gets a
// body and a table, and a body gets only the table. A tfoot is put inside a tbody as well, and an
// element that is no table part comes back unwrapped.
TEST(WrapTablePart, TablePartsGetATableOfTheirOwn) {
  struct Case {
    const wchar_t* id;
    const wchar_t* expect;
  } cases[] = {
      {L"cell", L"<table><tbody><tr><td id=\"cell\">1</td></tr></tbody></table>"},
      {L"head", L"<table><tbody><tr><th id=\"head\">h</th></tr></tbody></table>"},
      {L"row", L"<table><tbody><tr id=\"row\"><td>2</td></tr></tbody></table>"},
      {L"group", L"<table><tbody id=\"group\"><tr><td>3</td></tr></tbody></table>"},
      {L"foot", L"<table><tbody><tfoot id=\"foot\"><tr><td>4</td></tr></tfoot></tbody></table>"},
      {L"div", L"<div id=\"div\">d</div>"},
  };
  for (const Case& c : cases) {
    auto doc = Load(
        "<body><div id=div>d</div><table><tr><th id=head>h</th><td id=cell>1</td></tr>"
        "<tbody id=group><tr><td>3</td></tr></tbody><tr id=row><td>2</td></tr>"
        "<tfoot id=foot><tr><td>4</td></tr></tfoot></table></body>");
    // Wrapped parts are copies, as the commands hand them over.
    ComPtr<IHTMLDOMNode> copy;
    // VARIANT_TRUE makes the clone deep, so the text and the nested cells in the expected markup
    // come along. The clone has no parent, which leaves the wrapper free to place it in a new
    // table.
    NodeById(doc.get(), c.id)->cloneNode(VARIANT_TRUE, copy.put());
    ComPtr<IHTMLDOMNode> wrapped = WrapTablePart(copy.get());
    EXPECT_EQ(Outer(wrapped.get()), c.expect) << pages::Narrow(c.id);
  }
  // A null part gives a null result rather than an empty table.
  EXPECT_FALSE(WrapTablePart(nullptr));
}

}  // namespace
