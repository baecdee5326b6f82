// Windows end with the thread that made them, as on the real system.
#include <algorithm>

#include "WindowManager.h"

namespace vl::win {
namespace {
struct ThreadWindows {
  bool active = false;
  ~ThreadWindows() {
    auto& wm = WindowManager::Instance();
    auto me = std::this_thread::get_id();
    for (HWND h : wm.TopLevel()) {
      auto w = wm.Get(h);
      if (w && w->thread == me) DestroyWindow(h);
    }
  }
};
thread_local ThreadWindows t_windows;
}  // namespace

// Called when a thread creates a window, so the guard above exists on it.
void NoteWindowThread() { t_windows.active = true; }
}  // namespace vl::win
