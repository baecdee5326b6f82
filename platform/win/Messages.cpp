// Sending and posting, the message loop on the thread's apartment queue, and timers.
#include <atomic>
#include <deque>
#include <map>

#include "MessageQueue.h"
#include "TimerService.h"
#include "WindowManager.h"
#include "vl/winsystem.h"

using namespace vl::win;

namespace {

// Messages a filtered GetMessage/PeekMessage passed over. They go back into the queue before the call
// returns, so that a loop that reads the queue directly (a UI thread's own) still gets them.
thread_local std::deque<vl::QueuedItem> t_deferred;

void ReturnDeferred() {
  // With nothing passed over, the queue is left alone rather than drained and refilled.
  if (t_deferred.empty()) return;
  auto apartment = vl::Apartment::Current();
  // The queue can only be appended to, so everything behind the passed-over messages goes back too:
  // the order stays as it was.
  vl::QueuedItem rest;
  while (apartment->Peek(&rest, true)) t_deferred.push_back(std::move(rest));
  // With A and B passed over and C still queued, the deque now holds A, B, C, and posting from the
  // front restores that order.
  while (!t_deferred.empty()) {
    apartment->Post(std::move(t_deferred.front()));
    t_deferred.pop_front();
  }
}

std::mutex g_threadsMutex;
// Callers hold g_threadsMutex. The pointers are weak so that the registry does not keep an ended
// thread's apartment alive. The map is never destroyed, so it stays usable while the process shuts
// down.
std::map<DWORD, std::weak_ptr<vl::Apartment>>& Threads() {
  static auto* threads = new std::map<DWORD, std::weak_ptr<vl::Apartment>>();
  return *threads;
}
std::atomic<DWORD> g_nextThreadId{1000};

// A null hwnd accepts every window and also messages without one; otherwise the window itself and
// its children match. WM_QUIT passes whatever the number range, so a loop filtering by range alone
// can still be told to end.
bool Matches(const vl::QueuedItem& item, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && item.hwnd != hwnd && !IsChild(hwnd, item.hwnd)) return false;
  if ((lo || hi) && (item.message < lo || item.message > hi) && item.message != WM_QUIT) return false;
  return true;
}

void ToMsg(const vl::QueuedItem& item, MSG* msg) {
  if (!msg) return;
  msg->hwnd = item.hwnd;
  msg->message = item.message;
  msg->wParam = item.wParam;
  msg->lParam = item.lParam;
  // Time and cursor position are those of the moment of reading, not of posting.
  msg->time = GetTickCount();
  GetCursorPos(&msg->pt);
}

// A WM_TIMER whose timer was killed after it was queued is dropped here.
bool Stale(const vl::QueuedItem& item) {
  // The order of the tests matters: the timer service is asked only about real WM_TIMER messages,
  // not about tasks or other messages.
  return item.message == WM_TIMER && !item.task && !TimerService::Instance().Delivered(item.hwnd, item.wParam);
}

void DispatchItem(const vl::QueuedItem& item) {
  // Without a window there is no procedure to call, except for WM_TIMER, which may carry its own
  // callback in lParam.
  if (item.task || item.message == WM_QUIT || (!item.hwnd && item.message != WM_TIMER)) return;
  if (Stale(item)) return;
  MSG msg;
  ToMsg(item, &msg);
  DispatchMessageW(&msg);
}

// The constructor runs during static initialisation, so the dispatcher is installed without anyone
// having to call a setup function.
struct DispatcherInstaller {
  DispatcherInstaller() { vl::SetMessageDispatcher(&DispatchItem); }
} g_installDispatcher;

}  // namespace

namespace vl::win {

bool NextMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, Apartment::Clock::time_point deadline) {
  auto apartment = Apartment::Current();
  // Messages passed over earlier are older than anything still in the queue, so they are tried
  // first.
  for (auto it = t_deferred.begin(); it != t_deferred.end(); ++it) {
    if (!Matches(*it, hwnd, lo, hi)) continue;
    QueuedItem item = std::move(*it);
    t_deferred.erase(it);
    // The erase has invalidated the iterator, so the search starts again from the top instead of
    // continuing.
    if (Stale(item)) return NextMessage(msg, hwnd, lo, hi, deadline);
    ToMsg(item, msg);
    return true;
  }
  // Without waiting, the queue is only peeked: the thread must not look idle while it is busy.
  bool wait = deadline > Apartment::Clock::now();
  for (;;) {
    QueuedItem item;
    if (!(wait ? apartment->Get(&item, deadline) : apartment->Peek(&item, true))) return false;
    // Tasks run whatever the filter says, so waiting for one particular message does not hold them
    // up. A task may itself read messages and so change t_deferred.
    if (item.task) {
      item.task();
      continue;
    }
    if (!Matches(item, hwnd, lo, hi)) {
      // The message stays out of the queue until ReturnDeferred runs, which is why GetMessageW and
      // PeekMessageW call it after every filtered read.
      t_deferred.push_back(std::move(item));
      continue;
    }
    if (Stale(item)) continue;
    ToMsg(item, msg);
    return true;
  }
}

void RegisterThread(DWORD id, std::shared_ptr<Apartment> apartment) {
  std::lock_guard lock(g_threadsMutex);
  Threads()[id] = apartment;
}

}  // namespace vl::win

