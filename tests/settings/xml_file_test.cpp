// The add-on's XML layer: creation order, thrown failures, LoadXmlFile and the attribute readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "settings/XmlFile.h"

namespace {

// Class registrations hold for the whole process, so TearDown registers the XML classes again.
// Without that, a test running after the one that removes them could not create a document.
class XmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    dir_ = std::filesystem::temp_directory_path() / ("vl-xmlfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    vl::RegisterXmlClasses();  // a test may have taken classes away
    CoUninitialize();
  }
  // Each byte of the path is widened to one character, which is right for ASCII paths, so file
  // names passed here should stay ASCII.
  std::wstring File(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return std::wstring(path.begin(), path.end());
  }
  std::filesystem::path dir_;
};

// Runs f and returns the result code it threw, or S_OK if nothing was thrown. The exception
// arrives as a pointer and is released with Delete, so its code is copied out first. A plain
// function pointer is expected, so only lambdas without captures can be passed.
HRESULT Caught(void (*f)()) {
  try {
    f();
  } catch (CComException* e) {
    std::wstring message = L"unchanged";
    EXPECT_FALSE(e->GetErrorMessage(&message));
    EXPECT_TRUE(message.empty());
    HRESULT hr = e->m_hr;
    e->Delete();
    return hr;
  }
  return S_OK;
}

// The factory is registered as a plain function with no place for context, so its calls are
// counted in a global.
int g_createdAs50 = 0;
HRESULT CountingFactory(REFIID, void**) {
  ++g_createdAs50;
  return E_OUTOFMEMORY;
}

// With 6.0 registered the factory is never asked. Once 6.0 is gone it is called once, fails, and
// an older class supplies the document, so any failure moves the search on, not just a missing
// class. With no class left, Create throws the class-not-registered result.
TEST_F(XmlFileTest, DocumentsAreCreatedFromTheNewestClassThatWorks) {
  // A stand-in for version 5.0 that fails: reached only once 6.0 is gone, and skipped over.
  vl::RegisterPlatformClass(CLSID_DOMDocument50, &CountingFactory);
  EXPECT_NO_THROW(CXMLDOMDocument2::Create().Get());
  EXPECT_EQ(g_createdAs50, 0);
  vl::UnregisterPlatformClass(CLSID_DOMDocument60);
  CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
  EXPECT_FALSE(doc.IsNull());
  EXPECT_EQ(g_createdAs50, 1);

  for (const CLSID* id :
       {&CLSID_DOMDocument50, &CLSID_DOMDocument40, &CLSID_DOMDocument30, &CLSID_DOMDocument26, &CLSID_DOMDocument})
    vl::UnregisterPlatformClass(*id);
  EXPECT_EQ(Caught([] { CXMLDOMDocument2::Create(); }), REGDB_E_CLASSNOTREG);
  for (const CLSID* id : {&CLSID_XMLHTTP30, &CLSID_XMLHTTP26, &CLSID_XMLHTTP}) vl::UnregisterPlatformClass(*id);
  EXPECT_EQ(Caught([] { CXMLHTTPRequest::Create(); }), REGDB_E_CLASSNOTREG);
}

TEST_F(XmlFileTest, FailingCallsThrowTheirResult) {
  EXPECT_EQ(Caught([] { CXMLDOMDocument2::Create().SelectNodes(L"//a["); }), E_FAIL);
  EXPECT_EQ(Caught([] { CXMLDOMNode().NodeName(); }), E_POINTER) << "an empty wrapper";
  // The third argument of Open asks for a synchronous request, so the failed connection is thrown
  // by Send itself. The port is one where no server is expected.
  EXPECT_EQ(Caught([] {
              CXMLHTTPRequest r = CXMLHTTPRequest::Create();
              r.Open(L"GET", L"http://127.0.0.1:1/", false);
              r.Send();
            }),
            XML_E_FILE_NOT_FOUND);
}

