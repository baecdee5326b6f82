// The output commands over real tabs: a page opened in the browser stand-in with the toolbar's
// page contexts attached, commands run on the tab's thread, and what the user gets read back from
// the outbox, the notebook, the snapshot folder and the UI transcript.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../host/HostTab.h"
#include "vl/uidriver.h"

namespace outtest {

namespace fs = std::filesystem;
using vl::ie::BrowserHost;
using vl::ie::Tab;

class OutputTest : public cmdtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    temp_ = fs::path(state_.path()) / "tmp";
    fs::create_directories(temp_);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
  }
  void TearDown() override {
    CloseTabs();
    HostTest::TearDown();
    ::unsetenv("TMPDIR");
    vl::UiDriver::Instance().ClearAnswers();
  }

  // A tab showing the page, recorded with its page context attached as the toolbar attaches it.
  Tab* OpenPage(const std::string& html, const std::string& name = "page.html") {
    Tab* tab = Open(Page(name, html));
    index_ = On(tab, [&] {
      int index = BrowserTable::AddBrowser(Top(tab));
      PageContextTable::AttachPage(Top(tab), PageContextTable::kDocumentSink);
      return index;
    });
    tabs_.push_back(tab);
    return tab;
  }
  void CloseTabs() {
    for (Tab* tab : tabs_) On(tab, [&] { BrowserTable::RemoveBrowser(Top(tab)); });
    tabs_.clear();
    BrowserHost::Instance().CloseAll();
  }
  ClipSelection* SelectionOf(Tab* tab) { return PageOf(Top(tab))->selection; }
  IHTMLDocument2* DocumentOf(Tab* tab) { return SelectionOf(tab)->document(); }
  void Highlight(Tab* tab, const wchar_t* id) { SelectionOf(tab)->AddItem({ById(DocumentOf(tab), id)}); }
  // Marks the element's text with the browser's own selection, as a mouse drag would.
  void MarkText(Tab* tab, const wchar_t* id) {
    ComPtr<IHTMLElement> body;
    DocumentOf(tab)->get_body(body.put());
    ComPtr<IHTMLTxtRange> range;
    body.As<IHTMLBodyElement>()->createTextRange(range.put());
    range->moveToElementText(ById(DocumentOf(tab), id).get());
    range->select();
  }
  std::wstring RootMarkup(Tab* tab) {
    ComPtr<IHTMLElement> root;
    ComPtr<IHTMLDocument2>(DocumentOf(tab)).As<IHTMLDocument3>()->get_documentElement(root.put());
    std::wstring markup;
    root->get_outerHTML(&markup);
    return markup;
  }

  // The message boxes shown, in order.
  static std::vector<std::wstring> Messages() {
    std::vector<std::wstring> texts;
    for (const auto& e : vl::UiDriver::Instance().Transcript())
      if (e.kind == vl::TranscriptEntry::Kind::MessageBox) texts.push_back(e.text);
    return texts;
  }
  static std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension = "") {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
      if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path temp_;
  int index_ = -1;
  std::vector<Tab*> tabs_;
};

}  // namespace outtest
