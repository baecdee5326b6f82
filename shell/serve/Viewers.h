// The pages watching one serve session: each gets every update message in order over its own
// event stream. A viewer that falls far behind is given the whole state again instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shell::serve {

class Viewers {
 public:
  struct Viewer;
  // `full` makes the message that brings a new or lagging viewer up to date.
  explicit Viewers(std::function<std::string()> full) : full_(std::move(full)) {}

  std::shared_ptr<Viewer> Join();
  void Leave(const std::shared_ptr<Viewer>& viewer);
  void Publish(const std::string& message);
  // The viewer's next message, waiting up to `wait`; false on timeout or when closing.
  bool Next(Viewer& viewer, std::string* message, std::chrono::milliseconds wait);
  void Close();
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Viewer>> viewers_;
  std::function<std::string()> full_;
  bool closed_ = false;
};

struct Viewers::Viewer {
  std::deque<std::string> queue;
  bool needsFull = true;
};

}  // namespace shell::serve
