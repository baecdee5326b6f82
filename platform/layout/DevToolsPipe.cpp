/*
 * Carries NUL-terminated messages to and from a browser over two non-blocking descriptors, with
 * poll doing the waiting so that a deadline bounds it. Send writes a framed message piece by
 * piece; Receive collects bytes in buffer_ until TakeMessage can cut a message out. Both share
 * broken_: once it is set, Send refuses at once, while Receive still hands out complete messages
 * it already holds.
 */
#include "DevToolsPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl::layout {

namespace {
// Rounds down, so less than a millisecond counts as expired. The result is never negative, because
// poll would take that as waiting without end.
int MillisecondsLeft(DevToolsPipe::Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DevToolsPipe::Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A write to a browser that died must not kill us with SIGPIPE: the signal is held back on this thread
// and a pending one taken away again, so the rest of the process keeps its own handling.
ssize_t WriteQuietly(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const ssize_t n = write(fd, data, size);
  // Saved at once, since the signal calls below may change errno and Send decides by it.
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}
}  // namespace

DevToolsPipe::DevToolsPipe(int toBrowser, int fromBrowser) : out_(toBrowser), in_(fromBrowser) {
  SetNonBlocking(out_);
  SetNonBlocking(in_);
}

DevToolsPipe::~DevToolsPipe() {
  if (out_ >= 0) close(out_);
  if (in_ >= 0) close(in_);
}

bool DevToolsPipe::Send(const std::string& message, Clock::time_point deadline) {
  if (broken_) return false;
  std::string framed = message;
  framed.push_back('\0');
  std::size_t done = 0;
  while (done < framed.size()) {
    const ssize_t n = WriteQuietly(out_, framed.data() + done, framed.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd p{out_, POLLOUT, 0};
    const int wait = MillisecondsLeft(deadline);
    if (wait == 0 || poll(&p, 1, wait) == 0) return false;  // too slow, but maybe not dead
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
  }
  if (done == framed.size()) return true;
  broken_ = true;
  return false;
}

// scanned_ spares a second search of old bytes: with "ab" held and "c", NUL, "d" arriving, the
// search starts at 2, finds the NUL at 3, returns "abc" and keeps "d" with scanned_ back at 0.
std::optional<std::string> DevToolsPipe::TakeMessage() {
  const auto nul = buffer_.find('\0', scanned_);
  if (nul == std::string::npos) {
    scanned_ = buffer_.size();
    return std::nullopt;
  }
  std::string message = buffer_.substr(0, nul);
  buffer_.erase(0, nul + 1);
  scanned_ = 0;
  return message;
}

std::optional<std::string> DevToolsPipe::Receive(Clock::time_point deadline) {
  for (;;) {
    if (auto message = TakeMessage()) return message;
    if (broken_) return std::nullopt;
    if (buffer_.size() > kMaxMessage) {
      broken_ = true;
      return std::nullopt;
    }
    char chunk[1 << 16];
    const ssize_t n = read(in_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // Zero bytes means the other end is closed, so no further message can come.
    if (n == 0) {
      broken_ = true;
      return std::nullopt;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      broken_ = true;
      return std::nullopt;
    }
    pollfd p{in_, POLLIN, 0};
    const int wait = MillisecondsLeft(deadline);
    if (wait == 0) return std::nullopt;
    const int ready = poll(&p, 1, wait);
    if (ready == 0) return std::nullopt;
    // An interrupted poll goes round again with the time that is left; a hangup shows in the next
    // read.
    if (ready < 0 && errno != EINTR) {
      broken_ = true;
      return std::nullopt;
    }
  }
}

}  // namespace vl::layout