TEST_F(XmlFileTest, LoadXmlFileReadsOnlyGoodFiles) {
  std::wstring good = File("good.xml", "<config>\n  <item name='a'/>\n</config>");
  // Both start as the same path; only the copy with backslashes is then changed.
  std::wstring forward = good, backward = good;
  std::replace(backward.begin(), backward.end(), L'/', L'\\');
  struct Case {
    const char* what;
    std::wstring path;
    bool loads;
  } cases[] = {
      {"forward slashes", forward, true},
      {"backslashes", backward, true},
      {"empty path", L"", false},
      {"missing file", good + L".none", false},
      {"not well-formed", File("bad.xml", "<config><item></config>"), false},
      {"not XML at all", File("bin.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10)), false},
  };
  // A new document for each case keeps the content of an earlier load from affecting the result.
  for (const auto& c : cases) {
    CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
    EXPECT_EQ(LoadXmlFile(doc, c.path), c.loads) << c.what;
  }
  CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
  ASSERT_TRUE(LoadXmlFile(doc, forward));
  // White space is kept, so readers meet (and skip) text nodes between the elements.
  CXMLDOMNodeList children = doc.DocumentElement().ChildNodes();
  // The three children are the line break with its indent, the item, and the line break before the
  // closing tag. Index 3 is one past the end and gives an empty wrapper, not a throw.
  ASSERT_EQ(children.Length(), 3);
  EXPECT_EQ(children.Item(0).NodeName(), L"#text");
  EXPECT_EQ(children.Item(1).NodeName(), L"item");
  EXPECT_TRUE(children.Item(3).IsNull());

  CXMLDOMDocument2 empty;
  EXPECT_FALSE(LoadXmlFile(empty, forward)) << "a throw on the way reads as false";
}

// Both readers return true for an absent attribute, so true means only that the node could be
// asked. The text is then emptied, while the number keeps its old value. A number skips leading
// white space, takes a sign and stops at the first other character: -7px gives -7, 0x10 gives 0,
// and abc gives 0. Values out of range end at the nearest LONG limit.
TEST_F(XmlFileTest, AttributeReaders) {
  CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
  ASSERT_TRUE(doc.LoadXml(
      L"<t n1='12' n2='' n3=' &#9;-7px' n4='+3' n5='abc' n6='99999999999' n7='-99999999999' n8='0x10' n9='  42  '/>"));
  CXMLDOMNode node = doc.DocumentElement();
  struct Case {
    const wchar_t* name;
    std::wstring text;
    LONG value;  // 1234: left untouched
  } cases[] = {
      {L"n1", L"12", 12},
      {L"n2", L"", 1234},
      {L"absent", L"", 1234},
      {L"n3", L" \t-7px", -7},
      {L"n4", L"+3", 3},
      {L"n5", L"abc", 0},
      {L"n6", L"99999999999", 2147483647},
      {L"n7", L"-99999999999", -2147483647 - 1},
      {L"n8", L"0x10", 0},
      {L"n9", L"  42  ", 42},
  };
  for (const auto& c : cases) {
    std::wstring text = L"stale";
    EXPECT_TRUE(ReadAttributeText(node, c.name, &text));
    EXPECT_EQ(text, c.text) << c.name;
    LONG value = 1234;
    EXPECT_TRUE(ReadAttributeInteger(node, c.name, &value));
    EXPECT_EQ(value, c.value) << c.name;
  }
  // With an empty node the text is still cleared, but the number is left alone, so a default set
  // by the caller survives.
  std::wstring text = L"stale";
  LONG value = 1234;
  EXPECT_FALSE(ReadAttributeText(CXMLDOMNode(), L"n1", &text)) << "a node that cannot be asked";
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(ReadAttributeInteger(CXMLDOMNode(), L"n1", &value));
  EXPECT_EQ(value, 1234);
}

TEST_F(XmlFileTest, PathSelection) {
  CXMLDOMDocument2 doc = CXMLDOMDocument2::Create();
  // Chooses XPath for the selections below, before anything is selected.
  doc.SetProperty(L"SelectionLanguage", VARIANT::FromString(L"XPath"));
  ASSERT_TRUE(doc.LoadXml(L"<p><s n='a'/><s n='b'/><x><s n='c'/></x></p>"));
  // The double slash finds elements at any depth in document order, so the s inside x comes third.
  CXMLDOMNodeList all = doc.SelectNodes(L"//s");
  ASSERT_EQ(all.Length(), 3);
  std::wstring n;
  ReadAttributeText(all.Item(2), L"n", &n);
  EXPECT_EQ(n, L"c");
  // XPath counts from 1, so s[2] is the second s directly below p, with the value b. A path that
  // matches nothing gives an empty wrapper.
  EXPECT_EQ(doc.SelectSingleNode(L"/p/s[2]/@n").Text(), L"b");
  EXPECT_TRUE(doc.SelectSingleNode(L"/p/none").IsNull());
  EXPECT_EQ(doc.DocumentElement().Attributes().Length(), 0);
}

}  // namespace
