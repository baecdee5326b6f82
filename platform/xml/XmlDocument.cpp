/*
 * Fills a document from a file, a string or already decoded UTF-8 by building a fresh Tree and
 * swapping it in. After their argument checks, load, loadXML and LoadUtf8 clear info_, check the
 * input, run the parser and end in Finish, which applies the DTD rule and installs either the
 * parsed tree or an empty one. A failure leaves its reason in info_, from which get_parseError
 * builds its answer. Depth limit and DTD rule are read from properties_ during a load, so they
 * must be set before it.
 */
#include "XmlDocument.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "XmlParseError.h"
#include "XmlText.h"
#include "vl/text.h"
#include "vl/url.h"
#include "vl/winfiles.h"

namespace vl::xml {
namespace {

constexpr LONG kFileNotFound = XML_E_FILE_NOT_FOUND;

// Returns the property's boolean value, not whether it exists; a missing entry or one of another
// type gives the fallback.
bool HasValue(const std::map<std::wstring, VARIANT>& props, const wchar_t* name, bool fallback) {
  auto it = props.find(name);
  if (it == props.end() || it->second.vt != VT_BOOL) return fallback;
  return it->second.boolVal != VARIANT_FALSE;
}

// Known properties and whether a value fits them.
bool AcceptProperty(const std::wstring& name, const VARIANT& value) {
  // Names and the two language values are compared exactly, so a different letter case is refused.
  if (name == L"SelectionLanguage")
    return value.vt == VT_BSTR && (value.bstrVal == L"XPath" || value.bstrVal == L"XSLPattern");
  if (name == L"SelectionNamespaces") return value.vt == VT_BSTR;
  if (name == L"MaxElementDepth") return value.vt == VT_I4 || value.vt == VT_INT;
  static const wchar_t* const kFlags[] = {L"ProhibitDTD",     L"NewParser",         L"AllowDocumentFunction",
                                          L"AllowXsltScript", L"ServerHTTPRequest", L"ResolveExternals",
                                          L"UseInlineSchema", L"ValidateOnParse",   L"MultipleErrorMessages"};
  for (const wchar_t* f : kFlags)
    if (name == f) return value.vt == VT_BOOL;
  return false;
}

}  // namespace

bool ToLocalPath(const std::wstring& source, std::string* path) {
  std::wstring s = source;
  if (vl::ToLowerAscii(s.substr(0, 7)) == L"file://") {
    s = s.substr(7);
    if (vl::ToLowerAscii(s.substr(0, 9)) == L"localhost") s = s.substr(9);
    s = vl::FromUtf8(vl::UnescapeUrl(vl::ToUtf8(s)));
    if (s.size() >= 3 && s[0] == L'/' && s[2] == L':') s.erase(0, 1);  // file:///C:/x
  } else {
    std::size_t scheme = s.find(L"://");
    if (scheme != std::wstring::npos && scheme > 1) return false;  // http: and friends are not files
  }
  *path = vl::ToPosixPath(s);
  return !path->empty();
}

IXMLDOMDocument* DocumentInterface(Document* owner) { return owner; }

// Settings for the next parse. A depth of zero or less is ignored and leaves the default, and a
// larger one is capped at kXmlMaxDepth.
LoadOptions Document::Options() const {
  LoadOptions o;
  o.preserveWhiteSpace = preserve_;
  auto it = properties_.find(L"MaxElementDepth");
  if (it != properties_.end() && it->second.lVal > 0) o.maxDepth = std::min<int>(it->second.lVal, kXmlMaxDepth);
  return o;
}

// Returns false so that a caller can record the error and pass the result straight on to Finish.
bool Document::Fail(const std::wstring& reason, LONG code) {
  info_.code = code;
  info_.reason = reason;
  return false;
}

// Common end of each load. A failure is reported as S_FALSE with *loaded false, not as an error
// code. Wrappers of earlier nodes hold their own share of the old tree, so replacing the
// document's tree does not invalidate them.
HRESULT Document::Finish(bool ok, std::shared_ptr<Tree> tree, VARIANT_BOOL* loaded) {
  if (ok && HasValue(properties_, L"ProhibitDTD", false)) {
    // A doctype stands at the top level, so only the document's direct children are scanned.
    for (pugi::xml_node n = tree->doc.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_doctype) ok = Fail(L"DTD is prohibited.", XML_E_PARSE_FAILED);
  }
  if (!ok) tree = std::make_shared<Tree>();  // a failed load leaves an empty document
  core_.Reset(tree, pugi::xpath_node(tree->doc));
  if (ok) {
    // Success wipes the error fields but keeps the URL; on failure info_ stays as the failing step
    // left it.
    std::wstring url = info_.url;
    info_ = ParseInfo{};
    info_.url = url;
  }
  if (loaded) *loaded = ok ? VARIANT_TRUE : VARIANT_FALSE;
  return ok ? S_OK : S_FALSE;
}

HRESULT Document::load(VARIANT source, VARIANT_BOOL* loaded) {
  if (loaded) *loaded = VARIANT_FALSE;
  // A by-reference variant is unwrapped one level. A source that is not a string returns before
  // anything is reset, so the current content survives.
  const VARIANT* src = (source.vt == (VT_BYREF | VT_VARIANT) && source.pvarVal) ? source.pvarVal : &source;
  if (src->vt != VT_BSTR) return E_INVALIDARG;
  info_ = ParseInfo{};
  info_.url = src->bstrVal;
  auto tree = std::make_shared<Tree>();
  std::string path;
  if (!ToLocalPath(src->bstrVal, &path))
    return Finish(Fail(L"The system cannot locate the resource specified.", kFileNotFound), tree, loaded);
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; a directory fails
  // here as well.
  if (!std::filesystem::is_regular_file(path, ec))
    return Finish(Fail(L"The system cannot locate the object specified.", kFileNotFound), tree, loaded);
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kXmlMaxBytes)
    return Finish(Fail(L"The file is too large to be read as XML.", XML_E_PARSE_FAILED), tree, loaded);
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // A file that shrank after it was measured gives a short read, which fails the stream and so the
  // load.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    return Finish(Fail(L"The file cannot be read.", kFileNotFound), tree, loaded);
  std::string utf8;
  TextError err;
  if (!DecodeDocumentBytes(bytes, &utf8, &err)) {
    SetParseError(bytes, err.offset, err.reason, XML_E_PARSE_FAILED, &info_);
    info_.url = src->bstrVal;
    return Finish(false, tree, loaded);
  }
  // The parser is handed info_ to write to, so the URL is put back afterwards.
  std::wstring url = info_.url;
  bool ok = ParseUtf8(utf8, Options(), tree.get(), &info_);
  info_.url = url;
  return Finish(ok, tree, loaded);
}

