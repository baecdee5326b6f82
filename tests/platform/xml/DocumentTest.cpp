// Creating and loading documents: class ids, well-formedness, encodings, files and parse errors.
#include <unistd.h>

#include <filesystem>

#include "XmlTestSupport.h"

namespace vl::test {
namespace {

using Documents = XmlTest;

// Documents are created through COM activation and fed text or files, and each load is judged by
// its success flag, its HRESULT or the tree that results. Tests under the Documents name load from
// strings with loadXML. FileDocuments adds a temporary folder, so its tests go through load and
// save with real paths and raw bytes. Larger sets of inputs sit in tables whose rows carry the
// expected outcome, and a row's label is printed when it fails. The two fixtures share no state,
// and each test makes its own documents.
TEST_F(Documents, EveryClassIdCreatesItsObject) {
  for (const CLSID* id : {&CLSID_DOMDocument, &CLSID_DOMDocument26, &CLSID_DOMDocument30, &CLSID_DOMDocument40,
                          &CLSID_DOMDocument50, &CLSID_DOMDocument60}) {
    ComPtr<IXMLDOMDocument2> doc;
    EXPECT_EQ(CoCreateInstance(*id, nullptr, 23, IXMLDOMDocument2::kIID, doc.put_void()), S_OK) << GuidToString(*id);
    // ASSERT ends the test here if activation gave nothing, because the interface queries below go
    // through this pointer.
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc.As<IXMLDOMDocument>());
    EXPECT_TRUE(doc.As<IXMLDOMNode>());
    // A document must also refuse an interface it does not implement. Without this check, a query
    // that said yes to everything would pass the two lines above.
    EXPECT_FALSE(doc.As<IXMLHTTPRequest>());
  }
  for (const CLSID* id : {&CLSID_XMLHTTP, &CLSID_XMLHTTP26, &CLSID_XMLHTTP30}) {
    ComPtr<IXMLHTTPRequest> req;
    EXPECT_EQ(CoCreateInstance(*id, nullptr, 23, IXMLHTTPRequest::kIID, req.put_void()), S_OK) << GuidToString(*id);
  }
}

// One input and its verdict. The single flag loads drives three checks: the success flag, the
// HRESULT, and whether a root element exists afterwards.
struct WellFormedCase {
  const char* what;
  std::wstring text;
  bool loads;
};

TEST_F(Documents, LoadsOnlyWellFormedText) {
  const WellFormedCase cases[] = {
      {"plain", L"<a><b x='1'/>t</a>", true},
      {"declaration and comment", L"<?xml version=\"1.0\"?><!-- c --><a/>", true},
      {"predefined and character references", L"<a t=\"&lt;&#65;&#x42;\">&amp;&gt;&quot;&apos;</a>", true},
      {"CDATA keeps ampersands", L"<a><![CDATA[x & y < z]]></a>", true},
      {"doctype without entities", L"<!DOCTYPE a><a/>", true},
      {"white space around the root", L"\n  <a/>\n", true},
      {"mismatched end tag", L"<a><b></a></b>", false},
      {"unclosed element", L"<a><b></b>", false},
      {"two top-level elements", L"<a/><b/>", false},
      {"text at the top level", L"<a/>text", false},
      {"no element at all", L"<!-- only -->", false},
      {"empty text", L"", false},
      {"bare ampersand", L"<a>x & y</a>", false},
      {"undefined entity", L"<a>&nbsp;</a>", false},
      {"less-than in an attribute", L"<a t='x<y'/>", false},
      {"reference to NUL", L"<a>&#0;</a>", false},
      {"control character", std::wstring(L"<a>\x01</a>"), false},
      {"unquoted attribute", L"<a t=1/>", false},
      {"duplicate attribute", L"<a t='1' t='2'/>", false},
  };
  for (const auto& c : cases) {
    ComPtr<IXMLDOMDocument2> doc = NewDocument();
    // Starts as true so that a failing load has to write false itself. If loadXML left the flag
    // alone, the rows that must not load would fail here.
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = doc->loadXML(c.text, &ok);
    EXPECT_EQ(ok != VARIANT_FALSE, c.loads) << c.what;
    // Malformed text gives S_FALSE, which SUCCEEDED accepts. A caller must therefore read the flag
    // or compare with S_OK to notice a failed load.
    EXPECT_EQ(hr, c.loads ? S_OK : S_FALSE) << c.what;
    ComPtr<IXMLDOMElement> root;
    doc->get_documentElement(root.put());
    EXPECT_EQ(static_cast<bool>(root), c.loads) << c.what << ": a failed load leaves the document empty";
  }
}

TEST_F(Documents, ReferencesAreDecodedOnceAndWrittenBackEscaped) {
  // Each reference is decoded in one pass: &amp;amp; becomes &amp; and stops there, so the
  // attribute reads <AB&amp; and the text reads &lt;€. A second pass would turn them into <AB& and
  // <€.
  auto doc = Parse(L"<a t=\"&lt;&#65;&#x42;&amp;amp;\">&amp;lt;&#x20AC;</a>");
  ASSERT_TRUE(doc);
  ComPtr<IXMLDOMElement> root;
  doc->get_documentElement(root.put());
  VARIANT t;
  EXPECT_EQ(root->getAttribute(L"t", &t), S_OK);
  EXPECT_EQ(t.bstrVal, L"<AB&amp;");
  EXPECT_EQ(Text(root), L"&lt;\u20AC");
  // Writing escapes the decoded value again, so the & in <AB&amp; comes out as &amp;amp;. The euro
  // sign is written as the character itself and not as the numeric reference it was read from.
  EXPECT_EQ(Xml(root), L"<a t=\"&lt;AB&amp;amp;\">&amp;lt;\u20AC</a>");
}

TEST_F(Documents, ParseErrorTellsWhereTheTextBroke) {
  ComPtr<IXMLDOMDocument2> doc = NewDocument();
  VARIANT_BOOL ok;
  // The break shows only when </a> arrives while <b> is still open. That is on the third line, and
  // lines count from 1, hence the expected 3.
  doc->loadXML(L"<a>\n  <b>\n</a>", &ok);
  ComPtr<IXMLDOMParseError> err;
  ASSERT_EQ(doc->get_parseError(err.put()), S_OK);
  LONG code = 0, line = 0, pos = 0;
  BSTR reason;
  err->get_errorCode(&code);
  err->get_line(&line);
  err->get_linepos(&pos);
  err->get_reason(&reason);
  EXPECT_NE(code, 0);
  EXPECT_EQ(line, 3);
  EXPECT_GT(pos, 0);
  EXPECT_FALSE(reason.empty());

  // The same document is loaded again, so the error state belongs to the latest load and does not
  // pile up over several.
  doc->loadXML(L"<a/>", &ok);
  doc->get_parseError(err.put());
  err->get_errorCode(&code);
  EXPECT_EQ(code, 0) << "a good load clears the error";
}

// Gives each test a folder named after the process id, so test processes running side by side do
// not write over each other's files. The folder goes before the base class shuts COM down.
class FileDocuments : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("vl-xml-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    XmlTest::TearDown();
  }
  // Writes the bytes unchanged and returns the full path. A second call with the same name in one
  // test replaces the earlier file, which the encoding loop relies on.
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    WriteBytes(path, bytes);
    return path;
  }
  // The HRESULT is dropped and only the flag counts. It starts as false, so a load that returns
  // early without setting it reads as a failure.
  bool Load(IXMLDOMDocument2* doc, const std::wstring& source) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(VARIANT::FromString(source), &ok);
    return ok != VARIANT_FALSE;
  }
  std::filesystem::path dir_;
};

