// XML document objects and the XML HTTP request, as the add-on and its data readers call them.
// The platform answers for the version-independent and the versioned class ids; behaviour lives in
// platform/xml (pugixml underneath, libcurl for the request).
#pragma once

#include "vl/com.h"

enum DOMNodeType : int {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

// Results the XML objects give beyond the common ones.
inline constexpr HRESULT E_PENDING = VL_HR(0x8000000A);           // request not finished yet
inline constexpr HRESULT XML_E_PARSE_FAILED = VL_HR(0xC00CE558);  // "not well-formed" (parseError)
inline constexpr HRESULT XML_E_FILE_NOT_FOUND = VL_HR(0x800C0005);

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMParseError;

struct IXMLDOMNode : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  // Text, CDATA, comment, processing instruction and attribute nodes have a value; others VT_NULL.
  virtual HRESULT get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT put_nodeValue(VARIANT value) = 0;
  virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
  virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  // Elements have a map (possibly empty); other node types answer S_FALSE with null.
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
  virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
  // Concatenated text of the node and its descendants.
  virtual HRESULT get_text(BSTR* text) = 0;
  // On an element, replaces every child by one text node.
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT get_xml(BSTR* xml) = 0;
  // XPath 1.0 relative to this node. A query that does not compile fails; no match gives an
  // empty list, or S_FALSE with null for selectSingleNode.
  virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) = 0;
  virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) = 0;
};

struct IXMLDOMNodeList : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  // Out of range: S_FALSE with null.
  virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
  virtual HRESULT reset() = 0;
};

struct IXMLDOMNamedNodeMap : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  // Absent: S_FALSE with null.
  virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
  virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
  virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
  virtual HRESULT get_length(LONG* length) = 0;
  virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
  virtual HRESULT reset() = 0;
};

struct IXMLDOMAttribute : IXMLDOMNode {
  using Base = IXMLDOMNode;
  static constexpr IID kIID = {0x2933BF85, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_value(VARIANT* value) = 0;
  virtual HRESULT put_value(VARIANT value) = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
  using Base = IXMLDOMNode;
  static constexpr IID kIID = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  virtual HRESULT get_tagName(BSTR* name) = 0;
  // Absent: S_FALSE with VT_NULL.
  virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
  virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
  virtual HRESULT removeAttribute(BSTR name) = 0;
  virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
  // "*" matches every element; descendants in document order.
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** result) = 0;
};

struct IXMLDOMParseError : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};
  virtual HRESULT get_errorCode(LONG* code) = 0;  // 0 after a successful load
  virtual HRESULT get_url(BSTR* url) = 0;
  virtual HRESULT get_reason(BSTR* reason) = 0;
  virtual HRESULT get_srcText(BSTR* text) = 0;
  virtual HRESULT get_line(LONG* line) = 0;       // 1-based
  virtual HRESULT get_linepos(LONG* column) = 0;  // 1-based
  virtual HRESULT get_filepos(LONG* offset) = 0;  // byte offset in the decoded text
};

struct IXMLDOMDocument : IXMLDOMNode {
  using Base = IXMLDOMNode;
  static constexpr IID kIID = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  virtual HRESULT get_documentElement(IXMLDOMElement** root) = 0;
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** result) = 0;
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
  virtual HRESULT put_async(VARIANT_BOOL async) = 0;
  virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
  virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
  virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
  virtual HRESULT get_resolveExternals(VARIANT_BOOL* resolve) = 0;
  virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
  // source: a file path (Windows or POSIX form) or a file: URL. S_OK/VARIANT_TRUE when loaded,
  // S_FALSE/VARIANT_FALSE otherwise (parseError tells why; the document is then empty).
  virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) = 0;
  virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
  // destination: a file path; written as UTF-8.
  virtual HRESULT save(VARIANT destination) = 0;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
  using Base = IXMLDOMDocument;
  static constexpr IID kIID = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
  // "SelectionLanguage" ("XPath", "XSLPattern"), "SelectionNamespaces", "ProhibitDTD", "NewParser",
  // "AllowDocumentFunction", "AllowXsltScript", "ServerHTTPRequest", "MaxElementDepth".
  // Unknown names: E_INVALIDARG.
  virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
  virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
};

struct IXMLHTTPRequest : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = {0xED8C108D, 0x4349, 0x11D2, {0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8}};
  // async: VT_BOOL (or empty: asynchronous). user/password: VT_BSTR or empty.
  virtual HRESULT open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) = 0;
  virtual HRESULT setRequestHeader(BSTR header, BSTR value) = 0;
  virtual HRESULT getResponseHeader(BSTR header, BSTR* value) = 0;
  virtual HRESULT getAllResponseHeaders(BSTR* headers) = 0;
  // body: empty, VT_BSTR (sent as UTF-8). A synchronous send returns when the answer is complete;
  // a failed transfer fails (the status is then 0).
  virtual HRESULT send(VARIANT body) = 0;
  virtual HRESULT abort() = 0;
  virtual HRESULT get_status(LONG* status) = 0;  // E_PENDING before the answer is complete
  virtual HRESULT get_statusText(BSTR* text) = 0;
  // A new XML document (as IDispatch, queryable for IXMLDOMDocument2) parsed from the body; an
  // empty document when the body is not well-formed.
  virtual HRESULT get_responseXML(IDispatch** document) = 0;
  virtual HRESULT get_responseText(BSTR* text) = 0;  // decoded by the declared charset (UTF-8 default)
  virtual HRESULT get_readyState(LONG* state) = 0;   // 0 unsent, 1 opened, 2 sent, 3 receiving, 4 done
};

// Class ids the platform answers for.
inline constexpr CLSID CLSID_DOMDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr CLSID CLSID_DOMDocument26 = {
    0xF5078F1B, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
inline constexpr CLSID CLSID_DOMDocument30 = {
    0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
inline constexpr CLSID CLSID_DOMDocument40 = {
    0x88D969C0, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
inline constexpr CLSID CLSID_DOMDocument50 = {
    0x88D969E5, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
inline constexpr CLSID CLSID_DOMDocument60 = {
    0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
inline constexpr CLSID CLSID_XMLHTTP = {0xED8C108E, 0x4349, 0x11D2, {0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8}};
inline constexpr CLSID CLSID_XMLHTTP26 = {0xF5078F1E, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
inline constexpr CLSID CLSID_XMLHTTP30 = {0xF5078F35, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

namespace vl {
// Registers the XML classes above with the platform's activation (done when vl_xml loads; callable
// again after an UnregisterPlatformClass, e.g. by tests that take a class away).
void RegisterXmlClasses();

// Every module that includes this header registers the classes when it loads, so that creating
// them through activation works even when the module calls nothing else of the XML library.
inline const bool kXmlClassesRegistered = (RegisterXmlClasses(), true);

// Limits under which a document loads; anything beyond reads as a parse failure.
inline constexpr std::size_t kXmlMaxBytes = 16u * 1024 * 1024;
inline constexpr int kXmlMaxDepth = 512;
}  // namespace vl
