// One DevTools connection over a pair of pipes: messages are JSON texts ended by a NUL byte.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vl::layout {

class DevToolsPipe {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes ownership of both descriptors.
  DevToolsPipe(int toBrowser, int fromBrowser);
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Writes one message whole; false when the browser went away or stopped reading before the deadline.
  bool Send(const std::string& message, Clock::time_point deadline);
  // The next complete message, or nothing when none arrived before the deadline or the pipe broke.
  std::optional<std::string> Receive(Clock::time_point deadline);
  bool broken() const { return broken_; }

  // A browser that sends more than this in one message is not one we talk to.
  static constexpr std::size_t kMaxMessage = std::size_t{1} << 30;

 private:
  std::optional<std::string> TakeMessage();

  int out_ = -1;
  int in_ = -1;
  bool broken_ = false;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no NUL
};

}  // namespace vl::layout
