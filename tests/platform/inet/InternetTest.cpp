// The WinINet-style calls against servers on 127.0.0.1: asynchronous completion through the status
// callback, reads in blocks, failures as error codes, cancellation by closing, proxies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vl/winsystem.h"
#include "LocalHttpServer.h"
#include "vl/wininet.h"

using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

// Drives a WinINet-style client against servers on the local machine, mostly in asynchronous mode,
// where a call returns at once and its result comes through the status callback. The fixture opens
// a session that reports to a Recorder. Open creates a connection and a request carrying the
// recorder's address as context, and Fetch sends, then reads until the body ends or fails, waiting
// on the recorder for each completion. The recorder hands out completions in order of arrival, so
// a test that reuses it must take or reset the earlier ones first. The last tests use synchronous
// sessions, stale handles and proxies without the fixture.
struct Event {
  HINTERNET handle;
  DWORD status;
  // Meaning depends on status: the new handle for "handle created", TRUE or FALSE for "request
  // complete", a byte count for "response received", and 0 for anything else.
  DWORD_PTR result;
  DWORD error;
};

// What the status callback saw, shared with the test thread.
class Recorder {
 public:
  // The context must be the address of a living Recorder, because it is cast and used unchecked.
  // Handles that report here therefore need that address as their context.
  static void Callback(HINTERNET h, DWORD_PTR context, DWORD status, void* info, DWORD) {
    auto* self = reinterpret_cast<Recorder*>(context);
    Event e{h, status, 0, 0};
    // The type behind info depends on the status, so it is read only for the statuses handled
    // here. The values are copied during the call, and no pointer into the caller's data is kept.
    if (status == INTERNET_STATUS_HANDLE_CREATED || status == INTERNET_STATUS_REQUEST_COMPLETE) {
      auto* r = static_cast<INTERNET_ASYNC_RESULT*>(info);
      e.result = r->dwResult;
      e.error = r->dwError;
    } else if (status == INTERNET_STATUS_RESPONSE_RECEIVED) {
      e.result = *static_cast<DWORD*>(info);
    }
    std::lock_guard lock(self->mutex_);
    self->events_.push_back(e);
    self->changed_.notify_all();
  }

  // The next request-complete report after the ones already taken; false on time-out.
  bool WaitComplete(Event* out, std::chrono::milliseconds limit = 10s) {
    // A completion that arrived before this call is returned at once. The event is copied out
    // while the lock is held, since a later push_back may move the vector and leave FindComplete's
    // pointer dangling. Advancing completesTaken_ hands each completion out only once.
    std::unique_lock lock(mutex_);
    bool ok = changed_.wait_for(lock, limit, [&] { return FindComplete() != nullptr; });
    if (ok) *out = *FindComplete();
    if (ok) ++completesTaken_;
    return ok;
  }

  // Waits for "response received" with a count of zero: reports come in order, so all came before it.
  bool WaitEndReported(HINTERNET request) {
    // Takes nothing from the completion count, so it can be mixed freely with WaitComplete. The
    // handle is compared because the list may still hold reports of other requests. Gives false
    // after ten seconds.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      for (auto& e : events_)
        if (e.handle == request && e.status == INTERNET_STATUS_RESPONSE_RECEIVED && e.result == 0) return true;
      return false;
    });
  }

  // Both members must be cleared together: with completesTaken_ left at 3, FindComplete would pass
  // over the first three completions of the next round.
  void Reset() {
    std::lock_guard lock(mutex_);
    events_.clear();
    completesTaken_ = 0;
  }

  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  // Call with mutex_ held. seen goes up only on completions, because the status test comes first.
  // With completesTaken_ at 2 and completions at positions 1, 4 and 6, seen is 0, 1, then 2, and
  // position 6 is returned.
  const Event* FindComplete() const {
    size_t seen = 0;
    for (auto& e : events_)
      if (e.status == INTERNET_STATUS_REQUEST_COMPLETE && seen++ == completesTaken_) return &e;
    return nullptr;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  size_t completesTaken_ = 0;
};

