// The document model as the add-on sees it: COM members with IE's semantics.
#include <gtest/gtest.h>

#include <thread>

#include "vl/apartment.h"
#include "vl/html.h"
#include "vl/mshtml.h"

namespace {

// Drives the document through its COM interfaces and checks what a caller gets back: object
// identity, attributes, tree edits, collections, parsed fragments, text, events and calls from
// another thread. Load parses a page under a fixed address and ById finds an element in it; the
// tests keep the document in a local while they edit and read it. Sink, further down, is the
// listener of the event test and records what it is sent. In the last test the document belongs to
// a thread of its own and is reached from a second one through proxies.
ComPtr<IHTMLDocument2> Load(const std::string& html) {
  ComPtr<IHTMLDocument2> doc;
  EXPECT_EQ(vl::CreateHtmlDocument(html, L"http://example.test/dir/page.html", "", doc.put()), S_OK);
  return doc;
}

// Callers use the result straight away, so the id they pass must be in the page.
ComPtr<IHTMLElement> ById(IHTMLDocument2* doc, const wchar_t* id) {
  ComPtr<IHTMLElement> e;
  doc->QueryInterface(IID_IHTMLDocument3, nullptr);
  ComPtr<IHTMLDocument3> d3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>();
  d3->getElementById(id, e.put());
  return e;
}

// Another variant type gives a marker text, so a wrong type shows as a plain mismatch instead of a
// read of the wrong union member.
std::wstring Text(const VARIANT& v) { return v.vt == VT_BSTR ? v.bstrVal : L"<not a string>"; }

TEST(DocumentObject, SameNodeAskedTwiceIsTheSameObject) {
  auto doc = Load("<body><div id=a><p id=p>x</p></div>");
  ComPtr<IHTMLElement> body1, body2, parent;
  doc->get_body(body1.put());
  doc->get_body(body2.put());
  EXPECT_TRUE(vl::SameObject(body1.get(), body2.get()));
  ById(doc.get(), L"p")->get_parentElement(parent.put());
  EXPECT_TRUE(vl::SameObject(parent.get(), ById(doc.get(), L"a").get()));
  // These pointers are of two different interfaces and may differ in address although the object
  // is one, which is why identity goes through SameObject and not through ==.
  ComPtr<IHTMLDOMNode> asNode = body1.As<IHTMLDOMNode>();
  EXPECT_TRUE(vl::SameObject(asNode.get(), body2.get()));
}

TEST(DocumentObject, AttributesFollowIE) {
  auto doc = Load("<div id=d class=big style='color: red'></div><img id=i src='a.png'>");
  auto d = ById(doc.get(), L"d");
  // Names match in either case, and class and className reach the same attribute. style answers
  // text built from the parsed declarations: 'color: red' in the markup comes back with a closing
  // semicolon.
  struct {
    const wchar_t* name;
    const wchar_t* expect;
  } reads[] = {{L"className", L"big"}, {L"class", L"big"}, {L"CLASSNAME", L"big"}, {L"style", L"color: red;"}};
  for (const auto& r : reads) {
    VARIANT v;
    ASSERT_EQ(d->getAttribute(r.name, 0, &v), S_OK);
    EXPECT_EQ(Text(v), r.expect) << r.name;
  }
  VARIANT img;
  ById(doc.get(), L"i")->getAttribute(L"href", 0, &img);
  EXPECT_EQ(Text(img), L"a.png");  // an image's href is its src

  // A missing attribute gives VT_NULL, which a caller can tell from one that is there but empty.
  VARIANT missing;
  d->getAttribute(L"title", 0, &missing);
  EXPECT_EQ(missing.vt, VT_NULL);
  VARIANT_BOOL removed = VARIANT_FALSE;
  // The scripting name removes the class attribute itself, so the second call finds nothing and
  // the outerHTML below has no class.
  d->removeAttribute(L"className", 0, &removed);
  EXPECT_EQ(removed, VARIANT_TRUE);
  d->removeAttribute(L"className", 0, &removed);
  EXPECT_EQ(removed, VARIANT_FALSE);
  // Replaces the whole inline style: the red from the markup is gone, and the style object reads
  // the new declaration at once.
  d->setAttribute(L"style", VARIANT::FromString(L"display: none"), 0);
  ComPtr<IHTMLStyle> style;
  d->get_style(style.put());
  BSTR display;
  style->get_display(&display);
  EXPECT_EQ(display, L"none");
  BSTR outer;
  d->get_outerHTML(&outer);
  EXPECT_EQ(outer, L"<div id=\"d\" style=\"display: none;\"></div>");
}

// The edits up to insertAdjacentElement work on one page, and each expected string includes the
// result of the edits before it.
TEST(DocumentObject, TreeEditsKeepThePageWhole) {
  auto doc = Load("<body class=b><div id=a>1<span id=s>2</span>3</div><p id=p>x</p></body>");
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  // cloneNode(false) of the body: an empty body with its attributes
  ComPtr<IHTMLDOMNode> clone;
  body.As<IHTMLDOMNode>()->cloneNode(VARIANT_FALSE, clone.put());
  BSTR html;
  clone.As<IHTMLElement>()->get_outerHTML(&html);
  EXPECT_EQ(html, L"<body class=\"b\"></body>");
  // replaceNode swaps in place
  ComPtr<IHTMLElement> fresh;
  // The new element is outside the tree until replaceNode puts it where the paragraph was.
  doc->createElement(L"em", fresh.put());
  ComPtr<IHTMLDOMNode> old;
  ById(doc.get(), L"p").As<IHTMLDOMNode>()->replaceNode(fresh.As<IHTMLDOMNode>().get(), old.put());
  body->get_innerHTML(&html);
  EXPECT_EQ(html, L"<div id=\"a\">1<span id=\"s\">2</span>3</div><em></em>");
  // removeNode(false) leaves the children in place
  ById(doc.get(), L"s").As<IHTMLDOMNode>()->removeNode(VARIANT_FALSE, nullptr);
  // The span's 2 now stands between 1 and 3. The markup reads 123 whether the text nodes were
  // joined or not, so this doesn't tell which.
  body->get_innerHTML(&html);
  EXPECT_EQ(html, L"<div id=\"a\">123</div><em></em>");
  // insertAdjacentElement and contains
  ComPtr<IHTMLElement> first;
  doc->createElement(L"div", first.put());
  ComPtr<IHTMLElement2> body2 = body.As<IHTMLElement2>();
  // afterBegin makes the new div the body's first child, which contains must then see.
  body2->insertAdjacentElement(L"afterBegin", first.get(), nullptr);
  VARIANT_BOOL inside = VARIANT_FALSE;
  body->contains(first.get(), &inside);
  EXPECT_EQ(inside, VARIANT_TRUE);
  // innerHTML with the element as context: a row set into a tbody stays a row
  auto table = Load("<table><tbody id=t></tbody></table>");
  auto tbody = ById(table.get(), L"t");
  // Parsed as body content, the tr and td tags would be dropped and only the text 1 would be left.
  tbody->put_innerHTML(L"<tr><td>1</td></tr>");
  tbody->get_innerHTML(&html);
  EXPECT_EQ(html, L"<tr><td>1</td></tr>");
  BSTR again;
  // Writes back what was just read: the markup a read gives must parse into the same markup again.
  tbody->put_innerHTML(html);
  tbody->get_innerHTML(&again);
  EXPECT_EQ(again, html);
}

TEST(DocumentObject, CollectionsListInDocumentOrder) {
  auto doc = Load("<body><!--a--><div><p>x</p><!--b--></div><a href=#>l</a><a>n</a></body>");
  ComPtr<IHTMLDocument3> d3 = doc.As<IHTMLDocument3>();
  ComPtr<IHTMLElementCollection> comments, links, all;
  // Comments are asked for by the name #comment; the two found are at different depths, one in the
  // body and one in the div.
  d3->getElementsByTagName(L"#comment", comments.put());
  LONG n = 0;
  comments->get_length(&n);
  EXPECT_EQ(n, 2);
  // Only an anchor with an href counts as a link, so the second one is left out.
  doc->get_links(links.put());
  links->get_length(&n);
  EXPECT_EQ(n, 1);
  // The parser supplies HTML and HEAD, which the markup leaves out; with BODY, DIV, P and two A
  // elements that makes 7.
  doc->get_all(all.put());
  all->get_length(&n);
  EXPECT_EQ(n, 7);  // comments are not elements here
  std::vector<std::wstring> tags;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IDispatch> item;
    all->item(VARIANT::FromInt(i), VARIANT(), item.put());
    BSTR tag;
    item.As<IHTMLElement>()->get_tagName(&tag);
    tags.push_back(tag);
  }
  EXPECT_EQ(tags, (std::vector<std::wstring>{L"HTML", L"HEAD", L"BODY", L"DIV", L"P", L"A", L"A"}));
  // live: a change shows in the same collection
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  body->put_innerHTML(L"<p>only</p>");
  // HTML, HEAD, BODY and the new P remain, so the count goes from 7 to 4 without asking for the
  // collection again.
  all->get_length(&n);
  EXPECT_EQ(n, 4);
}

