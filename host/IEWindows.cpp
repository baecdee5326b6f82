/*
 * Finds the windows of an IE tab by walking down from the top-level window, class by class, along
 * a path that depends on the IE major version. FindBrowserWindows takes the top-level handle from
 * a browser object and hands it to FindTabWindows, and FindBrowserBar starts from the same
 * version-dependent lookup. The version comes from a setting and is shared through an atomic.
 */
#include "host/IEWindows.h"

#include <atomic>

#include "settings/Settings.h"

namespace {

std::atomic<int> g_majorVersion{-1};

HWND Child(HWND parent, const wchar_t* className) {
  // FindWindowExW takes a null parent as the desktop, so null is stopped here; lookups can then be
  // chained without checks in between.
  return parent ? FindWindowExW(parent, nullptr, className, nullptr) : nullptr;
}

// In tabbed versions several tabs have such a child; the visible one is the tab shown now.
HWND FirstVisibleChild(HWND parent, const wchar_t* className) {
  if (!parent) return nullptr;
  for (HWND w = FindWindowExW(parent, nullptr, className, nullptr); w; w = FindWindowExW(parent, w, className, nullptr))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

HWND TabWindowOf(HWND topLevel, int version) {
  switch (version) {
    case 5:
    case 6:
      return topLevel;
    case 7:
      return FirstVisibleChild(topLevel, L"TabWindowClass");
    case 8:
      return FirstVisibleChild(FirstVisibleChild(topLevel, L"Frame Tab"), L"TabWindowClass");
    default:
      return nullptr;
  }
}

}  // namespace

int GetIEMajorVersion() {
  int cached = g_majorVersion.load();
  if (cached != -1) return cached;
  std::wstring version = Setting(settings::BrowserVersion, registry_value::kNoSaveOnExit);
  // An empty value is not cached, so a later call reads the setting again.
  if (version.empty()) return -1;
  // Only the first character counts: "7.0" gives 7.
  int major = static_cast<int>(version[0]) - static_cast<int>(L'0');
  g_majorVersion.store(major);
  return major;
}

HWND FindTabWindows(HWND topLevel, HWND* tabWindow, HWND* documentView) {
  if (!topLevel) return nullptr;
  int version = GetIEMajorVersion();
  // This also turns away -1, the answer while the version is unknown, before an out value is
  // written.
  if (version < 5 || version > 8) return nullptr;
  HWND tab = TabWindowOf(topLevel, version);
  if (!tab) return nullptr;
  if (tabWindow) *tabWindow = tab;
  HWND view = Child(tab, L"Shell DocObject View");
  if (!view) return nullptr;
  if (documentView) *documentView = view;
  return Child(view, L"Internet Explorer_Server");
}

HWND FindBrowserWindows(IWebBrowser2* browser, HWND* topLevel, HWND* tabWindow, HWND* documentView) {
  if (!browser) return nullptr;
  SHANDLE_PTR handle = 0;
  if (FAILED(browser->get_HWND(&handle)) || handle == 0) return nullptr;
  HWND top = reinterpret_cast<HWND>(handle);
  if (topLevel) *topLevel = top;
  return FindTabWindows(top, tabWindow, documentView);
}

HWND FindBrowserBar(HWND topLevel) {
  if (!topLevel) return nullptr;
  int version = GetIEMajorVersion();
  if (version == 5 || version == 6) return Child(topLevel, L"BaseBar");
  if (version == 7 || version == 8) return Child(TabWindowOf(topLevel, version), L"BaseBar");
  return nullptr;
}
