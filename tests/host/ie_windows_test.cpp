// IE's windows by version: the version read from the machine's registry (once per process, so each
// case runs in a process of its own) and the window chain found below a tab's top-level window.
#include <sstream>

#include "HostTab.h"
#include "host/IEWindows.h"
#include "settings/Settings.h"

namespace cmdtest {
namespace {

void SetVersion(const wchar_t* text) {
  if (!text) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", 0, KEY_SET_VALUE, &key) == 0) {
      RegDeleteValue(key, L"Version");
      RegCloseKey(key);
    }
    return;
  }
  auto value = Setting(settings::BrowserVersion, registry_value::kAlwaysSave);
  value = std::wstring(text);
}

// Runs in the child process; the exit code tells the parent whether everything matched.
void CheckVersion(const wchar_t* text, int major, bool windowsFound) {
  vltest::TempStateFolder state;
  std::ostringstream errors;
  SetVersion(text);
  if (GetIEMajorVersion() != major) errors << "major " << GetIEMajorVersion() << "\n";
  std::size_t index = BrowserHost::Instance().OpenTab(L"about:blank");
  BrowserHost::Instance().WaitIdle();
  Tab* tab = BrowserHost::Instance().TabAt(index);
  tab->Run([&] {
    HWND top = nullptr, tabWindow = nullptr, view = nullptr;
    HWND page = FindBrowserWindows(static_cast<IWebBrowser2*>(tab->browser()), &top, &tabWindow, &view);
    const auto& w = tab->windows();
    if (top != w.top) errors << "top\n";
    if (windowsFound) {
      if (page != w.page || tabWindow != w.tab || view != w.view) errors << "chain\n";
    } else if (page || tabWindow || view) {
      errors << "windows found\n";
    }
  });
  BrowserHost::Instance().CloseAll();
  if (text && *text == 0) {
    // An empty value is read again at the next call.
    SetVersion(L"7.0.5730.13");
    if (GetIEMajorVersion() != 7) errors << "not read again\n";
  }
  std::cerr << errors.str();
  std::_Exit(errors.str().empty() ? 0 : 1);
}

TEST(IEWindowsDeathTest, VersionDecidesTheWindowChain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const wchar_t* version;
    int major;
    bool windowsFound;
  } cases[] = {
      {L"8.0.6001.18702", 8, true},  {L"7.0.5730.13", 7, true}, {L"6.0.2900.2180", 6, true},
      {L"9.0.8112.16421", 9, false}, {L"", -1, false},          {nullptr, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(CheckVersion(c.version, c.major, c.windowsFound), ::testing::ExitedWithCode(0), "")
        << (c.version ? vl::ToUtf8(c.version) : "missing");
}

// Two IE 8 tabs in one frame window: the windows of the visible tab are found.
void CheckTwoTabs() {
  vltest::TempStateFolder state;
  SetVersion(L"8.0.6001.18702");
  for (const wchar_t* name : {L"IEFrame", L"Frame Tab", L"TabWindowClass", L"Shell DocObject View",
                              L"Internet Explorer_Server", L"BaseBar"}) {
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }
  auto make = [](const wchar_t* cls, HWND parent, bool visible) {
    return CreateWindowExW(0, cls, L"", (parent ? WS_CHILD : WS_OVERLAPPED) | (visible ? WS_VISIBLE : 0), 0, 0, 100,
                           100, parent, nullptr, nullptr, nullptr);
  };
  HWND top = make(L"IEFrame", nullptr, true);
  make(L"Frame Tab", top, false);  // hidden frames are passed over
  HWND frameTab = make(L"Frame Tab", top, true);
  HWND pages[2], tabs[2], bars[2];
  for (int i = 0; i < 2; ++i) {
    tabs[i] = make(L"TabWindowClass", frameTab, i == 1);
    pages[i] = make(L"Internet Explorer_Server", make(L"Shell DocObject View", tabs[i], true), true);
    bars[i] = make(L"BaseBar", tabs[i], true);
  }
  HWND tab = nullptr, view = nullptr;
  HWND page = FindTabWindows(top, &tab, &view);
  bool ok =
      page == pages[1] && tab == tabs[1] && FindBrowserBar(top) == bars[1] && !FindTabWindows(nullptr, &tab, &view);
  // A missing link ends the chain, keeping what was found before it.
  DestroyWindow(pages[1]);
  tab = view = nullptr;
  ok = ok && !FindTabWindows(top, &tab, &view) && tab == tabs[1] && view != nullptr;
  DestroyWindow(top);
  std::_Exit(ok ? 0 : 1);
}

TEST(IEWindowsDeathTest, TheVisibleTabOfTwoIsFound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckTwoTabs(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cmdtest
