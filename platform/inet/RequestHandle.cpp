/*
 * Runs one HTTP request over libcurl and serves its response in the WinINet manner, blocking or
 * asynchronous. Send sets up the easy handle and gives it to TransferLoop, whose thread then feeds
 * OnHeader, OnWrite and OnDone; they store headers and body for Read and QueryInfo. Both sides
 * share the phase, buffers and flags under mutex_, and changed_ wakes callers that wait. The phase
 * goes from Created through Sending and Receiving to Finished or Failed, and results for
 * asynchronous callers leave through CallbackDispatcher.
 */
#include "RequestHandle.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "CallbackDispatcher.h"
#include "LastError.h"
#include "TransferLoop.h"

namespace vl::inet {
namespace {

// Received data waiting for the caller beyond this pauses the transfer (the server waits for us),
// so a caller that reads slowly never makes the body pile up in memory.
constexpr size_t kPauseBytes = 1 << 20;
// Resuming at half the pause mark, not just below it, keeps a transfer from switching between
// paused and running on each small read.
constexpr size_t kResumeBytes = kPauseBytes / 2;
constexpr long kMaxRedirects = 10;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.data(), prefix, n) == 0;
}

// Escapes spaces, control bytes and bytes from 0x7f up, and makes sure of a leading slash: "a b"
// becomes "/a%20b" and an empty path "/". A percent sign passes unchanged, so a path that is
// already escaped is not escaped twice.
std::string EncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = path.empty() || path[0] != '/' ? "/" : "";
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