TEST(DocumentObject, ParseStringGivesADetachedDocument) {
  // CoCreateInstance below needs COM initialised on this thread.
  CoInitialize(nullptr);
  ComPtr<IHTMLDocument2> doc;
  ASSERT_EQ(CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2, doc.put_void()),
            S_OK);
  // A document made through CoCreateInstance is given its empty page here, before its markup
  // services are used.
  ASSERT_EQ(doc.As<IPersistStreamInit>()->InitNew(), S_OK);
  ComPtr<IMarkupServices> ms = doc.As<IMarkupServices>();
  ComPtr<IMarkupPointer> a, b;
  // ParseString takes two pointers that already exist, one for each end of the parsed content.
  ms->CreateMarkupPointer(a.put());
  ms->CreateMarkupPointer(b.put());
  ComPtr<IMarkupContainer> container;
  ASSERT_EQ(ms->ParseString(L"<p>one<script>x()</script></p>", 0, container.put(), a.get(), b.get()), S_OK);
  ComPtr<IHTMLDocument3> parsed = container.As<IHTMLDocument3>();
  ASSERT_TRUE(parsed);
  ComPtr<IHTMLElement> root;
  parsed->get_documentElement(root.put());
  BSTR html;
  root->get_outerHTML(&html);
  // The fragment comes back as a whole document: html, head and body are filled in around it, and
  // the script element is kept with its text.
  EXPECT_EQ(html, L"<html><head></head><body><p>one<script>x()</script></p></body></html>");
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  body->get_innerHTML(&html);
  EXPECT_EQ(html, L"");  // the creating document is untouched
}

