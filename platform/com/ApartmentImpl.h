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
  bool Post(QueuedItem item) override { return Enqueue(std::move(item), false); }
  // Posts the half of a cross-thread call: dropped at End (its caller is answered), never kept.
  bool PostCall(std::function<void()> fn);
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
  // On the owner's thread once it stops serving, with the apartment still the thread's own: runs the
  // tasks End kept (and any they post), so work deferred to the queue is never lost.
  void RunKeptTasks();
  // On the owner's thread after RunKeptTasks: runs what is still kept and drops every reference held
  // for other threads; then nothing more is accepted.
  void Finish();

  // RemoteRef bookkeeping; Adopt runs on the owner's thread.
  void Adopt(RemoteRef* ref, IUnknown* target);
  IUnknown* Abandon(RemoteRef* ref);
  IUnknown* TargetOf(const RemoteRef* ref) const;

 private:
  // A queued item and whether it is the posted half of a Call.
  struct Entry {
    QueuedItem item;
    bool call = false;
  };

  bool Enqueue(QueuedItem item, bool call);
  bool HasWorkLocked() const { return tasks_ > 0 || !releases_.empty(); }
  void DrainReleases();

  const std::thread::id thread_;
  mutable std::mutex m_;
  std::condition_variable cv_;              // new items, wake-ups and the end, for the owner
  mutable std::condition_variable idleCv_;  // the owner started waiting in Get
  std::deque<Entry> queue_;
  std::size_t tasks_ = 0;  // queued items that are tasks
  // Tasks queued when the apartment ended, and those its own thread posts afterwards: they run on
  // that thread when it finishes (deferred deletions must not be lost with the queue).
  std::deque<std::function<void()>> kept_;
  bool ended_ = false;
  bool finished_ = false;
  bool waiting_ = false;  // the owner waits in Get
  std::vector<IUnknown*> releases_;
  std::unordered_set<RemoteRef*> refs_;
};

}  // namespace vl
