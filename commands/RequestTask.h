// One page of a Grab Links run, fetched on a thread of its own with up to `retry` attempts. The worker
// that made it reads its status, merges its page and deletes it once its thread has ended.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "commands/HttpRequest.h"
#include "host/Module.h"
#include "settings/ThreadImpl.h"

class RequestTask : public CThreadImpl<RequestTask> {
 public:
  static constexpr LONG kFetching = -1;
  static constexpr LONG kFetched = 0;
  static constexpr LONG kFailed = -2;

  // https: whether "https://" URLs are fetched at all.
  RequestTask(std::wstring url, int timeout, int retry, bool https = true);
  ~RequestTask() override;

  // Work on the fetched page, done on the task's own thread before the status says fetched, so
  // that many pages are worked on at once. Set before Launch.
  void OnFetched(std::function<void(const RequestTask&)> prepare) { prepare_ = std::move(prepare); }
  // Signalled (from the task's thread) once the status is no longer kFetching; it must outlive the
  // thread. Set before Launch.
  void SignalWhenEnded(HANDLE event) { ended_ = event; }
  // Starts the thread; a task whose thread cannot be made has failed at once.
  void Launch();
  DWORD Run();
  // Gives up: a running attempt ends soon and no further one starts. Any thread.
  void Abort();
  // Waits for the thread to end (at once when it never started).
  void Join() const;

  LONG Status() const { return status_.load(); }
  const std::wstring& Url() const { return url_; }
  // The page decoded by its declared charset; only once Status is no longer kFetching.
  std::wstring GetResponseText() const { return request_.GetResponseText(); }
  // The page decoded as a browser decodes it (header, byte order mark, markup, bytes).
  std::wstring GetPageText() const { return request_.GetPageText(); }

  // Tasks whose threads have not ended yet in this process.
  static int Running();

 private:
  ModuleLock moduleLock_;
  HttpRequest request_;
  std::atomic<LONG> status_{kFetching};
  std::atomic<bool> aborted_{false};
  std::wstring url_;
  int timeout_;
  int retry_;
  std::function<void(const RequestTask&)> prepare_;
  HANDLE ended_ = nullptr;
};
