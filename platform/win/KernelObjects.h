// Kernel objects behind HANDLE values: threads, events, mutexes, open files and searches.
// Waits share one lock and condition variable; an object that another process can change
// (a named mutex) is polled while waiting.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "vl/winsystem.h"

namespace vl::win {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Waitable() const { return false; }
  // Called with the wait lock held: signalled now? Acquire consumes the signal (auto-reset, ownership).
  virtual bool CanAcquire() { return false; }
  virtual void Acquire() {}
  // True when the state can change without a notification from this process.
  virtual bool NeedsPolling() const { return false; }
};

// A mutex owned by one thread at a time, recursively (the unnamed kind).
class LocalMutex : public KernelObject {
 public:
  bool Waitable() const override { return true; }
  bool CanAcquire() override { return count == 0 || owner == std::this_thread::get_id(); }
  void Acquire() override {
    owner = std::this_thread::get_id();
    ++count;
  }
  // With the wait lock held: false when the caller does not own it.
  virtual bool Release() {
    if (count == 0 || owner != std::this_thread::get_id()) return false;
    if (--count == 0) owner = std::thread::id();
    return true;
  }
  std::thread::id owner;
  int count = 0;
};

// The lock and condition variable every waitable object's state change goes through.
std::mutex& WaitMutex();
std::condition_variable& WaitChanged();

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> GetHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> GetHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(GetHandle(h));
}

}  // namespace vl::win
