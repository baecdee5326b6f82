/*
 * Places a toolbar window above IE's document view and gives the space back when it goes. Creating
 * it moves the view down and replaces its window procedure with a hook that reserves the strip
 * again whenever the view's client area is computed. Hiding removes the hook before it resizes the
 * view, and keeps the toolbox for the next showing. Reloading hides and discards the toolbox,
 * stores the new theme's settings, then creates it afresh from them. The tab's BrowserRecord
 * carries the shared state: the toolbox, the hooked window and its previous procedure.
 */
#include "toolbar/ToolbarWindow.h"

#include <algorithm>
#include <cstring>

#include "host/BrowserTable.h"
#include "host/CallbackScope.h"
#include "host/IEWindows.h"
#include "host/PageContextTable.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/Messages.h"
#include "settings/Settings.h"
#include "toolbar/Toolbox.h"
#include "vl/windialogs.h"

namespace {

// A marker has to stand within this many bytes from the start of the theme page to be found.
constexpr std::size_t kMarkerBytes = 255;

std::wstring ThemesFolder() {
  std::wstring folder = DataFolder(L"resources");
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + L"toolbar\\";
}

// A theme is one existing folder below the themes folder: no separators, no dot names.
bool IsThemeName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  // Windows path calls stop at a NUL, so a name containing one would reach a different folder than
  // the one compared here.
  if (name.find_first_of(L"\\/:") != std::wstring::npos || name.find(L'\0') != std::wstring::npos) return false;
  const std::wstring folder = ThemesFolder();
  for (const std::wstring& path : ListFolders(folder, false))
    if (FileNameOfPath(path) == name) return true;
  return false;
}

// ToolbarPageUrl and ToolbarPageFile both decide by this test, so the page shown and the file
// searched for markers are the same one.
bool HasLanguagePage(const std::wstring& theme, const std::wstring& language) {
  return !language.empty() && FileExists(ThemesFolder() + theme + L"\\" + language + L"\\index.html");
}

BrowserRecord* RecordOf(IWebBrowser2* browser) {
  int index = BrowserTable::FindBrowser(browser);
  return index < 0 ? nullptr : BrowserTable::RecordAt(index);
}

// The window procedure receives only a window handle, so the record is found by searching the
// table for it.
BrowserRecord* RecordHooking(HWND view) {
  for (int i = 0; i < BrowserTable::Count(); ++i)
    if (BrowserRecord* r = BrowserTable::RecordAt(i); r && r->hookedWindow == view) return r;
  return nullptr;
}

// Another toolbar already sits in this tab window (one not of this record).
bool OtherToolbarIn(HWND tabWindow, const BrowserRecord* record) {
  // Null while this tab has no toolbox yet; then any toolbar window found counts as another one.
  HWND own = record && record->toolbox ? record->toolbox->window() : nullptr;
  for (HWND w = FindWindowExW(tabWindow, nullptr, kToolboxClass, nullptr); w;
       w = FindWindowExW(tabWindow, w, kToolboxClass, nullptr))
    if (w != own) return true;
  return false;
}

RECT RectIn(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position in its
  // parent's client area. The RECT is converted as two points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Reads up to the first character that is no digit: " 32px" gives 32, "-5" gives -5, and text
// without a number gives 0.
long LeadingNumber(const char* text) {
  long value = 0;
  bool negative = false;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(value * 10 + (*text - '0'), 1000000000L);
  return negative ? -value : value;
}

}  // namespace

std::wstring ToolbarPageUrl(const std::wstring& theme, const std::wstring& language) {
  if (HasLanguagePage(theme, language)) return kToolbarPageUrlPrefix + theme + L"/" + language + L"/index.html";
  return kToolbarPageUrlPrefix + theme + L"/index.html";
}

std::wstring ToolbarPageFile(const std::wstring& theme, const std::wstring& language) {
  if (HasLanguagePage(theme, language)) return ThemesFolder() + theme + L"\\" + language + L"\\index.html";
  return ThemesFolder() + theme + L"\\index.html";
}

