// The handle table, threads, events, process-local mutexes and the waits on them.
#include "KernelObjects.h"

#include <atomic>
#include <map>
#include <vector>

#include "MessageQueue.h"
#include "vl/apartment.h"

namespace vl::win {

// Implements handles, events, threads and waiting with one mutex and one condition variable shared
// by the waitable objects here. Setting an event or ending a thread changes its state under
// WaitMutex and then wakes the waiters on WaitChanged; WaitOn tests its objects again after each
// wake-up. The handle table has a separate mutex, and the code here does not hold the two
// together. Handles resolve to shared pointers, so an object outlives its closed handle while a
// wait or a running thread still uses it.
std::mutex& WaitMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::condition_variable& WaitChanged() {
  static auto* cv = new std::condition_variable();
  return *cv;
}

namespace {
std::mutex g_handlesMutex;
std::map<void*, std::shared_ptr<KernelObject>>& Handles() {
  static auto* handles = new std::map<void*, std::shared_ptr<KernelObject>>();
  return *handles;
}
// Counts up and does not go back, so a closed handle's value is not soon given to another object.
std::atomic<std::uintptr_t> g_nextHandle{0x1000};

// WaitOn calls CanAcquire and Acquire under WaitMutex without letting go in between, so an
// auto-reset event releases one waiter per signal. Set takes that mutex itself and must be called
// without it.
class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : manual_(manual), signalled_(initial) {}
  bool Waitable() const override { return true; }
  bool CanAcquire() override { return signalled_; }
  void Acquire() override {
    if (!manual_) signalled_ = false;
  }
  void Set(bool on) {
    {
      std::lock_guard lock(WaitMutex());
      signalled_ = on;
    }
    // Waiters for different objects share the condition variable, so waking just one could pick a
    // thread that waits for something else. A reset makes nothing ready and wakes nobody.
    if (on) WaitChanged().notify_all();
  }

 private:
  bool manual_;
  bool signalled_;
};

// The fields are guarded by WaitMutex. Once set, done is not cleared, so later waits on a finished
// thread succeed at once.
class ThreadObject : public KernelObject {
 public:
  bool Waitable() const override { return true; }
  bool CanAcquire() override { return done; }
  bool done = false;
  bool suspended = false;
  DWORD exitCode = STILL_ACTIVE;
  std::condition_variable resume;
};

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  auto* h = reinterpret_cast<void*>(g_nextHandle.fetch_add(4));
  std::lock_guard lock(g_handlesMutex);
  Handles()[h] = std::move(object);
  return h;
}

std::shared_ptr<KernelObject> GetHandle(HANDLE h) {
  std::lock_guard lock(g_handlesMutex);
  auto it = Handles().find(h);
  return it == Handles().end() ? nullptr : it->second;
}

}  // namespace vl::win

using namespace vl::win;

BOOL CloseHandle(HANDLE object) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the table's lock
  {
    std::lock_guard lock(g_handlesMutex);
    auto it = Handles().find(object);
    if (it == Handles().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Closing a thread's handle does not stop the thread, which holds its own reference.
    doomed = std::move(it->second);
    Handles().erase(it);
  }
  return TRUE;
}

