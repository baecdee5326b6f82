// One tab on which the toolbar is open: its top browser and what the add-on attached to it.
#pragma once

#include <memory>
#include <thread>

#include "vl/apartment.h"
#include "vl/shdocvw.h"
#include "vl/winwindows.h"

class Toolbox;
class WebBrowserEventHandlerC;

struct BrowserRecord {
  ComPtr<IWebBrowser2> browser;  // null in a free record
  Toolbox* toolbox = nullptr;    // owned
  HWND hookedWindow = nullptr;
  WNDPROC savedWindowProc = nullptr;
  WebBrowserEventHandlerC* sink = nullptr;  // the connection point holds its only reference
  DWORD cookie = 0;

  // The browser's COM identity (held, so the pointer is never reused while the record lives) and
  // the tab's thread: records are touched only on that thread.
  ComPtr<IUnknown> identity;
  std::thread::id thread;
  std::weak_ptr<vl::Apartment> apartment;  // the tab thread's, to reach it at unload

  bool IsFree() const { return !browser && !toolbox && !hookedWindow && !savedWindowProc && !sink && cookie == 0; }
};
