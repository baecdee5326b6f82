// The pages the recorded tabs show: each tab's document and each frame's, one page context per slot.
// Process-wide; slots are used only on their tab's thread and scans skip slots of other threads.
#pragma once

#include <vector>

#include "host/ClipSubContext.h"

class DocumentEventHandlerC;
class WindowEventHandlerC;

class PageContextTable {
 public:
  static constexpr int kSize = 256;
  static constexpr int kDocumentSink = 1;
  static constexpr int kWindowSink = 2;

  // The browser's slot (taken when it has none), with the sinks of flags connected; -1 when the table
  // is full or the browser has no HTML document.
  static int AttachPage(IWebBrowser2* browser, int flags);
  // Frees the slots of the browser's frames, then its own; the own slot's index, or -1 (nothing freed)
  // when the browser has no slot.
  static int DetachPages(IWebBrowser2* browser);

  static int FindPageByBrowser(IWebBrowser2* browser);
  static int FindPageBySelection(const ClipSelection* selection);
  static int FindPageByDocumentSink(const DocumentEventHandlerC* sink);
  static int FindPageByWindowSink(const WindowEventHandlerC* sink);
  // The pages of a browser: used slots with a selection whose browser it owns, in slot order.
  static std::vector<int> PagesOf(IWebBrowser2* browser);

  // Event delivery from the page sinks; DISP_E_MEMBERNOTFOUND when no page belongs to the sink.
  static HRESULT DeliverDocumentEvent(const DocumentEventHandlerC* sink, IHTMLEventObj* event);
  static HRESULT DeliverWindowEvent(const WindowEventHandlerC* sink, IHTMLEventObj* event);

  // A slot of this thread, or null (free, out of range, another tab's).
  static ClipSubContext* Slot(int index);
  // One past the highest slot ever used; never shrinks.
  static int Count();
};
