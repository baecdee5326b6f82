// The platform thread that runs asynchronous status callbacks, in the order they were raised.
// Kept apart from the transfer loop so that a callback may call back into the API (read, close).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vl::inet {

class CallbackDispatcher {
 public:
  static CallbackDispatcher& Instance();
  ~CallbackDispatcher();
  void Post(std::function<void()> fn);

 private:
  CallbackDispatcher();
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vl::inet
