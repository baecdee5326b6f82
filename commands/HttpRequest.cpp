/*
 * Fetches a page with one HTTP GET over asynchronous WinINet, gathers the body in a growing buffer
 * and decodes it to wide text. Get clears what the last attempt left, then runs session,
 * connection, request, send and read in that order, each stage starting only while the code is
 * still 0. An asynchronous stage arms an event, makes its call and waits; the status callback
 * stores new handles and signals the event. Event slots are shared with the callback and Abort, so
 * eventsMutex_ guards them. The text getters work on the body and content type the last Get left
 * behind.
 */
#include "HttpRequest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "vl/pageencoding.h"
#include "vl/regex.h"
#include "vl/text.h"

namespace {

// Also the limit on the server's silence while reading when the request has no time-out of its
// own.
constexpr DWORD kHandshakeWaitMs = 10000;  // connection, request handle, send
// Short on purpose: the read loop wakes about once a second to look at the deadline and the
// silence limit.
constexpr DWORD kReadWaitMs = 1000;
constexpr const wchar_t* kAgent = L"Microsoft Internet Explorer";

struct CharsetRow {
  const wchar_t* name;
  UINT codePage;
};

// Looked up in this order; the first row whose name matches wins.
constexpr CharsetRow kCharsets[] = {
    {L"DIN_66003", 20106},   {L"NS_4551-1", 20108},      {L"SEN_850200_B", 20107},
    {L"_autodetect", 50932}, {L"_autodetect_kr", 50949}, {L"big5", 950},
    {L"csISO2022JP", 50221}, {L"euc-kr", 51949},         {L"gb2312", 936},
    {L"hz-gb-2312", 52936},  {L"ibm852", 852},           {L"ibm866", 866},
    {L"irv", 20105},         {L"iso-2022-jp", 50220},    {L"iso-2022-kr", 50225},
    {L"iso-8859-1", 1252},   {L"iso-8859-2", 28592},     {L"iso-8859-3", 28593},
    {L"iso-8859-4", 28594},  {L"iso-8859-5", 28595},     {L"iso-8859-6", 28596},
    {L"iso-8859-7", 28597},  {L"iso-8859-8", 28598},     {L"koi8-r", 20866},
    {L"ks_c_5601", 949},     {L"shift-jis", 932},        {L"unicode", 1200},
    {L"unicodeFEFF", 1201},  {L"utf-7", 65000},          {L"utf-8", 65001},
    {L"windows-1250", 1250}, {L"windows-1251", 1251},    {L"windows-1252", 1252},
    {L"windows-1253", 1253}, {L"windows-1254", 1254},    {L"windows-1255", 1255},
    {L"windows-1256", 1256}, {L"windows-1257", 1257},    {L"windows-1258", 1258},
    {L"windows-874", 874},   {L"x-euc", 51932},          {L"x-user-defined", 50000},
};

// Compiled on first use, once per process (thread-safe); searching is safe from many threads.
const vl::Regex& CharsetExpression() {
  // The group takes everything up to the next double quote, so text/html; charset=utf-8" yields
  // utf-8.
  static const vl::Regex expression(R"(text/html\s*;\s*charset\b\s*=\s*(?<charset>[^"]*))");
  return expression;
}

// Converts in two passes, the first measuring and the second filling. Empty input, a failed
// conversion or a length the API's int cannot hold gives an empty string. Code page 0 is CP_ACP,
// the system's ANSI page.
std::wstring FromCodePage(UINT codePage, const char* bytes, std::size_t length) {
  if (length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return L"";
  int size = static_cast<int>(length);
  int wide = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
  if (wide <= 0) return L"";
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  if (MultiByteToWideChar(codePage, 0, bytes, size, out.data(), wide) != wide) return L"";
  return out;
}

}  // namespace

// Runs after HttpRequest's destructor has closed the WinINet handles. The buffer comes from
// realloc in Append, hence free and not delete.
RequestContext::~RequestContext() {
  for (HANDLE& event : events_)
    if (event) CloseHandle(std::exchange(event, nullptr));
  std::free(response_);
}

HttpRequest::~HttpRequest() { CloseAll(); }

// WinINet takes a plain function, so the object travels as the context value given to
// InternetConnect and HttpOpenRequest. A context of 0 belongs to no request and is ignored.
void HttpRequest::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
  if (context) reinterpret_cast<HttpRequest*>(context)->OnStatus(status, info);
}