DWORD GetCurrentThreadId() {
  thread_local DWORD id = 0;
  // Zero means no id yet. The first call on a thread takes the next number, from 1000 up, and
  // registers the apartment so that PostThreadMessageW can find it.
  if (!id) {
    id = g_nextThreadId++;
    RegisterThread(id, vl::Apartment::Current());
  }
  return id;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  // The window's own thread calls the procedure directly, without the queue. Any other thread has
  // the owner's apartment run it; result stays 0 if that call fails before the procedure runs.
  if (w->thread == std::this_thread::get_id()) return CallProc(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  HRESULT hr = w->apartment->Call([&] { result = CallProc(hwnd, msg, wParam, lParam); });
  if (FAILED(hr)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return result;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  vl::QueuedItem item;
  item.hwnd = hwnd;
  item.message = msg;
  item.wParam = wParam;
  item.lParam = lParam;
  return w->apartment->Post(std::move(item)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<vl::Apartment> apartment;
  {
    // The lock covers only the lookup. The shared pointer then keeps the apartment alive while
    // posting, and an ended apartment is treated like an unknown id.
    std::lock_guard lock(g_threadsMutex);
    auto it = Threads().find(threadId);
    if (it != Threads().end()) apartment = it->second.lock();
  }
  if (!apartment) {
    SetLastError(ERROR_INVALID_PARAMETER);  // ERROR_INVALID_THREAD_ID
    return FALSE;
  }
  vl::QueuedItem item;
  item.message = msg;
  item.wParam = wParam;
  item.lParam = lParam;
  return apartment->Post(std::move(item)) ? TRUE : FALSE;
}

// The exit code travels in wParam: after PostQuitMessage(3), GetMessageW returns FALSE and
// RunMessageLoop returns 3. The message joins the end of the queue, so messages already waiting
// are read first.
void PostQuitMessage(int exitCode) {
  vl::QueuedItem item;
  item.message = WM_QUIT;
  item.wParam = static_cast<WPARAM>(exitCode);
  vl::Apartment::Current()->Post(std::move(item));
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG local;
  // A null msg gets a scratch copy, because the result is read back from out below.
  MSG* out = msg ? msg : &local;
  bool got = NextMessage(out, hwnd, filterMin, filterMax, vl::Apartment::Clock::time_point::max());
  ReturnDeferred();
  if (!got) {
    out->message = WM_QUIT;  // the apartment has ended: loops end as if told to quit
    out->wParam = 0;
    return FALSE;
  }
  return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  auto apartment = vl::Apartment::Current();
  apartment->RunPendingTasks();
  MSG local;
  MSG* out = msg ? msg : &local;
  if (!(removeFlags & PM_REMOVE)) {
    for (auto& item : t_deferred)
      if (Matches(item, hwnd, filterMin, filterMax)) {
        ToMsg(item, out);
        return TRUE;
      }
    vl::QueuedItem item;
    while (apartment->Peek(&item, false)) {
      if (item.task) {
        // The first peek left the task in the queue. It is removed before it runs, or the next
        // pass would meet it again.
        apartment->Peek(&item, true);
        item.task();
        continue;
      }
      if (Matches(item, hwnd, filterMin, filterMax)) {
        ToMsg(item, out);
        // Looking for B in A, B, C puts A aside; this call then rebuilds A, B, C, so the peek
        // leaves the order unchanged.
        ReturnDeferred();
        return TRUE;
      }
      // Only the front of the queue can be seen, so a message that does not match must come out to
      // reveal the next one.
      apartment->Peek(&item, true);
      t_deferred.push_back(std::move(item));
    }
    ReturnDeferred();
    return FALSE;
  }
  // This deadline is no longer in the future when NextMessage compares it, so the call does not
  // wait.
  bool got = NextMessage(out, hwnd, filterMin, filterMax, vl::Apartment::Clock::now());
  ReturnDeferred();
  return got ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MSG msg;
  if (!NextMessage(&msg, nullptr, 0, 0, vl::Apartment::Clock::time_point::max())) return FALSE;
  // NextMessage has taken the message out, so an equal one is built from its fields and posted.
  vl::QueuedItem item;
  item.hwnd = msg.hwnd;
  item.message = msg.message;
  item.wParam = msg.wParam;
  item.lParam = msg.lParam;
  vl::Apartment::Current()->Post(std::move(item));  // still there for the caller's next read
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM key = msg->wParam;
  WPARAM ch = 0;
  // Key codes for letters equal the upper-case characters, so 'Q' (81) becomes 'q' (113).
  if (key >= 'A' && key <= 'Z') ch = key - 'A' + 'a';
  else if ((key >= '0' && key <= '9') || key == ' ' || key == 8 || key == 9 || key == 13 || key == 27) ch = key;
  if (!ch) return FALSE;
  // The character is posted, not sent, so in RunMessageLoop the key-down message is dispatched
  // before it.
  PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // This comes before the window test because a timer with a callback needs no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->message == WM_TIMER ? 0 : msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<vl::Apartment> apartment;
  if (hwnd) {
    auto w = Lookup(hwnd);
    if (!w) return 0;
    // Only the thread that owns a window may set its timers. A timer without a window belongs to
    // the calling thread's apartment.
    if (w->thread != std::this_thread::get_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    apartment = w->apartment;
  } else {
    apartment = vl::Apartment::Current();
  }
  UINT_PTR result = TimerService::Instance().Set(hwnd, id, elapse, proc, apartment);
  // For a window timer the value only signals success: id 7 returns 7, and id 0 returns 1 so as
  // not to look like failure. Without a window, the service's own number is returned, which the
  // caller needs for KillTimer.
  return hwnd && result ? (id ? id : 1) : result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return TimerService::Instance().Kill(hwnd, id) ? TRUE : FALSE; }

namespace vl {
int RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // When the apartment ended without a quit message, GetMessageW has set wParam to 0, so the loop
  // returns 0.
  return static_cast<int>(msg.wParam);
}
}  // namespace vl
