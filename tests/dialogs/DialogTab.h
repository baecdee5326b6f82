// A tab with the toolbar open and a page server on 127.0.0.1 as the product's web site, for the
// dialogs and links the toolbar opens.
#pragma once

#include <memory>

#include "../host/HostTab.h"
#include "LocalHttpServer.h"
#include "settings/LanguagePack.h"
#include "settings/Settings.h"
#include "toolbar/Toolbox.h"
#include "vl/uidriver.h"
#include "vl/windialogs.h"

namespace cmdtest {

class DialogTabTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CoInitialize(nullptr);  // language files are read here with the XML classes
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    driver().ClearAnswers();
    driver().ClearTranscript();
    site_ = std::make_unique<vl::test::LocalHttpServer>(
        [](const vl::test::HttpRequestSeen&) { return vl::test::HttpReply::Html("<p>site</p>"); });
    tab_ = Open(Page("start.html", "<html><body><p>Start page</p></body></html>"));
    index_ = OpenToolbar(tab_);
  }
  void TearDown() override {
    On(tab_, [&] {
      // as the IE button closes it
      RunBrowserCommand(L"command-toolbar-close", Top(tab_));
      BrowserTable::RemoveBrowser(Top(tab_));
    });
    Idle();
    LanguagePack::Instance().Reset();
    HostTest::TearDown();
    site_.reset();
    CoUninitialize();
  }
  static vl::UiDriver& driver() { return vl::UiDriver::Instance(); }

  std::vector<std::string> SiteRequests() const {
    std::vector<std::string> out;
    for (auto& r : site_->Requests()) out.push_back(r.target);
    return out;
  }
  // The last dialog of the transcript with that template.
  static vl::TranscriptEntry LastDialog(int resource) {
    vl::TranscriptEntry found;
    for (auto& e : driver().Transcript())
      if (e.kind == vl::TranscriptEntry::Kind::Dialog && e.resource == resource) found = e;
    return found;
  }
  static const vl::ControlSnapshot* Control(const std::vector<vl::ControlSnapshot>& controls, int id) {
    for (auto& c : controls)
      if (c.id == id) return &c;
    return nullptr;
  }
  HWND ToolbarWindow() {
    return On(tab_, [&] {
      BrowserRecord* record = BrowserTable::RecordAt(index_);
      return record && record->toolbox ? record->toolbox->window() : HWND(nullptr);
    });
  }
  std::wstring TopUrl() {
    return On(tab_, [&] {
      std::wstring url;
      Top(tab_)->get_LocationURL(&url);
      return url;
    });
  }

  std::unique_ptr<vl::test::LocalHttpServer> site_;
  Tab* tab_ = nullptr;
  int index_ = -1;
};

}  // namespace cmdtest