void HttpRequest::OnStatus(DWORD status, const void* info) {
  if (status == INTERNET_STATUS_HANDLE_CREATED && info) {
    auto handle = reinterpret_cast<HINTERNET>(static_cast<const INTERNET_ASYNC_RESULT*>(info)->dwResult);
    // Each handle goes to whichever of connection and request is still empty.
    HINTERNET empty = nullptr;
    if (connection_.compare_exchange_strong(empty, handle)) {
      Signal(kConnected);
      return;
    }
    // A failed compare_exchange_strong writes the value it found, here the connection, into its
    // first argument. Without this reset the next exchange would compare request_ with the
    // connection handle and not with null.
    empty = nullptr;
    if (request_.compare_exchange_strong(empty, handle)) Signal(kRequestCreated);
  } else if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    Signal(kCompleted);
  } else if (status == INTERNET_STATUS_RESPONSE_RECEIVED && info && *static_cast<const DWORD*>(info) == 0) {
    done_ = true;
  }
}

// The event resets itself and starts unsignalled. Arm must come before the WinINet call it serves,
// because the callback may fire before that call returns, and a signal to an empty slot is lost.
bool HttpRequest::Arm(EventSlot slot) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::lock_guard lock(eventsMutex_);
  if (events_[slot]) CloseHandle(events_[slot]);
  events_[slot] = event;
  return event != nullptr;
}

void HttpRequest::Abort() {
  aborted_ = true;
  // Wakes a wait in progress; a wait armed after this sees the flag before it starts.
  std::lock_guard lock(eventsMutex_);
  for (HANDLE event : events_)
    if (event) SetEvent(event);
}

// Waits on a copy of the handle without holding the lock, since Signal and Abort need that lock to
// set the event. The slot is emptied whatever the outcome, so each wait needs its own Arm.
bool HttpRequest::Wait(EventSlot slot, DWORD milliseconds) {
  HANDLE event;
  {
    std::lock_guard lock(eventsMutex_);
    event = events_[slot];
  }
  // Abort sets the same event as a normal completion, so WAIT_OBJECT_0 alone does not mean
  // success; the flag is tested again after the wait.
  bool signalled = event && !aborted_ && WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
  Disarm(slot);
  return signalled && !aborted_;
}

// Takes the event out under the lock before closing it, so a late Signal finds an empty slot and
// not a closed handle.
void HttpRequest::Disarm(EventSlot slot) {
  HANDLE event;
  {
    std::lock_guard lock(eventsMutex_);
    event = std::exchange(events_[slot], nullptr);
  }
  if (event) CloseHandle(event);
}

void HttpRequest::Signal(EventSlot slot) {
  std::lock_guard lock(eventsMutex_);
  if (events_[slot]) SetEvent(events_[slot]);
}

// The fixed wait, shortened by the request's time-out and by what is left before the deadline.
DWORD HttpRequest::WaitLimit(DWORD fixedMs) const {
  long long limit = fixedMs;
  // With a fixed wait of 10000, a time-out of 5 and 3 seconds left, the limit goes from 10000 to
  // 5000 to 3000. The product is made in long long so that a large time-out cannot overflow.
  if (timeout_ > 0) limit = std::min<long long>(limit, static_cast<long long>(timeout_) * 1000);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  // Past the deadline the remainder is negative; raised to 0 it makes the wait return at once,
  // where a cast to DWORD would make it enormous.
  limit = std::min<long long>(limit, std::max<long long>(left.count(), 0));
  return static_cast<DWORD>(limit);
}

void HttpRequest::SplitUrl(const std::wstring& url, std::size_t schemeLength, INTERNET_PORT defaultPort) {
  std::wstring rest = url.substr(schemeLength);
  // A fragment names a place in the page and is never sent; a query may follow the host directly.
  rest = rest.substr(0, rest.find(L'#'));
  std::size_t end = rest.find_first_of(L"/?");
  std::wstring authority = rest.substr(0, end);
  path_ = end == std::wstring::npos ? L"" : rest.substr(end);
  if (!path_.empty() && path_[0] == L'?') path_.insert(0, 1, L'/');
  host_ = authority;
  port_ = defaultPort;
  // "host:port" (or "[v6]:port"): the port goes to the connection, not into the host name.
  std::size_t colon = authority.rfind(L':');
  std::size_t bracket = authority.rfind(L']');
  // A colon before the closing bracket is part of an IPv6 address and not a port separator. In
  // [::1]:8080 the last colon follows the bracket, so the port is 8080 and the host becomes ::1.
  if (colon == std::wstring::npos || (bracket != std::wstring::npos && bracket > colon)) return;
  std::wstring digits = authority.substr(colon + 1);
  // At most five digits keep the number within a long; the range test below then turns away 0 and
  // values such as 70000. In these cases the default port and the whole authority stay in place.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return;
  long port = std::wcstol(digits.c_str(), nullptr, 10);
  if (port < 1 || port > 65535) return;
  port_ = static_cast<INTERNET_PORT>(port);
  host_ = authority.substr(0, colon);
  if (host_.size() >= 2 && host_.front() == L'[' && host_.back() == L']') host_ = host_.substr(1, host_.size() - 2);
}