// The name and attributes are ignored, so two calls with the same name make two separate events.
HANDLE CreateEventW(const SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR) {
  SetLastError(0);
  return AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto e = GetHandleAs<EventObject>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = GetHandleAs<EventObject>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set(false);
  return TRUE;
}

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->suspended = (flags & CREATE_SUSPENDED) != 0;
  auto idPromise = std::make_shared<std::atomic<DWORD>>(0);
  // The thread reports its id before it waits to be resumed. In the other order a suspended start
  // would hang: the creator waits for the id and has not yet returned the handle that ResumeThread
  // needs. The shared pointers are captured by value because the thread is detached.
  std::thread([t, start, param, idPromise] {
    {
      // Under the lock the creator checks it with, or the wake-up could fall between its check and
      // its wait, and it would wait for ever.
      std::lock_guard lock(WaitMutex());
      idPromise->store(GetCurrentThreadId());
    }
    WaitChanged().notify_all();
    {
      std::unique_lock lock(WaitMutex());
      t->resume.wait(lock, [&] { return !t->suspended; });
    }
    DWORD code = start(param);
    {
      std::lock_guard lock(WaitMutex());
      // Stored together with done under the lock, so whoever sees the thread finished also sees
      // its exit code.
      t->exitCode = code;
      t->done = true;
    }
    WaitChanged().notify_all();
  }).detach();
  {
    std::unique_lock lock(WaitMutex());
    WaitChanged().wait(lock, [&] { return idPromise->load() != 0; });
  }
  if (threadId) *threadId = idPromise->load();
  return AddHandle(t);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = GetHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard lock(WaitMutex());
  // Suspension is a flag and not a count, so the previous value is 0 or 1 and one call is enough
  // to start the thread.
  DWORD previous = t->suspended ? 1 : 0;
  t->suspended = false;
  t->resume.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD code) {
  auto t = GetHandleAs<ThreadObject>(thread);
  if (!t || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(WaitMutex());
  *code = t->exitCode;
  return TRUE;
}

namespace {

// WAIT_OBJECT_0 + i, WAIT_TIMEOUT, or WAIT_FAILED; `messages` ends the wait when the thread's queue
// has something (checked between slices).
DWORD WaitOn(DWORD count, const HANDLE* handles, bool all, DWORD ms, bool messages) {
  if (count == 0 || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  bool polling = messages;
  for (DWORD i = 0; i < count; ++i) {
    auto o = GetHandle(handles[i]);
    if (!o || !o->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Neither new messages nor objects that need polling are sure to signal WaitChanged, so one of
    // them is enough to make the wait run in short slices.
    polling = polling || o->NeedsPolling();
    objects.push_back(std::move(o));
  }
  auto deadline = ms == INFINITE ? std::chrono::steady_clock::time_point::max()
                                 : std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(WaitMutex());
  for (;;) {
    if (all) {
      bool ready = true;
      // Tested in full before any is acquired; otherwise an auto-reset event could be used up by a
      // wait that then goes on or times out.
      for (auto& o : objects) ready = ready && o->CanAcquire();
      if (ready) {
        for (auto& o : objects) o->Acquire();
        return WAIT_OBJECT_0;
      }
    } else {
      // When several are ready the lowest index wins, and only that object is acquired.
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->CanAcquire()) {
          objects[i]->Acquire();
          return WAIT_OBJECT_0 + i;
        }
    }
    if (messages) {
      // PeekMessageW can run window procedures for sent messages, and one that calls SetEvent
      // needs this mutex. A wake-up missed meanwhile is caught by the next slice.
      lock.unlock();
      MSG msg;
      bool has = PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      lock.lock();
      // One past the last object: with two handles, a waiting message gives WAIT_OBJECT_0 + 2.
      if (has) return WAIT_OBJECT_0 + count;
    }
    auto now = std::chrono::steady_clock::now();
    // Comes after the tests, so a timeout of 0 still checks the objects once.
    if (now >= deadline) return WAIT_TIMEOUT;
    // At most 5 ms per slice when polling, even if the timeout is INFINITE; otherwise the wait
    // lasts until a signal or the deadline.
    auto until = polling ? std::min(deadline, now + std::chrono::milliseconds(5)) : deadline;
    if (until == std::chrono::steady_clock::time_point::max()) WaitChanged().wait(lock);
    else WaitChanged().wait_until(lock, until);
  }
}

}  // namespace

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) { return WaitOn(1, &object, false, milliseconds, false); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  return WaitOn(count, objects, waitAll != FALSE, milliseconds, false);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD) {
  // WaitOn rejects a count of zero, so this case polls the queue every 2 ms. Its result matches
  // the rule of WAIT_OBJECT_0 plus the count.
  if (count == 0) {  // only messages to wait for
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
      if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return WaitOn(count, objects, waitAll != FALSE, milliseconds, true);
}
