/*
 * Keeps timers in a map ordered by window and id, and turns due ones into WM_TIMER items posted to
 * the owning Apartment. Set arms a timer and starts the service thread on first use; Run sleeps
 * until the earliest due time, posts, and marks the timer pending. Delivered clears that mark and
 * arms the next period, so a timer rests while its message waits. mutex_ guards all of this, and
 * wake_ tells Run that due times have changed.
 */
#include "TimerService.h"

#include <algorithm>

namespace vl::win {

TimerService& TimerService::Instance() {
  static TimerService* service = new TimerService();  // its thread runs for the life of the process
  return *service;
}

void TimerService::StartLocked() {
  if (started_) return;
  started_ = true;
  std::thread([this] { Run(); }).detach();
}

UINT_PTR TimerService::Set(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc, std::shared_ptr<Apartment> apartment) {
  if (!apartment) return 0;
  std::lock_guard lock(mutex_);
  // Thread timers have no window, so the passed id is ignored and a fresh one keeps their keys
  // apart; the first is 0x7f01.
  if (!hwnd) id = ++nextThreadTimer_;
  Timer& t = timers_[{hwnd, id}];
  t.elapse = std::max<UINT>(elapse, 10);  // the real system's minimum
  t.proc = proc;
  t.apartment = apartment;
  t.due = Clock::now() + std::chrono::milliseconds(t.elapse);
  t.pending = false;
  StartLocked();
  wake_.notify_all();
  return id;
}

bool TimerService::Kill(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  return timers_.erase({hwnd, id}) > 0;
}

void TimerService::KillAll(HWND hwnd) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.lower_bound({hwnd, 0}); it != timers_.end() && it->first.first == hwnd;)
    it = timers_.erase(it);
}

bool TimerService::Delivered(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  auto it = timers_.find({hwnd, id});
  if (it == timers_.end()) return false;
  it->second.pending = false;
  // Counted from delivery, not from the old due time: with elapse 100, a message due at 100 but
  // taken at 350 makes the next one due at 450.
  it->second.due = Clock::now() + std::chrono::milliseconds(it->second.elapse);
  wake_.notify_all();
  return true;
}

void TimerService::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = Clock::time_point::max();
    auto now = Clock::now();
    for (auto it = timers_.begin(); it != timers_.end();) {
      Timer& t = it->second;
      if (!t.pending && t.due <= now) {
        auto apartment = t.apartment.lock();
        QueuedItem item;
        item.hwnd = it->first.first;
        item.message = WM_TIMER;
        item.wParam = it->first.second;
        item.lParam = reinterpret_cast<LPARAM>(t.proc);
        // Post runs with mutex_ held, so it must not call back into this class.
        if (!apartment || !apartment->Post(std::move(item))) {
          it = timers_.erase(it);  // the owner thread has ended
          continue;
        }
        t.pending = true;
      }
      if (!t.pending) next = std::min(next, t.due);
      ++it;
    }
    if (next == Clock::time_point::max()) wake_.wait(lock);
    else wake_.wait_until(lock, next);
  }
}

}  // namespace vl::win