// What one Fetch produced. When sent is false, sendError holds the reason; when it is true,
// readError tells whether the body came to its proper end.
struct Outcome {
  bool sent = false;
  DWORD sendError = 0;
  std::string body;
  DWORD readError = 0;  // 0: the body ended normally
  int pendingReads = 0;
};

class AsyncInternet : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = InternetOpen(L"Vellora test agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    ASSERT_NE(session_, nullptr);
    // Set before Open makes any handle, because connections and requests take over the callback of
    // the handle they are made from.
    InternetSetStatusCallback(session_, &Recorder::Callback);
  }
  void TearDown() override {
    // A test that closes the session itself sets session_ to null, which skips this second close.
    // Closing the session also closes the connection and request below it.
    if (session_) {
      EXPECT_TRUE(InternetCloseHandle(session_));
    }
  }

  // Overwrites connection_ and request_, so a test that calls it in a loop closes the previous
  // pair first. A failed ASSERT here leaves only this helper, not the test that called it.
  void Open(std::uint16_t port, const wchar_t* path, DWORD flags = INTERNET_FLAG_RELOAD) {
    auto ctx = reinterpret_cast<DWORD_PTR>(&recorder_);
    connection_ = InternetConnect(session_, L"127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, ctx);
    ASSERT_NE(connection_, nullptr);
    request_ = HttpOpenRequest(connection_, L"GET", path, nullptr, nullptr, nullptr, flags, ctx);
    ASSERT_NE(request_, nullptr);
  }

  // Sends, then reads without waiting in 40 960-byte blocks as the add-on does.
  Outcome Fetch(DWORD readFlags = IRF_ASYNC | IRF_NO_WAIT) {
    Outcome o;
    Event done{};
    // An asynchronous send reports FALSE with ERROR_IO_PENDING even when all goes well; the real
    // outcome is in the completion. The reads below are tried even after a failed send, so
    // sendError is the value to look at when sent is false.
    EXPECT_FALSE(HttpSendRequest(request_, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_TRUE(recorder_.WaitComplete(&done));
    o.sent = done.result == TRUE;
    o.sendError = done.error;
    std::vector<char> block(40960);
    for (;;) {
      // Filled in afresh for every read, because the call replaces dwBufferLength with the number
      // of bytes it delivered. Reusing the old value would shrink the next read.
      INTERNET_BUFFERS b;
      b.lpvBuffer = block.data();
      b.dwBufferLength = static_cast<DWORD>(block.size());
      if (InternetReadFileEx(request_, &b, readFlags, 0)) {
        // Success with zero bytes marks the end of the body; this is the normal way out, with
        // readError still 0.
        if (b.dwBufferLength == 0) return o;
        o.body.append(block.data(), b.dwBufferLength);
        continue;
      }
      if (GetLastError() != static_cast<DWORD>(ERROR_IO_PENDING)) {
        o.readError = GetLastError();
        return o;
      }
      ++o.pendingReads;
      if (!recorder_.WaitComplete(&done)) {
        // The recorder's own ten-second limit ran out. It is stored under the same code as a
        // time-out reported by the library, so the two look alike to the caller.
        o.readError = ERROR_INTERNET_TIMEOUT;
        return o;
      }
      // With IRF_NO_WAIT the completion only says that a read is worth trying again, and the
      // loop's next call fetches the data, the end or the error. Without it, block and b have been
      // filled by now, and skipping the append would lose those bytes.
      if (!(readFlags & IRF_NO_WAIT) && done.result == TRUE) {  // the pending read filled the block
        if (b.dwBufferLength == 0) return o;
        o.body.append(block.data(), b.dwBufferLength);
      }
    }
  }

  // The handles form a chain, session over connection over request. Their values stay here after
  // closing, which lets tests check that a stale handle is refused.
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  Recorder recorder_;
};

// One way of framing a body, together with the read flags that decide which branch of Fetch
// collects it.
struct BodyCase {
  const char* name;
  HttpReply reply;
  DWORD readFlags;
};

TEST_F(AsyncInternet, BodiesArriveWholeWhateverTheirFraming) {
  const std::string page = "<html><title>t</title>" + LocalHttpServer::Pattern(150000) + "</html>";
  auto chunked = HttpReply::Html(page);
  chunked.chunked = true;
  // The chunk size does not divide the 40 960-byte read block (52 chunks make 40 404 bytes), so
  // chunk borders fall inside blocks and must leave no trace in the body.
  chunked.chunkSize = 777;
  auto closeDelimited = HttpReply::Html(page);
  closeDelimited.noLength = true;
  HttpReply huge;
  // 3 << 20 is 3 145 728 bytes, which takes at least 77 reads of 40 960 bytes.
  huge.generatedBytes = 3 << 20;  // beyond what is buffered before the server is held back
  auto slow = HttpReply::Html(page);
  slow.delay = 300ms;
  const BodyCase cases[] = {
      {"length", HttpReply::Html(page), IRF_ASYNC | IRF_NO_WAIT},
      {"chunked", chunked, IRF_ASYNC | IRF_NO_WAIT},
      {"close-delimited", closeDelimited, IRF_ASYNC | IRF_NO_WAIT},
      {"generated 3 MiB", huge, IRF_ASYNC | IRF_NO_WAIT},
      {"delayed, filled by pending reads", slow, IRF_ASYNC},
      {"empty", HttpReply::Html(""), IRF_ASYNC | IRF_NO_WAIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server([&](const HttpRequestSeen&) { return c.reply; });
    Open(server.Port(), L"/page.html");
    Outcome o = Fetch(c.readFlags);
    EXPECT_TRUE(o.sent);
    EXPECT_EQ(o.readError, 0u);
    // A generated body is not stored in reply.body, so a nonzero generatedBytes means that the
    // expected text has to be built again from the pattern.
    const std::string expected =
        c.reply.generatedBytes ? LocalHttpServer::Pattern(c.reply.generatedBytes) : c.reply.body;
    EXPECT_EQ(o.body.size(), expected.size());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both bodies, up to megabytes of
    // them, on a mismatch.
    EXPECT_TRUE(o.body == expected);
    // The counts of "response received" add up to the body and the last one says zero.
    DWORD_PTR received = 0;
    // The body can be complete before its last report has been recorded. Without this wait the
    // copy taken next could miss a count and the sum would fall short.
    ASSERT_TRUE(recorder_.WaitEndReported(request_));
    std::vector<Event> events = recorder_.Events();
    for (auto& e : events)
      if (e.status == INTERNET_STATUS_RESPONSE_RECEIVED && e.handle == request_) received += e.result;
    EXPECT_EQ(received, expected.size());
    EXPECT_TRUE(InternetCloseHandle(request_));
    EXPECT_TRUE(InternetCloseHandle(connection_));
    // Comes after both closes, so that anything reported while closing is dropped too and the next
    // case starts from an empty list on the same session.
    recorder_.Reset();
  }
}

TEST_F(AsyncInternet, ReportsHandlesInCallOrderAndSendsTheAgentAndNoCacheHeaders) {
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html("ok"); });
  Open(server.Port(), L"/a b/\u00e9?q=1",
       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE);
  std::vector<Event> created;
  for (auto& e : recorder_.Events())
    if (e.status == INTERNET_STATUS_HANDLE_CREATED) created.push_back(e);
  // Two, not three: the session was opened before the callback was set. There is no wait here, so
  // each creation must be reported before the creating call returns.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(reinterpret_cast<HINTERNET>(created[0].result), connection_);
  EXPECT_EQ(reinterpret_cast<HINTERNET>(created[1].result), request_);

  Outcome o = Fetch();
  EXPECT_EQ(o.body, "ok");
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The space becomes %20, and U+00E9 is sent as its two UTF-8 bytes, C3 and A9, each escaped. The
  // query separator stays as it is.
  EXPECT_EQ(seen[0].target, "/a%20b/%C3%A9?q=1");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Vellora test agent");
  EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");
  EXPECT_EQ(seen[0].Header("Host"), server.Authority());
}

TEST_F(AsyncInternet, EmptyPathAsksForTheRoot) {
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html("root"); });
  Open(server.Port(), L"");
  EXPECT_EQ(Fetch().body, "root");
  EXPECT_EQ(server.Requests().at(0).target, "/");
}