TEST(DocumentObject, InnerTextFollowsTheRenderedText) {
  // How the rows come out: DIVs are parted by one line break, paragraphs by a blank line, cells by
  // a tab and table rows by a line break. Runs of white space fold into one space and vanish at
  // the ends, but in PRE the two spaces stay and \n becomes \r\n. Script, style and display:none
  // content adds nothing.
  struct {
    const char* body;
    const wchar_t* text;
  } cases[] = {
      {"<div>a</div><div>b</div>", L"a\r\nb"},
      {"<p>a</p><p>b</p>", L"a\r\n\r\nb"},
      {"  a  <b> b </b>\n c ", L"a b c"},
      {"a<br>b", L"a\r\nb"},
      {"a<script>x</script><style>p{}</style><span style='display:none'>h</span>b", L"ab"},
      {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", L"1\t2\r\n3"},
      {"<pre>a\n  b</pre>", L"a\r\n  b"},
  };
  for (const auto& c : cases) {
    auto doc = Load(std::string("<body>") + c.body);
    ComPtr<IHTMLElement> body;
    doc->get_body(body.put());
    BSTR text;
    body->get_innerText(&text);
    EXPECT_EQ(text, c.text) << c.body;
  }
}

TEST(DocumentObject, SelectionAndTextRanges) {
  auto doc = Load("<body><p id=p>Hello <b>big</b> world</p>");
  ComPtr<IHTMLSelectionObject> sel;
  doc->get_selection(sel.put());
  BSTR type;
  sel->get_type(&type);
  EXPECT_EQ(type, L"None");
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  ComPtr<IDispatch> rd;
  // The range arrives as a plain IDispatch, so the query for IHTMLTxtRange has to be checked
  // before use.
  sel->createRange(rd.put());
  ComPtr<IHTMLTxtRange> range = rd.As<IHTMLTxtRange>();
  ASSERT_TRUE(range);
  range->moveToElementText(ById(doc.get(), L"p").get());
  BSTR text, html;
  range->get_text(&text);
  // The HTML of the range is the paragraph's content with the inner b tags, but without the p tags
  // around it.
  range->get_htmlText(&html);
  EXPECT_EQ(text, L"Hello big world");
  EXPECT_EQ(html, L"Hello <b>big</b> world");
  ComPtr<IHTMLElement> parent;
  // The range spans text both inside and outside the b element, so its parent is the paragraph.
  range->parentElement(parent.put());
  EXPECT_TRUE(vl::SameObject(parent.get(), ById(doc.get(), L"p").get()));
  // Makes the range the selection, which is why the type goes from None to Text.
  range->select();
  sel->get_type(&type);
  EXPECT_EQ(type, L"Text");
  sel->empty();
  sel->get_type(&type);
  EXPECT_EQ(type, L"None");
  // The body's own range covers the page's text.
  ComPtr<IHTMLTxtRange> all;
  ASSERT_EQ(body.As<IHTMLBodyElement>()->createTextRange(all.put()), S_OK);
  all->get_text(&text);
  EXPECT_EQ(text, L"Hello big world");
  // Only a body element offers IHTMLBodyElement, so the query on a paragraph must come back empty.
  EXPECT_FALSE(ById(doc.get(), L"p").As<IHTMLBodyElement>());
}

// A sink that records events and cancels them as told.
class Sink final : public vl::ComObject<IDispatch> {
 public:
  // One entry for each event in order of arrival: its DISPID and "type@id" of the source element,
  // such as mousedown@t.
  std::vector<std::pair<DISPID, std::wstring>> seen;
  bool cancel = false;
  // The event object is expected in rgvarg[0] as a dispatch pointer; a call without it is refused
  // and leaves no entry in seen.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!p || p->cArgs < 1 || p->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
    ComPtr<IHTMLEventObj> e;
    p->rgvarg[0].pdispVal->QueryInterface(IID_IHTMLEventObj, e.put_void());
    BSTR type;
    e->get_type(&type);
    ComPtr<IHTMLElement> src;
    e->get_srcElement(src.put());
    BSTR id2;
    if (src) src->get_id(&id2);
    seen.emplace_back(id, type + L"@" + id2);
    // Two separate signals: a false return value prevents the default action, and cancelBubble
    // stops the event from travelling further up. The outcome reports them apart.
    if (cancel) {
      e->put_returnValue(VARIANT::FromBool(false));
      e->put_cancelBubble(VARIANT_TRUE);
    }
    return S_OK;
  }
};

