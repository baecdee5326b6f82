// A small HTTP/1.1 server on 127.0.0.1 for tests: each reply can be delayed, chunked, cut off,
// generated (huge bodies without storing them) or never sent. One connection per request.
// Everything it starts ends in its destructor, even while a client still waits.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vl::test {

// Serves scripted HTTP replies to a client under test, over real loopback sockets. One thread
// accepts connections and gives each its own worker, which reads one request, records it, asks the
// handler for a reply and sends that reply as its fields direct. Waits on a socket or a timer also
// watch a stop pipe, so the destructor can wake them by writing one byte. The handler runs on
// worker threads with no lock held, so a handler that touches shared state must synchronise it
// itself.
struct HttpReply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Content-Type", "text/html"}
  std::string body;
  std::size_t generatedBytes = 0;  // > 0: the body is this many bytes of Pattern() instead
  bool chunked = false;
  std::size_t chunkSize = 4096;
  bool noLength = false;               // neither length nor chunks: closing the connection ends the body
  std::chrono::milliseconds delay{0};  // before the status line
  std::chrono::milliseconds pace{0};   // between two pieces of the body (chunks or 64 KiB blocks)
  bool neverAnswer = false;            // read the request, then say nothing until the client leaves
  std::size_t closeAfter = SIZE_MAX;   // body bytes sent before the connection is cut
  std::string raw;                     // sent as it stands instead of everything above
  bool holdOpen = false;               // after what was sent, stay connected and silent

  static HttpReply Html(std::string body, std::string contentType = "text/html") {
    HttpReply r;
    r.headers.emplace_back("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
  }
};

