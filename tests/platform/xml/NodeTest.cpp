// Walking and reading nodes: children, names, kinds, text, attributes, XPath selection, identity
// and lifetime of node objects.
#include "XmlTestSupport.h"

namespace vl::test {
namespace {

using Nodes = XmlTest;

// One small style sheet, parsed with or without its white space, serves the tests on child lists,
// node kinds and attributes; the others parse short texts of their own. Nodes are reached by XPath
// through Select and then read through the node interfaces, with S_FALSE and a null pointer
// standing for "nothing there" and E_FAIL for a real failure. The later tests hold on to nodes
// while the document is released, reloaded or edited, to fix which of them stay usable. Changing
// the white space or the order of items in this text changes the expected lists and indexes below.
constexpr const wchar_t* kStyles =
    L"<?xml version=\"1.0\"?>\n"
    L"<styles default=\"Novel\">\n"
    L"  <!-- shipped styles -->\n"
    L"  <style name=\"Novel\" empty=\"\"><css file=\"novel.css\"/>Body <b>bold</b><![CDATA[ & more]]></style>\n"
    L"  <style name=\"Plain\"/>\n"
    L"</styles>\n";

// Collects names in list order for comparison in one step. If the length cannot be read, Length
// stays at -1 and the result is empty.
std::vector<std::wstring> Names(IXMLDOMNodeList* list) {
  std::vector<std::wstring> out;
  for (LONG i = 0; i < Length(list); ++i) {
    ComPtr<IXMLDOMNode> n;
    list->get_item(i, n.put());
    out.push_back(Name(n));
  }
  return out;
}

TEST_F(Nodes, ChildListsFollowWhiteSpaceSetting) {
  using V = std::vector<std::wstring>;
  auto kept = Parse(kStyles, true), dropped = Parse(kStyles, false);
  ASSERT_TRUE(kept && dropped);
  ComPtr<IXMLDOMNodeList> top;
  kept->get_childNodes(top.put());
  // The line break after the declaration gives no text node at the top level even when white space
  // is kept. The declaration itself counts as a child.
  EXPECT_EQ(Names(top), (V{L"xml", L"styles"}));
  ComPtr<IXMLDOMNodeList> children;
  Select(kept, L"/styles")->get_childNodes(children.put());
  // The comment and two styles have white space before, between and after them, which makes four
  // text nodes; only those four vanish in the other document.
  EXPECT_EQ(Names(children), (V{L"#text", L"#comment", L"#text", L"style", L"#text", L"style", L"#text"}));
  Select(dropped, L"/styles")->get_childNodes(children.put());
  EXPECT_EQ(Names(children), (V{L"#comment", L"style", L"style"}));
}

TEST_F(Nodes, KindsNamesAndValues) {
  auto doc = Parse(kStyles, true);
  ASSERT_TRUE(doc);
  // The text of an element joins the text of its descendants and skips comments. For /styles with
  // white space kept that is "\n  " twice around the comment, the first style's "Body bold &
  // more", then "\n  " and "\n".
  struct Case {
    std::wstring query, name;
    DOMNodeType type;
    std::wstring text;
  } cases[] = {
      {L"/styles", L"styles", NODE_ELEMENT, L"\n  \n  Body bold & more\n  \n"},
      {L"/styles/style[1]", L"style", NODE_ELEMENT, L"Body bold & more"},
      {L"/styles/@default", L"default", NODE_ATTRIBUTE, L"Novel"},
      {L"/styles/comment()", L"#comment", NODE_COMMENT, L" shipped styles "},
      {L"/styles/style[1]/text()[1]", L"#text", NODE_TEXT, L"Body "},
  };
  for (const auto& c : cases) {
    ComPtr<IXMLDOMNode> n = Select(doc, c.query);
    ASSERT_TRUE(n) << std::string(c.query.begin(), c.query.end());
    DOMNodeType t;
    n->get_nodeType(&t);
    EXPECT_EQ(Name(n), c.name);
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(Text(n), c.text);
  }
  ComPtr<IXMLDOMNode> cdata;
  Select(doc, L"/styles/style[1]")->get_lastChild(cdata.put());
  EXPECT_EQ(Name(cdata), L"#cdata-section");
  EXPECT_EQ(Name(doc), L"#document");
  ComPtr<IXMLDOMNode> decl;
  doc->get_firstChild(decl.put());
  DOMNodeType t;
  decl->get_nodeType(&t);
  VARIANT v;
  // The declaration is read as a processing instruction: xml is its name, and the value is
  // everything after that name as one string, not a set of attributes.
  decl->get_nodeValue(&v);
  EXPECT_EQ(Name(decl), L"xml");
  EXPECT_EQ(t, NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(v.bstrVal, L"version=\"1.0\"");
}

TEST_F(Nodes, WhiteSpaceIsTrimmedFromTextUnlessPreserved) {
  auto doc = Parse(L"<a>  x <b> y </b>  </a>", false);
  // Only the two ends are trimmed. "  x " and " y " join to "  x  y ", and the two spaces in the
  // middle stay.
  EXPECT_EQ(Text(Select(doc, L"/a")), L"x  y");
  doc = Parse(L"<a>  x <b> y </b>  </a>", true);
  // With white space kept, the three pieces "  x ", " y " and "  " are joined untouched, which
  // leaves three spaces after y.
  EXPECT_EQ(Text(Select(doc, L"/a")), L"  x  y   ");
}

TEST_F(Nodes, AttributesPresentEmptyAndAbsent) {
  auto doc = Parse(kStyles);
  ComPtr<IXMLDOMNode> style = Select(doc, L"/styles/style[1]");
  ComPtr<IXMLDOMNamedNodeMap> attrs;
  ASSERT_EQ(style->get_attributes(attrs.put()), S_OK);
  LONG n = 0;
  attrs->get_length(&n);
  EXPECT_EQ(n, 2);
  ComPtr<IXMLDOMNode> a;
  EXPECT_EQ(attrs->getNamedItem(L"name", a.put()), S_OK);
  EXPECT_EQ(Text(a), L"Novel");
  // An attribute that is present but empty gives S_OK and an empty text, while an absent one gives
  // S_FALSE. The result code is what separates them.
  EXPECT_EQ(attrs->getNamedItem(L"empty", a.put()), S_OK);
  EXPECT_EQ(Text(a), L"");
  EXPECT_EQ(attrs->getNamedItem(L"missing", a.put()), S_FALSE);
  // The variable held the "empty" attribute from the call before, so this shows that a miss does
  // not leave the old node behind.
  EXPECT_FALSE(a);
  EXPECT_EQ(attrs->getNamedItem(L"Name", a.put()), S_FALSE) << "names are case-sensitive";
  EXPECT_EQ(attrs->get_item(1, a.put()), S_OK);
  EXPECT_EQ(Name(a), L"empty");
  // Indexes start at 0, so with two attributes 2 is the first one past the end. It gives S_FALSE
  // and not an error.
  EXPECT_EQ(attrs->get_item(2, a.put()), S_FALSE);

  ComPtr<IXMLDOMNode> css, text;
  Select(doc, L"/styles/style[1]")->get_firstChild(css.put());
  css->get_nextSibling(text.put());
  EXPECT_EQ(Text(text), L"Body ");
  EXPECT_EQ(text->get_attributes(attrs.put()), S_FALSE) << "text has no attribute map";
  EXPECT_FALSE(attrs);
}

TEST_F(Nodes, XPathSelectsInDocumentOrder) {
  auto doc = Parse(L"<r><a id='1'><a id='2'/></a><b><a id='3'/></b></r>");
  ASSERT_TRUE(doc);
  ComPtr<IXMLDOMNodeList> list;
  // The union is merged into document order: b stands between id=2 and id=3. Listing one branch
  // after the other would put b last.
  ASSERT_EQ(doc->selectNodes(L"//a/@id | //b", list.put()), S_OK);
  std::vector<std::wstring> texts;
  // The loop stops on either a result other than S_OK or a null node, so it ends whichever way the
  // list signals its end.
  for (ComPtr<IXMLDOMNode> n; list->nextNode(n.put()) == S_OK && n;) texts.push_back(Name(n) + L"=" + Text(n));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"id=1", L"id=2", L"b=", L"id=3"}));

