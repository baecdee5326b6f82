// Shared helpers of the XML tests: documents made through activation, as the add-on makes them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vl/msxml.h"

namespace vl::test {

// Small wrappers turn the COM calls with out parameters into values that tests can compare
// directly. Documents come from NewDocument or Parse, Select finds nodes in them, and Name, Text,
// Xml and Length read them. None of the readers checks its pointer for null, so a test must know
// that its node exists.
inline ComPtr<IXMLDOMDocument2> NewDocument(REFCLSID clsid = CLSID_DOMDocument60) {
  ComPtr<IXMLDOMDocument2> doc;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IXMLDOMDocument2::kIID, doc.put_void()), S_OK);
  return doc;
}

// Parses text; null when it does not load.
inline ComPtr<IXMLDOMDocument2> Parse(const std::wstring& text, bool preserveWhiteSpace = false) {
  ComPtr<IXMLDOMDocument2> doc = NewDocument();
  // Must come before loadXML, because the setting decides which white space becomes nodes while
  // the text is parsed.
  doc->put_preserveWhiteSpace(preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE);
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->loadXML(text, &ok);
  return ok ? doc : nullptr;
}

inline std::wstring Name(IXMLDOMNode* n) {
  BSTR s;
  // The marker keeps a failed call apart from an empty name.
  return SUCCEEDED(n->get_nodeName(&s)) ? s : L"<failed>";
}

inline std::wstring Text(IXMLDOMNode* n) {
  BSTR s;
  return SUCCEEDED(n->get_text(&s)) ? s : L"<failed>";
}

inline std::wstring Xml(IXMLDOMNode* n) {
  BSTR s;
  return SUCCEEDED(n->get_xml(&s)) ? s : L"<failed>";
}

inline ComPtr<IXMLDOMNode> Select(IXMLDOMNode* n, const std::wstring& query) {
  ComPtr<IXMLDOMNode> out;
  n->selectSingleNode(query, out.put());
  return out;
}

inline LONG Length(IXMLDOMNodeList* list) {
  LONG n = -1;
  list->get_length(&n);
  return n;
}

// Binary mode writes the bytes as they are, and an existing file is replaced.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pairs COM start and stop around each test. Derived fixtures call SetUp first and TearDown last,
// so their objects are created while COM is running.
class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace vl::test
