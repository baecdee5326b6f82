/*
 * Feeds queued functions to one worker thread, in order and one at a time; on destruction the
 * worker empties the queue before it is joined.
 */
#include "CallbackDispatcher.h"

namespace vl::inet {

CallbackDispatcher& CallbackDispatcher::Instance() {
  static CallbackDispatcher dispatcher;
  return dispatcher;
}

// The worker may start here because thread_ is declared last: the mutex, queue and flag that Run
// uses already exist.
CallbackDispatcher::CallbackDispatcher() : thread_([this] { Run(); }) {}

CallbackDispatcher::~CallbackDispatcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CallbackDispatcher::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    queue_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

void CallbackDispatcher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // Released so that fn can call Post, which locks the same mutex.
    lock.unlock();
    fn();
    fn = nullptr;  // drop captured handles before taking the lock again
    lock.lock();
  }
}

}  // namespace vl::inet