TEST_F(FileDocuments, PathFormsLoadTheSameFile) {
  std::string path = File("forms.xml", "<config><item name='x'/></config>");
  // Widens byte by byte, which is right only while the path is plain ASCII.
  std::wstring wide(path.begin(), path.end());
  std::wstring back = wide;
  std::replace(back.begin(), back.end(), L'/', L'\\');
  for (const std::wstring& source : {wide, back, L"C:" + back, L"file://" + wide, L"file:///C:" + wide}) {
    auto doc = NewDocument();
    ASSERT_TRUE(Load(doc, source)) << std::string(source.begin(), source.end());
    // Name gives the attribute's own name, so the expected word is the one in the query and not
    // the value 'x'.
    EXPECT_EQ(Name(Select(doc, L"/config/item/@name")), L"name");
  }
  auto doc = NewDocument();
  EXPECT_FALSE(Load(doc, wide + L".missing"));
  EXPECT_FALSE(Load(doc, L"http://127.0.0.1:1/x.xml")) << "a document loads files, not web addresses";
  EXPECT_FALSE(Load(doc, std::wstring(dir_.wstring()))) << "a folder is not a document";
}

// The bytes are a std::string because UTF-16 rows contain zero bytes, which a plain C string could
// not carry.
struct EncodingCase {
  const char* what;
  std::string bytes;
  std::wstring text;  // of the root; empty: the file must not load
};

