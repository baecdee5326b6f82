/*
 * Fetches one page on its own thread: Launch counts the task and starts it, then Run makes the
 * attempts, prepares the page and publishes the result.
 */
#include "commands/RequestTask.h"

namespace {
std::atomic<int> g_running{0};
}

RequestTask::RequestTask(std::wstring url, int timeout, int retry, bool https)
    : url_(std::move(url)), timeout_(timeout), retry_(retry) {
  request_.AllowHttps(https);
}

RequestTask::~RequestTask() = default;

int RequestTask::Running() { return g_running.load(); }

void RequestTask::Launch() {
  ++g_running;
  // Counted before Start, so the decrement at the end of Run cannot come first.
  if (Start()) return;
  --g_running;
  status_ = kFailed;
  if (ended_) SetEvent(ended_);
}

DWORD RequestTask::Run() {
  LONG status = kFailed;
  for (int attempt = 0; attempt < retry_ && !aborted_; ++attempt) {
    if (request_.Get(url_, timeout_) == 0) {
      status = kFetched;
      break;
    }
  }
  if (status == kFetched && prepare_ && !aborted_) {
    // The work on the page makes documents of its own, which want COM on this thread.
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    prepare_(*this);
    if (com) CoUninitialize();
  }
  // Stored after prepare_ has finished and before the event is set, so a waiter that wakes finds
  // the final status.
  status_ = status;
  if (ended_) SetEvent(ended_);
  --g_running;
  return 0;
}

void RequestTask::Abort() {
  aborted_ = true;
  request_.Abort();
}

void RequestTask::Join() const {
  if (HANDLE thread = ThreadHandle()) WaitForSingleObject(thread, INFINITE);
}