ThemeMarkers ReadThemeMarkers(const char* bytes, std::size_t count) {
  ThemeMarkers m;
  const std::string text(bytes, std::min(count, kMarkerBytes));
  // The returned pointer leads into text, which must stay unchanged while the results are in use.
  auto after = [&](const char* marker) -> const char* {
    std::size_t at = text.find(marker);
    return at == std::string::npos ? nullptr : text.c_str() + at + std::strlen(marker);
  };
  // A marker that is the very last thing in the text has no value and counts as absent.
  if (const char* h = after("toolbox_height="); h && *h) {
    m.hasHeight = true;
    // "toolbox_height=250" gives 100. A value that is no number reads as 0 and becomes 10.
    m.height = std::clamp(LeadingNumber(h), 10L, 100L);
  }
  if (const char* s = after("toolbox_style="); s && *s) {
    m.hasStyle = true;
    m.style = LeadingNumber(s);
  }
  return m;
}

int CreateToolbarWindow(IWebBrowser2* browser) {
  if (!browser) return -1;
  HWND top = nullptr, tab = nullptr, view = nullptr;
  HWND page = FindBrowserWindows(browser, &top, &tab, &view);
  BrowserRecord* record = RecordOf(browser);
  if (tab && OtherToolbarIn(tab, record) && !BrowserTable::IsToolbarVisible(browser)) {
    ShowMessage(top, L"", L"Please close other embedded toolbar.", MB_OK | MB_ICONINFORMATION);
    return -1;
  }
  if (!record) return -1;
  // A toolbar already showing is left alone, so the view is not moved down a second time.
  if (record->toolbox && record->toolbox->IsVisible()) return -1;
  // Without IE's page window there is nothing to sit above: no pages are attached either.
  if (!page || !view || !tab) return -1;
  PageContextTable::AttachPage(browser, PageContextTable::kDocumentSink | PageContextTable::kWindowSink);

  const LONG height = Setting(settings::ThemeHeight, registry_value::kNoSaveOnExit);
  const LONG style = Setting(settings::ThemeStyle, registry_value::kNoSaveOnExit);
  const std::wstring theme = Setting(settings::ThemeName, registry_value::kNoSaveOnExit);
  const std::wstring language = Setting(settings::Language, registry_value::kNoSaveOnExit);

  // Measured before the view is moved: toolbar and view share this area between them below.
  const RECT area = RectIn(view, tab);
  if (!record->toolbox) {
    auto* toolbox = new Toolbox(browser);
    RECT bar{area.left, area.top, area.right, area.top + height};
    if (!toolbox->Create(tab, ToolbarPageUrl(theme, language), bar)) {
      // The destructor also undoes a creation that got only part of the way.
      delete toolbox;
      return -1;
    }
    toolbox->height = height;
    toolbox->style = style;
    toolbox->themeName = theme;
    record = RecordOf(browser);  // creating the page may have run events of this tab
    if (!record) {
      delete toolbox;
      return -1;
    }
    record->toolbox = toolbox;
  } else {
    // A hidden toolbox comes back with the page and height it was created with; the settings read
    // above apply only to a new one.
    ShowWindow(record->toolbox->window(), SW_SHOW);
  }
  const LONG barHeight = record->toolbox->height;
  const int width = area.right - area.left;
  MoveWindow(record->toolbox->window(), area.left, area.top, width, barHeight, TRUE);
  // In an area 600 high with a bar of 28, the view starts 28 lower and is 572 high, so its bottom
  // edge stays put.
  MoveWindow(view, area.left, area.top + barHeight, width, (area.bottom - area.top) - barHeight, TRUE);
  // Hooking the same view twice would save the hook as its own previous procedure, and each
  // message would then recurse without end. A different view is hooked anew.
  if (record->hookedWindow != view || !record->savedWindowProc) {
    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DocumentViewHook)));
    record->savedWindowProc = previous;
    record->hookedWindow = view;
  }
  return 0;
}