HRESULT Document::loadXML(BSTR xml, VARIANT_BOOL* loaded) {
  if (loaded) *loaded = VARIANT_FALSE;
  std::string utf8 = vl::ToUtf8(xml);
  // A leading U+FEFF turns into these three bytes in UTF-8 and is dropped before parsing.
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  info_ = ParseInfo{};
  auto tree = std::make_shared<Tree>();
  TextError err;
  if (utf8.size() > kXmlMaxBytes)
    return Finish(Fail(L"The text is too large to be read as XML.", XML_E_PARSE_FAILED), tree, loaded);
  if (!CheckXmlCharacters(utf8, &err)) {
    SetParseError(utf8, err.offset, err.reason, XML_E_PARSE_FAILED, &info_);
    return Finish(false, tree, loaded);
  }
  return Finish(ParseUtf8(utf8, Options(), tree.get(), &info_), tree, loaded);
}

bool Document::LoadUtf8(const std::string& text, const std::wstring& url) {
  info_ = ParseInfo{};
  auto tree = std::make_shared<Tree>();
  TextError err;
  // The size test comes first and skips the character check, which leaves err.reason empty; that
  // is how the branch below tells the two failures apart.
  bool ok = text.size() <= kXmlMaxBytes && CheckXmlCharacters(text, &err);
  if (!ok)
    SetParseError(text, err.offset, err.reason.empty() ? L"The text is too large." : err.reason, XML_E_PARSE_FAILED,
                  &info_);
  ok = ok && ParseUtf8(text, Options(), tree.get(), &info_);
  info_.url = url;
  return Finish(ok, tree, nullptr) == S_OK;
}

HRESULT Document::save(VARIANT destination) {
  if (destination.vt != VT_BSTR) return E_INVALIDARG;
  std::string path;
  if (!ToLocalPath(destination.bstrVal, &path)) return E_INVALIDARG;
  pugi::xml_document& doc = core_.tree()->doc;
  // Raw format adds no indentation. The other flag only stops pugixml from adding a default
  // declaration; one that is part of the tree is still written.
  return doc.save_file(path.c_str(), "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8)
             ? S_OK
             : E_ACCESSDENIED;
}

HRESULT Document::get_documentElement(IXMLDOMElement** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  pugi::xml_node e = core_.tree()->doc.document_element();
  // An empty document, such as after a failed load, has no root and gives S_FALSE with a null
  // result.
  if (!e) return S_FALSE;
  ComPtr<IXMLDOMNode> node = core_.Relative(e);
  return node->QueryInterface(IXMLDOMElement::kIID, reinterpret_cast<void**>(root));
}

HRESULT Document::getElementsByTagName(BSTR name, IXMLDOMNodeList** result) {
  if (!result) return E_POINTER;
  return MakeNodeList(this, core_.tree(), ElementsByTagName(core_.tree()->doc, name)).copy_to(result);
}

HRESULT Document::get_parseError(IXMLDOMParseError** error) {
  if (!error) return E_POINTER;
  return MakeParseError(info_).copy_to(error);
}

HRESULT Document::setProperty(BSTR name, VARIANT value) {
  if (!AcceptProperty(name, value)) return E_INVALIDARG;
  // Replaces an earlier value; a refused value returns above and leaves the stored one in place.
  properties_[name] = value;
  return S_OK;
}

HRESULT Document::getProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  auto it = properties_.find(name);
  // A stored value wins; the lines below supply defaults for properties never set. The last test
  // offers a boolean to AcceptProperty to learn whether the name is a known flag: an unset
  // ProhibitDTD reads as false, while an unknown name gives E_INVALIDARG.
  if (it != properties_.end()) return VariantCopy(value, &it->second);
  if (name == L"SelectionLanguage") *value = VARIANT::FromString(L"XSLPattern");
  else if (name == L"SelectionNamespaces") *value = VARIANT::FromString(L"");
  else if (name == L"MaxElementDepth") *value = VARIANT::FromInt(kXmlMaxDepth);
  else if (AcceptProperty(name, VARIANT::FromBool(false))) *value = VARIANT::FromBool(false);
  else return E_INVALIDARG;
  return S_OK;
}

}  // namespace vl::xml
