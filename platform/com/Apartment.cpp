// Apartments: the queue, cross-thread calls that keep the waiting caller responsive, and the end.
#include <memory>
#include <new>

#include "ApartmentImpl.h"

namespace vl {

namespace {

// What a caller waits on while its call sits in another apartment's queue.
class CallState {
 public:
  explicit CallState(std::weak_ptr<ApartmentImpl> waiter) : waiter_(std::move(waiter)) {}
  void Finish(HRESULT hr) {
    {
      std::lock_guard<std::mutex> lock(m_);
      hr_ = hr;
      done_ = true;
    }
    cv_.notify_all();
    if (auto w = waiter_.lock()) w->Wake();
  }
  bool Done() const {
    std::lock_guard<std::mutex> lock(m_);
    return done_;
  }
  HRESULT Wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return done_; });
    return hr_;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  HRESULT hr_ = S_OK;
  std::weak_ptr<ApartmentImpl> waiter_;
};

// The posted half of a call. A ticket dropped without running (the apartment ended) answers
// RPC_E_DISCONNECTED, so no caller waits for ever.
class Ticket {
 public:
  Ticket(std::shared_ptr<CallState> state, const std::function<void()>* fn, ApartmentImpl* target)
      : state_(std::move(state)), fn_(fn), target_(target) {}
  ~Ticket() {
    if (!ran_) state_->Finish(RPC_E_DISCONNECTED);
  }
  void Run() {
    if (target_->HasEnded()) return;
    ran_ = true;
    HRESULT hr = S_OK;
    try {
      (*fn_)();
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;  // told apart so callers can say the machine ran out of memory
    } catch (...) {
      hr = E_FAIL;
    }
    state_->Finish(hr);
  }

 private:
  std::shared_ptr<CallState> state_;
  const std::function<void()>* fn_;
  ApartmentImpl* target_;
  bool ran_ = false;
};

// Ends the apartment in the slot on its own thread. The tasks it kept run while it is still the
// thread's apartment (they may defer more work to it); it is moved out before Finish, as releases
// run by Finish may ask for the thread's apartment again.
// Work those releases defer lands in a fresh apartment in the same slot: it is ended the same way
// here, not left to the thread's exit, when the thread's other state may already be gone.
void ShutdownSlot(std::shared_ptr<ApartmentImpl>& slot) {
  for (int round = 0; slot && round < 64; ++round) {
    slot->End();
    slot->RunKeptTasks();
    auto a = std::move(slot);
    a->Finish();
  }
}

// The thread's apartment; ending the thread ends and finishes it.
struct ThreadApartment {
  std::shared_ptr<ApartmentImpl> apartment;
  ~ThreadApartment() { ShutdownSlot(apartment); }
};

ThreadApartment& ThisThread() {
  static thread_local ThreadApartment slot;
  return slot;
}

}  // namespace

std::shared_ptr<Apartment> Apartment::Current() {
  auto& slot = ThisThread();
  if (!slot.apartment) slot.apartment = std::make_shared<ApartmentImpl>();
  return slot.apartment;
}

std::shared_ptr<Apartment> Apartment::CurrentIfAny() { return ThisThread().apartment; }

std::shared_ptr<ApartmentImpl> ApartmentImpl::CurrentLive() {
  auto& a = ThisThread().apartment;
  return a && !a->HasEnded() ? a : nullptr;
}

void ApartmentImpl::ShutdownCurrent() { ShutdownSlot(ThisThread().apartment); }

bool ApartmentImpl::Enqueue(QueuedItem item, bool call) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (finished_) return false;
    if (ended_) {
      // Only the thread's own deferred work is still taken; it runs when the thread finishes.
      if (call || !item.task || !IsCurrent()) return false;
      kept_.push_back(std::move(item.task));
      return true;
    }
    if (item.task) ++tasks_;
    queue_.push_back(Entry{std::move(item), call});
  }
  cv_.notify_all();
  return true;
}

bool ApartmentImpl::PostCall(std::function<void()> fn) {
  QueuedItem item;
  item.task = std::move(fn);
  return Enqueue(std::move(item), true);
}

HRESULT ApartmentImpl::Call(const std::function<void()>& fn) {
  if (IsCurrent()) {
    if (HasEnded()) return RPC_E_DISCONNECTED;
    try {
      fn();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    return S_OK;
  }
  auto caller = CurrentLive();
  auto state = std::make_shared<CallState>(caller);
  auto ticket = std::make_shared<Ticket>(state, &fn, this);
  if (!PostCall([ticket] { ticket->Run(); })) return RPC_E_DISCONNECTED;
  ticket.reset();  // the queue holds the only ticket: dropping the task answers the caller
  if (caller) caller->ServeUntil([&] { return state->Done(); });
  return state->Wait();
}

bool ApartmentImpl::ServeUntil(const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    RunPendingTasks();
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return ended_ || HasWorkLocked() || done(); });
    if (ended_) return done();
  }
}

void ApartmentImpl::Wake() {
  std::lock_guard<std::mutex> lock(m_);
  cv_.notify_all();
}

