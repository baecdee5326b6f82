/*
 * Keeps the state shared by the handles of a tree and runs their status callbacks so that closing
 * can wait for them. Notify counts a callback as running under the same lock that checks closed_,
 * then calls it unlocked. Closing goes through BeginClose, which blocks further callbacks, and
 * then FinishClose, which waits for the running ones.
 */
#include "InternetHandle.h"

#include <algorithm>
#include <utility>

namespace vl::inet {
namespace {

// Handles whose callback runs on this thread (a callback may close its own handle).
thread_local std::vector<const InternetHandle*> t_inCallback;

// Counts rather than looks up, because a callback that triggers another Notify on the same handle
// puts it in the list twice.
int OwnCallbacks(const InternetHandle* h) {
  return static_cast<int>(std::count(t_inCallback.begin(), t_inCallback.end(), h));
}

}  // namespace

InternetHandle::InternetHandle(HandleKind kind, std::shared_ptr<InternetHandle> parent, DWORD_PTR context)
    : kind_(kind), parent_(std::move(parent)), context_(context) {
  // A copy taken at creation: later changes to the parent's callback or timeouts do not reach this
  // child.
  if (parent_) {
    std::lock_guard lock(parent_->mutex_);
    callback_ = parent_->callback_;
    timeouts_ = parent_->timeouts_;
  }
}

INTERNET_STATUS_CALLBACK InternetHandle::SetCallback(INTERNET_STATUS_CALLBACK cb) {
  std::lock_guard lock(mutex_);
  return std::exchange(callback_, cb);
}

bool InternetHandle::SetTimeout(DWORD option, DWORD ms) {
  std::lock_guard lock(mutex_);
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      timeouts_.connectMs = ms;
      return true;
    case INTERNET_OPTION_SEND_TIMEOUT:
      timeouts_.sendMs = ms;
      return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      timeouts_.receiveMs = ms;
      return true;
    default:
      return false;
  }
}

bool InternetHandle::GetTimeout(DWORD option, DWORD* ms) const {
  std::lock_guard lock(mutex_);
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      *ms = timeouts_.connectMs;
      return true;
    case INTERNET_OPTION_SEND_TIMEOUT:
      *ms = timeouts_.sendMs;
      return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      *ms = timeouts_.receiveMs;
      return true;
    default:
      return false;
  }
}

Timeouts InternetHandle::GetTimeouts() const {
  std::lock_guard lock(mutex_);
  return timeouts_;
}

void InternetHandle::Notify(DWORD status, void* info, DWORD length) {
  INTERNET_STATUS_CALLBACK cb;
  {
    std::lock_guard lock(mutex_);
    cb = callback_;
    if (closed_ || cb == nullptr || cb == INTERNET_INVALID_STATUS_CALLBACK) return;
    // Counted before the lock is released, or FinishClose could see zero while a callback is about
    // to start.
    ++running_;
  }
  t_inCallback.push_back(this);
  cb(id_, context_, status, info, length);
  t_inCallback.pop_back();
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  idle_.notify_all();
}

void InternetHandle::NotifyResult(DWORD status, DWORD_PTR result, DWORD error) {
  INTERNET_ASYNC_RESULT r;
  r.dwResult = result;
  r.dwError = error;
  Notify(status, &r, sizeof r);
}

bool InternetHandle::AddChild(const std::shared_ptr<InternetHandle>& child) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Drops entries of children already gone, so a long-lived parent does not collect dead ones.
  std::erase_if(children_, [](const auto& w) { return w.expired(); });
  children_.push_back(child);
  return true;
}

std::vector<std::shared_ptr<InternetHandle>> InternetHandle::BeginClose() {
  std::vector<std::shared_ptr<InternetHandle>> out;
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& w : children_)
    if (auto c = w.lock()) out.push_back(std::move(c));
  children_.clear();
  return out;
}

bool InternetHandle::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void InternetHandle::FinishClose() {
  Cancel();
  const int own = OwnCallbacks(this);
  std::unique_lock lock(mutex_);
  // Callbacks on this thread cannot return until this call does, so they are left out: with
  // running_ 2 and own 1, it waits for one other to end.
  idle_.wait(lock, [&] { return running_ <= own; });
}

}  // namespace vl::inet
