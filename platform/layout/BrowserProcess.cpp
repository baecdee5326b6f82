/*
 * Forks a keeper process that in turn starts Chromium, then talks JSON with the browser over two
 * pipes. No thread is set aside for reading: whichever caller waits in Call or WaitFor pulls
 * messages in and files them for everyone, answers by command id and events by session. One
 * recursive mutex guards this state, so an event handler may send commands while its caller still
 * holds the lock. EnsureStarted has to succeed first, since Call and Post give up without a pipe.
 * Failing is final: Fail and Shutdown both drop the pipe and set failed_, and waiting loops notice
 * the missing pipe and return.
 */
#include "BrowserProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

extern char** environ;

namespace vl::layout {

namespace {
using Clock = DevToolsPipe::Clock;

// A variable that is set but empty counts as unset. The last choice carries the user id, so that
// users sharing /tmp get separate folders.
std::string RunFolder() {
  if (const char* run = std::getenv("VELLORA_RUN"); run && *run) return run;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/vellora";
  return "/tmp/vellora-" + std::to_string(getuid());
}

// Profiles of processes that died before their keeper could clean up (a keeper killed with them).
void RemoveStaleProfiles(const std::string& folder) {
  std::error_code ec;
  // With an error code instead of exceptions, a folder that cannot be read simply yields no
  // entries.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("chromium-", 0) != 0) continue;
    // The prefix is 9 characters long, so "chromium-4711-Ab3dEf" gives 4711: the number ends at
    // the second dash. Launch must keep the process id in that place.
    const long pid = std::strtol(name.c_str() + 9, nullptr, 10);
    // Signal 0 only asks whether the process exists. Just ESRCH proves it gone; a refusal such as
    // EPERM means it lives under another user, and its profile stays.
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// The first entry doubles as argv[0], the path execve runs. With --remote-debugging-pipe Chromium
// reads commands from descriptor 3 and writes to 4, which is where Launch puts the pipes.
std::vector<std::string> Arguments(const std::string& program, const std::string& profile) {
  std::vector<std::string> args = {
      program, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe",
      // Geometry as a desktop browser at the viewport's full width.
      "--hide-scrollbars", "--force-color-profile=srgb",
      "--blink-settings=primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,"
      "availablePointerTypes=4",
      // Pages of other tabs are laid out and painted as if shown.
      "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding", "--disable-back-forward-cache", "--disable-extensions",
      "--disable-default-apps", "--disable-breakpad", "--disable-dev-shm-usage", "--no-default-browser-check",
      "--mute-audio", "--export-tagged-pdf", "--renderer-process-limit=8",
      // Every request of a page is answered by us. Frames stay in the page's
      // process, where its interception sees them, and whatever might slip
      // past finds neither a resolver nor a route: its proxy is a closed
      // local port.
      "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
      "--disable-site-isolation-trials",
      "--disable-features=Translate,MediaRouter,OptimizationHints,DialMediaRouteProvider,"
      "IsolateOrigins,site-per-process"};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses to run as root with its sandbox
  args.push_back("about:blank");
  return args;
}

// Moves a descriptor above the standard ones and those the browser expects, so dup2 cannot clobber it.
int Lift(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 10); }

// The variable can only shorten a deadline: against a fallback of 10000 ms, "2.5" gives 2500 ms
// while "30" still gives 10000. Text that is no number, zero or a negative value leaves the
// fallback.
std::chrono::milliseconds DeadlineFromEnvironment(std::chrono::milliseconds fallback) {
  const char* text = std::getenv("VELLORA_CHROMIUM_TIMEOUT");
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || seconds <= 0) return fallback;
  return std::min(fallback, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
}

void ShutdownAtExit() { BrowserProcess::Instance().Shutdown(); }
}  // namespace

BrowserProcess& BrowserProcess::Instance() {
  // Never destroyed: engines of other threads may still talk to it while statics go away.
  static BrowserProcess* instance = new BrowserProcess();
  return *instance;
}

BrowserProcess::BrowserProcess()
    : commandDeadline_(DeadlineFromEnvironment(std::chrono::milliseconds(10000))),
      startDeadline_(DeadlineFromEnvironment(std::chrono::milliseconds(20000))) {}

std::string BrowserProcess::Program() {
  // A named binary is returned unchecked; Start tests whether it can be run and reports its name
  // if not.
  if (const char* named = std::getenv("VELLORA_CHROMIUM"); named && *named) return named;
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string list = path;
  // The comparison includes the end of the list so that a trailing colon counts: "/bin:" has size
  // 5, the second round starts at 5 and finds an empty entry, which stands for the current
  // directory.
  for (std::size_t start = 0; start <= list.size();) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
    struct stat st {};
    // Directories usually pass the execute test as well, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

bool BrowserProcess::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

std::string BrowserProcess::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::string BrowserProcess::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Holds the lock through the whole start-up, so threads that come meanwhile wait and then see the
// outcome.
bool BrowserProcess::EnsureStarted() {
  std::lock_guard lock(mutex_);
  if (failed_) return false;
  if (started_) return true;
  // Set before the attempt, so that there is only ever one.
  started_ = true;
  std::string why;
  if (!Start(&why)) {
    Fail(why);
    return false;
  }
  return !failed_;
}

// A running process is not enough: the browser counts as started once it has answered a first
// command. version_ is filled in last, and until then Call applies the longer start-up deadline.
bool BrowserProcess::Start(std::string* why) {
  const std::string program = Program();
  if (program.empty()) {
    *why = "no chromium on the PATH";
    return false;
  }
  if (access(program.c_str(), X_OK) != 0) {
    *why = program + " cannot be run (" + std::strerror(errno) + ")";
    return false;
  }
  if (!Launch(program, why)) return false;
  const auto answer = Call("Browser.getVersion", Json::object(), "");
  // When Call gave up it has already recorded the closer reason through Fail, and that one is
  // kept.
  if (!answer) {
    *why = failure_.empty() ? program + " did not answer" : failure_;
    return false;
  }
  const Json* found =
      answer->contains("result") && (*answer)["result"].is_object() && (*answer)["result"].contains("product")
          ? &(*answer)["result"]["product"]
          : nullptr;
  if (!found || !found->is_string()) {
    *why = program + " does not speak the DevTools protocol";
    return false;
  }
  const std::string product = found->get<std::string>();
  const auto slash = product.find('/');
  version_ = "Chromium " + (slash == std::string::npos ? product : product.substr(slash + 1));
  return true;
}

// Sets up three processes: this one, the keeper, and the browser as the keeper's child. Two pipes
// carry the protocol; the third, life, carries no data and serves only to tell the keeper that
// this process has closed its end or died.
bool BrowserProcess::Launch(const std::string& program, std::string* why) {
  const std::string folder = RunFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  RemoveStaleProfiles(folder);
  // mkdtemp replaces the six X in place, so templ holds the real path afterwards.
  std::string templ = folder + "/chromium-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(templ.data())) {
    *why = "cannot make a browser profile in " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  profile_ = templ;

  int toBrowser[2], fromBrowser[2], life[2];
  if (pipe2(toBrowser, O_CLOEXEC) != 0) return *why = "no pipe", false;
  if (pipe2(fromBrowser, O_CLOEXEC) != 0) return *why = "no pipe", false;
  if (pipe2(life, O_CLOEXEC) != 0) return *why = "no pipe", false;
  const int browserIn = Lift(toBrowser[0]), browserOut = Lift(fromBrowser[1]);
  close(toBrowser[0]);
  close(fromBrowser[1]);

  // Everything the children need is made before fork: after it only async-signal-safe calls are allowed.
  const std::vector<std::string> args = Arguments(program, profile_);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const char* rm[] = {"/bin/rm", "-rf", "--", profile_.c_str(), nullptr};
  // The ends that stay with this process. The keeper has to close its copies: while it held the
  // write end of life itself, it would never read the end of file it waits for.
  const int ours[] = {toBrowser[1], fromBrowser[0], life[1]};

  const pid_t keeper = fork();
  if (keeper < 0) {
    *why = std::string("cannot start a process (") + std::strerror(errno) + ")";
    return false;
  }
  if (keeper == 0) {
    // The keeper: single-threaded, so the browser's parent-death signal is tied to its one thread. It
    // waits until this process ends (the lifeline reads end of file) or the browser ends, then kills the
    // browser's whole process group and removes the profile.
    for (int fd : ours) close(fd);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // An interrupt from the terminal reaches the whole foreground group; the keeper must outlive
    // it to clean up.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &ignore, nullptr);
    const pid_t self = getpid();
    const pid_t browser = fork();
    if (browser == 0) {
      // Parent and child both set the group, so it exists whichever of them runs first.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers only a parent that dies after prctl. If the keeper was gone
      // before, the parent id has changed already and the browser must not start.
      if (getppid() != self) _exit(127);
      struct sigaction dflt {};
      dflt.sa_handler = SIG_DFL;
      // Ignored signals stay ignored across execve, so the defaults are put back for the browser.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &dflt, nullptr);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);  // its console chatter is not ours to show
      }
      // The copies dup2 makes lack the close-on-exec flag, so these two survive execve.
      dup2(browserIn, 3);
      dup2(browserOut, 4);
      // Closes every descriptor from 5 up, including those other code of this process opened
      // without close-on-exec.
      syscall(SYS_close_range, 5U, ~0U, 0U);
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    if (browser > 0) {
      setpgid(browser, browser);
      close(browserIn);
      close(browserOut);
      for (;;) {
        pollfd p{life[0], POLLIN, 0};
        // A closed lifeline wakes the poll at once; the timeout is there for the browser's own
        // end, noticed within about 200 ms.
        const int ready = poll(&p, 1, 200);
        if (ready > 0) {
          char c;
          if (read(life[0], &c, 1) <= 0) break;
        }
        int status = 0;
        if (waitpid(browser, &status, WNOHANG) == browser) break;
      }
      // The negative id addresses the whole group, which takes in helper processes that outlived
      // the browser itself.
      kill(-browser, SIGKILL);
      kill(browser, SIGKILL);
      waitpid(browser, nullptr, 0);
    }
    // rm takes over the keeper's process id, so the waitpid in Shutdown also waits until the
    // profile is deleted. This is reached directly when the browser could not be forked.
    execv(rm[0], const_cast<char* const*>(rm));
    _exit(0);
  }
  keeper_ = keeper;
  // Without closing these, this process would hold a write end of the browser's output and never
  // see it end.
  close(browserIn);
  close(browserOut);
  close(life[0]);
  lifeline_ = life[1];
  pipe_ = std::make_unique<DevToolsPipe>(toBrowser[1], fromBrowser[0]);
  static const bool registered = (std::atexit(&ShutdownAtExit), true);
  (void)registered;
  return true;
}

// The first reason sticks, and the message appears once however many threads fail. Callers find
// pipe_ empty afterwards and must not use it.
void BrowserProcess::Fail(const std::string& why) {
  std::lock_guard lock(mutex_);
  if (!failed_) {
    failed_ = true;
    failure_ = why;
  }
  if (!told_) {
    told_ = true;
    std::cerr << "vellora: Chromium is not used (" << failure_ << "); pages are laid out by the light engine\n";
  }
  Shutdown();
}

// May be called repeatedly: each resource is marked as released once handled. The pipe goes first
// to let the browser quit by itself, then the lifeline, on which the keeper kills what remains.
void BrowserProcess::Shutdown() {
  std::lock_guard lock(mutex_);
  pipe_.reset();  // the browser reads the end of its pipe and quits
  if (lifeline_ >= 0) {
    close(lifeline_);
    lifeline_ = -1;
  }
  if (keeper_ > 0) {
    // The keeper kills what is left and removes the profile; wait for it a little, never for long.
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until) {
      const pid_t done = waitpid(keeper_, nullptr, WNOHANG);
      // ECHILD means the keeper was already reaped elsewhere, so there is nothing left to wait
      // for.
      if (done == keeper_ || (done < 0 && errno == ECHILD)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    keeper_ = -1;
  }
  // A deliberate stop counts as failure too, which keeps EnsureStarted from starting a second
  // browser.
  if (!failed_) {
    failed_ = true;
    if (failure_.empty()) failure_ = "stopped";
  }
}

// A message with an id is an answer: dropped if it belongs to a Post, else kept until its Call
// fetches it, perhaps on another thread. The rest are events; those without a session go under the
// empty name.
void BrowserProcess::Route(Json message) {
  if (message.contains("id") && message["id"].is_number_integer()) {
    const int id = message["id"].get<int>();
    if (unwanted_.erase(id)) return;
    replies_[id] = std::move(message);
    return;
  }
  const auto sid = message.find("sessionId");
  const std::string session = sid != message.end() && sid->is_string() ? sid->get<std::string>() : std::string();
  auto& queue = events_[session];
  queue.push_back(std::move(message));
  // Sessions nobody reads (the browser's own) keep only their latest events.
  if (queue.size() > 4096) queue.pop_front();
}

// True means the pipe still works, not that a message came: a timeout returns true as well. Text
// that is no JSON object is skipped.
bool BrowserProcess::ReadOne(Clock::time_point deadline) {
  if (!pipe_) return false;
  auto text = pipe_->Receive(deadline);
  if (!text) return !pipe_->broken();
  Json message = Json::parse(*text, nullptr, false);
  if (!message.is_discarded() && message.is_object()) Route(std::move(message));
  return true;
}

std::optional<BrowserProcess::Json> BrowserProcess::TakeReply(int id) {
  auto it = replies_.find(id);
  if (it == replies_.end()) return std::nullopt;
  Json reply = std::move(it->second);
  replies_.erase(it);
  return reply;
}

bool BrowserProcess::Post(const std::string& method, const Json& params, const std::string& session) {
  std::unique_lock lock(mutex_);
  if (!pipe_) return false;
  Json message{{"id", ++nextId_}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  // Noted before sending, so that Route knows to discard the answer whoever reads it.
  unwanted_.insert(nextId_);
  // Invalid UTF-8 in the parameters is replaced; by default dump would throw.
  if (!pipe_->Send(message.dump(-1, ' ', false, Json::error_handler_t::replace), Clock::now() + commandDeadline_)) {
    Fail("its pipe broke or stalled");
    return false;
  }
  return true;
}

// Alternates between looking for its answer, handing out the session's events and reading one more
// message, until the deadline.
std::optional<BrowserProcess::Json> BrowserProcess::Call(const std::string& method, const Json& params,
                                                         const std::string& session, const EventHandler& onEvent) {
  std::unique_lock lock(mutex_);
  if (!pipe_) return std::nullopt;
  const int id = ++nextId_;
  Json message{{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  const auto limit = version_.empty() ? startDeadline_ : commandDeadline_;
  const auto deadline = Clock::now() + limit;
  if (!pipe_->Send(message.dump(-1, ' ', false, Json::error_handler_t::replace), deadline)) {
    Fail(pipe_ && pipe_->broken() ? "its pipe broke" : method + " could not be sent in time");
    return std::nullopt;
  }
  for (;;) {
    if (auto reply = TakeReply(id)) return reply;
    // Events are served during the wait because the answer may depend on them, as when a page's
    // paused requests need a reply first.
    if (onEvent) {
      auto& queue = events_[session];
      while (!queue.empty()) {
        Json event = std::move(queue.front());
        // Taken off the queue before the handler runs, which may send commands of its own or fail
        // the browser.
        queue.pop_front();
        onEvent(event);
        if (!pipe_) return std::nullopt;
      }
      if (auto reply = TakeReply(id)) return reply;
    }
    if (Clock::now() >= deadline) {
      // Four characters of the seconds are kept: 10000 ms reads "10.0" and 2500 ms reads "2.50".
      Fail(method + " got no answer within " + std::to_string(limit.count() / 1000.0).substr(0, 4) + " s");
      return std::nullopt;
    }
    // Short slices, so that other threads' engines get the pipe between them.
    if (!ReadOne(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)))) {
      Fail("it ended or its pipe broke");
      return std::nullopt;
    }
    // This frees the mutex only at the outermost level. During start-up EnsureStarted holds it as
    // well, so other threads stay out until that is over.
    lock.unlock();
    lock.lock();
    // Another thread may have failed the browser while the lock was free.
    if (!pipe_) return std::nullopt;
  }
}

// The event that satisfies done is consumed without reaching onEvent, and those queued behind it
// stay for the next Call or WaitFor. Events queued before this call count too.
bool BrowserProcess::WaitFor(const std::string& session, const std::function<bool(const Json&)>& done,
                             const EventHandler& onEvent) {
  std::unique_lock lock(mutex_);
  const auto deadline = Clock::now() + commandDeadline_;
  for (;;) {
    if (!pipe_) return false;
    auto& queue = events_[session];
    while (!queue.empty()) {
      Json event = std::move(queue.front());
      queue.pop_front();
      if (done(event)) return true;
      if (onEvent) onEvent(event);
      if (!pipe_) return false;
    }
    if (Clock::now() >= deadline) {
      Fail("a page did not finish loading within " + std::to_string(commandDeadline_.count() / 1000) + " s");
      return false;
    }
    if (!ReadOne(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)))) {
      Fail("it ended or its pipe broke");
      return false;
    }
    lock.unlock();
    lock.lock();
  }
}

void BrowserProcess::DropSession(const std::string& session) {
  std::lock_guard lock(mutex_);
  events_.erase(session);
}

}  // namespace vl::layout