bool ApartmentImpl::Get(QueuedItem* out, Clock::time_point deadline) {
  if (!out) return false;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    if (ended_) return false;
    if (!releases_.empty()) {
      lock.unlock();
      DrainReleases();
      lock.lock();
      continue;
    }
    if (!queue_.empty()) {
      *out = std::move(queue_.front().item);
      queue_.pop_front();
      if (out->task) --tasks_;
      return true;
    }
    waiting_ = true;
    idleCv_.notify_all();
    bool timedOut = false;
    if (deadline == Clock::time_point::max()) cv_.wait(lock);
    else timedOut = cv_.wait_until(lock, deadline) == std::cv_status::timeout;
    waiting_ = false;
    if (timedOut && queue_.empty() && releases_.empty()) return false;
  }
}

bool ApartmentImpl::Peek(QueuedItem* out, bool remove) {
  std::unique_lock<std::mutex> lock(m_);
  if (ended_ || queue_.empty()) return false;
  if (!remove) {
    if (out) *out = queue_.front().item;
    return true;
  }
  QueuedItem item = std::move(queue_.front().item);
  queue_.pop_front();
  if (item.task) --tasks_;
  lock.unlock();
  if (out) *out = std::move(item);
  return true;
}

void ApartmentImpl::RunPendingTasks() {
  std::deque<Entry> ready;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (ended_) return;
    if (tasks_ > 0) {
      std::deque<Entry> messages;
      for (auto& entry : queue_) (entry.item.task ? ready : messages).push_back(std::move(entry));
      queue_.swap(messages);
      tasks_ = 0;
    }
  }
  DrainReleases();
  while (!ready.empty()) {
    Entry entry = std::move(ready.front());
    ready.pop_front();
    if (HasEnded()) {
      // Ended meanwhile: what is left goes the way End sent the queue (kept, or dropped for calls).
      std::lock_guard<std::mutex> lock(m_);
      if (!entry.call && !finished_) kept_.push_back(std::move(entry.item.task));
      continue;
    }
    try {
      entry.item.task();
    } catch (...) {
    }
  }
}

bool ApartmentImpl::IsIdle() const {
  std::lock_guard<std::mutex> lock(m_);
  return waiting_ && queue_.empty() && releases_.empty();
}

bool ApartmentImpl::WaitIdle(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_);
  return idleCv_.wait_until(lock, deadline,
                            [&] { return ended_ || (waiting_ && queue_.empty() && releases_.empty()); });
}

void ApartmentImpl::End() {
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (ended_) return;
    ended_ = true;
    // Window messages and calls go now; posted tasks wait for the thread to finish.
    for (auto& entry : queue_) {
      if (entry.item.task && !entry.call) kept_.push_back(std::move(entry.item.task));
      else dropped.push_back(std::move(entry));
    }
    queue_.clear();
    tasks_ = 0;
  }
  cv_.notify_all();
  idleCv_.notify_all();
  dropped.clear();  // outside the lock: dropped calls wake their callers
}

bool ApartmentImpl::HasEnded() const {
  std::lock_guard<std::mutex> lock(m_);
  return ended_;
}

void ApartmentImpl::ReleaseOnOwner(IUnknown* p) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (finished_) return;  // its thread is gone; touching the object elsewhere is worse than keeping it
    if (!IsCurrent()) {
      releases_.push_back(p);
      cv_.notify_all();
      return;
    }
  }
  p->Release();
}

void ApartmentImpl::DrainReleases() {
  std::vector<IUnknown*> batch;
  {
    std::lock_guard<std::mutex> lock(m_);
    batch.swap(releases_);
  }
  for (IUnknown* p : batch) p->Release();
}

void ApartmentImpl::RunKeptTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (kept_.empty()) return;
      task = std::move(kept_.front());
      kept_.pop_front();
    }
    try {
      task();
    } catch (...) {
    }
  }
}

void ApartmentImpl::Finish() {
  // Releasing what other threads held may defer more work, and that work may give back more
  // references: alternate until both are done.
  for (;;) {
    RunKeptTasks();
    std::vector<IUnknown*> held;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (finished_) return;
      if (!kept_.empty()) continue;
      for (RemoteRef* ref : refs_)
        if (IUnknown* p = std::exchange(ref->target_, nullptr)) held.push_back(p);
      refs_.clear();
      held.insert(held.end(), releases_.begin(), releases_.end());
      releases_.clear();
      if (held.empty()) {
        finished_ = true;
        return;
      }
    }
    for (IUnknown* p : held) p->Release();
  }
}

void ApartmentImpl::Adopt(RemoteRef* ref, IUnknown* target) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (finished_) return;
    target->AddRef();
    ref->target_ = target;
    refs_.insert(ref);
  }
}

IUnknown* ApartmentImpl::Abandon(RemoteRef* ref) {
  std::lock_guard<std::mutex> lock(m_);
  refs_.erase(ref);
  return std::exchange(ref->target_, nullptr);
}

IUnknown* ApartmentImpl::TargetOf(const RemoteRef* ref) const {
  std::lock_guard<std::mutex> lock(m_);
  return ref->target_;
}

}  // namespace vl
