/*
 * Wraps the MSXML document and HTTP request interfaces in classes that hold COM references and
 * turn failed calls into exceptions. A wrapper method calls the interface, passes the result code
 * to ThrowIfFailed and lets Wrapped take over a returned raw pointer. Exceptions are thrown as
 * pointers, so code using the wrappers directly has to catch CComException* and call Delete. The
 * reader functions at the end do this themselves and report failure as false.
 */
#include "settings/XmlFile.h"

#include <algorithm>
#include <climits>
#include <cwctype>

// There is no message text to give: the output is emptied and false tells the caller to rely on
// the error code.
bool CComException::GetErrorMessage(std::wstring* message) const {
  if (message) message->clear();
  return false;
}

void CComException::Delete() {
  // The object may be gone after this call, so a handler must not touch the pointer again.
  if (m_bAutoDelete) delete this;
}

void ThrowIfFailed(HRESULT hr) {
  // Success codes other than S_OK, such as S_FALSE, do not throw. A lookup that finds nothing can
  // therefore come back as a null pointer.
  if (FAILED(hr)) throw new CComException(hr);
}

namespace {

template <class Wrapper, class Out>
Wrapper Wrapped(Out* raw) {
  // The getter has already counted a reference for its caller, and attach takes that one over
  // without adding another. A null pointer yields a wrapper for which IsNull holds.
  ComPtr<Out> p;
  p.attach(raw);
  return Wrapper(std::move(p));
}

// VARIANT_TRUE is -1, not 1, so a bool is mapped explicitly.
VARIANT_BOOL Bool(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// --- nodes --------------------------------------------------------------------------------------

std::wstring CXMLDOMNode::NodeName() const {
  BSTR s;
  ThrowIfFailed(Ptr()->get_nodeName(&s));
  return s;
}

DOMNodeType CXMLDOMNode::NodeType() const {
  DOMNodeType t = NODE_INVALID;
  ThrowIfFailed(Ptr()->get_nodeType(&t));
  return t;
}

std::wstring CXMLDOMNode::Text() const {
  BSTR s;
  ThrowIfFailed(Ptr()->get_text(&s));
  return s;
}

std::wstring CXMLDOMNode::Xml() const {
  BSTR s;
  ThrowIfFailed(Ptr()->get_xml(&s));
  return s;
}

CXMLDOMNodeList CXMLDOMNode::ChildNodes() const {
  IXMLDOMNodeList* list = nullptr;
  ThrowIfFailed(Ptr()->get_childNodes(&list));
  return Wrapped<CXMLDOMNodeList>(list);
}

// The map is null for node kinds that carry no attributes, such as text nodes, so test it with
// IsNull before use.
CXMLDOMNamedNodeMap CXMLDOMNode::Attributes() const {
  IXMLDOMNamedNodeMap* map = nullptr;
  ThrowIfFailed(Ptr()->get_attributes(&map));
  return Wrapped<CXMLDOMNamedNodeMap>(map);
}

CXMLDOMNodeList CXMLDOMNode::SelectNodes(const std::wstring& path) const {
  IXMLDOMNodeList* list = nullptr;
  ThrowIfFailed(Ptr()->selectNodes(path, &list));
  return Wrapped<CXMLDOMNodeList>(list);
}

// A path that matches nothing gives a null node, not an exception.
CXMLDOMNode CXMLDOMNode::SelectSingleNode(const std::wstring& path) const {
  IXMLDOMNode* node = nullptr;
  ThrowIfFailed(Ptr()->selectSingleNode(path, &node));
  return Wrapped<CXMLDOMNode>(node);
}

long CXMLDOMNodeList::Length() const {
  LONG n = 0;
  ThrowIfFailed(Ptr()->get_length(&n));
  return n;
}

// Indexes run from 0 to Length() - 1.
CXMLDOMNode CXMLDOMNodeList::Item(long index) const {
  IXMLDOMNode* node = nullptr;
  ThrowIfFailed(Ptr()->get_item(index, &node));
  return Wrapped<CXMLDOMNode>(node);
}

long CXMLDOMNamedNodeMap::Length() const {
  LONG n = 0;
  ThrowIfFailed(Ptr()->get_length(&n));
  return n;
}

CXMLDOMNode CXMLDOMNamedNodeMap::Item(long index) const {
  IXMLDOMNode* node = nullptr;
  ThrowIfFailed(Ptr()->get_item(index, &node));
  return Wrapped<CXMLDOMNode>(node);
}

CXMLDOMNode CXMLDOMNamedNodeMap::GetNamedItem(const std::wstring& name) const {
  IXMLDOMNode* node = nullptr;
  ThrowIfFailed(Ptr()->getNamedItem(name, &node));
  return Wrapped<CXMLDOMNode>(node);
}

// --- documents ----------------------------------------------------------------------------------

CXMLDOMDocument2 CXMLDOMDocument2::Create() {
  // Tried from the newest MSXML version down to the version-independent class; the first one that
  // can be created is used.
  static const CLSID* const kOrder[] = {&CLSID_DOMDocument60, &CLSID_DOMDocument50, &CLSID_DOMDocument40,
                                        &CLSID_DOMDocument30, &CLSID_DOMDocument26, &CLSID_DOMDocument};
  HRESULT hr = REGDB_E_CLASSNOTREG;
  for (const CLSID* id : kOrder) {
    IXMLDOMDocument2* doc = nullptr;
    hr = CoCreateInstance(*id, nullptr, kXmlClassContext, IXMLDOMDocument2::kIID, reinterpret_cast<void**>(&doc));
    if (SUCCEEDED(hr) && doc) return Wrapped<CXMLDOMDocument2>(doc);
    // Success without an object is turned into an error, so the exception below never carries a
    // success code. It reports the last class tried.
    if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
  }
  throw new CComException(hr);
}

void CXMLDOMDocument2::PutAsync(bool v) { ThrowIfFailed(Ptr()->put_async(Bool(v))); }
void CXMLDOMDocument2::PutValidateOnParse(bool v) { ThrowIfFailed(Ptr()->put_validateOnParse(Bool(v))); }
void CXMLDOMDocument2::PutPreserveWhiteSpace(bool v) { ThrowIfFailed(Ptr()->put_preserveWhiteSpace(Bool(v))); }
void CXMLDOMDocument2::PutResolveExternals(bool v) { ThrowIfFailed(Ptr()->put_resolveExternals(Bool(v))); }

void CXMLDOMDocument2::SetProperty(const std::wstring& name, const VARIANT& value) {
  ThrowIfFailed(Ptr()->setProperty(name, value));
}

// MSXML reports a missing or malformed file through the flag along with a success code. That case
// returns false, while an exception means that the call itself failed.
bool CXMLDOMDocument2::Load(const std::wstring& path) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  ThrowIfFailed(Ptr()->load(VARIANT::FromString(path), &ok));
  return ok != VARIANT_FALSE;
}

bool CXMLDOMDocument2::LoadXml(const std::wstring& text) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  ThrowIfFailed(Ptr()->loadXML(text, &ok));
  return ok != VARIANT_FALSE;
}

