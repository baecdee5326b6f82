// Send to OneNote over a real tab and the notes application's notebook: the pages it ends up with,
// and the messages when the application or the page is missing.
#include "OutputTab.h"
#include "output/SendToOneNote.h"
#include "vl/msxml.h"
#include "vl/onenote.h"

namespace outtest {
namespace {

class OneNoteTest : public OutputTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the notes
  // application.
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(vl::InstallNotes());
  }
  // Reads the page back through the application's own interface, so the tests see what it stored
  // and not what the command meant to send.
  static std::wstring PageXml(const std::wstring& id) {
    ComPtr<IApplication> notes;
    BSTR xml;
    if (SUCCEEDED(vl::CreateNotesApplication(IID_IApplication, notes.put_void())))
      notes->GetPageContent(id, &xml, piBasic);
    return xml;
  }
  // An empty id asks for a new page; otherwise the id follows the command after a slash, as in
  // "command-send-onenote/{P1}", and the content is appended to that page.
  int SendTo(Tab* tab, const std::wstring& pageId) {
    std::wstring command = pageId.empty() ? L"command-send-onenote" : L"command-send-onenote/" + pageId;
    return On(tab, [&] { return RouteCommand(command, index_); });
  }
  static std::size_t Count(const std::wstring& text, const std::wstring& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// The title contains the sequence that ends a CDATA section. The words "menu" and "between" lie
// outside both highlighted paragraphs and so reveal content that should not have been sent.
const char* kPage =
    "<html><head><title>Trip ]]> notes</title></head><body><div id=nav>menu</div>"
    "<p id=one>first part</p><p id=mid>between</p><p id=two>second part</p></body></html>";

TEST_F(OneNoteTest, NewPagesGetTheTitleAndOneOutlinePerHighlightOrThePage) {
  // Highlights come first, then marked text, then the whole page. The first row highlights "two"
  // before "one" on purpose, to separate document order from the order of highlighting.
  struct Case {
    const char* what;
    std::vector<const wchar_t*> highlights;
    const wchar_t* marked;
    std::size_t outlines;
    std::vector<std::wstring> present, absent;
  } cases[] = {
      {"two highlights", {L"two", L"one"}, nullptr, 2, {L"first part", L"second part"}, {L"between", L"menu"}},
      {"marked text", {}, L"mid", 1, {L"between"}, {L"first part", L"menu"}},
      {"the whole page", {}, nullptr, 1, {L"menu", L"first part", L"second part"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tab* tab = OpenPage(kPage);
    On(tab, [&] {
      for (const wchar_t* id : c.highlights) Highlight(tab, id);
      if (c.marked) MarkText(tab, c.marked);
    });
    // The notebook keeps its pages from row to row, so the check is for one page more than before,
    // and the new one is taken from the end of the list.
    std::size_t pagesBefore = vl::ListNotesPages().size();
    EXPECT_EQ(SendTo(tab, L""), 2);
    EXPECT_TRUE(Messages().empty());
    std::vector<vl::NotesPageSummary> pages = vl::ListNotesPages();
    ASSERT_EQ(pages.size(), pagesBefore + 1);
    const vl::NotesPageSummary& page = pages.back();
    EXPECT_EQ(page.title, L"Trip ]]> notes");  // the CDATA split keeps the title whole
    EXPECT_EQ(page.outlines, c.outlines);
    // The summary has only the title and the number of outlines; the texts have to be looked up in
    // the page's XML.
    std::wstring xml = PageXml(page.id);
    for (const std::wstring& text : c.present) EXPECT_NE(xml.find(text), std::wstring::npos) << vl::ToUtf8(text);
    for (const std::wstring& text : c.absent) EXPECT_EQ(xml.find(text), std::wstring::npos) << vl::ToUtf8(text);
    if (c.highlights.size() == 2) {
      EXPECT_LT(xml.find(L"first part"), xml.find(L"second part"));  // document order
    }
    CloseTabs();
  }
}

TEST_F(OneNoteTest, AppendingAddsOutlinesButNoTitle) {
  Tab* first = OpenPage("<html><head><title>Kept</title></head><body><p id=a>alpha</p></body></html>", "a.html");
  ASSERT_EQ(SendTo(first, L""), 2);
  // The id of the page just made, which the second send names as its target.
  std::wstring id = vl::ListNotesPages().back().id;
  CloseTabs();

  Tab* second = OpenPage("<html><head><title>Other</title></head><body><p id=b>beta</p></body></html>", "b.html");
  EXPECT_EQ(SendTo(second, id), 2);
  std::vector<vl::NotesPageSummary> pages = vl::ListNotesPages();
  // Still one page: the second send must add to it and not create another.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].title, L"Kept");
  // One outline came from each send, while the title of the second page must not appear anywhere.
  EXPECT_EQ(pages[0].outlines, 2u);
  std::wstring xml = PageXml(id);
  EXPECT_NE(xml.find(L"alpha"), std::wstring::npos);
  EXPECT_NE(xml.find(L"beta"), std::wstring::npos);
  EXPECT_EQ(xml.find(L"Other"), std::wstring::npos);
}

TEST_F(OneNoteTest, MissingApplicationOrPageShowsItsMessageAndChangesNothing) {
  Tab* tab = OpenPage(kPage);
  // A well-formed id that belongs to no page: the command must report it and not fall back to
  // creating a new page.
  EXPECT_EQ(SendTo(tab, L"{00000000-0000-0000-0000-000000000000}"), 1);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{kOneNoteGetPageMessage});
  EXPECT_TRUE(vl::ListNotesPages().empty());

  ASSERT_TRUE(vl::UninstallNotes());
  // Clears the first message, so that the list below holds only what the second command shows.
  vl::UiDriver::Instance().ClearTranscript();
  EXPECT_EQ(SendTo(tab, L""), 1);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{kOneNoteMissingMessage});
  EXPECT_TRUE(vl::ListNotesPages().empty());
}

TEST(OneNotePageXmlTest, ExactSegmentsForANewPage) {
  std::wstring ns = kOneNote2007Namespace;
  // The page settings and the title are written only for a new page. The builder adds the closing
  // p tag itself, so the fragment "<p>x" comes out balanced.
  EXPECT_EQ(
      OneNotePageXml(L"{P1}", true, L"T", {L"<p>x"}),
      L"<?xml version=\"1.0\"?>\n<one:Page xmlns:one=\"" + ns +
          L"\" ID=\"{P1}\">\n"
          L"<one:PageSettings RTL=\"false\" color=\"automatic\"><one:PageSize><one:Automatic/></one:PageSize>"
          L"<one:RuleLines visible=\"false\"/></one:PageSettings>\n"
          L"<one:Title>\n<one:OE>\n<one:T><![CDATA[T]]></one:T>\n</one:OE>\n</one:Title>\n"
          L"<one:Outline>\n<one:OEChildren><one:HTMLBlock><one:Data><![CDATA[<html><body><p>x</p></body></html>]]>"
          L"</one:Data></one:HTMLBlock></one:OEChildren></one:Outline>\n"
          L"</one:Page>\n");
  // When appending, the title is dropped and each fragment gets its own outline, in the order
  // given. "a" becomes "a</p>" without an opening tag, which the XML accepts because the HTML is
  // only text inside CDATA.
  EXPECT_EQ(OneNotePageXml(L"{P1}", false, L"ignored", {L"a", L"b"}),
            L"<?xml version=\"1.0\"?>\n<one:Page xmlns:one=\"" + ns +
                L"\" ID=\"{P1}\">\n"
                L"<one:Outline>\n<one:OEChildren><one:HTMLBlock><one:Data><![CDATA[<html><body>a</p></body></html>]]>"
                L"</one:Data></one:HTMLBlock></one:OEChildren></one:Outline>\n"
                L"<one:Outline>\n<one:OEChildren><one:HTMLBlock><one:Data><![CDATA[<html><body>b</p></body></html>]]>"
                L"</one:Data></one:HTMLBlock></one:OEChildren></one:Outline>\n"
                L"</one:Page>\n");
}

// The text of the only element with that name; "<missing>" when there is not exactly one.
std::wstring TextOf(IXMLDOMDocument* doc, const wchar_t* name) {
  ComPtr<IXMLDOMNodeList> list;
  LONG length = 0;
  // Requiring exactly one match also catches text that broke out of its place and formed a second
  // element of the same name.
  if (FAILED(doc->getElementsByTagName(name, list.put())) || !list || FAILED(list->get_length(&length)) || length != 1)
    return L"<missing>";
  ComPtr<IXMLDOMNode> node;
  list->get_item(0, node.put());
  BSTR text;
  node->get_text(&text);
  return text;
}

TEST(OneNotePageXmlTest, HostileIdTitleAndHtmlStayInsideTheirPlaces) {
  // The ids try to leave the attribute with a quote and with markup characters; the titles and
  // fragments try to end the CDATA section early. "]]]]>>" is the hard one: taking "]]>" out of
  // its middle would leave a new "]]>".
  struct Case {
    std::wstring id, title, html;
  } cases[] = {
      {L"a\" injected=\"1", L"x]]>y", L"<b>]]></b>"},
      {L"<&'>", L"]]>]]>", L"]]]]>>"},
      {L"plain", L"", L""},
  };
  CoInitialize(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::ToUtf8(c.id));
    ComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::kIID, doc.put_void()),
        S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    doc->loadXML(OneNotePageXml(c.id, true, c.title, {c.html}), &loaded);
    // The document must load first; a sequence that slipped through unescaped would often show up
    // here as malformed XML.
    ASSERT_EQ(loaded, VARIANT_TRUE);
    ComPtr<IXMLDOMElement> root;
    doc->get_documentElement(root.put());
    VARIANT id;
    root->getAttribute(L"ID", &id);
    // Parsing undoes the escaping, so the attribute has to equal the original id character for
    // character.
    EXPECT_EQ(id.bstrVal, c.id);
    VARIANT injected;
    root->getAttribute(L"injected", &injected);
    // A quote passed through as it is would have ended the ID attribute and made "injected" a real
    // one. MSXML reports a missing attribute as VT_NULL.
    EXPECT_EQ(injected.vt, VT_NULL);
    // The text of an element joins its neighbouring CDATA sections, so a title split over two of
    // them, such as "x]]>y", reads as one again.
    EXPECT_EQ(TextOf(doc.get(), L"one:T"), c.title);
    EXPECT_EQ(TextOf(doc.get(), L"one:Data"), L"<html><body>" + c.html + L"</p></body></html>");
  }
  // Comes after the loop because COM pointers must be released before COM is shut down; those
  // declared in the loop body are gone by then.
  CoUninitialize();
}

}  // namespace
}  // namespace outtest