TEST(DocumentObject, EventsReachSinksAndCanBeCancelled) {
  auto doc = Load("<body id=b><div id=t>x</div>");
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(doc.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_HTMLDocumentEvents2, cp.put()), S_OK);
  auto sink = vl::MakeCom<Sink>();
  DWORD cookie = 0;
  // The cookie identifies this connection and is needed again for Unadvise.
  ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
  vl::HtmlEventInit init;
  init.type = L"mousedown";
  init.button = 1;
  vl::HtmlEventOutcome outcome;
  EXPECT_EQ(vl::FireHtmlDocumentEvent(doc.get(), ById(doc.get(), L"t").get(), init, &outcome), S_OK);
  EXPECT_FALSE(outcome.defaultPrevented);
  sink->cancel = true;
  init.type = L"contextmenu";
  // With no element given, the event is expected to come from the body, hence contextmenu@b below.
  vl::FireHtmlDocumentEvent(doc.get(), nullptr, init, &outcome);
  EXPECT_TRUE(outcome.defaultPrevented);
  EXPECT_TRUE(outcome.bubbleCancelled);
  ASSERT_EQ(sink->seen.size(), 2u);
  EXPECT_EQ(sink->seen[0], (std::pair<DISPID, std::wstring>{DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEDOWN, L"mousedown@t"}));
  EXPECT_EQ(sink->seen[1],
            (std::pair<DISPID, std::wstring>{DISPID_HTMLDOCUMENTEVENTS2_ONCONTEXTMENU, L"contextmenu@b"}));
  EXPECT_EQ(cp->Unadvise(cookie), S_OK);
  // The same event once more after Unadvise: the count must stay at 2.
  vl::FireHtmlDocumentEvent(doc.get(), nullptr, init, &outcome);
  EXPECT_EQ(sink->seen.size(), 2u);

  ComPtr<IHTMLWindow2> window;
  doc->get_parentWindow(window.put());
  ComPtr<IConnectionPoint> wcp;
  // Window events have a connection point of their own, so this sink never sees the document's
  // events. cookie can be reused because the first connection is closed.
  ASSERT_EQ(window.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_HTMLWindowEvents2, wcp.put()), S_OK);
  auto wsink = vl::MakeCom<Sink>();
  wcp->Advise(static_cast<IDispatch*>(wsink.get()), &cookie);
  init.type = L"beforeprint";
  vl::FireHtmlWindowEvent(doc.get(), init, &outcome);
  ASSERT_EQ(wsink->seen.size(), 1u);
  EXPECT_EQ(wsink->seen[0].first, DISPID_HTMLWINDOWEVENTS2_ONBEFOREPRINT);
}