size_t HeaderThunk(char* data, size_t size, size_t n, void* self) {
  return static_cast<RequestHandle*>(self)->OnHeader(data, size * n);
}
size_t WriteThunk(char* data, size_t size, size_t n, void* self) {
  return static_cast<RequestHandle*>(self)->OnWrite(data, size * n);
}
int PrereqThunk(void* self, char*, char*, int, int) {
  static_cast<RequestHandle*>(self)->OnConnected();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

RequestHandle::RequestHandle(std::shared_ptr<InternetHandle> connection, DWORD_PTR context, std::string verb,
                             std::string path, DWORD flags, std::string extraHeaders)
    : InternetHandle(HandleKind::Request, std::move(connection), context),
      verb_(std::move(verb)),
      path_(std::move(path)),
      flags_(flags),
      openHeaders_(std::move(extraHeaders)),
      async_(static_cast<const Session&>(*Parent()->Parent()).async) {}

RequestHandle::~RequestHandle() {
  if (easy_) curl_easy_cleanup(easy_);
  curl_slist_free_all(headerList_);
}

std::string RequestHandle::Url() const {
  const Connection& c = OwningConnection();
  bool secure = flags_ & INTERNET_FLAG_SECURE;
  INTERNET_PORT port = c.port ? c.port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string host = c.server;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return (secure ? "https://" : "http://") + host + ":" + std::to_string(port) + EncodePath(path_);
}

bool RequestHandle::BuildTransfer(const std::string& headers, std::string body) {
  easy_ = curl_easy_init();
  if (!easy_) return false;
  const Connection& c = OwningConnection();
  const Session& s = c.OwningSession();
  bool secure = flags_ & INTERNET_FLAG_SECURE;
  Timeouts t = GetTimeouts();
  receiveTimeoutMs_ = t.receiveMs;

  curl_easy_setopt(easy_, CURLOPT_URL, Url().c_str());
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, HeaderThunk);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, WriteThunk);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, PrereqThunk);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  // A redirect must never lead the client to file: or other schemes.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, (flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectMs));
  // Keeps a proxy's reply to CONNECT away from OnHeader, which could otherwise take its 200 for
  // the final response.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // An empty proxy string also keeps libcurl from reading the environment on its own.
  curl_easy_setopt(easy_, CURLOPT_PROXY, s.proxy.ForScheme(secure).c_str());
  if (!s.proxy.bypass.empty()) curl_easy_setopt(easy_, CURLOPT_NOPROXY, s.proxy.bypass.c_str());
  if (!s.agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, s.agent.c_str());
  if (!c.user.empty()) {
    curl_easy_setopt(easy_, CURLOPT_USERNAME, c.user.c_str());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, c.password.c_str());
  }

  if (verb_ == "GET") {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  } else if (verb_ == "HEAD") {
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else {
    if (verb_ != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    if (verb_ == "POST" || !body.empty()) {
      // libcurl does not copy POSTFIELDS, so the body must live in a member until the transfer
      // ends. The explicit size lets it hold zero bytes, and an empty POST still sends a length of
      // 0.
      postBody_ = std::move(body);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, postBody_.data());
    }
  }

  auto add = [&](const std::string& line) {
    if (!line.empty()) headerList_ = curl_slist_append(headerList_, line.c_str());
  };
  if (flags_ & INTERNET_FLAG_PRAGMA_NOCACHE) add("Pragma: no-cache");
  // A header with no value removes libcurl's own; without this a large body could be held back to
  // wait for 100 Continue.
  add("Expect:");
  for (const std::string* block : {&openHeaders_, &headers}) {
    size_t start = 0;
    while (start < block->size()) {
      // CR and LF each end a line, and the empty piece between them is dropped by add. For "A:
      // 1\r\nB: 2" the ends are 4, 5 and 10, giving "A: 1", nothing and "B: 2".
      size_t end = block->find_first_of("\r\n", start);
      if (end == std::string::npos) end = block->size();
      add(block->substr(start, end - start));
      start = end + 1;
    }
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  return true;
}

BOOL RequestHandle::Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A handle sends once. A synchronous call returns when the final headers are in or the transfer
// has failed; an asynchronous one returns FALSE with ERROR_IO_PENDING, and
// INTERNET_STATUS_REQUEST_COMPLETE follows unless Cancel comes first.
BOOL RequestHandle::Send(const std::string& headers, std::string body) {
  std::unique_lock lock(mutex_);
  if (cancelled_) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  if (phase_ != Phase::Created) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (!BuildTransfer(headers, std::move(body))) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
  // Set before Start, because the loop thread may call OnHeader or OnDone before Start returns,
  // and they act on the phase and sendPending_.
  phase_ = Phase::Sending;
  started_ = true;
  sendPending_ = async_;
  lastActivity_ = Clock::now();
  lock.unlock();

  auto self = std::static_pointer_cast<RequestHandle>(shared_from_this());
  if (!TransferLoop::Instance().Start(self)) {
    lock.lock();
    phase_ = Phase::Failed;
    error_ = ERROR_INTERNET_INTERNAL_ERROR;
    sendPending_ = false;
    return Fail(error_);
  }
  if (async_) return Fail(ERROR_IO_PENDING);

  lock.lock();
  changed_.wait(lock, [&] { return cancelled_ || phase_ != Phase::Sending; });
  if (cancelled_) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  // A transfer that failed after its headers arrived still counts as sent; Read hands out the
  // buffered bytes and then reports the error.
  if (phase_ == Phase::Failed && headers_.empty() && statusCode_ == 0) return Fail(error_);
  return TRUE;
}

// Needs mutex_ held. Used bytes are only skipped by bodyOffset_ and erased once they pass
// kResumeBytes, so small reads don't shift the buffer each time. With 1048576 bytes buffered and
// reads of 4096, the 129th brings the offset to 528384, which erases the used part and leaves
// 520192, low enough to resume a paused transfer.
DWORD RequestHandle::TakeBody(void* dest, DWORD capacity) {
  DWORD n = static_cast<DWORD>(std::min<size_t>(Buffered(), capacity));
  if (n) std::memcpy(dest, body_.data() + bodyOffset_, n);
  bodyOffset_ += n;
  if (bodyOffset_ == body_.size()) {
    body_.clear();
    bodyOffset_ = 0;
  } else if (bodyOffset_ > kResumeBytes) {
    body_.erase(0, bodyOffset_);
    bodyOffset_ = 0;
  }
  // resumeQueued_ keeps later reads from queueing a second resume before OnResume runs. The easy
  // handle belongs to the loop thread, so it is not unpaused here.
  if (paused_ && !resumeQueued_ && Buffered() < kResumeBytes) {
    resumeQueued_ = true;
    TransferLoop::Instance().Resume(std::static_pointer_cast<RequestHandle>(shared_from_this()));
  }
  return n;
}

// Gives what is buffered, up to the buffer's length, without waiting to fill it; for a buffer with
// room, TRUE with length 0 means the body has ended. A synchronous read may start while the
// headers are still awaited, an asynchronous one may not.
BOOL RequestHandle::Read(INTERNET_BUFFERS* out, DWORD flags) {
  if (!out || (out->dwBufferLength && !out->lpvBuffer)) return Fail(ERROR_INVALID_PARAMETER);
  const bool async = async_ && !(flags & IRF_SYNC);
  std::unique_lock lock(mutex_);
  if (phase_ == Phase::Created || (async && phase_ == Phase::Sending))
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // A caller that gave up waiting may read again while its earlier read is still pending. The new
  // call takes that read's place: nothing has been written to the earlier buffer (arriving data
  // fulfils a pending read at once), and the one completion that follows belongs to the new call,
  // so no byte is delivered twice or skipped.
  pending_ = PendingRead{};
  for (;;) {
    if (cancelled_) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (Buffered() > 0) {
      out->dwBufferLength = TakeBody(out->lpvBuffer, out->dwBufferLength);
      return TRUE;
    }
    if (phase_ == Phase::Finished) {
      out->dwBufferLength = 0;
      PostReceived(0);
      return TRUE;
    }
    if (phase_ == Phase::Failed) return Fail(error_);
    if (async) {
      // Only the pointer is kept, so the caller's structure and its buffer must stay valid until
      // the read completes.
      pending_ = PendingRead{true, (flags & IRF_NO_WAIT) != 0, out};
      return Fail(ERROR_IO_PENDING);
    }
    changed_.wait(lock);
  }
}

BOOL RequestHandle::QueryInfo(DWORD level, void* buffer, DWORD* length) {
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  std::unique_lock lock(mutex_);
  if (statusCode_ == 0) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  const DWORD what = level & 0xffff;
  if (what == HTTP_QUERY_STATUS_CODE && (level & HTTP_QUERY_FLAG_NUMBER)) {
    if (*length < sizeof(DWORD) || !buffer) {
      *length = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(statusCode_);
    *length = sizeof(DWORD);
    return TRUE;
  }
  std::string text;
  if (what == HTTP_QUERY_STATUS_CODE) {
    text = std::to_string(statusCode_);
  } else if (what == HTTP_QUERY_RAW_HEADERS_CRLF) {
    text = headers_;
  } else if (what == HTTP_QUERY_CONTENT_TYPE) {
    size_t start = 0;
    bool found = false;
    while (!found && start < headers_.size()) {
      size_t end = headers_.find('\n', start);
      if (end == std::string::npos) end = headers_.size();
      std::string line = headers_.substr(start, end - start);
      if (StartsWithNoCase(line, "content-type:")) {
        // 13 is the length of "content-type:". For "Content-Type: text/html\r" b is 14 and e is
        // 22, which gives the 9 characters of text/html; with no value before the CR, b is 13 and
        // e is 12, which gives an empty text.
        size_t b = line.find_first_not_of(" \t", 13);
        size_t e = line.find_last_not_of(" \t\r");
        text = b == std::string::npos ? "" : line.substr(b, e - b + 1);
        found = true;
      }
      start = end + 1;
    }
    if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  } else {
    return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  }
  // Header text is ASCII/Latin-1: one wide character per byte.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (!buffer || *length < needed) {
    *length = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* w = static_cast<wchar_t*>(buffer);
  for (size_t i = 0; i < text.size(); ++i) w[i] = static_cast<unsigned char>(text[i]);
  w[text.size()] = L'\0';
  *length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  return TRUE;
}

void RequestHandle::Post(DWORD status, DWORD_PTR result, DWORD error) {
  auto self = shared_from_this();
  CallbackDispatcher::Instance().Post([self, status, result, error] { self->NotifyResult(status, result, error); });
}

void RequestHandle::PostReceived(DWORD bytes) {
  auto self = shared_from_this();
  CallbackDispatcher::Instance().Post([self, bytes] {
    DWORD count = bytes;
    self->Notify(INTERNET_STATUS_RESPONSE_RECEIVED, &count, sizeof count);
  });
}

// Interim 1xx replies and redirects that libcurl will follow are not final: a 302 with Location is
// passed over, while a 302 without one, or with INTERNET_FLAG_NO_AUTO_REDIRECT, is what the caller
// gets.
bool RequestHandle::IsFinalHeaderBlock() const {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return false;
  bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
  return !(redirect && blockHasLocation_ && !(flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT));
}

// Needs mutex_ held. Its callers check for Phase::Sending first, so it runs once and trailers
// cannot replace headers_.
void RequestHandle::CompleteHeaders() {
  headers_ = block_;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &statusCode_);
  phase_ = Phase::Receiving;
  if (sendPending_) {
    sendPending_ = false;
    Post(INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
  }
  changed_.notify_all();
}

size_t RequestHandle::OnHeader(const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  lastActivity_ = Clock::now();
  std::string line(data, size);
  if (line.compare(0, 5, "HTTP/") == 0) {
    block_.clear();
    blockHasLocation_ = false;
  }
  if (line == "\r\n" || line == "\n") {
    if (phase_ == Phase::Sending && IsFinalHeaderBlock()) CompleteHeaders();
    return size;
  }
  block_ += line;
  if (StartsWithNoCase(line, "location:")) blockHasLocation_ = true;
  return size;
}

size_t RequestHandle::OnWrite(const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Sending) CompleteHeaders();
  // On a pause libcurl keeps this chunk and delivers it again later, so it is not stored here. The
  // check comes before the append, so the buffered bytes can pass kPauseBytes by less than one
  // chunk.
  if (Buffered() >= kPauseBytes) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  lastActivity_ = Clock::now();
  body_.append(data, size);
  PostReceived(static_cast<DWORD>(size));
  FulfilPendingRead();
  changed_.notify_all();
  return size;
}

void RequestHandle::OnConnected() {
  std::lock_guard lock(mutex_);
  connected_ = true;
  lastActivity_ = Clock::now();
}

void RequestHandle::OnResume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  resumeQueued_ = false;
  lastActivity_ = Clock::now();
}