LRESULT DocumentViewHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  BrowserRecord* record = RecordHooking(hwnd);
  if (!record || !record->savedWindowProc) return 1;
  // The previous procedure runs first, so rgrc[0] already holds the client rectangle it computed.
  LRESULT result = CallWindowProcW(record->savedWindowProc, hwnd, msg, wParam, lParam);
  if (msg != WM_NCCALCSIZE) return result;
  // lParam points to NCCALCSIZE_PARAMS only when wParam is TRUE.
  if (wParam && IsWindowVisible(hwnd) && lParam) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    // The bar is a sibling of the view. Hidden windows are found too, so the hook must be gone
    // once the bar is hidden, or its strip would stay reserved.
    HWND bar = FindWindowExW(GetParent(hwnd), nullptr, kToolboxClass, nullptr);
    if (bar) {
      RECT& client = params->rgrc[0];
      RECT own{};
      GetWindowRect(bar, &own);
      const int height = own.bottom - own.top;
      // For a child window rgrc[0] is in the parent's client coordinates, so it can position the
      // sibling bar directly.
      SetWindowPos(bar, nullptr, client.left, client.top, client.right - client.left, height, 0);
      client.top += height;
    }
  }
  return 0;
}

int HideToolbarWindow(IWebBrowser2* browser) {
  BrowserRecord* record = RecordOf(browser);
  if (!record || !record->toolbox) return -1;
  HWND view = nullptr;
  if (!FindBrowserWindows(browser, nullptr, nullptr, &view) || !view) return -1;
  // Restored before the view is resized, so the size messages below no longer reserve the strip.
  // IE may have destroyed the hooked window already, hence IsWindow.
  if (record->hookedWindow && record->savedWindowProc && IsWindow(record->hookedWindow))
    SetWindowLongPtrW(record->hookedWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->savedWindowProc));
  record->savedWindowProc = nullptr;
  record->hookedWindow = nullptr;

  HWND bar = record->toolbox->window();
  HWND parent = GetParent(view);
  RECT viewRect{}, barRect{};
  GetWindowRect(view, &viewRect);
  GetWindowRect(bar, &barRect);
  const RECT own = RectIn(view, parent);
  const int width = own.right - own.left, height = own.bottom - own.top;
  // Both rectangles are in screen coordinates here. An overlap means the view was laid out over
  // the full area again after the toolbar was created.
  if (viewRect.top < barRect.bottom) {
    // Still over the toolbar's area (the hook shrank only its client area): size it twice so the
    // client area is computed again without the hook.
    MoveWindow(view, own.left, own.top, width, height - 1, FALSE);
    MoveWindow(view, own.left, own.top, width, height, TRUE);
  } else {
    const int barHeight = record->toolbox->height;
    // Undoes the move made on creation: top 28 and height 572 become top 0 and height 600.
    MoveWindow(view, own.left, own.top - barHeight, width, height + barHeight, TRUE);
  }
  ShowWindow(bar, SW_HIDE);
  return 0;
}

int ReloadToolbar(IWebBrowser2* browser, const std::wstring& theme) {
  BrowserRecord* record = browser ? RecordOf(browser) : nullptr;
  // Only the name of an installed theme may end up in a path and in the settings.
  if (!record || !IsThemeName(theme)) return -1;
  // Noted before hiding, since it decides at the end whether a new toolbar is shown.
  const bool visible = record->toolbox && record->toolbox->IsVisible();
  if (visible) HideToolbarWindow(browser);
  if (Toolbox* old = record->toolbox) {
    // Cleared before the window is destroyed, so code running during the destruction finds no
    // toolbox in the record.
    record->toolbox = nullptr;
    // The window goes now (a new toolbar takes its place); the object once no event of it runs.
    if (HWND w = old->window(); w && IsWindow(w)) DestroyWindow(w);
    DeleteWhenSafe(old);
  }
  {
    auto name = Setting(settings::ThemeName, registry_value::kAlwaysSave);
    name = theme;
  }
  const std::wstring language = Setting(settings::Language, registry_value::kNoSaveOnExit);
  char bytes[kMarkerBytes + 1];
  long read = ReadFileBytes(ToolbarPageFile(theme, language), bytes, kMarkerBytes);
  // An unreadable page, like a missing marker, leaves the stored height and style as they were.
  if (read >= 0) {
    ThemeMarkers m = ReadThemeMarkers(bytes, static_cast<std::size_t>(read));
    if (m.hasHeight) {
      auto h = Setting(settings::ThemeHeight, registry_value::kAlwaysSave);
      h = m.height;
    }
    if (m.hasStyle) {
      auto s = Setting(settings::ThemeStyle, registry_value::kAlwaysSave);
      s = m.style;
    }
  }
  // Must follow the writes above: CreateToolbarWindow reads theme, height and style from the
  // settings.
  return visible ? CreateToolbarWindow(browser) : 0;
}
