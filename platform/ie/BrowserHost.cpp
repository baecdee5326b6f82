/*
 * Keeps the tabs, the index of the current one and the addresses waiting to be opened, and hands
 * work to each tab through its Run. The mutex covers the lists only and is let go before any call
 * into a tab, because a tab's thread may itself need it in OpenTabLater. Pointers from TabAt and
 * Current last until CloseTab destroys that tab.
 */
#include "BrowserHost.h"

#include "vl/winsystem.h"

namespace vl::ie {

BrowserHost& BrowserHost::Instance() {
  // The add-ons it loads see the browser's program, as in a real browser process.
  [[maybe_unused]] static const bool declared = (vl::SetProgramName(L"iexplore.exe"), true);
  static BrowserHost host;
  return host;
}

std::size_t BrowserHost::OpenTab(const std::wstring& url) {
  auto tab = std::make_unique<Tab>();
  Tab* raw = tab.get();
  std::size_t index;
  {
    std::lock_guard lock(mutex_);
    tabs_.push_back(std::move(tab));
    index = tabs_.size() - 1;
  }
  Select(index);
  raw->Run([raw, url] {
    if (raw->browser()) raw->browser()->Navigate(url);
  });
  return index;
}

void BrowserHost::OpenTabLater(const std::wstring& url) {
  std::lock_guard lock(mutex_);
  pending_.push_back(url);
}

bool BrowserHost::WaitIdle() {
  bool idle = true;
  // A tab that becomes idle may have asked for new tabs; those load too before we return.
  for (int round = 0; round < 16; ++round) {
    std::vector<Tab*> tabs;
    {
      std::lock_guard lock(mutex_);
      for (auto& t : tabs_) tabs.push_back(t.get());
    }
    // The wait stands first in the expression: the other way round, one tab reporting false would
    // skip the wait for all tabs after it.
    for (Tab* t : tabs) idle = t->WaitIdle() && idle;
    std::vector<std::wstring> pending;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock and opened after it, since OpenTab locks the same mutex.
      pending.swap(pending_);
    }
    if (pending.empty()) break;
    for (const auto& url : pending) OpenTab(url);
  }
  return idle;
}

std::size_t BrowserHost::TabCount() const {
  std::lock_guard lock(mutex_);
  return tabs_.size();
}

Tab* BrowserHost::TabAt(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < tabs_.size() ? tabs_[index].get() : nullptr;
}

Tab* BrowserHost::Current() const { return TabAt(current_); }

bool BrowserHost::Select(std::size_t index) {
  std::vector<Tab*> tabs;
  {
    std::lock_guard lock(mutex_);
    if (index >= tabs_.size()) return false;
    current_ = index;
    for (auto& t : tabs_) tabs.push_back(t.get());
  }
  // Only the current tab's windows are visible, as in a tabbed browser.
  for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i]->Run([t = tabs[i], show = i == index] { t->SetVisible(show); });
  return true;
}

bool BrowserHost::CloseTab(std::size_t index) {
  std::unique_ptr<Tab> tab;
  {
    std::lock_guard lock(mutex_);
    if (index >= tabs_.size()) return false;
    tab = std::move(tabs_[index]);
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    // With three tabs and the last one current, closing it moves current_ from 2 to 1.
    if (current_ >= tabs_.size()) current_ = tabs_.empty() ? 0 : tabs_.size() - 1;
  }
  tab->Close();
  // Needed even when current_ kept its number: another tab may now sit at that index, with its
  // windows still hidden.
  if (TabCount()) Select(current_);
  return true;
}

void BrowserHost::CloseAll() {
  while (TabCount()) CloseTab(TabCount() - 1);
}

}  // namespace vl::ie
