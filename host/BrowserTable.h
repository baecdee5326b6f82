// The tabs on which the toolbar is open. A tab's position here, its browser index, is how the router
// and every command action name the tab. Process-wide; each record is used only on its tab's thread
// and scans skip records of other threads.
#pragma once

#include "host/BrowserRecord.h"

class BrowserTable {
 public:
  static constexpr int kSize = 32;

  // -1 when the browser has no record (on this thread).
  static int FindBrowser(IWebBrowser2* browser);
  // Records the browser and connects a browser event sink; -1 for null, a known browser or a full table.
  static int AddBrowser(IWebBrowser2* browser);
  // Detaches the browser's pages, disconnects its sink, destroys its toolbar; -1 when it had no record.
  static int RemoveBrowser(IWebBrowser2* browser);
  // At unload, from any thread: every record is removed on its tab's thread, as RemoveBrowser does.
  // Records of a tab whose thread has ended are let go of without touching their objects.
  static void ReleaseAll();
  static ComPtr<IWebBrowser2> FindBrowserBySink(WebBrowserEventHandlerC* sink);
  static bool IsToolbarVisible(IWebBrowser2* browser);
  // The browser of a record (null for a free record, a bad index or another thread's record).
  static ComPtr<IWebBrowser2> BrowserAt(int index);
  // The record itself, for the toolbar code of the same thread; null otherwise.
  static BrowserRecord* RecordAt(int index);
  // One past the highest index ever used; never shrinks.
  static int Count();

  // The record of the browser that owns that page (itself or a frame inside it), or -1.
  static int FindOwner(IWebBrowser2* pageBrowser);

  // Same browser or one of its frames (walking the parents up to the browser).
  static bool BrowserOwnsPage(IWebBrowser2* browser, IWebBrowser2* pageBrowser);
};
