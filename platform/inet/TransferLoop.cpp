/*
 * Runs every libcurl transfer of the process on a single thread. Other threads only queue commands
 * through Post, which wakes the loop; Run then executes them, drives libcurl, reports finished and
 * idle transfers to their RequestHandle, and sleeps until something happens. mutex_ guards the
 * queue and the stop flag, while active_ needs no lock because just the loop thread uses it, and
 * the destructor after the join.
 */
#include "TransferLoop.h"

#include <future>

#include "CallbackDispatcher.h"
#include "RequestHandle.h"
#include "vl/wininet.h"

namespace vl::inet {
namespace {

DWORD MapError(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return 0;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

TransferLoop& TransferLoop::Instance() {
  static TransferLoop loop;
  return loop;
}

TransferLoop::TransferLoop() {
  CallbackDispatcher::Instance();  // made first, so it outlives the loop
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { Run(); });
}

TransferLoop::~TransferLoop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  for (auto& [easy, request] : active_) curl_multi_remove_handle(multi_, easy);
  active_.clear();
  commands_.clear();
  curl_multi_cleanup(multi_);
}

bool TransferLoop::Post(std::function<void()> command) {
  {
    std::lock_guard lock(mutex_);
    if (stop_ || !multi_) return false;
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_);
  return true;
}

bool TransferLoop::Start(std::shared_ptr<RequestHandle> request) {
  return Post([this, request] {
    if (curl_multi_add_handle(multi_, request->Easy()) == CURLM_OK) active_.emplace(request->Easy(), request);
    else request->OnDone(ERROR_INTERNET_INTERNAL_ERROR);
  });
}

void TransferLoop::Stop(RequestHandle* request) {
  // On the loop thread, waiting would never end, because only this thread can run the queued
  // command.
  if (std::this_thread::get_id() == thread_.get_id()) {
    Remove(request->Easy(), 0, false);
    return;
  }
  // std::function needs a copyable target and a promise cannot be copied, so it is held by
  // shared_ptr.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  CURL* easy = request->Easy();
  if (Post([this, easy, done] {
        Remove(easy, 0, false);
        done->set_value();
      }))
    finished.wait();
}

void TransferLoop::Resume(std::shared_ptr<RequestHandle> request) {
  Post([this, request] {
    if (!active_.count(request->Easy())) return;
    // OnResume goes first: unpausing may call OnWrite at once, and if that pauses again, a later
    // OnResume would wipe the new paused_ flag.
    request->OnResume();
    curl_easy_pause(request->Easy(), CURLPAUSE_CONT);
  });
}

// A transfer that is already gone is ignored, so a Stop after completion has no effect. The moved
// shared_ptr keeps the request alive through OnDone.
void TransferLoop::Remove(CURL* easy, unsigned long error, bool report) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  auto request = std::move(it->second);
  active_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  if (report) request->OnDone(static_cast<DWORD>(error));
}

void TransferLoop::ReapFinished() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg == CURLMSG_DONE) Remove(msg->easy_handle, MapError(msg->data.result), true);
  }
}

void TransferLoop::ExpireIdle() {
  auto now = RequestHandle::Clock::now();
  // Collected first, as Remove erases from active_ and would upset the loop over it.
  std::vector<CURL*> expired;
  for (auto& [easy, request] : active_)
    if (request->IdleExpired(now)) expired.push_back(easy);
  for (CURL* easy : expired) Remove(easy, ERROR_INTERNET_TIMEOUT, true);
}

void TransferLoop::Run() {
  std::vector<std::function<void()>> commands;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      // Swapping lets the commands run without mutex_, so other threads, and the commands
      // themselves, can call Post meanwhile.
      commands.swap(commands_);
    }
    for (auto& command : commands) command();
    commands.clear();
    int running = 0;
    curl_multi_perform(multi_, &running);
    ReapFinished();
    ExpireIdle();
    // The 100 ms cap lets ExpireIdle notice a silent transfer, as no socket event marks that; Post
    // ends the wait early.
    curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 1000 : 100, nullptr);
  }
}

}  // namespace vl::inet