// Ptr() hands over no reference of its own, so the pointer is not attached as in Wrapped.
CXMLDOMNode CXMLDOMDocument2::AsNode() const { return CXMLDOMNode(ComPtr<IXMLDOMNode>(Ptr())); }

CXMLDOMNode CXMLDOMDocument2::DocumentElement() const {
  IXMLDOMElement* root = nullptr;
  ThrowIfFailed(Ptr()->get_documentElement(&root));
  // Keeps the element's reference until the node wrapper has been made from it, then releases it
  // on return. A document without a root element gives a null node.
  ComPtr<IXMLDOMElement> held;
  held.attach(root);
  return CXMLDOMNode(ComPtr<IXMLDOMNode>(held.get()));
}

// --- requests -----------------------------------------------------------------------------------

CXMLHTTPRequest CXMLHTTPRequest::Create() {
  // The same fallback as for documents, with the request classes.
  static const CLSID* const kOrder[] = {&CLSID_XMLHTTP30, &CLSID_XMLHTTP26, &CLSID_XMLHTTP};
  HRESULT hr = REGDB_E_CLASSNOTREG;
  for (const CLSID* id : kOrder) {
    IXMLHTTPRequest* req = nullptr;
    hr = CoCreateInstance(*id, nullptr, kXmlClassContext, IXMLHTTPRequest::kIID, reinterpret_cast<void**>(&req));
    if (SUCCEEDED(hr) && req) return Wrapped<CXMLHTTPRequest>(req);
    if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
  }
  throw new CComException(hr);
}

