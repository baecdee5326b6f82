// Timers: one service thread posts WM_TIMER into the owner thread's queue when a timer is due, at most
// one pending message per timer, so a busy thread never finds a backlog of them.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "vl/apartment.h"
#include "vl/winwindows.h"

namespace vl::win {

class TimerService {
 public:
  static TimerService& Instance();

  // Returns the timer id (a new one for thread timers), 0 on failure.
  UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc, std::shared_ptr<Apartment> apartment);
  bool Kill(HWND hwnd, UINT_PTR id);
  void KillAll(HWND hwnd);
  // A WM_TIMER taken from a queue: false when its timer was killed meanwhile (drop the message).
  bool Delivered(HWND hwnd, UINT_PTR id);

 private:
  TimerService() = default;
  using Clock = std::chrono::steady_clock;
  struct Timer {
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::weak_ptr<Apartment> apartment;
    Clock::time_point due;
    bool pending = false;
  };
  using Key = std::pair<HWND, UINT_PTR>;
  void Run();
  void StartLocked();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Key, Timer> timers_;
  UINT_PTR nextThreadTimer_ = 0x7f00;
  bool started_ = false;
};

}  // namespace vl::win
