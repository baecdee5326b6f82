/*
 * Builds the nested windows of a tab and links them to the browser that shows its page. Each
 * container window keeps its chain child in GWLP_USERDATA, so a resize of the top window runs down
 * through ChainProc until PageProc turns it into a viewport change. Page windows find their
 * browser in a table shared by the whole process, filled by AttachPageWindow and guarded by a
 * mutex. Window classes are registered on first use, before the first window is created.
 */
#include "TabWindows.h"

#include <mutex>

#include "WebBrowser.h"
#include "RegistryText.h"

namespace vl::ie {
namespace {

// Container windows: the first child fills the client area.
LRESULT ChainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // MoveWindow makes the child receive its own WM_SIZE, which repeats the step one level down. The
  // first WM_SIZE can come during creation, while the slot is still zero, hence the null test.
  if (msg == WM_SIZE) {
    if (HWND child = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); child && IsWindow(child))
      MoveWindow(child, 0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)), TRUE);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    if (auto* browser = PageWindowBrowser(hwnd))
      browser->SetViewport(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
    return 0;
  }
  // Key messages end here even when no browser is attached. The range includes WM_SYSKEYDOWN, so
  // DefWindowProcW does not act on Alt combinations sent to the page.
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) {
    if (auto* browser = PageWindowBrowser(hwnd)) {
      MSG m;
      m.hwnd = hwnd;
      m.message = msg;
      m.wParam = wParam;
      m.lParam = lParam;
      browser->KeyMessage(m);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct ClassNames {
  const wchar_t* top;
  const wchar_t* frameTab;
  const wchar_t* tab;
  const wchar_t* view;
  const wchar_t* page;
};
constexpr ClassNames kIeClasses{L"IEFrame", L"Frame Tab", L"TabWindowClass", L"Shell DocObject View",
                                L"Internet Explorer_Server"};
constexpr ClassNames kOtherClasses{L"VelloraFrame", L"VelloraFrameTab", L"VelloraTab", L"VelloraView", L"VelloraPage"};

void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ClassNames* names : {&kIeClasses, &kOtherClasses}) {
      for (const wchar_t* name : {names->top, names->frameTab, names->tab, names->view}) {
        WNDCLASSEXW wc;
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = &ChainProc;
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
      }
      WNDCLASSEXW page;
      page.style = CS_GLOBALCLASS | CS_DBLCLKS;
      page.lpfnWndProc = &PageProc;
      page.lpszClassName = names->page;
      RegisterClassExW(&page);
    }
    for (const wchar_t* name : {L"BaseBar", L"ReBarWindow32", L"VelloraBarClient"}) {
      WNDCLASSEXW wc;
      wc.style = CS_GLOBALCLASS;
      wc.lpfnWndProc = &ChainProc;
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  });
}

// Versions outside 5 to 8, including the -1 of InstalledIeMajorVersion, take the VelloraFrame
// family of classes.
bool IsIeChain(int version) { return version >= 5 && version <= 8; }

HWND Child(const wchar_t* cls, HWND parent, int w, int h, const wchar_t* title = L"") {
  HWND child = CreateWindowExW(0, cls, title, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, w, h,
                               parent, nullptr, nullptr, nullptr);
  // The slot holds one child, so the latest window made through this helper is the one that
  // follows the parent's size.
  SetWindowLongPtrW(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(child));
  return child;
}

}  // namespace

int InstalledIeMajorVersion() {
  const std::wstring text = ReadRegString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", L"Version");
  return text.empty() ? -1 : text[0] - L'0';
}

const wchar_t* PageWindowClass(int version) {
  RegisterOnce();
  return IsIeChain(version) ? kIeClasses.page : kOtherClasses.page;
}

TabWindows CreateTabWindows(int version, int width, int height) {
  RegisterOnce();
  TabWindows w;
  w.version = version;
  const ClassNames& names = IsIeChain(version) ? kIeClasses : kOtherClasses;
  w.top = CreateWindowExW(0, names.top, L"Vellora", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                          nullptr, nullptr, nullptr, nullptr);
  HWND parent = w.top;
  // For 8 the chain is top, frameTab, tab, view, page; 7 leaves out frameTab; 5 and 6 hang the
  // view directly below top. Versions outside 5 to 8 get all five levels.
  if (version == 8 || !IsIeChain(version)) parent = w.frameTab = Child(names.frameTab, parent, width, height);
  w.tab = version == 5 || version == 6 ? w.top : Child(names.tab, parent, width, height);
  w.view = Child(names.view, w.tab, width, height);
  w.page = Child(names.page, w.view, width, height);
  return w;
}

void DestroyTabWindows(TabWindows& windows) {
  // Detaching comes first, so messages sent while the windows are being destroyed find no browser.
  if (windows.page) AttachPageWindow(windows.page, nullptr);
  if (windows.top && IsWindow(windows.top)) DestroyWindow(windows.top);
  windows = TabWindows{};
}

namespace {
std::mutex gPagesMutex;
// Holds plain pointers and takes no reference, so a browser must be detached before it is
// destroyed. Use it only with gPagesMutex held.
std::vector<std::pair<HWND, WebBrowser*>>& Pages() {
  static std::vector<std::pair<HWND, WebBrowser*>> pages;
  return pages;
}
}  // namespace

void AttachPageWindow(HWND page, WebBrowser* browser) {
  std::lock_guard lock(gPagesMutex);
  auto& pages = Pages();
  // Removing the old entry first keeps at most one browser per page window; with a null browser
  // the removal is the whole job.
  std::erase_if(pages, [&](const auto& p) { return p.first == page; });
  if (browser) pages.emplace_back(page, browser);
}

WebBrowser* PageWindowBrowser(HWND page) {
  std::lock_guard lock(gPagesMutex);
  for (const auto& [hwnd, browser] : Pages())
    if (hwnd == page) return browser;
  return nullptr;
}

HWND ShowSideBar(TabWindows& w, bool show) {
  // Hiding a bar that was never shown creates nothing and returns null. Once made, the same window
  // is reused and only its visibility changes.
  if (!w.bar && show && w.tab) {
    RECT r{};
    GetClientRect(w.tab, &r);
    HWND parent = IsIeChain(w.version) ? (w.version <= 6 ? w.top : w.tab) : w.tab;
    // Created hidden and without taking the tab's chain slot.
    LONG_PTR chain = GetWindowLongPtrW(parent, GWLP_USERDATA);
    w.bar = CreateWindowExW(0, L"BaseBar", L"", WS_CHILD, 0, 0, 200, r.bottom, parent, nullptr, nullptr, nullptr);
    HWND rebar = Child(L"ReBarWindow32", w.bar, 200, r.bottom);
    Child(L"VelloraBarClient", rebar, 200, r.bottom, L"SideBarClient");
    SetWindowLongPtrW(parent, GWLP_USERDATA, chain);
  }
  if (w.bar) ShowWindow(w.bar, show ? SW_SHOW : SW_HIDE);
  return w.bar;
}

}  // namespace vl::ie
