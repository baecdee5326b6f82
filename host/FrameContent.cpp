#include "host/FrameContent.h"

#include <cwctype>
#include <string>

#include "document/ElementUtils.h"
#include "host/SinkConnection.h"
#include "vl/mshtml.h"

namespace {

ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
  ComPtr<IDispatch> dispatch;
  if (!browser || FAILED(browser->get_Document(dispatch.put())) || !dispatch) return nullptr;
  return dispatch.As<IHTMLDocument2>();
}

// The browser that shows the frame's parent page; null for a tab's top browser.
ComPtr<IWebBrowser2> ParentOf(IWebBrowser2* browser) {
  ComPtr<IDispatch> parent;
  if (FAILED(browser->get_Parent(parent.put())) || !parent) return nullptr;
  auto parentBrowser = parent.As<IWebBrowser2>();
  if (!parentBrowser || IdentityOf(parentBrowser.get()) == IdentityOf(browser)) return nullptr;
  return parentBrowser;
}

// The FRAME or IFRAME element of the parent page that shows this browser.
ComPtr<IHTMLElement> FrameElementOf(IWebBrowser2* parent, IWebBrowser2* browser) {
  auto document = DocumentOf(parent).As<IHTMLDocument3>();
  if (!document) return nullptr;
  const ComPtr<IUnknown> identity = IdentityOf(browser);
  for (const wchar_t* tag : {L"IFRAME", L"FRAME"}) {
    ComPtr<IHTMLElementCollection> frames;
    if (FAILED(document->getElementsByTagName(tag, frames.put())) || !frames) continue;
    for (const auto& element : dom::Elements(frames.get()))
      if (auto shown = element.As<IWebBrowser2>(); shown && IdentityOf(shown.get()) == identity) return element;
  }
  return nullptr;
}

std::wstring Cascaded(IHTMLCurrentStyle* style, const wchar_t* name) {
  VARIANT value;
  if (!style || FAILED(style->getAttribute(name, 0, &value)) || value.vt != VT_BSTR) return L"";
  return value.bstrVal;
}

// A declared length of at most one pixel ("0", "0px", "1px"); percentages and "auto" are not.
bool NoExtent(const std::wstring& length) {
  if (length.empty()) return false;
  std::size_t end = 0;
  double value = 0;
  try {
    value = std::stod(length, &end);
  } catch (...) {
    return false;
  }
  std::wstring unit = length.substr(end);
  return value <= 1 && (unit.empty() || unit == L"px");
}

bool HiddenElement(IHTMLElement* frame) {
  if (IsHidden(frame, true)) return true;
  // Hidden by a style sheet, on the frame or around it.
  for (ComPtr<IHTMLElement> e = frame; e;) {
    ComPtr<IHTMLCurrentStyle> style;
    if (auto e2 = e.As<IHTMLElement2>(); e2 && SUCCEEDED(e2->get_currentStyle(style.put())) && style) {
      if (Cascaded(style.get(), L"display") == L"none") return true;
      if (e.get() == frame && Cascaded(style.get(), L"visibility") == L"hidden") return true;
      if (e.get() == frame && (NoExtent(Cascaded(style.get(), L"width")) || NoExtent(Cascaded(style.get(), L"height"))))
        return true;
    }
    ComPtr<IHTMLElement> parent;
    if (FAILED(e->get_parentElement(parent.put()))) break;
    e = parent;
  }
  return NoExtent(dom::Attribute(frame, L"width")) || NoExtent(dom::Attribute(frame, L"height"));
}

bool HasText(const std::wstring& text) {
  for (wchar_t c : text)
    if (!std::iswspace(c) && c != 0xA0) return true;
  return false;
}

// No text to read, nothing else to see and no frames of its own that could hold some.
bool BlankPage(IWebBrowser2* browser) {
  auto document = DocumentOf(browser);
  if (!document) return true;
  if (auto document3 = document.As<IHTMLDocument3>()) {
    for (const wchar_t* tag : {L"FRAME", L"IFRAME"}) {
      ComPtr<IHTMLElementCollection> frames;
      LONG length = 0;
      if (SUCCEEDED(document3->getElementsByTagName(tag, frames.put())) && frames &&
          SUCCEEDED(frames->get_length(&length)) && length > 0)
        return false;
    }
  }
  ComPtr<IHTMLElement> body;
  if (FAILED(document->get_body(body.put())) || !body) return true;
  std::wstring text;
  body->get_innerText(&text);
  if (HasText(text)) return false;
  // A picture or a plug-in shows something without any text.
  for (const wchar_t* tag : {L"IMG", L"OBJECT", L"EMBED", L"VIDEO", L"CANVAS", L"SVG", L"INPUT"}) {
    auto shown = dom::TagCollection(body.get(), tag);
    LONG length = 0;
    if (shown && SUCCEEDED(shown->get_length(&length)) && length > 0) return false;
  }
  return true;
}

}  // namespace

bool IsBlankOrHiddenFrame(IWebBrowser2* browser) {
  if (!browser) return false;
  ComPtr<IWebBrowser2> parent = ParentOf(browser);
  if (!parent) return false;
  if (ComPtr<IHTMLElement> frame = FrameElementOf(parent.get(), browser); frame && HiddenElement(frame.get()))
    return true;
  return BlankPage(browser);
}