TEST(DocumentObject, ProxiesRunCallsOnTheOwnerThread) {
  // The document is created, read and released on this thread. The steps after each Call rely on
  // its lambda having finished, since they use the variables it fills by reference.
  vl::UiThread owner;
  ComPtr<IHTMLDocument2> doc;
  std::thread::id ownerId;
  IUnknown* raw = nullptr;       // compared by address only, never called from the worker
  ComPtr<IHTMLElement> rawHeld;  // keeps that address taken while the worker runs
  owner.Call([&] {
    doc = Load("<body><div id=target>old</div>");
    ownerId = std::this_thread::get_id();
    rawHeld = ById(doc.get(), L"target");
    raw = rawHeld.As<IUnknown>().get();
  });
  DWORD cookie = 0;
  // Only the cookie crosses over to the worker. A bare interface pointer carried to another
  // apartment would skip marshalling, and calls would then run on the wrong thread.
  auto git = vl::GlobalInterfaceTable();
  // The worker's way: the page goes in under IHTMLDocument and comes out as IHTMLDocument3.
  owner.Call([&] { git->RegisterInterfaceInGlobal(doc.get(), IID_IHTMLDocument, &cookie); });
  std::thread worker([&] {
    // The worker has to enter an apartment before it can take an interface out of the table.
    CoInitialize(nullptr);
    ComPtr<IHTMLDocument> page;
    ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IHTMLDocument, page.put_void()), S_OK);
    ComPtr<IHTMLDocument3> remote = page.As<IHTMLDocument3>();
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->recalc(VARIANT_TRUE), S_OK);
    ComPtr<IHTMLElement> target;
    ASSERT_EQ(remote->getElementById(L"target", target.put()), S_OK);
    ASSERT_TRUE(target);
    // What comes back is a proxy again, never the page's own object.
    EXPECT_NE(static_cast<IUnknown*>(target.get()), raw);
    EXPECT_EQ(target->put_innerHTML(L"<b>merged</b>"), S_OK);
    // The proxies belong to the worker's apartment, so they must be released before CoUninitialize
    // closes it.
    target.reset();
    remote.reset();
    page.reset();
    CoUninitialize();
  });
  // Joined first, because the read below needs the worker's write and the worker needs the cookie
  // still registered.
  worker.join();
  owner.Call([&] {
    BSTR html;
    ById(doc.get(), L"target")->get_innerHTML(&html);
    EXPECT_EQ(html, L"<b>merged</b>");
    // The table keeps its own reference until it is revoked. That and the last references held
    // here are given up on the owner thread, where the objects live.
    git->RevokeInterfaceFromGlobal(cookie);
    rawHeld.reset();
    doc.reset();
  });
}

}  // namespace
