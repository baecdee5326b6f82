// The browser stand-in as the shell drives it: tabs, each on its own thread, the current tab,
// and where printed output goes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tab.h"

namespace vl::ie {

class BrowserHost {
 public:
  static BrowserHost& Instance();

  // Opens a tab (it becomes the current one) and navigates it to url; its index.
  std::size_t OpenTab(const std::wstring& url);
  // From a tab's thread (a "_blank" link): the tab is opened by the next WaitIdle.
  void OpenTabLater(const std::wstring& url);
  // Opens the tabs asked for meanwhile, then waits until every tab's thread is idle.
  bool WaitIdle();
  std::size_t TabCount() const;
  // Null when there is no such tab.
  Tab* TabAt(std::size_t index) const;
  Tab* Current() const;
  std::size_t CurrentIndex() const { return current_; }
  bool Select(std::size_t index);
  // Closes the tab (OnQuit reaches its sinks); the next one becomes current.
  bool CloseTab(std::size_t index);
  void CloseAll();

 private:
  BrowserHost() = default;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Tab>> tabs_;
  std::vector<std::wstring> pending_;
  std::size_t current_ = 0;
};

}  // namespace vl::ie