TEST_F(AsyncInternet, FailuresCompleteWithTheirErrorCodes) {
  LocalHttpServer silent([](const HttpRequestSeen&) {
    HttpReply r;
    r.neverAnswer = true;
    return r;
  });
  LocalHttpServer cut([](const HttpRequestSeen&) {
    HttpReply r;
    // Announces 100 000 bytes but closes after 30 000. The case below expects those first 30 000
    // to be delivered before the error shows.
    r.generatedBytes = 100000;
    r.closeAfter = 30000;
    return r;
  });
  LocalHttpServer badChunks([](const HttpRequestSeen&) {
    HttpReply r;
    // One valid chunk of five bytes, then "zz" where a hexadecimal chunk size belongs. The send
    // succeeds because the headers are good; the failure appears while reading.
    r.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n";
    return r;
  });
  struct Case {
    const char* name;
    std::uint16_t port;
    bool sent;
    DWORD error;
    size_t bodyAtLeast;
  } cases[] = {
      {"refused", LocalHttpServer::RefusedPort(), false, ERROR_INTERNET_CANNOT_CONNECT, 0},
      {"never answers", silent.Port(), false, ERROR_INTERNET_TIMEOUT, 0},
      {"closed mid-body", cut.Port(), true, ERROR_INTERNET_CONNECTION_ABORTED, 30000},
      {"broken chunks", badChunks.Port(), true, ERROR_INTERNET_CONNECTION_RESET, 0},
  };
  // In milliseconds, and well under the recorder's ten-second wait, so the time-out seen is the
  // library's own. It is set on the session before Open, so that the requests made later take it
  // over.
  DWORD shortWait = 400;
  ASSERT_TRUE(InternetSetOption(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &shortWait, sizeof shortWait));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.port, L"/x");
    Outcome o = Fetch();
    EXPECT_EQ(o.sent, c.sent);
    EXPECT_EQ(c.sent ? o.readError : o.sendError, c.error);
    EXPECT_GE(o.body.size(), c.bodyAtLeast);
    EXPECT_LT(o.body.size(), 100000u);
    EXPECT_TRUE(InternetCloseHandle(connection_));  // closes the request below it too
    // Clears the code left by earlier calls, so that the check below can only pass on an error set
    // by this read.
    SetLastError(0);
    INTERNET_BUFFERS b;
    EXPECT_FALSE(InternetReadFileEx(request_, &b, IRF_ASYNC, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(AsyncInternet, ClosingCancelsTheTransferAndSilencesTheCallback) {
  LocalHttpServer silent([](const HttpRequestSeen&) {
    HttpReply r;
    r.neverAnswer = true;
    return r;
  });
  Open(silent.Port(), L"/");
  EXPECT_FALSE(HttpSendRequest(request_, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // Waits up to five seconds until the server has the request, so that the close hits a transfer
  // under way and not one still connecting.
  for (int i = 0; i < 500 && silent.Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(silent.Requests().size(), 1u);
  EXPECT_TRUE(InternetCloseHandle(session_));
  session_ = nullptr;
  // Taken after the close has returned: reports made during the close are allowed, later ones are
  // not.
  const size_t atClose = recorder_.Count();
  // The server sees the connection go away; no completion is reported for the closed request.
  for (int i = 0; i < 300 && silent.OpenConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(silent.OpenConnections(), 0);
  EXPECT_EQ(recorder_.Count(), atClose);
  EXPECT_FALSE(InternetCloseHandle(request_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A callback that closes its own request while being called must neither dead-lock nor be called again.
TEST_F(AsyncInternet, CallbackMayCloseItsOwnHandle) {
  LocalHttpServer server([](const HttpRequestSeen&) { return HttpReply::Html(LocalHttpServer::Pattern(500000)); });
  // Atomic members, because the callback and the test thread both use them.
  struct Closer {
    std::atomic<int> calls{0};
    std::atomic<bool> closed{false};
    std::atomic<int> after{0};
  } closer;
  auto cb = [](HINTERNET h, DWORD_PTR ctx, DWORD status, void*, DWORD) {
    auto* c = reinterpret_cast<Closer*>(ctx);
    if (c->closed) ++c->after;
    // The status test comes first, so calls counts only "response received" reports, and the
    // second one triggers the close. closed is set after the close returns, so after counts only
    // calls made later than that.
    if (status == INTERNET_STATUS_RESPONSE_RECEIVED && ++c->calls == 2) {
      EXPECT_TRUE(InternetCloseHandle(h));
      c->closed = true;
    }
  };
  // Must replace the recorder's callback before the handles are made: their context is a Closer,
  // which Recorder::Callback would treat as a Recorder.
  InternetSetStatusCallback(session_, cb);
  auto ctx = reinterpret_cast<DWORD_PTR>(&closer);
  connection_ = InternetConnect(session_, L"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, ctx);
  request_ = HttpOpenRequest(connection_, nullptr, L"/", nullptr, nullptr, nullptr, 0, ctx);
  EXPECT_FALSE(HttpSendRequest(request_, nullptr, 0, nullptr, 0));
  for (int i = 0; i < 500 && !closer.closed; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(closer.closed);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(closer.after.load(), 0);
}

// One response whose body pieces go out only as the test releases them, so that a read is known
// to be pending while the next piece is held back.
class GatedServer {
 public:
  explicit GatedServer(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is 0, so bind picks a free one and getsockname reads it back.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("GatedServer: cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is listening and the members Serve uses are ready.
    thread_ = std::thread([this] { Serve(); });
  }
  ~GatedServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_changed_.notify_all();
    ::shutdown(listen_, SHUT_RDWR);  // wakes a waiting accept
    // The socket is closed only after the join, so the thread cannot be left using a descriptor
    // number that has been given to something else.
    thread_.join();
    ::close(listen_);
  }
  std::uint16_t Port() const { return port_; }
  // Releases add up: one made before Serve reaches its wait is not lost, because the wait looks at
  // the count and not at the signal.
  void Release() {
    std::lock_guard lock(mutex_);
    ++released_;
    released_changed_.notify_all();
  }

 private:
  void Serve() {
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    size_t total = 0;
    for (auto& p : pieces_) total += p.size();
    // Sent before any release, so the request can complete while the body is held back. The full
    // length is announced at once, 6 + 7 + 6 = 19 bytes in the test below, so the client knows
    // that more is coming.
    Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    for (size_t i = 0; i < pieces_.size(); ++i) {
      std::unique_lock lock(mutex_);
      // Piece i needs released_ greater than i, so the first Release lets out piece 0.
      released_changed_.wait(lock, [&] { return stopping_ || released_ > i; });
      if (stopping_) break;
      // Unlocked before sending, so a slow send does not block Release or the destructor.
      lock.unlock();
      Send(fd, pieces_[i]);
    }
    ::close(fd);
  }
  // With MSG_NOSIGNAL, a client that has gone away causes an ignored error and not a SIGPIPE that
  // would end the test program.
  static void Send(int fd, const std::string& data) { (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL); }

  const std::vector<std::string> pieces_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_changed_;
  size_t released_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

bool ReadAsync(HINTERNET request, INTERNET_BUFFERS* buffers, DWORD flags) {
  return InternetReadFileEx(request, buffers, flags, 0) != FALSE;
}

// A caller that gave up waiting may read again while its read is still pending: the later call is
// pending too and takes the earlier one's place, and the one completion that follows serves it.
TEST_F(AsyncInternet, ReadingAgainWhileAReadIsPendingTakesItsPlace) {
  GatedServer server({"first;", "second;", "third."});
  Open(server.Port(), L"/");
  Event done{};
  EXPECT_FALSE(HttpSendRequest(request_, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(recorder_.WaitComplete(&done));
  ASSERT_EQ(done.result, static_cast<DWORD_PTR>(TRUE));

  // Reads that fill the caller's buffer: only the later buffer is written.
  char early[64], late[64];
  // Different fill letters make any write to the wrong buffer visible.
  std::memset(early, 'E', sizeof early);
  std::memset(late, 'L', sizeof late);
  INTERNET_BUFFERS earlyRead, lateRead;
  earlyRead.lpvBuffer = early;
  earlyRead.dwBufferLength = sizeof early;
  lateRead.lpvBuffer = late;
  lateRead.dwBufferLength = sizeof late;
  EXPECT_FALSE(ReadAsync(request_, &earlyRead, IRF_ASYNC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_FALSE(ReadAsync(request_, &lateRead, IRF_ASYNC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  server.Release();
  ASSERT_TRUE(recorder_.WaitComplete(&done));
  EXPECT_EQ(done.result, static_cast<DWORD_PTR>(TRUE));
  // Six bytes complete the read although the buffer holds 64: the pending read does not wait for a
  // full buffer.
  EXPECT_EQ(std::string(late, lateRead.dwBufferLength), "first;");
  EXPECT_EQ(earlyRead.dwBufferLength, sizeof early);
  EXPECT_EQ(std::string(early, 6), "EEEEEE");

  // Reads without waiting, as the add-on makes them: the data is there for the read after the completion.
  char block[64];
  INTERNET_BUFFERS read;
  read.lpvBuffer = block;
  read.dwBufferLength = sizeof block;
  std::string rest;
  for (int piece = 0; piece < 2; ++piece) {
    // Two calls for "second;" and one for "third.", so a doubled read and a single one are both
    // followed by exactly one release and one completion.
    for (int call = 0; call < 2 - piece; ++call) {
      read.dwBufferLength = sizeof block;
      EXPECT_FALSE(ReadAsync(request_, &read, IRF_ASYNC | IRF_NO_WAIT));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    server.Release();
    ASSERT_TRUE(recorder_.WaitComplete(&done));
    read.dwBufferLength = sizeof block;
    ASSERT_TRUE(ReadAsync(request_, &read, IRF_ASYNC | IRF_NO_WAIT));
    rest.append(block, read.dwBufferLength);
  }
  EXPECT_EQ(rest, "second;third.");
  // The end of the body may not be known yet when the last piece has been read: then the read is
  // pending and its completion tells of the end.
  read.dwBufferLength = sizeof block;
  const bool endPending = !ReadAsync(request_, &read, IRF_ASYNC | IRF_NO_WAIT);
  if (endPending) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(recorder_.WaitComplete(&done));
    read.dwBufferLength = sizeof block;
    ASSERT_TRUE(ReadAsync(request_, &read, IRF_ASYNC | IRF_NO_WAIT));
  }
  EXPECT_EQ(read.dwBufferLength, 0u);

  // One completion for the send and one for each piece (and the end, when it was waited for): the
  // doubled reads were not answered twice.
  ASSERT_TRUE(recorder_.WaitEndReported(request_));
  size_t completions = 0;
  for (auto& e : recorder_.Events()) completions += e.status == INTERNET_STATUS_REQUEST_COMPLETE;
  // The send and three pieces make 4; a pending read for the end adds a fifth. Answering both
  // reads of a doubled pair would raise the count.
  EXPECT_EQ(completions, endPending ? 5u : 4u);
}

TEST(SyncInternet, SendWaitsAndQueriesAnswerStatusAndType) {
  LocalHttpServer server([](const HttpRequestSeen& r) {
    if (r.target == "/old") {
      HttpReply moved;
      moved.status = 302;
      moved.reason = "Found";
      moved.headers.emplace_back("Location", "/new");
      moved.body = "moved";
      return moved;
    }
    auto reply = HttpReply::Html("missing " + r.target, "text/html; charset=utf-8");
    reply.status = 404;
    reply.reason = "Not Found";
    return reply;
  });
  HINTERNET session = InternetOpen(L"sync", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnect(session, L"127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequest(connection, L"GET", L"/old", nullptr, nullptr, nullptr, 0, 0);
  // Without INTERNET_FLAG_ASYNC the call returns when the response is there. The redirect from
  // /old to /new is followed on the way, so the queries below see the 404 of /new and not the 302,
  // and a 404 still counts as a successful send.
  ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
  DWORD code = 0, size = sizeof code;
  ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr));
  EXPECT_EQ(code, 404u);
  wchar_t type[64];
  // Counted in bytes, not characters, and set again because the query before used the same
  // variable for its own size.
  size = sizeof type;
  ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_TYPE, type, &size, nullptr));
  EXPECT_STREQ(type, L"text/html; charset=utf-8");
  std::string body;
  // Smaller than the 12-byte body "missing /new", so at least two reads are needed before the one
  // that returns zero.
  char buf[7];
  DWORD n = 0;
  while (InternetReadFile(request, buf, sizeof buf, &n) && n > 0) body.append(buf, n);
  EXPECT_EQ(body, "missing /new");
  EXPECT_TRUE(InternetCloseHandle(session));
}

TEST(InternetHandles, WrongOrStaleHandlesAreRefused) {
  HINTERNET session = InternetOpen(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  // A request can only be made from a connection; a live handle of the wrong level gets a
  // different error from a closed one.
  EXPECT_EQ(HttpOpenRequest(session, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(InternetConnect(session, L"bad host/", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_EQ(InternetSetStatusCallback(session, &Recorder::Callback), nullptr);
  // The call returns the callback it replaces, here the one set just above. It is removed before
  // the handles below are made with a context of 0, which Recorder::Callback could not use.
  EXPECT_EQ(InternetSetStatusCallback(session, nullptr), &Recorder::Callback);
  HINTERNET connection = InternetConnect(session, L"127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0);
  INTERNET_BUFFERS b;
  EXPECT_FALSE(InternetReadFileEx(request, &b, IRF_ASYNC, 0));  // nothing sent yet
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_TRUE(InternetCloseHandle(session));
  for (HINTERNET h : {session, connection, request}) {
    EXPECT_FALSE(InternetCloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // A null result would mean that no callback had been set before, so failure needs this separate
  // value.
  EXPECT_EQ(InternetSetStatusCallback(session, nullptr), INTERNET_INVALID_STATUS_CALLBACK);
}

// The preconfigured type follows http_proxy and no_proxy as read when the session opens.
TEST(InternetProxy, PreconfiguredAndExplicitProxiesCarryTheRequest) {
  LocalHttpServer proxy([](const HttpRequestSeen& r) { return HttpReply::Html("via proxy " + r.target); });
  LocalHttpServer origin([](const HttpRequestSeen&) { return HttpReply::Html("direct"); });
  // Opens a new session on every call, so each one reads the environment as it is at that moment.
  // A failed send gives an empty string, which matches none of the expected answers.
  auto fetch = [&](DWORD type, const wchar_t* proxyList, const wchar_t* host, std::uint16_t port) {
    HINTERNET s = InternetOpen(L"p", type, proxyList, nullptr, 0);
    HINTERNET c = InternetConnect(s, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET r = HttpOpenRequest(c, L"GET", L"/doc", nullptr, nullptr, nullptr, 0, 0);
    std::string body;
    if (HttpSendRequest(r, nullptr, 0, nullptr, 0)) {
      char buf[256];
      DWORD n = 0;
      while (InternetReadFile(r, buf, sizeof buf, &n) && n > 0) body.append(buf, n);
    }
    InternetCloseHandle(s);
    return body;
  };
  setenv("http_proxy", ("http://" + proxy.Authority()).c_str(), 1);
  setenv("no_proxy", "127.0.0.1", 1);
  // Names under .invalid never resolve, so an answer can only have come through the proxy. The
  // proxy receives the whole URL, with the default port 80 left out; the last check shows that
  // 8080 is kept.
  EXPECT_EQ(fetch(INTERNET_OPEN_TYPE_PRECONFIG, nullptr, L"origin.invalid", 80), "via proxy http://origin.invalid/doc");
  EXPECT_EQ(fetch(INTERNET_OPEN_TYPE_PRECONFIG, nullptr, L"127.0.0.1", origin.Port()), "direct");
  EXPECT_EQ(fetch(INTERNET_OPEN_TYPE_DIRECT, nullptr, L"127.0.0.1", origin.Port()), "direct");
  // The variables belong to the whole process, so they are removed before the explicit proxy is
  // tried and before other tests run.
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  const std::string authority = proxy.Authority();
  std::wstring list = L"http=" + std::wstring(authority.begin(), authority.end());
  EXPECT_EQ(fetch(INTERNET_OPEN_TYPE_PROXY, list.c_str(), L"elsewhere.invalid", 8080),
            "via proxy http://elsewhere.invalid:8080/doc");
}

}  // namespace
