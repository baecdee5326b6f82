/*
 * Parses markup into a separate document, edits that tree and writes it back as text.
 * SerializeMarkup drives the work: ParseDetached builds the tree, the flagged steps change it in
 * place, and the mode picks which part comes out through GetOuterHTML or GetInnerHTML. The
 * remaining functions stand alone: they tidy newlines in raw markup or read text from an element.
 */
#include "document/Serialization.h"

#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Urls.h"
#include "vl/text.h"

namespace {

// The separator goes in front of an item once something has been written, so two items give one
// separator and none trails. A marked DIV inside another marked DIV shows up twice: within the
// outer item and again by itself.
std::wstring ClippedItems(IHTMLDocument2* document) {
  std::wstring out;
  ComPtr<IHTMLElementCollection> divs;
  if (auto d3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>()) d3->getElementsByTagName(L"DIV", divs.put());
  for (const auto& div : dom::Elements(divs.get())) {
    if (!vl::EqualsNoCase(dom::Attribute(div.get(), L"_clip_item"), L"1")) continue;
    if (!out.empty()) out += kClipSeparator;
    out += GetInnerHTML(div.get());
  }
  return out;
}

// A prefix test: "pre" also matches when attributes follow the name. The length check comes first,
// so a "<" near the end of the text gives false.
bool StartsTag(const std::wstring& s, std::size_t i, std::wstring_view name) {
  if (i + name.size() > s.size()) return false;
  return vl::EqualsNoCase(std::wstring_view(s).substr(i, name.size()), name);
}

}  // namespace

std::wstring SerializeMarkup(const std::wstring& baseUrl, const std::wstring& markup, LONG urlFlags, LONG tagFlags,
                             LONG cleanFlags, int mode) {
  ComPtr<IHTMLDocument2> document = ParseDetached(markup);
  if (!document) return L"";
  ComPtr<IHTMLElement> root;
  if (auto d3 = document.As<IHTMLDocument3>()) d3->get_documentElement(root.put());
  // The three steps share one tree, so each works on what the step before left behind.
  if (urlFlags != 0) FixUrls(root.get(), baseUrl, urlFlags);
  if (tagFlags != 0) RemoveTags(root.get(), tagFlags);
  if (cleanFlags != 0) CleanTree(root.get(), cleanFlags);
  if (mode == kSerializeDocument) return GetOuterHTML(root.get());
  // With no marked items, or items without markup, control falls through to the body output.
  if (mode == kSerializeClipped) {
    std::wstring items = ClippedItems(document.get());
    if (!items.empty()) return items;
  }
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  return body ? GetInnerHTML(body.get()) : L"";
}

std::wstring NormalizeNewlines(const std::wstring& markup) {
  std::wstring out;
  out.reserve(markup.size());
  for (wchar_t c : markup)
    if (c != L'\r') out += c;
  // A flag, not a depth count: the first closing tag ends the preserved region.
  bool inPre = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == L'<') {
      if (StartsTag(out, i + 1, L"pre")) inPre = true;
      else if (StartsTag(out, i + 1, L"/pre")) inPre = false;
    } else if (out[i] == L'\n' && !inPre) {
      // A space rather than nothing keeps words on neighbouring lines apart: "a\r\nb" becomes "a
      // b".
      out[i] = L' ';
    }
  }
  return out;
}

std::wstring GetInnerHTML(IHTMLElement* element) {
  BSTR v;
  if (element) element->get_innerHTML(&v);
  return v;
}

std::wstring GetOuterHTML(IHTMLElement* element) {
  BSTR v;
  if (element) element->get_outerHTML(&v);
  return v;
}

std::wstring GetInnerText(IHTMLElement* element) {
  BSTR v;
  if (element) element->get_innerText(&v);
  return v;
}

// Walks child nodes, not child elements, since text is found among the nodes: "a<b>b</b>c" gives
// "ac".
std::wstring GetOwnText(IHTMLElement* element) {
  std::wstring out;
  auto node = ComPtr<IHTMLElement>(element).As<IHTMLDOMNode>();
  ComPtr<IDispatch> children;
  if (!node || FAILED(node->get_childNodes(children.put()))) return out;
  auto list = children.As<IHTMLDOMChildrenCollection>();
  LONG length = 0;
  if (!list || FAILED(list->get_length(&length))) return out;
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    if (FAILED(list->item(i, item.put()))) continue;
    auto child = item.As<IHTMLDOMNode>();
    BSTR name;
    VARIANT value;
    if (!child || FAILED(child->get_nodeName(&name)) || vl::ToLowerAscii(name) != L"#text") continue;
    if (SUCCEEDED(child->get_nodeValue(&value)) && value.vt == VT_BSTR) out += value.bstrVal;
  }
  return out;
}

ComPtr<IHTMLDocument2> ParseDetached(const std::wstring& markup) {
  ComPtr<IHTMLDocument2> host;
  if (FAILED(
          CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2, host.put_void())) ||
      !host)
    return nullptr;
  auto persist = host.As<IPersistStreamInit>();
  auto services = host.As<IMarkupServices>();
  // InitNew gives the host an empty document before its markup services are used. The result is
  // the document of the container ParseString fills, not the host.
  if (!persist || FAILED(persist->InitNew()) || !services) return nullptr;
  ComPtr<IMarkupPointer> start, finish;
  ComPtr<IMarkupContainer> container;
  if (FAILED(services->CreateMarkupPointer(start.put())) || FAILED(services->CreateMarkupPointer(finish.put())) ||
      FAILED(services->ParseString(markup, 0, container.put(), start.get(), finish.get())) || !container)
    return nullptr;
  return container.As<IHTMLDocument2>();
}