void CXMLHTTPRequest::Open(const std::wstring& method, const std::wstring& url, bool async, const std::wstring& user,
                           const std::wstring& password) {
  // An empty user name or password leaves its VARIANT in the default state instead of passing an
  // empty string.
  VARIANT u, p;
  if (!user.empty()) u = VARIANT::FromString(user);
  if (!password.empty()) p = VARIANT::FromString(password);
  ThrowIfFailed(Ptr()->open(method, url, VARIANT::FromBool(async), u, p));
}

// Needs a preceding Open. If that was called with async false, this returns only once the response
// has arrived, and Status and the response methods can be used right away.
void CXMLHTTPRequest::Send(const std::wstring& body) {
  VARIANT b;
  if (!body.empty()) b = VARIANT::FromString(body);
  ThrowIfFailed(Ptr()->send(b));
}

long CXMLHTTPRequest::Status() const {
  LONG s = 0;
  ThrowIfFailed(Ptr()->get_status(&s));
  return s;
}

std::wstring CXMLHTTPRequest::ResponseText() const {
  BSTR s;
  ThrowIfFailed(Ptr()->get_responseText(&s));
  return s;
}

CXMLDOMDocument2 CXMLHTTPRequest::ResponseXml() const {
  IDispatch* disp = nullptr;
  ThrowIfFailed(Ptr()->get_responseXML(&disp));
  // The response arrives as a plain IDispatch. It is held here while the document interface is
  // queried from it, and released on return; a response object without that interface throws.
  ComPtr<IDispatch> held;
  held.attach(disp);
  ComPtr<IXMLDOMDocument2> doc;
  ThrowIfFailed(held.As(&doc));
  return CXMLDOMDocument2(std::move(doc));
}

// --- readers ------------------------------------------------------------------------------------

bool LoadXmlFile(CXMLDOMDocument2& document, const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'/', L'\\');
  try {
    // These options have to be set before Load. Synchronous loading means the whole tree is there
    // when Load returns, and without validation and externals no other file is needed. Preserved
    // white space appears as text nodes among the children, so code walking them has to check node
    // names.
    document.PutAsync(false);
    document.PutValidateOnParse(false);
    document.PutPreserveWhiteSpace(true);
    document.PutResolveExternals(false);
    return document.Load(p);
  } catch (CComException* e) {
    e->Delete();
    return false;
  }
}

// True with an empty text means that the attribute is absent or empty; false means that a COM call
// failed. The output is emptied in both cases, so a caller may ignore the result.
bool ReadAttributeText(const CXMLDOMNode& node, const std::wstring& name, std::wstring* text) {
  text->clear();
  try {
    CXMLDOMNamedNodeMap attributes = node.Attributes();
    if (attributes.IsNull()) return true;
    CXMLDOMNode item = attributes.GetNamedItem(name);
    if (!item.IsNull()) *text = item.Text();
    return true;
  } catch (CComException* e) {
    e->Delete();
    text->clear();
    return false;
  }
}

bool ReadAttributeInteger(const CXMLDOMNode& node, const std::wstring& name, LONG* value) {
  std::wstring text;
  bool ok = ReadAttributeText(node, name, &text);
  // An absent, empty or unreadable attribute leaves the value as the caller set it, so a default
  // can be put there beforehand. Text without a leading number, such as "abc", stores 0.
  if (!text.empty()) *value = WideToLong(text);
  return ok;
}

// Skips leading white space, takes one optional sign and reads decimal digits up to the first
// other character: " -12px" gives -12, and text without digits gives 0.
LONG WideToLong(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // The cap is 2147483648, one above the largest LONG, so that -2147483648 can still be reached.
    // Capping after each digit also keeps the multiplication from overflowing, however long the
    // text is.
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;  // saturate
  }
  if (negative) v = -v;
  // Brings a capped positive number back into range: "99999999999" ends as 2147483647.
  return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