struct HttpRequestSeen {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string Header(const std::string& name) const {
    // The first match wins when a header is repeated. Sizes are compared first because strncasecmp
    // over k.size() characters alone would accept a mere prefix of name.
    for (auto& [k, v] : headers)
      if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
    return {};
  }
  // Tells a header sent with an empty value from one not sent, which Header() returns alike.
  bool HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) {
      return h.first.size() == name.size() && strncasecmp(h.first.data(), name.data(), name.size()) == 0;
    });
  }
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 64) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0)
      throw std::runtime_error("LocalHttpServer: cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Started last, since the loop uses the listening socket and the stop pipe at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~LocalHttpServer() {
    stopping_ = true;
    char c = 1;
    (void)!::write(stopPipe_[1], &c, 1);
    // The acceptor is joined first, so no worker can be added once the list is taken below.
    acceptor_.join();
    std::list<Worker> workers;
    {
      // The list is swapped out and joined without the lock, because a worker still needs mutex_
      // to record its request and would otherwise deadlock with the join.
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.join();
    ::close(listen_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Authority() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path = "/") const { return "http://" + Authority() + path; }

  std::vector<HttpRequestSeen> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int PeakConnections() const { return peak_.load(); }
  int OpenConnections() const { return open_.load(); }

  // The byte at offset i of a generated body.
  static char PatternByte(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 26) % 26); }
  // Gives the first n bytes of a generated body for comparison. Offsets 0, 1 and 26 give 'a', 'h'
  // and 'b': i / 26 shifts each run of 26, so the sequence repeats only after 676 bytes and
  // misplaced blocks are easier to notice.
  static std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = PatternByte(i);
    return s;
  }

  // A port on 127.0.0.1 where nothing listens (connections are refused).
  static std::uint16_t RefusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  static constexpr std::size_t kMaxRequestBytes = 64 * 1024;
  static constexpr std::size_t kMaxConnections = 64;

  void AcceptLoop() {
    for (;;) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents || stopping_) return;
      int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      // Finished workers are reaped here, before the limit is checked, so that they don't count
      // towards it. Joining under the lock can't deadlock: done is set after Serve returns, when
      // the worker has no more use for mutex_.
      workers_.remove_if([](Worker& w) {
        if (!*w.done) return false;
        w.thread.join();
        return true;
      });
      // With 64 workers still running, the next connection is closed without a reply and never
      // reaches the handler.
      if (workers_.size() >= kMaxConnections) {
        ::close(client);
        continue;
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back(Worker{std::thread([this, client, done] {
                                  Serve(client);
                                  *done = true;
                                }),
                                done});
    }
  }

  // Waits until fd is ready for `events`; false when the server stops or the time runs out.
  bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopPipe_[0], POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    // A hang-up or error on fd also counts as ready; the recv or send that follows then reports
    // it.
    return n > 0 && !fds[1].revents && !stopping_ && fds[0].revents;
  }

  bool Pause(int ms) {
    pollfd fd{stopPipe_[0], POLLIN, 0};
    // Only a full timeout makes poll return 0; a byte in the stop pipe returns 1 and ends the
    // pause early.
    return ::poll(&fd, 1, ms) == 0 && !stopping_;
  }

  bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      // The 10 seconds apply to each wait, not to the whole transfer, so a slow client that keeps
      // reading is not dropped.
      if (!WaitFor(fd, POLLOUT, 10000)) return false;
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
      // end the test process. A short send is normal, and the loop continues from what was taken.
      ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

  bool ReadRequest(int fd, HttpRequestSeen* out) {
    std::string data;
    char buf[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
      // The size is checked before each read, so data may pass the limit by up to one 4096-byte
      // buffer.
      if (data.size() > kMaxRequestBytes || !WaitFor(fd, POLLIN, 10000)) return false;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t lineEnd = data.find("\r\n");
    std::string line = data.substr(0, lineEnd);
    // Splitting at the first and last space keeps inner spaces in the target: "GET /a b HTTP/1.1"
    // gives "/a b". A line with fewer than two spaces is rejected, and the connection closes
    // unanswered.
    std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    out->method = line.substr(0, s1);
    out->target = line.substr(s1 + 1, s2 - s1 - 1);
    out->version = line.substr(s2 + 1);
    std::size_t pos = lineEnd + 2;
    for (;;) {
      std::size_t e = data.find("\r\n", pos);
      // An empty line, found where a header would start, ends the headers. Bytes after it are not
      // parsed, so a request body is not recorded.
      if (e == pos || e == std::string::npos) break;
      std::string h = data.substr(pos, e - pos);
      std::size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::size_t v = h.find_first_not_of(' ', colon + 1);
        out->headers.emplace_back(h.substr(0, colon), v == std::string::npos ? "" : h.substr(v));
      }
      pos = e + 2;
    }
    return true;
  }

  void Serve(int fd) {
    int now = ++open_;
    int peak = peak_.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high: with now 3, a stored 4 stays.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    HttpRequestSeen request;
    if (ReadRequest(fd, &request)) {
      {
        // Recorded before the handler runs, so a client that has its reply will find the request
        // in Requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      Answer(fd, handler_(request));
    }
    // Lowered before the shutdown, so a client that sees the server close the connection finds
    // itself no longer counted.
    --open_;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  // Silent until the client gives up (its end closes) or the server stops.
  void StaySilent(int fd) {
    char c;
    // Whatever the client still sends is read and dropped, and each byte restarts the 100-second
    // wait.
    while (WaitFor(fd, POLLIN, 100000))
      if (::recv(fd, &c, 1, 0) <= 0) return;
  }

  void Answer(int fd, const HttpReply& r) {
    if (r.neverAnswer) return StaySilent(fd);
    if (r.delay.count() > 0 && !Pause(static_cast<int>(r.delay.count()))) return;
    if (!r.raw.empty()) {
      if (SendAll(fd, r.raw) && r.holdOpen) StaySilent(fd);
      return;
    }
    // The announced length is that of the full body even when closeAfter cuts it, so the client
    // can tell that bytes are missing.
    const std::size_t length = r.generatedBytes ? r.generatedBytes : r.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\nConnection: close\r\n";
    for (auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    if (r.chunked) head += "Transfer-Encoding: chunked\r\n";
    else if (!r.noLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "\r\n";
    if (!SendAll(fd, head)) return;
    // A body cut by closeAfter also counts as sent; with holdOpen the client is then left waiting
    // for the rest instead of seeing a close.
    if (SendBody(fd, r, length) && r.holdOpen) StaySilent(fd);
  }

  // False when the connection failed; true when everything asked for (maybe a cut body) went out.
  bool SendBody(int fd, const HttpReply& r, std::size_t length) {
    // A chunkSize of 0 is raised to 1, since a piece of 0 bytes would be taken for a cut below.
    const std::size_t block = r.chunked ? std::max<std::size_t>(1, r.chunkSize) : 64 * 1024;
    std::string piece;
    for (std::size_t sent = 0; sent < length;) {
      // The inner min keeps the subtraction from wrapping below zero. For 100000 unchunked bytes
      // with closeAfter 70000 the pieces are 65536 and 4464, then 0.
      std::size_t n = std::min({block, length - sent, r.closeAfter - std::min(r.closeAfter, sent)});
      if (n == 0) return true;  // cut off mid-body
      if (r.generatedBytes) {
        piece.resize(n);
        for (std::size_t i = 0; i < n; ++i) piece[i] = PatternByte(sent + i);
      } else {
        piece.assign(r.body, sent, n);
      }
      if (r.chunked) {
        char size[32];
        // Chunk sizes are written in hexadecimal, so 4096 bytes are announced as "1000".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        piece = size + piece + "\r\n";
      }
      if (!SendAll(fd, piece)) return false;
      sent += n;
      if (r.pace.count() > 0 && sent < length && !Pause(static_cast<int>(r.pace.count()))) return false;
    }
    // The closing zero chunk goes out only after the full body; a cut one returned earlier, so a
    // chunked client sees it as incomplete.
    return !r.chunked || SendAll(fd, std::string("0\r\n\r\n"));
  }

  struct Worker {
    std::thread thread;
    // Shared between the thread and the list entry, so the flag doesn't depend on where the Worker
    // is stored.
    std::shared_ptr<std::atomic<bool>> done;
  };

  Handler handler_;
  int listen_ = -1;
  // The stop byte is never read, so the read end stays readable and wakes every waiting thread,
  // not just the first.
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};
  std::atomic<int> peak_{0};
  std::thread acceptor_;
  // Guards workers_ and requests_; the counters and stopping_ are atomic and are read without it.
  mutable std::mutex mutex_;
  std::list<Worker> workers_;
  std::vector<HttpRequestSeen> requests_;
};

}  // namespace vl::test
