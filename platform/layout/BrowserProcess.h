// The one headless Chromium of this process: started on first use, shared by every layout engine,
// gone with the process however it ends. Commands and their answers go through one DevTools pipe;
// events are queued for the session (tab) they belong to.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "DevToolsPipe.h"

namespace vl::layout {

class BrowserProcess {
 public:
  using Json = nlohmann::json;
  using EventHandler = std::function<void(const Json& event)>;

  static BrowserProcess& Instance();

  // The binary to start: $VELLORA_CHROMIUM, else "chromium" on the PATH; empty when there is none.
  static std::string Program();

  // Starts the browser unless it runs already; false when it cannot run in this process (then it never will).
  bool EnsureStarted();
  bool failed() const;
  std::string version() const;  // "Chromium 120.0.1.2", once started
  std::string failure() const;  // why it is not used

  // Gives up on the browser for the rest of the process: says why on standard error (once) and stops it.
  void Fail(const std::string& why);

  // Sends a command and waits for its answer; events of the session that arrive meanwhile go to onEvent.
  // Nothing when the browser broke or did not answer in time (it has failed then); a protocol error
  // comes back as the answer's "error" member.
  std::optional<Json> Call(const std::string& method, const Json& params, const std::string& session,
                           const EventHandler& onEvent = {});
  // Sends a command whose answer nobody waits for.
  bool Post(const std::string& method, const Json& params, const std::string& session);
  // Hands the session's queued events to onEvent until one satisfies done; false on a deadline or break.
  bool WaitFor(const std::string& session, const std::function<bool(const Json&)>& done, const EventHandler& onEvent);
  void DropSession(const std::string& session);

  // How long a single command may take, and the start-up ($VELLORA_CHROMIUM_TIMEOUT seconds shortens both).
  std::chrono::milliseconds commandDeadline() const { return commandDeadline_; }

  // Stops the browser and removes its profile; called at exit.
  void Shutdown();

 private:
  BrowserProcess();
  bool Start(std::string* why);
  bool Launch(const std::string& program, std::string* why);
  bool ReadOne(DevToolsPipe::Clock::time_point deadline);
  void Route(Json message);
  std::optional<Json> TakeReply(int id);

  mutable std::recursive_mutex mutex_;
  bool started_ = false;
  bool failed_ = false;
  bool told_ = false;
  std::string failure_;
  std::string version_;
  std::unique_ptr<DevToolsPipe> pipe_;
  pid_t keeper_ = -1;  // the small process that ends the browser when we end
  int lifeline_ = -1;  // its read end closes only when this process ends or lets go
  std::string profile_;
  int nextId_ = 0;
  std::unordered_map<int, Json> replies_;
  std::unordered_set<int> unwanted_;
  std::unordered_map<std::string, std::deque<Json>> events_;
  std::chrono::milliseconds commandDeadline_{10000};
  std::chrono::milliseconds startDeadline_{20000};
};

}  // namespace vl::layout