// Silence counts only once connected, as the connect timeout covers the time before, and not while
// paused, when the reader is the slow side. A limit of 0 means none.
bool RequestHandle::IdleExpired(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (paused_ || !connected_ || receiveTimeoutMs_ == 0) return false;
  return now - lastActivity_ > std::chrono::milliseconds(receiveTimeoutMs_);
}

void RequestHandle::OnDone(DWORD error) {
  std::lock_guard lock(mutex_);
  if (error == 0) {
    if (phase_ == Phase::Sending) CompleteHeaders();
    phase_ = Phase::Finished;
  } else {
    phase_ = Phase::Failed;
    error_ = error;
    if (sendPending_) {
      sendPending_ = false;
      Post(INTERNET_STATUS_REQUEST_COMPLETE, FALSE, error);
    }
  }
  FulfilPendingRead();
  changed_.notify_all();
}

// Answers a waiting asynchronous read once there is data, the end or an error; needs mutex_ held.
// The record is cleared first, so one read gets one completion. With noWait the buffer stays
// untouched and the completion only says that a new Read will find something.
void RequestHandle::FulfilPendingRead() {
  if (!pending_.active) return;
  if (Buffered() == 0 && phase_ == Phase::Receiving) return;
  PendingRead read = pending_;
  pending_ = PendingRead{};
  if (Buffered() == 0 && phase_ == Phase::Failed) {
    Post(INTERNET_STATUS_REQUEST_COMPLETE, FALSE, error_);
    return;
  }
  if (!read.noWait) {
    read.out->dwBufferLength = TakeBody(read.out->lpvBuffer, read.out->dwBufferLength);
    if (read.out->dwBufferLength == 0) PostReceived(0);
  }
  Post(INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
}

void RequestHandle::Cancel() {
  bool started;
  {
    // The lock ends before Stop, which waits for the loop thread, and that thread may itself be
    // waiting for mutex_ in OnWrite. A pending read is dropped without a completion.
    std::lock_guard lock(mutex_);
    started = started_;
    cancelled_ = true;
    pending_ = PendingRead{};
    changed_.notify_all();
  }
  // Synchronous: once it returns libcurl calls nothing of ours for this request.
  if (started) TransferLoop::Instance().Stop(this);
}

}  // namespace vl::inet