// Gives the limit for the whole attempt: 0 becomes 20 seconds, 45 stays 45 and 300 is cut to 120.
int HttpRequest::TransferSeconds(int timeout) {
  if (timeout <= 0) return kDefaultTransferSeconds;
  return std::min(timeout, kMaxTransferSeconds);
}

bool HttpRequest::PastDeadline() const { return std::chrono::steady_clock::now() >= deadline_; }

int HttpRequest::Get(const std::wstring& url, int timeout) {
  const bool secure = allowHttps_ && url.compare(0, 8, L"https://") == 0;
  if (!secure && url.compare(0, 7, L"http://") != 0) return -1;
  timeout_ = timeout;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(TransferSeconds(timeout));
  // Every attempt starts afresh: nothing of an earlier attempt's body, end or handles carries over.
  CloseAll();
  length_ = 0;
  // The buffer and its capacity are kept for reuse; only the contents are dropped.
  if (response_) response_[0] = '\0';
  done_ = false;
  contentType_.clear();
  secure_ = secure;
  SplitUrl(url, secure ? 8 : 7, secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);

  // Get does not clear aborted_, so once Abort has been called a later Get ends here with -7 and
  // opens nothing.
  int code = aborted_ ? -7 : Open();
  if (code == 0) code = Connect();
  if (code == 0) code = OpenRequest();
  if (code == 0) code = Send();
  // A missing header is no failure: contentType_ stays empty and the body is still read.
  if (code == 0) ReadContentType();
  if (code == 0) code = ReadResponse();
  CloseAll();
  return code;
}

int HttpRequest::Open() {
  internet_ = InternetOpen(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!internet_) return -2;
  // Set before connecting, because handles made from this session inherit its callback.
  previousCallback_ = InternetSetStatusCallback(internet_, &HttpRequest::StatusCallback);
  if (previousCallback_ == INTERNET_INVALID_STATUS_CALLBACK) {
    // The invalid marker must not stay, or CloseAll would hand it back to WinINet as a callback.
    previousCallback_ = nullptr;
    return -3;
  }
  return 0;
}

int HttpRequest::Connect() {
  if (!Arm(kConnected)) return -6;
  HINTERNET handle = InternetConnect(internet_, host_.c_str(), port_, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0,
                                     reinterpret_cast<DWORD_PTR>(this));
  if (handle) {
    connection_ = handle;
    Disarm(kConnected);
    return 0;
  }
  if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) {
    Disarm(kConnected);
    return -4;
  }
  // When the wait succeeds, OnStatus has already put the new handle into connection_.
  return Wait(kConnected, WaitLimit(kHandshakeWaitMs)) ? 0 : -7;
}

int HttpRequest::OpenRequest() {
  if (!Arm(kRequestCreated)) return -6;
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
  if (secure_) flags |= INTERNET_FLAG_SECURE;
  HINTERNET handle = HttpOpenRequest(connection_, L"GET", path_.c_str(), nullptr, nullptr, nullptr, flags,
                                     reinterpret_cast<DWORD_PTR>(this));
  if (handle) {
    request_ = handle;
    Disarm(kRequestCreated);
    return 0;
  }
  if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) {
    Disarm(kRequestCreated);
    return -5;
  }
  return Wait(kRequestCreated, WaitLimit(kHandshakeWaitMs)) ? 0 : -7;
}

int HttpRequest::Send() {
  if (!Arm(kCompleted)) return -6;
  if (HttpSendRequest(request_, nullptr, 0, nullptr, 0)) {
    Disarm(kCompleted);  // finished at once: there is no completion to wait for
    return 0;
  }
  if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) {
    Disarm(kCompleted);
    return -5;
  }
  return Wait(kCompleted, WaitLimit(kHandshakeWaitMs)) ? 0 : -7;
}

void HttpRequest::ReadContentType() {
  wchar_t text[256];
  // HttpQueryInfo counts in bytes both ways, hence sizeof here and the division below.
  DWORD length = sizeof text;
  if (HttpQueryInfo(request_, HTTP_QUERY_CONTENT_TYPE, text, &length, nullptr))
    contentType_ = vl::ToUtf8(std::wstring_view(text, length / sizeof(wchar_t)));
}

