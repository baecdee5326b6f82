// A browser whose IE version has no window chain the toolbar knows gets a browser record, but no
// toolbar and no attached pages. The version is read once per process, so each case runs in a child
// process.
#include <sstream>

#include "ToolbarTab.h"
#include "selection/ClipSelection.h"

namespace tbtest {
namespace {

class IEVersionTest : public ToolbarTest {
 protected:
  // Runs in the child; the exit code says whether the press showed nothing (with pages: nothing
  // attached either; with record: and the tab was recorded, also after a second press).
  void PressWithVersion(const wchar_t* version, bool pages, bool record = false) {
    {
      auto value = Setting(settings::BrowserVersion, registry_value::kAlwaysSave);
      value = std::wstring(version);
    }
    std::ostringstream errors;
    Tab* tab = Open(Page("a.html", "<html><body><article><p>Some words to find.</p></article></body></html>"));
    tab->Run([&] { tab->PressButton(L""); });
    Idle();
    tab->Run([&] {
      if (tab->ToolbarControl()) errors << "toolbar shown\n";
      if (FindWindowExW(tab->windows().top, nullptr, kToolboxClass, nullptr)) errors << "toolbar window\n";
      if (pages && !PageContextTable::PagesOf(Top(tab)).empty()) errors << "pages attached\n";
      if (record && BrowserTable::FindBrowser(Top(tab)) < 0) errors << "no browser record\n";
    });
    if (record) {
      // Nothing is shown, so the next press tries to show again and keeps the one record.
      tab->Run([&] { tab->PressButton(L""); });
      Idle();
      tab->Run([&] {
        if (BrowserTable::FindBrowser(Top(tab)) != 0) errors << "record lost or moved by a second press\n";
        if (FindWindowExW(tab->windows().top, nullptr, kToolboxClass, nullptr)) errors << "toolbar window\n";
      });
    }
    BrowserHost::Instance().CloseAll();
    std::cerr << errors.str();
    std::_Exit(errors.str().empty() ? 0 : 1);
  }
};

const wchar_t* const kVersions[] = {L"9.0.8112.16421", L"4.72.3110.0", L"11.0.9600.0"};

TEST_F(IEVersionTest, VersionsOutsideFiveToEightGetNoToolbar) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const wchar_t* version : kVersions)
    EXPECT_EXIT(PressWithVersion(version, false), ::testing::ExitedWithCode(0), "") << vl::ToUtf8(version);
}

TEST_F(IEVersionTest, VersionsOutsideFiveToEightGetNoPagesAttached) {
  // When the toolbar window cannot be made, the router attaches no pages and runs no Auto Select.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const wchar_t* version : kVersions)
    EXPECT_EXIT(PressWithVersion(version, true), ::testing::ExitedWithCode(0), "") << vl::ToUtf8(version);
}

TEST_F(IEVersionTest, VersionsOutsideFiveToEightStillGetABrowserRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const wchar_t* version : kVersions)
    EXPECT_EXIT(PressWithVersion(version, false, true), ::testing::ExitedWithCode(0), "") << vl::ToUtf8(version);
}

}  // namespace
}  // namespace tbtest
