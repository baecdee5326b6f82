// The state of one page fetch: WinINet handles, the URL's parts, the response bytes and the
// events a fetch waits on. HttpRequest drives it; the status callback fills handles and events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "vl/wininet.h"
#include "vl/winsystem.h"

class RequestContext {
 public:
  virtual ~RequestContext();

 protected:
  enum EventSlot { kConnected, kRequestCreated, kCompleted, kEventSlots };

  HINTERNET internet_ = nullptr;
  std::atomic<HINTERNET> connection_{nullptr};
  std::atomic<HINTERNET> request_{nullptr};
  INTERNET_STATUS_CALLBACK previousCallback_ = nullptr;

  std::wstring host_;
  INTERNET_PORT port_ = INTERNET_DEFAULT_HTTP_PORT;
  std::wstring path_;
  bool secure_ = false;  // an "https://" URL: the request goes over TLS

  // The response; the buffer always holds a zero byte after the data.
  char* response_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
  std::atomic<bool> done_{false};
  std::string contentType_;  // the response's Content-Type header, once sent

  int timeout_ = 0;  // seconds
  // The moment the attempt in progress gives up, however steadily the server still sends.
  std::chrono::steady_clock::time_point deadline_{};
  bool allowHttps_ = true;
  std::atomic<bool> aborted_{false};

  // The callback signals an event while the waiting thread may be closing it: both under this lock.
  std::mutex eventsMutex_;
  HANDLE events_[kEventSlots] = {nullptr, nullptr, nullptr};
};