TEST_F(FileDocuments, EncodingsComeFromTheMarkOrTheDeclaration) {
  using namespace std::string_literals;
  // Rows with zero bytes need the s suffix; without it the string would end at the first one. In
  // the failing rows, 0x28 cannot continue a sequence begun by 0xC3, C0 AF is a two-byte spelling
  // of '/' (U+002F), and the last row has 7 bytes after the mark, so its final '>' lacks its
  // second byte. Byte 0x80 is the euro sign in windows-1252 but a control code in ISO-8859-1, so
  // that row tells the two apart.
  const EncodingCase cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", L"\u00E9"},
      {"UTF-8 by default", "<a>\xE2\x82\xAC</a>", L"\u20AC"},
      {"UTF-16LE with mark", "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0"s, L"\u00E9"},
      {"UTF-16BE with mark", "\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>"s, L"\u00E9"},
      {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", L"\u00E9"},
      {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>", L"\u20AC"},
      {"invalid UTF-8", "<a>\xC3\x28</a>", L""},
      {"overlong UTF-8", "<a>\xC0\xAF</a>", L""},
      {"unknown encoding", "<?xml version='1.0' encoding='x-no-such'?><a/>", L""},
      {"odd UTF-16 length", "\xFF\xFE<\0a\0/\0>"s, L""},
  };
  for (const auto& c : cases) {
    auto doc = NewDocument();
    std::string path = File("enc.xml", c.bytes);
    bool loaded = Load(doc, std::wstring(path.begin(), path.end()));
    EXPECT_EQ(loaded, !c.text.empty()) << c.what;
    // After a failed load there is no root to select, and Text calls straight through the pointer
    // it is given.
    if (loaded) {
      EXPECT_EQ(Text(Select(doc, L"/a")), c.text) << c.what;
    }
  }
}

TEST_F(Documents, PropertiesAcceptTheirValuesOnly) {
  auto doc = NewDocument();
  EXPECT_EQ(doc->setProperty(L"SelectionLanguage", VARIANT::FromString(L"XPath")), S_OK);
  EXPECT_EQ(doc->setProperty(L"SelectionLanguage", VARIANT::FromString(L"Klingon")), E_INVALIDARG);
  EXPECT_EQ(doc->setProperty(L"ProhibitDTD", VARIANT::FromBool(true)), S_OK);
  EXPECT_EQ(doc->setProperty(L"NoSuchProperty", VARIANT::FromBool(true)), E_INVALIDARG);
  VARIANT v;
  // Read after the refused "Klingon", so this also shows that a rejected value leaves the earlier
  // one in place.
  EXPECT_EQ(doc->getProperty(L"SelectionLanguage", &v), S_OK);
  EXPECT_EQ(v.bstrVal, L"XPath");

  VARIANT_BOOL ok;
  // The same text loads in LoadsOnlyWellFormedText, where the property was not set, so the refusal
  // here comes from ProhibitDTD alone.
  doc->loadXML(L"<!DOCTYPE a><a/>", &ok);
  EXPECT_EQ(ok, VARIANT_FALSE) << "with ProhibitDTD a document type declaration is refused";
  doc->loadXML(L"<a/>", &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST_F(FileDocuments, SavedDocumentLoadsBackTheSame) {
  // The attribute value contains double quotes and the text an ampersand. Both must be escaped on
  // saving, or the file would not parse again.
  auto doc = Parse(L"<a x='&quot;1&quot;'>t &amp; u<b/></a>");
  ASSERT_TRUE(doc);
  std::string path = (dir_ / "saved.xml").string();
  EXPECT_EQ(doc->save(VARIANT::FromString(std::wstring(path.begin(), path.end()))), S_OK);
  auto back = NewDocument();
  ASSERT_TRUE(Load(back, std::wstring(path.begin(), path.end())));
  // Compares what the two documents write, not the file with the source text, so a change of
  // quoting style such as ' to " does not matter.
  EXPECT_EQ(Xml(back), Xml(doc));
}

}  // namespace
}  // namespace vl::test