int HttpRequest::ReadResponse() {
  using Clock = std::chrono::steady_clock;
  // A time-out of 5 allows 5000 ms without data; none or less allows 10000 ms.
  const auto silenceLimit = std::chrono::milliseconds(timeout_ > 0 ? timeout_ * 1000LL : kHandshakeWaitMs);
  std::vector<char> block(kReadBlockBytes);
  auto lastData = Clock::now();
  while (!done_) {
    // A server sending a byte now and then is never silent for long: the deadline ends it.
    if (PastDeadline()) return -7;
    if (!Arm(kCompleted)) return -6;
    INTERNET_BUFFERS buffers;
    buffers.lpvBuffer = block.data();
    buffers.dwBufferLength = kReadBlockBytes;
    if (InternetReadFileEx(request_, &buffers, IRF_ASYNC | IRF_NO_WAIT, reinterpret_cast<DWORD_PTR>(this))) {
      Disarm(kCompleted);
      // A successful read of no bytes marks the end of the body.
      if (buffers.dwBufferLength == 0) {
        done_ = true;
        break;
      }
      if (int code = Append(block.data(), buffers.dwBufferLength)) return code;
      if (aborted_ || PastDeadline()) return -7;
      lastData = Clock::now();
      continue;
    }
    if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) {
      Disarm(kCompleted);
      return -8;
    }
    // A read still pending after the wait is simply made again (the new call takes its place).
    // The server's silence is bounded by the request's time-out, the whole read by the deadline.
    if (!Wait(kCompleted, WaitLimit(kReadWaitMs)) &&
        (aborted_ || PastDeadline() || Clock::now() - lastData >= silenceLimit))
      return -7;
  }
  return 0;
}

int HttpRequest::Append(const char* data, std::size_t size) {
  const std::size_t needed = length_ + size;
  if (needed > kMaxResponseBytes) return -9;
  if (needed + 1 > capacity_) {
    // Doubling keeps reallocations few. The first full block of 40960 bytes gives a capacity of
    // 40961, the second 81922. The extra byte is for the terminator, and the cap below still
    // leaves room for it because needed was checked first.
    std::size_t capacity = std::max(capacity_ * 2, needed + 1);
    capacity = std::min(capacity, kMaxResponseBytes + 1);
    // The result is held apart so that on failure response_ still points to the old block, which
    // the destructor frees.
    void* grown = std::realloc(response_, capacity);
    if (!grown) return -9;
    response_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(response_ + length_, data, size);
  length_ = needed;
  response_[length_] = '\0';
  return 0;
}

// Detaches the callback, then closes request, connection and session, children before parents, and
// the events last. Each handle is swapped for null first, so Get can call this before and after an
// attempt and the destructor once more.
void HttpRequest::CloseAll() {
  if (internet_) InternetSetStatusCallback(internet_, previousCallback_);
  previousCallback_ = nullptr;
  // Once a close returns no callback runs for that handle, so the events below are ours alone.
  if (HINTERNET request = request_.exchange(nullptr)) InternetCloseHandle(request);
  if (HINTERNET connection = connection_.exchange(nullptr)) InternetCloseHandle(connection);
  if (internet_) InternetCloseHandle(std::exchange(internet_, nullptr));
  for (int slot = 0; slot < kEventSlots; ++slot) Disarm(static_cast<EventSlot>(slot));
}

std::wstring HttpRequest::DeclaredCharset(const char* bytes, std::size_t length) {
  std::string charset;
  if (!CharsetExpression().Search(std::string_view(bytes, length), "charset", &charset)) return L"";
  return vl::ToLowerAscii(FromCodePage(CP_ACP, charset.data(), charset.size()));
}

// The 0 for an unknown name equals CP_ACP, which is how GetResponseText falls back to the system
// code page.
UINT HttpRequest::CodePageOfCharset(const std::wstring& charset) {
  if (charset.empty()) return 0;
  for (const CharsetRow& row : kCharsets)
    if (vl::EqualsNoCase(charset, row.name)) return row.codePage;
  return 0;
}

std::wstring HttpRequest::GetResponseText() const {
  if (!response_) return L"";
  // The text ends at the first zero byte, unlike GetPageText, which passes on the full length.
  const std::size_t length = ::strnlen(response_, length_);
  const UINT codePage = CodePageOfCharset(DeclaredCharset(response_, length));
  return FromCodePage(codePage, response_, length);
}

std::wstring HttpRequest::GetPageText() const {
  if (!response_ || !length_) return L"";
  return vl::DecodePage(std::string_view(response_, length_), vl::CharsetOfContentType(contentType_));
}