  ComPtr<IXMLDOMNode> none;
  EXPECT_EQ(doc->selectSingleNode(L"//nothing", none.put()), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(doc->selectNodes(L"//a[", list.put()), E_FAIL) << "a query that does not compile fails";
  EXPECT_EQ(doc->selectNodes(L"count(//a)", list.put()), E_FAIL) << "a number is not a node selection";
  ComPtr<IXMLDOMNode> b = Select(doc, L"/r/b");
  // The document has three a elements, but the relative query sees only the children of b.
  ASSERT_EQ(b->selectNodes(L"a", list.put()), S_OK);
  EXPECT_EQ(Length(list), 1) << "relative to the node";
}

TEST_F(Nodes, SameNodeIsSameObjectAndKeepsItsDocument) {
  ComPtr<IXMLDOMNode> first, again, attr;
  {
    // The inner scope drops the only reference the test holds on the document, so from here on the
    // nodes themselves must keep the tree alive.
    auto doc = Parse(L"<r><a x='1'/></r>");
    first = Select(doc, L"/r/a");
    again = Select(doc, L"//a");
    attr = Select(doc, L"//@x");
  }  // the caller's document reference is gone
  EXPECT_TRUE(SameObject(first, again));
  EXPECT_EQ(first.get(), again.get());
  ComPtr<IXMLDOMNode> parent;
  first->get_parentNode(parent.put());
  EXPECT_EQ(Name(parent), L"r");
  ComPtr<IXMLDOMDocument> owner;
  first->get_ownerDocument(owner.put());
  // Writing a whole document adds a line end that the source did not have and puts attribute
  // values in double quotes.
  EXPECT_EQ(Xml(owner), L"<r><a x=\"1\"/></r>\r\n");
  EXPECT_EQ(Text(attr), L"1");
}

TEST_F(Nodes, NodesOfAnEarlierLoadStayReadable) {
  auto doc = Parse(L"<old><a>kept</a></old>");
  ComPtr<IXMLDOMNode> a = Select(doc, L"//a");
  VARIANT_BOOL ok;
  doc->loadXML(L"<new/>", &ok);
  ASSERT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(Text(a), L"kept");
  ComPtr<IXMLDOMNode> parent, grand;
  // The parent, old, is still reachable, but the walk ends there with null, since the document now
  // belongs to the new tree.
  a->get_parentNode(parent.put());
  parent->get_parentNode(grand.put());
  EXPECT_FALSE(grand) << "the old tree's root is no longer the document";
  EXPECT_EQ(Name(Select(doc, L"/*")), L"new");
}

TEST_F(Nodes, ReplacedChildrenAreDetachedNotDangling) {
  auto doc = Parse(L"<r><a><b x='1'>t</b></a></r>");
  ComPtr<IXMLDOMNode> a = Select(doc, L"//a"), b = Select(doc, L"//b"), x = Select(doc, L"//@x");
  ComPtr<IXMLDOMNodeList> list;
  // The list is taken before the edit on purpose: it must still hand out an item afterwards, and
  // that item must fail like the other removed nodes.
  doc->selectNodes(L"//b", list.put());
  // Setting the text replaces all children with one text node. The string is taken literally, so
  // <text> becomes characters and not an element. The element a survives; b and its attribute x do
  // not.
  EXPECT_EQ(a->put_text(L"new <text>"), S_OK);
  EXPECT_EQ(Xml(a), L"<a>new &lt;text&gt;</a>");
  BSTR s;
  EXPECT_EQ(b->get_text(&s), E_FAIL);
  EXPECT_EQ(x->get_text(&s), E_FAIL);
  ComPtr<IXMLDOMNode> item;
  list->get_item(0, item.put());
  EXPECT_EQ(item->get_nodeName(&s), E_FAIL);

  ComPtr<IXMLDOMElement> r;
  doc->get_documentElement(r.put());
  EXPECT_EQ(r->setAttribute(L"k", VARIANT::FromString(L"v\"w")), S_OK);
  ComPtr<IXMLDOMAttribute> k;
  ASSERT_EQ(r->getAttributeNode(L"k", k.put()), S_OK);
  EXPECT_EQ(r->removeAttribute(L"k"), S_OK);
  // A removed attribute behaves like a removed child: the object can still be called, but it
  // answers E_FAIL.
  EXPECT_EQ(k->get_name(&s), E_FAIL);
  EXPECT_EQ(r->removeAttribute(L"k"), S_FALSE);
}

TEST_F(Nodes, ElementsByTagName) {
  auto doc = Parse(L"<r><item/><x><item/></x><Item/></r>");
  ComPtr<IXMLDOMNodeList> list;
  doc->getElementsByTagName(L"item", list.put());
  // The search goes to any depth, so the item inside x counts, and it is case-sensitive, so Item
  // does not.
  EXPECT_EQ(Length(list), 2);
  doc->getElementsByTagName(L"*", list.put());
  // The star counts r, item, x, item and Item, so the root element is included.
  EXPECT_EQ(Length(list), 5);
}

}  // namespace
}  // namespace vl::test
