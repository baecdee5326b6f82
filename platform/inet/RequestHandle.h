// An HTTP request handle: its libcurl transfer, the body received so far and the reads on it.
// The transfer loop thread calls the On* members; the API calls Send, Read and QueryInfo.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "InternetHandle.h"

namespace vl::inet {

class RequestHandle : public InternetHandle {
 public:
  using Clock = std::chrono::steady_clock;

  RequestHandle(std::shared_ptr<InternetHandle> connection, DWORD_PTR context, std::string verb, std::string path,
                DWORD flags, std::string extraHeaders);
  ~RequestHandle() override;

  // These set the thread's last error and return FALSE on failure, as the API does.
  BOOL Send(const std::string& headers, std::string body);
  BOOL Read(INTERNET_BUFFERS* out, DWORD flags);
  BOOL QueryInfo(DWORD level, void* buffer, DWORD* length);

  // Transfer loop side.
  CURL* Easy() const { return easy_; }
  size_t OnHeader(const char* data, size_t size);
  size_t OnWrite(const char* data, size_t size);
  void OnConnected();
  void OnDone(DWORD error);  // 0: the whole response arrived
  bool IdleExpired(Clock::time_point now);
  void OnResume();

 protected:
  void Cancel() override;

 private:
  enum class Phase { Created, Sending, Receiving, Finished, Failed };
  struct PendingRead {
    bool active = false;
    bool noWait = false;
    INTERNET_BUFFERS* out = nullptr;
  };

  const Connection& OwningConnection() const { return static_cast<const Connection&>(*Parent()); }
  bool BuildTransfer(const std::string& headers, std::string body);
  std::string Url() const;
  bool IsFinalHeaderBlock() const;
  void CompleteHeaders();
  size_t Buffered() const { return body_.size() - bodyOffset_; }
  DWORD TakeBody(void* dest, DWORD capacity);
  void FulfilPendingRead();
  void Post(DWORD status, DWORD_PTR result, DWORD error);
  void PostReceived(DWORD bytes);
  BOOL Fail(DWORD error);

  const std::string verb_;
  const std::string path_;
  const DWORD flags_;
  const std::string openHeaders_;
  const bool async_;

  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  std::string postBody_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::Created;
  DWORD error_ = 0;
  bool cancelled_ = false;
  bool started_ = false;  // handed to the transfer loop
  bool sendPending_ = false;
  PendingRead pending_;
  std::string body_;
  size_t bodyOffset_ = 0;
  bool paused_ = false;
  bool resumeQueued_ = false;
  bool connected_ = false;
  Clock::time_point lastActivity_ = Clock::now();
  DWORD receiveTimeoutMs_ = 0;
  std::string block_;  // header lines of the response being received
  bool blockHasLocation_ = false;
  std::string headers_;  // the final response's header lines
  long statusCode_ = 0;
};

}  // namespace vl::inet
