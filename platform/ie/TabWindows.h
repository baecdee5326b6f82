// The windows of a tab. For IE 5 to 8 they form the chain the add-on's window discovery expects
// below a top-level "IEFrame"; other versions get a tree of our own classes. Each container
// window keeps its one chain child filling its client area; the page window's size is the
// document's viewport.
#pragma once

#include <string>

#include "vl/winwindows.h"

namespace vl::ie {

class WebBrowser;

struct TabWindows {
  int version = 0;
  HWND top = nullptr;       // what get_HWND answers
  HWND frameTab = nullptr;  // IE 8 only
  HWND tab = nullptr;       // the tab window (the top-level window itself for IE 5 and 6)
  HWND view = nullptr;      // the document view
  HWND page = nullptr;      // the page window
  HWND bar = nullptr;       // the browser bar, made when first shown
};

// The major version from the machine's IE version text ("8.0.6001.18702" -> 8); -1 when unset.
int InstalledIeMajorVersion();
TabWindows CreateTabWindows(int version, int width, int height);
void DestroyTabWindows(TabWindows& windows);
// Input and resizes of the page window go to this browser (null detaches it).
void AttachPageWindow(HWND page, WebBrowser* browser);
WebBrowser* PageWindowBrowser(HWND page);
// Registers the page window class (shared with controls).
const wchar_t* PageWindowClass(int version);
// The side bar of the tab: BaseBar > ReBarWindow32 > "SideBarClient", shown or hidden.
HWND ShowSideBar(TabWindows& windows, bool show);

}  // namespace vl::ie
