// The document engine's entry points for the host and the shell: making documents from page
// bytes, wiring them to their browser, firing input events, and switching the medium.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vl/mshtml.h"

namespace vl {

// Parses page bytes (decoded as browsers decode them; transportCharset is the HTTP charset, if
// any) into a new document for url.
HRESULT CreateHtmlDocument(std::string_view bytes, const std::wstring& url, std::string_view transportCharset,
                           IHTMLDocument2** out);
// The document's IServiceProvider forwards to this provider (the host's browser answers
// SID_SWebBrowserApp). Null disconnects.
HRESULT SetHtmlDocumentServices(IUnknown* document, IServiceProvider* services);
// Asked of that provider when a FRAME or IFRAME element of the document is queried for the browser
// that shows its frame (IWebBrowser2): the host answers with that browser.
struct IHtmlFrameHost : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = {0x6a1e0c01, 0x51d2, 0x4e0b, {0x9a, 0x31, 0x7c, 0x0e, 0x11, 0x52, 0x40, 0x10}};
  virtual HRESULT QueryFrame(IUnknown* frameElement, REFIID riid, void** ppv) = 0;
};
// Reads a linked style sheet's bytes for an absolute URL (the host serves file: and http:).
// Set before the page's styles are first read; the document's sheets are read again.
HRESULT SetHtmlResourceLoader(IUnknown* document,
                              std::function<bool(const std::wstring& url, std::string* bytes)> loader);
// The viewport the page is laid out in (the tab's page window); 1024 x 768 by default.
HRESULT SetHtmlViewport(IUnknown* document, int width, int height);
// "screen" normally, "print" while printing; @media rules follow it.
HRESULT SetHtmlMedium(IUnknown* document, const std::wstring& medium);

// One input event. Points are client coordinates of the page window.
struct HtmlEventInit {
  std::wstring type;  // "mousedown", "mousemove", "keydown", "contextmenu", ...
  LONG clientX = 0, clientY = 0, screenX = 0, screenY = 0;
  LONG button = 0;  // IE numbers: 1 left, 2 right, 4 middle
  LONG keyCode = 0;
  bool altKey = false, ctrlKey = false, shiftKey = false, repeat = false;
  IHTMLElement* fromElement = nullptr;
  IHTMLElement* toElement = nullptr;
};
struct HtmlEventOutcome {
  bool defaultPrevented = false;  // a handler set returnValue to false
  bool bubbleCancelled = false;   // a handler set cancelBubble
};
// Fires the event at target (the element under the pointer, or null for the body); it bubbles
// up to the document, whose HTMLDocumentEvents2 sinks receive it under the event's DISPID.
HRESULT FireHtmlDocumentEvent(IUnknown* document, IHTMLElement* target, const HtmlEventInit& init,
                              HtmlEventOutcome* outcome);
// Fires a window event ("load", "scroll", "beforeprint", "afterprint", ...) at HTMLWindowEvents2.
HRESULT FireHtmlWindowEvent(IUnknown* document, const HtmlEventInit& init, HtmlEventOutcome* outcome);
// The DISPID an event type is delivered under; DISPID_UNKNOWN for unknown types.
DISPID HtmlEventDispid(const std::wstring& type, bool window);

// The browser's selection as a mouse drag or the host sets it: from one client point to another.
HRESULT SelectHtmlTextBetween(IUnknown* document, POINT from, POINT to);

}  // namespace vl

namespace vl {
// Whether the element matches a CSS selector list; E_INVALIDARG for a selector that does not parse.
HRESULT HtmlElementMatches(IHTMLElement* element, const std::wstring& selector, bool* matches);
}  // namespace vl

namespace vl {
// Takes out of a node's subtree (the node included) everything that could run when a browser shows a
// copy of it: script elements in any namespace, refreshes, attributes whose name starts with "on" (any
// case, any namespace prefix), srcdoc, and script URLs in every attribute a browser follows or loads
// (href, src, action, formaction, xlink:href, background, poster, data, srcset entries, ...), with the
// scheme read as the URL standard reads it. E_INVALIDARG for a node that is not ours.
HRESULT RemoveHtmlActiveContent(IUnknown* node);
// A URL that runs script when followed or loaded: javascript:, vbscript:, livescript:, data:text/html
// and the like; tabs and newlines anywhere, and controls and spaces around it, count for nothing.
bool IsHtmlScriptUrl(std::wstring_view url);
}  // namespace vl
