/*
 * Keeps one message queue per viewer: Publish copies a message into the queues, and each viewer's
 * reader takes its own out through Next. One mutex guards the list, the queues and the flags, and
 * one condition variable wakes every waiting reader, which then checks its own viewer. While
 * needsFull is set nothing is queued, until Next clears the flag and calls full_.
 */
#include "Viewers.h"

#include <algorithm>

namespace shell::serve {

namespace {
constexpr std::size_t kMaxBehind = 32;
}

std::shared_ptr<Viewers::Viewer> Viewers::Join() {
  auto v = std::make_shared<Viewer>();
  std::lock_guard lock(mutex_);
  viewers_.push_back(v);
  return v;
}

void Viewers::Leave(const std::shared_ptr<Viewer>& viewer) {
  std::lock_guard lock(mutex_);
  std::erase(viewers_, viewer);
}

void Viewers::Publish(const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    for (auto& v : viewers_) {
      if (v->needsFull) continue;  // its full state is made when it reads, and includes this
      // With 32 messages waiting, the next one is dropped together with them.
      if (v->queue.size() >= kMaxBehind) {
        v->queue.clear();
        v->needsFull = true;
      } else {
        v->queue.push_back(message);
      }
    }
  }
  wake_.notify_all();
}

bool Viewers::Next(Viewer& viewer, std::string* message, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!wake_.wait_for(lock, wait, [&] { return closed_ || viewer.needsFull || !viewer.queue.empty(); })) return false;
  if (closed_) return false;
  if (viewer.needsFull) {
    // Cleared before unlocking, so that a message published while full_ runs is queued, not
    // skipped.
    viewer.needsFull = false;
    lock.unlock();
    *message = full_();  // made outside the lock: it reads the session's state under its own
    return true;
  }
  *message = std::move(viewer.queue.front());
  viewer.queue.pop_front();
  return true;
}

void Viewers::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

std::size_t Viewers::Count() const {
  std::lock_guard lock(mutex_);
  return viewers_.size();
}

}  // namespace shell::serve
