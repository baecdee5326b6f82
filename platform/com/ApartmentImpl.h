// The one implementation of Apartment: a queue guarded by a mutex, and what the apartment holds
// for other threads (proxy references, releases to run on its thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "vl/apartment.h"

namespace vl {

class ApartmentImpl final : public Apartment {
 public:
  ApartmentImpl() : thread_(std::this_thread::get_id()) {}

  static ApartmentImpl& Of(Apartment& a) { return static_cast<ApartmentImpl&>(a); }
  // The calling thread's apartment while it is live (not finished), else null.
  static std::shared_ptr<ApartmentImpl> CurrentLive();
  // Ends and finishes the calling thread's apartment; the next Current() makes a new one.
  static void ShutdownCurrent();

  std::thread::id ThreadId() const override { return thread_; }
  bool Post(QueuedItem item) override;
  HRESULT Call(const std::function<void()>& fn) override;
  bool Get(QueuedItem* out, Clock::time_point deadline) override;
  bool Peek(QueuedItem* out, bool remove) override;
  void RunPendingTasks() override;
  bool IsIdle() const override;
  void End() override;
  bool HasEnded() const override;

  bool WaitIdle(Clock::time_point deadline);
  // Wakes the owner if it waits in Get or in a call of its own.
  void Wake();
  // The owner waits for done() while serving its own posted tasks; false if the apartment
  // ended first (the caller then waits without serving).
  bool ServeUntil(const std::function<bool()>& done);
  // Gives back a reference on the owner's thread (now, when that is the calling thread).
  void ReleaseOnOwner(IUnknown* p);
  // On the owner's thread once it stops serving: drops every reference held for other threads.
  void Finish();

  // RemoteRef bookkeeping; Adopt runs on the owner's thread.
  void Adopt(RemoteRef* ref, IUnknown* target);
  IUnknown* Abandon(RemoteRef* ref);
  IUnknown* TargetOf(const RemoteRef* ref) const;

 private:
  bool HasWorkLocked() const { return tasks_ > 0 || !releases_.empty(); }
  void DrainReleases();

  const std::thread::id thread_;
  mutable std::mutex m_;
  std::condition_variable cv_;      // new items, wake-ups and the end, for the owner
  mutable std::condition_variable idleCv_;  // the owner started waiting in Get
  std::deque<QueuedItem> queue_;
  std::size_t tasks_ = 0;           // queued items that are tasks
  bool ended_ = false;
  bool finished_ = false;
  bool waiting_ = false;            // the owner waits in Get
  std::vector<IUnknown*> releases_;
  std::unordered_set<RemoteRef*> refs_;
};

}  // namespace vl
