// The XML document object: loading from files and text under the parser's settings, properties,
// the parse error of the last load.
#pragma once

#include <map>
#include <string>

#include "XmlNode.h"

namespace vl::xml {

class Document : public NodeImpl<IXMLDOMDocument2> {
 public:
  Document() : Document(std::make_shared<Tree>()) {}

  HRESULT get_documentElement(IXMLDOMElement** root) override;
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** result) override;
  HRESULT get_parseError(IXMLDOMParseError** error) override;
  HRESULT get_async(VARIANT_BOOL* v) override { return Get(async_, v); }
  HRESULT put_async(VARIANT_BOOL v) override { return Put(&async_, v); }
  HRESULT get_validateOnParse(VARIANT_BOOL* v) override { return Get(validate_, v); }
  HRESULT put_validateOnParse(VARIANT_BOOL v) override { return Put(&validate_, v); }
  HRESULT get_preserveWhiteSpace(VARIANT_BOOL* v) override { return Get(preserve_, v); }
  HRESULT put_preserveWhiteSpace(VARIANT_BOOL v) override { return Put(&preserve_, v); }
  HRESULT get_resolveExternals(VARIANT_BOOL* v) override { return Get(resolve_, v); }
  HRESULT put_resolveExternals(VARIANT_BOOL v) override { return Put(&resolve_, v); }
  HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override;
  HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override;
  HRESULT save(VARIANT destination) override;
  HRESULT setProperty(BSTR name, VARIANT value) override;
  HRESULT getProperty(BSTR name, VARIANT* value) override;

  bool preserveWhiteSpace() const { return preserve_; }
  // Loads UTF-8 text that the caller already decoded (the HTTP request's body).
  bool LoadUtf8(const std::string& text, const std::wstring& url);

 private:
  explicit Document(std::shared_ptr<Tree> tree) : NodeImpl(this, tree, pugi::xpath_node(tree->doc)) {}
  static HRESULT Get(bool v, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT Put(bool* v, VARIANT_BOOL value) {
    *v = value != VARIANT_FALSE;
    return S_OK;
  }
  LoadOptions Options() const;
  HRESULT Finish(bool ok, std::shared_ptr<Tree> tree, VARIANT_BOOL* loaded);
  bool Fail(const std::wstring& reason, LONG code);

  bool async_ = true, validate_ = true, preserve_ = false, resolve_ = false;
  std::map<std::wstring, VARIANT> properties_;
  ParseInfo info_;
};

// Turns a load source (Windows path, POSIX path or file: URL) into a local file path; false for
// other URL schemes.
bool ToLocalPath(const std::wstring& source, std::string* path);

}  // namespace vl::xml
