// `vellora batch [LIST|-] --out DIR ...`: many pages made printer friendly, each by a `vellora open` of
// its own in a state folder of its own, N at a time. A JSON-lines report in DIR says what became of
// each page, so that a second run does only what the first left undone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "../platform/html/HtmlParser.h"
#include "../platform/html/InnerText.h"
#include "AddonLibrary.h"
#include "CommandLine.h"
#include "InstalledData.h"
#include "ShellCommand.h"

// Spawn copies these entries, less three of them, into the environment of each child.
extern char** environ;

namespace shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: vellora batch [LIST|-] --out DIR [--do COMMAND]... [--print|--save] [--jobs N] [--timeout SECONDS]\n"
    "       [--width N] [--settings FILE.reg] [--retry]\n\n"
    "Makes every page of LIST printer friendly, as 'vellora open PAGE --do COMMAND... --print' does, and\n"
    "writes the results into DIR. LIST has one page a line (a file or an http URL; blank lines and lines\n"
    "starting with '#' are skipped); without LIST, or with '-', the pages are read from standard input.\n\n"
    "  --out DIR          where the results go (made when missing): NAME.pdf (--print, the default) or\n"
    "                     NAME.html (--save), NAME taken from the page's file or address\n"
    "  --do COMMAND       a toolbar command for every page, in order ('vellora list commands')\n"
    "  --print | --save   a PDF printout, or the page's markup as it is after the commands\n"
    "  --jobs N           pages worked on at once, each in a process of its own (default: the cores)\n"
    "  --timeout SECONDS  a page still working after this long is stopped and counted failed (default 120)\n"
    "  --width N          the tab's width in pixels\n"
    "  --settings FILE    a .reg file of settings every page starts with (page style, initial operation)\n"
    "  --retry            work again on the pages the report has as failed or empty\n\n"
    "Each page runs in a state folder of its own, a copy of one where the add-on is registered. Progress\n"
    "goes to standard error: a bar on a terminal, else a line per page. DIR/report.jsonl gets one JSON\n"
    "line per page as it finishes: page, output, status (ok, empty, failed), reason, selected (characters\n"
    "of the content selected on the page), text (characters of text in the result), seconds. A page the report already "
    "has is not worked on again, so a run that\n"
    "was stopped goes on where it stopped. Each page's messages are kept in DIR/.vellora-batch/logs.\n\n"
    "Exit status: 0 when every page of LIST came out with content, 1 when any failed or came out empty,\n"
    "2 on bad usage. To spread a long list over several machines, give each one a part of it\n"
    "(see the README: GNU parallel over ssh, or one job per part on a cluster's job runner).\n";

// Compared before blanks are trimmed, so padding counts: a line of 65536 bytes is taken, one of
// 65537 ends the reading of the list.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

struct Options {
  std::string list = "-";
  std::string out;
  std::vector<std::string> commands;
  bool save = false;
  // 0 stands for "not given" and cannot be typed, since --jobs starts at 1; Parse then puts in the
  // number of cores.
  int jobs = 0;
  int timeout = 120;
  // 0 leaves the width out of the child's arguments.
  int width = 0;
  std::string settings;
  bool retry = false;
};

// Takes the text only when strtol used all of it: "12x" stops at the x and is refused. A number
// too large for long comes back as the largest long, which the range check refuses. On failure
// *out keeps its old value.
bool ParseNumber(const std::string& text, int low, int high, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// Fills *o from the arguments, then checks what depends on several of them. Errors are written to
// *error and returned through the comma operator, whose last operand, false, is the result.
bool Parse(const std::vector<std::string>& args, Options* o, std::string* error) {
  bool listGiven = false, printGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue =
        a == "--out" || a == "--do" || a == "--jobs" || a == "--timeout" || a == "--width" || a == "--settings";
    // This test is what lets each branch below read args[++i] without looking at the size again.
    if (takesValue && i + 1 >= args.size()) return *error = a + " needs a value", false;
    if (a == "--out") o->out = args[++i];
    else if (a == "--do") o->commands.push_back(args[++i]);
    else if (a == "--settings") o->settings = args[++i];
    else if (a == "--jobs") {
      if (!ParseNumber(args[++i], 1, 1024, &o->jobs)) return *error = "--jobs takes 1 to 1024", false;
    } else if (a == "--timeout") {
      if (!ParseNumber(args[++i], 1, 86400, &o->timeout)) return *error = "--timeout takes 1 to 86400 seconds", false;
    } else if (a == "--width") {
      if (!ParseNumber(args[++i], 1, 20000, &o->width)) return *error = "--width takes 1 to 20000 pixels", false;
    } else if (a == "--print") printGiven = true;
    else if (a == "--save") o->save = true;
    else if (a == "--retry") o->retry = true;
    else if (a.size() > 1 && a[0] == '-') return *error = "unknown option '" + a + "'", false;
    else if (listGiven) return *error = "only one LIST can be given", false;
    else o->list = a, listGiven = true;
  }
  // Checked after the loop because the options may come in any order.
  if (o->out.empty()) return *error = "--out DIR is needed (see 'vellora batch --help')", false;
  if (printGiven && o->save) return *error = "--print and --save do not go together", false;
  // Commands and the settings file are checked here, before any folder is made or page started, so
  // that a typing error does not show up as a failure of every page.
  for (const std::string& c : o->commands)
    if (!CheckToolbarCommand(c, error)) return false;
  if (!o->settings.empty())
    if (const std::string why = WhyUnreadable(o->settings); !why.empty())
      return *error = "cannot read '" + o->settings + "': " + why, false;
  // hardware_concurrency() may return 0 when the number is not known; at least one page must run
  // or Work would never advance.
  if (o->jobs == 0) o->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return true;
}

// The blanks include \r, so a list with CRLF line ends names the same pages as one with LF. For "
// a.html\r" the first kept index is 1 and the last 6, which gives 6 characters.
std::string Trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// The pages in list order, each once.
bool ReadList(const std::string& list, std::vector<std::string>* pages, std::string* error) {
  // Stays unopened when the list is standard input.
  std::ifstream file;
  if (list != "-") {
    if (const std::string why = WhyUnreadable(list); !why.empty())
      return *error = "cannot read the list '" + list + "': " + why, false;
    file.open(list, std::ios::binary);
  }
  std::istream& in = list == "-" ? std::cin : file;
  // Duplicates are dropped after trimming. The report, the names and the results are all looked up
  // by this text, so a page must not appear twice.
  std::set<std::string> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.size() > kMaxLineBytes)
      return *error = list + ":" + std::to_string(number) + ": a line longer than 64 KiB is no page", false;
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (seen.insert(line).second) pages->push_back(line);
  }
  // The loop also ends at the normal end of the input, which sets eof and fail; only bad() tells
  // of a read error.
  if (in.bad()) return *error = "cannot read the list '" + list + "'", false;
  return true;
}

// True for a scheme of at least two characters followed by "://". A single letter there is taken
// for a drive, and a slash before the colon makes the text a path, since a slash is no scheme
// character.
bool IsUrl(const std::string& page) {
  const auto colon = page.find("://");
  return colon != std::string::npos && colon > 1 &&
         std::all_of(page.begin(), page.begin() + static_cast<long>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Makes a text usable as a file name: each run of other characters becomes one '-', and dashes and
// dots are cut from both ends, so the name is neither hidden nor "..". "My Page (1)" becomes
// "My-Page-1". When nothing is left the name is "page".
std::string Sanitized(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const bool keep = std::isalnum(c) || c == '.' || c == '_' || c == '-';
    if (keep) out += static_cast<char>(c);
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && (out.back() == '-' || out.back() == '.')) out.pop_back();
  while (!out.empty() && (out.front() == '-' || out.front() == '.')) out.erase(0, 1);
  // Leaves room for a number and an extension within the usual limit of 255 bytes for a file name.
  if (out.size() > 100) out.resize(100);
  return out.empty() ? "page" : out;
}

// A page's name and the name with its folder ("source" and "aclu-source"), for files and URLs alike.
std::pair<std::string, std::string> NameParts(const std::string& page) {
  fs::path p;
  if (IsUrl(page)) {
    // Scheme, query, fragment and closing slashes go first, so that the rest splits into folder
    // and file like a path: news/story.html?x=1 gives "story" and "news-story".
    std::string rest = page.substr(page.find("://") + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    p = rest;
  } else {
    p = fs::path(page).lexically_normal();
  }
  // A path that ends in a slash has neither stem nor file name; Sanitized then turns the empty
  // text into "page".
  std::string stem = p.has_stem() ? p.stem().string() : p.filename().string();
  std::string parent = p.parent_path().filename().string();
  return {Sanitized(stem), Sanitized(parent.empty() ? stem : parent + "-" + stem)};
}

// Output names that stay the same from run to run of the same list: the page's own name, with its
// folder's name where two pages share one, numbered where that is still not enough.
std::vector<std::string> OutputNames(const std::vector<std::string>& pages) {
  // The stems are counted in a first pass, because whether a page needs its folder's name depends
  // on pages further down the list. a/x.html, b/x.html and y.html give a-x, b-x and y.
  std::vector<std::pair<std::string, std::string>> parts;
  std::map<std::string, int> stems;
  for (const auto& page : pages) {
    parts.push_back(NameParts(page));
    ++stems[parts.back().first];
  }
  std::vector<std::string> names;
  std::map<std::string, int> used;
  for (const auto& [stem, withFolder] : parts) {
    std::string name = stems[stem] > 1 ? withFolder : stem;
    // a/x.html and a/x.htm both arrive here as a-x, and the second becomes a-x-2. Such a numbered
    // name can still equal another page's own name; KeepRecordedNames settles that.
    const int n = ++used[name];
    names.push_back(n == 1 ? name : name + "-" + std::to_string(n));
  }
  return names;
}

// What became of one page. The status is "ok", "empty" or "failed"; output is a file name within
// the output folder, set only once the result has been moved there.
struct Result {
  std::string page, output, status, reason;
  long long selected = 0;  // characters of what Auto Select (or the user's settings) selected
  long long text = -1;     // characters of text in the result; -1 when there is none
  double seconds = 0;
};

// An absent text count or output is written as null, so that those keys are in every line, while
// reason appears only when there is one. Seconds are rounded to hundredths: 3.14159 becomes 314
// and then 3.14.
nlohmann::json ToJson(const Result& r) {
  nlohmann::json j = {
      {"page", r.page}, {"status", r.status}, {"selected", r.selected}, {"seconds", std::round(r.seconds * 100) / 100}};
  j["text"] = r.text < 0 ? nlohmann::json() : nlohmann::json(r.text);
  j["output"] = r.output.empty() ? nlohmann::json() : nlohmann::json(r.output);
  if (!r.reason.empty()) j["reason"] = r.reason;
  return j;
}

// The last word on each page of earlier runs; lines that are not a report's are passed over.
std::map<std::string, Result> ReadReport(const fs::path& report) {
  std::map<std::string, Result> done;
  std::ifstream in(report, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Parsing without exceptions: a line cut short by a killed run comes back as a discarded
    // value, which is no object and is skipped below. The types are tested too, because the
    // conversions to string would throw.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("page") || !j["page"].is_string() || !j.contains("status") ||
        !j["status"].is_string())
      continue;
    // Only page, status and output are restored; the other fields keep their defaults.
    Result r;
    r.page = j["page"];
    r.status = j["status"];
    if (j.contains("output") && j["output"].is_string()) r.output = j["output"];
    // Runs append to the report, so a later line for the same page replaces the earlier one.
    done[r.page] = r;
  }
  return done;
}

// Characters other than blanks in the text of the saved page, as the page shows it; -1 when unreadable.
long long TextLength(const fs::path& markup) {
  // Finish relies on the difference between -1 and 0: 0 makes the page "empty", while -1 does not.
  std::ifstream in(markup, std::ios::binary);
  if (!in) return -1;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto doc = vl::html::ParseDocumentUtf8(bytes.str(), L"about:blank");
  if (!doc || !doc->body()) return 0;
  const std::wstring text = vl::html::InnerText(*doc->body());
  return std::count_if(text.begin(), text.end(), [](wchar_t c) { return !std::iswspace(c); });
}

// Runs vellora (this program) with the arguments in its own process group, so that a stopped page
// takes its Chromium along; standard error goes to the log, the state folder is the given one.
// The process id, or minus the error number.
pid_t Spawn(const std::vector<std::string>& args, const std::string& state, const fs::path& log) {
  std::error_code ec;
  // The link leads to the running program itself, whatever the search path or the current folder
  // is.
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) return -ec.value();
  std::vector<std::string> env;
  // The old values are left out rather than followed by new ones, since with a name twice in the
  // environment it would be unclear which one the child reads. The lengths 13, 16 and 7 include
  // the '='.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VELLORA_HOME=", 13) != 0 && std::strncmp(*e, "VELLORA_MACHINE=", 16) != 0 &&
        std::strncmp(*e, "TMPDIR=", 7) != 0)
      env.push_back(*e);
  env.push_back("VELLORA_HOME=" + state);
  env.push_back("VELLORA_MACHINE=" + state);
  // A page stopped at its deadline cannot clean up; its temporary files go with its state folder.
  env.push_back("TMPDIR=" + state + "/tmp");
  // argv and envp only borrow the characters of self, args and env, which must stay unchanged
  // until the process has been started.
  std::vector<char*> argv{const_cast<char*>(self.c_str())}, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only now that env is complete; growing the vector could move its strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // With no standard input of its own, a child cannot eat lines of a list that is being piped to
  // this program.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  // Truncated on each start, so a log holds the messages of the last process that was given it.
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group whose id is the child's process id, which is why Work can signal
  // kill(-pid). It also keeps a Ctrl-C on the terminal from reaching the children, so Work has to
  // stop them itself.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise be inherited, for instance an ignored SIGHUP when
  // this program runs under nohup.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  // A machine busy with other work may refuse a new process for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int err = posix_spawn(&pid, self.c_str(), &files, &attr, argv.data(), envp.data());
    if (err == 0) break;
    // posix_spawn returns the error number instead of setting errno; negated, it cannot be
    // mistaken for a process id.
    pid = -err;
    if (err != EAGAIN && err != ENOMEM) break;
    // The waits are 100, 200, 400 and 800 ms, then 1600 ms each, about 27 seconds over all 20
    // attempts. Other errors end the loop at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 << std::min(attempt, 4)));
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// Waits without a time limit and is used for the setup steps. A process that could not be started,
// could not be waited for or was ended by a signal gives -1, which callers treat like any other
// nonzero status.
int RunToEnd(const std::vector<std::string>& args, const std::string& state, const fs::path& log) {
  const pid_t pid = Spawn(args, state, log);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text of the last line that starts with "vellora: ", without those 9 characters; lines that
// other programs wrote into the log are passed over. Empty when there is no such line.
std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (line.rfind("vellora: ", 0) == 0) last = line.substr(9);
  return last;
}

// One file copied to its end, however its size changes meanwhile: the library's copy trusts the size it
// saw first and fails with a bare I/O error when the kernel sends less.
bool CopyFileContents(const fs::path& from, const fs::path& to, mode_t mode, std::string* why) {
  // O_NOFOLLOW makes the opening fail if the last part of the path is a symbolic link.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return *why = "cannot read '" + from.string() + "': " + std::strerror(errno), false;
  // The mask keeps the permission bits, and the process's umask still applies to a file created
  // here.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    *why = "cannot write '" + to.string() + "': " + std::strerror(errno);
    ::close(in);
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = (*why = "cannot read '" + from.string() + "': " + std::strerror(errno), false);
    if (got <= 0) break;
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    for (ssize_t put = 0; ok && put < got;) {
      const ssize_t n = ::write(out, buffer + put, got - put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = (*why = "cannot write '" + to.string() + "': " + std::strerror(errno), false);
      else put += n;
    }
    if (!ok) break;
  }
  ::close(in);
  // Some file systems report a failed write only on closing. An error found earlier keeps its own
  // message.
  if (::close(out) != 0 && ok) ok = (*why = "cannot write '" + to.string() + "': " + std::strerror(errno), false);
  return ok;
}

// The page's state folder made from the template: folders and plain files only (a socket or a pipe
// there is nobody's state, and opening a pipe would wait for a writer).
bool CopyFolder(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return *why = "cannot make '" + to.string() + "': " + ec.message(), false;
  // The error code ends the loop as well as the end of the tree does; the check after the loop
  // tells the two apart.
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    // The path below the template is kept: template/a/b becomes a/b under the new folder.
    const fs::path target = to / it->path().lexically_relative(from);
    // The status of the entry itself, not of a link's target, so symbolic links are neither folder
    // nor plain file here and are not copied.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) {
      fs::create_directories(target, ec);
      if (!ec) fs::permissions(target, status.permissions(), ec);
    } else if (fs::is_regular_file(status)) {
      if (!CopyFileContents(it->path(), target, static_cast<mode_t>(status.permissions()), why)) return false;
    }
    if (ec) return *why = "cannot make '" + target.string() + "': " + ec.message(), false;
  }
  if (ec) return *why = "cannot read '" + from.string() + "': " + ec.message(), false;
  return true;
}

// The handler does nothing but set this flag, which is all that is allowed without care in a
// signal handler; the loop in Work looks at it on every round.
volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// One run over the list. Run reads the report, settles the names, picks the pages still to do,
// prepares the template and lets Work start and collect the children. The pages run at the same
// time as processes, but this class works on a single thread, so its fields need no lock.
class Batch {
 public:
  Batch(Options o, std::vector<std::string> pages) : o_(std::move(o)), pages_(std::move(pages)) {
    out_ = fs::path(o_.out);
    work_ = out_ / ".vellora-batch";
    report_ = out_ / "report.jsonl";
    names_ = OutputNames(pages_);
  }

  int Run() {
    std::error_code ec;
    fs::create_directories(work_ / "logs", ec);
    if (ec) return Fail("cannot make '" + work_.string() + "': " + ec.message());
    // The report must be read before the names are settled and before Done is asked, as both look
    // into done_.
    done_ = ReadReport(report_);
    KeepRecordedNames();
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < pages_.size(); ++i)
      if (!Done(i)) todo.push_back(i);
    skipped_ = pages_.size() - todo.size();
    // With nothing left to do no template is made, and Summary alone still gives the exit status
    // from the recorded results.
    if (!todo.empty()) {
      if (int status = PrepareTemplate()) return status;
      // Appending keeps the lines of earlier runs, which a later run needs to know what is
      // finished.
      report_file_.open(report_, std::ios::binary | std::ios::app);
      if (!report_file_) return Fail("cannot write '" + report_.string() + "': " + std::strerror(errno));
      if (int status = Work(todo)) return status;
    }
    return Summary();
  }

 private:
  // A child at work. pid is also the id of its process group; output and markup lie in the state
  // folder, and are the same file with --save.
  struct Running {
    std::size_t index;
    pid_t pid;
    Clock::time_point start;
    fs::path state, log, output, markup;
  };

  std::string Extension() const { return o_.save ? ".html" : ".pdf"; }

  // When the list changed since the report was written, a page keeps the name it was given, and no new
  // page takes the name of another page's result.
  void KeepRecordedNames() {
    // Includes pages that are no longer in the list: their results still lie in the folder and
    // must not be overwritten.
    std::map<std::string, std::string> owner;  // result file -> page
    for (const auto& [page, r] : done_)
      if (!r.output.empty()) owner[r.output] = page;
    // Takes back the recorded name by cutting the extension, "a-x.pdf" to "a-x". A result of the
    // other kind does not count, and the page keeps its computed name.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      auto it = done_.find(pages_[i]);
      if (it != done_.end() && !it->second.output.empty() && HasExtension(it->second.output, {Extension().c_str()}))
        names_[i] = it->second.output.substr(0, it->second.output.size() - Extension().size());
    }
    std::set<std::string> taken;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const std::string base = names_[i];
      // Tries the name, then -2, -3 and so on, until no other page owns that result file and no
      // page earlier in this list has the name. The name enters taken only if the first test
      // passed. Names must differ because state folders and logs are called after them too.
      for (int n = 2;; ++n) {
        auto claimed = owner.find(names_[i] + Extension());
        if ((claimed == owner.end() || claimed->second == pages_[i]) && taken.insert(names_[i]).second) break;
        names_[i] = base + "-" + std::to_string(n);
      }
    }
  }
  fs::path Output(std::size_t i) const { return out_ / (names_[i] + Extension()); }

  // True when the page needs no work in this run.
  bool Done(std::size_t i) const {
    auto it = done_.find(pages_[i]);
    if (it == done_.end()) return false;
    if (it->second.status == "ok") {
      // A result deleted since, or one of the other kind (PDF or HTML), is made again.
      const std::string& output = it->second.output;
      std::error_code ec;
      return !output.empty() && HasExtension(output, {Extension().c_str()}) && fs::exists(out_ / output, ec);
    }
    // Failed and empty pages count as settled unless --retry was given.
    return !o_.retry;
  }

  // One state folder where the add-on is registered (and the settings given are set), copied for
  // every page: registering once instead of once a page.
  int PrepareTemplate() {
    template_ = work_ / "template";
    std::error_code ec;
    // Made anew in each run, so settings imported by an earlier run do not carry over.
    fs::remove_all(template_, ec);
    fs::create_directories(template_, ec);
    const fs::path log = work_ / "logs" / "setup.log";
    const std::vector<std::vector<std::string>> steps = {
        {"install", "--user"},
        // Pages of a batch never ask for updates.
        {"reg", "set", "HKCU\\Software\\Wendro\\Vellora", "AutoUpdate", "REG_DWORD", "0"}};
    // In this order, each step waiting for the one before, since all of them work on the same
    // state folder.
    for (const auto& step : steps)
      if (RunToEnd(step, template_.string(), log) != 0)
        return Fail("cannot prepare the pages' state folder (vellora " + step[0] + " failed; see " + log.string() +
                    ")");
    // Spawn empties the log for each step, so the last message in it is from this import. Status 2
    // marks the file as bad usage.
    if (!o_.settings.empty() &&
        RunToEnd({"reg", "import", fs::absolute(o_.settings).string()}, template_.string(), log) != 0)
      return Fail("cannot import the settings '" + o_.settings + "': " + LastLine(ReadAll(log)), 2);
    return 0;
  }

  // A file that cannot be opened gives an empty text, and LastLine then finds no reason in it.
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // False with the reason when the page cannot be started.
  bool Start(std::size_t i, Running* run, std::string* why) {
    // Fills *run, copies the template and starts the child without waiting for it; Work collects
    // it later and Finish judges it.
    run->index = i;
    run->state = work_ / "pages" / names_[i];
    run->log = work_ / "logs" / (names_[i] + ".log");
    run->output = run->state / ("out" + Extension());
    run->markup = o_.save ? run->output : run->state / "text.html";
    std::error_code ec;
    // A run that was killed may have left this folder behind, with a half-written result in it.
    fs::remove_all(run->state, ec);
    std::string copyWhy;
    // A disk that other work fills and empties may refuse a copy for a moment: one more try.
    if (!CopyFolder(template_, run->state, &copyWhy)) {
      // The second try begins from nothing rather than on top of a partial copy.
      fs::remove_all(run->state, ec);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!CopyFolder(template_, run->state, &copyWhy))
        return *why = "cannot make its state folder '" + run->state.string() + "': " + copyWhy, false;
    }
    // Spawn points TMPDIR here, so the folder has to exist before the child starts.
    fs::create_directories(run->state / "tmp", ec);
    if (ec) return *why = "cannot make its state folder '" + run->state.string() + "': " + ec.message(), false;
    // A file's path is made absolute, so that a name beginning with '-' is not read as an option.
    std::vector<std::string> args = {"open", IsUrl(pages_[i]) ? pages_[i] : fs::absolute(pages_[i]).string()};
    for (const auto& c : o_.commands) args.insert(args.end(), {"--do", c});
    if (o_.width) args.insert(args.end(), {"--width", std::to_string(o_.width)});
    // The markup as it is printed tells whether the result has any text at all.
    if (!o_.save) args.insert(args.end(), {"--save", run->markup.string()});
    // The result is written into the state folder and moved by Finish, so an unfinished one never
    // appears among the results.
    args.insert(args.end(), {o_.save ? "--save" : "--print", run->output.string()});
    // Taken after the copying, so the time limit covers the page's own work and not the wait for
    // the disk.
    run->start = Clock::now();
    run->pid = Spawn(args, run->state.string(), run->log);
    if (run->pid < 0) return *why = std::string("cannot start vellora open: ") + std::strerror(-run->pid), false;
    return true;
  }

  // What the page's own run said: the selection's size, and the last message when it failed.
  Result Finish(const Running& run, int status, bool timedOut) {
    Result r;
    r.page = pages_[run.index];
    r.seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
    const std::string log = ReadAll(run.log);
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      // Adds up lines such as "  main (345 characters)": the last " (" is found, the 12 characters
      // " characters)" must close the line, and the number between them is read. Several such
      // lines are summed.
      const auto open = line.rfind(" (");
      if (line.rfind("  ", 0) == 0 && open != std::string::npos && line.size() > open + 13 &&
          line.compare(line.size() - 12, 12, " characters)") == 0)
        r.selected += std::atoll(line.c_str() + open + 2);
    }
    std::error_code ec;
    // On an error file_size returns the largest value, which is above 0, so the error code has to
    // be looked at as well.
    const bool wrote = fs::file_size(run.output, ec) > 0 && !ec;
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    // Comes first because a page stopped at its deadline was killed, and would otherwise be
    // reported as ended by a signal.
    if (timedOut) {
      r.status = "failed";
      r.reason = "stopped after the page deadline of " + std::to_string(o_.timeout) + " s (--timeout)";
    } else if (!exited) {
      r.status = "failed";
      r.reason = std::string("vellora open ended by signal ") + strsignal(WTERMSIG(status));
    } else if (code == 3 || (code == 0 && (r.text = TextLength(run.markup)) == 0)) {
      // Reached by exit status 3, or by status 0 with markup that has no text. The text is counted
      // only for status 0, so after other endings r.text stays -1.
      r.status = "empty";
      r.reason = code == 3 ? LastLine(log) : "the result has no text";
    } else if (code != 0) {
      r.status = "failed";
      r.reason = LastLine(log);
      if (r.reason.empty()) r.reason = "vellora open exited with status " + std::to_string(code);
    } else if (!wrote) {
      r.status = "failed";
      r.reason = "vellora open wrote nothing";
    } else {
      r.status = "ok";
    }
    if (r.status == "ok") {
      // The work folder lies inside the output folder, so this is normally a rename within one
      // file system, which replaces an older result in one step.
      fs::rename(run.output, Output(run.index), ec);
      if (ec) r.status = "failed", r.reason = "cannot move the result into '" + o_.out + "': " + ec.message();
      else r.output = Output(run.index).filename().string();
    }
    // The last step, once the result has been moved and the text counted. The log is kept, as it
    // lies outside this folder.
    fs::remove_all(run.state, ec);
    return r;
  }

  void Record(const Result& r) {
    report_file_ << ToJson(r).dump() << "\n";
    // Flushed for each page, so that stopping this program later does not lose results already
    // reached.
    report_file_.flush();
    // done_ and finished_ are brought up to date before Progress, which reads both.
    done_[r.page] = r;
    ++finished_;
    Progress(&r);
  }

  // Keeps up to o_.jobs children going, looks at each in turn without blocking, and records those
  // that ended. Returns 0 when the whole list was worked through.
  int Work(const std::vector<std::size_t>& todo) {
    struct sigaction stop {
    }, oldInt{}, oldTerm{};
    // The handlers are set only while children run; before and after that the signals act as they
    // did.
    stop.sa_handler = OnStop;
    sigaction(SIGINT, &stop, &oldInt);
    sigaction(SIGTERM, &stop, &oldTerm);
    total_ = todo.size();
    std::vector<Running> running;
    std::size_t next = 0;
    const auto deadline = std::chrono::seconds(o_.timeout);
    Progress(nullptr);
    while ((next < todo.size() || !running.empty()) && !gStop) {
      while (next < todo.size() && running.size() < static_cast<std::size_t>(o_.jobs)) {
        Running run;
        std::string why;
        // A page that cannot be started is recorded as failed and takes no slot; the others go on.
        if (Start(todo[next], &run, &why)) running.push_back(run);
        else Record({pages_[todo[next]], "", "failed", why});
        ++next;
      }
      bool any = false;
      for (auto it = running.begin(); it != running.end();) {
        int status = 0;
        const bool late = Clock::now() - it->start > deadline;
        // The negative id signals the whole group, so helpers the page started end with it.
        if (late) kill(-it->pid, SIGKILL);
        // After the kill the wait may block, since the end is near; otherwise WNOHANG returns 0 at
        // once while the child still runs.
        if (waitpid(it->pid, &status, late ? 0 : WNOHANG) != it->pid) {
          ++it;
          continue;
        }
        kill(-it->pid, SIGKILL);  // whatever the page left running in its group
        Record(Finish(*it, status, late));
        it = running.erase(it);
        any = true;
      }
      // Pauses only when no child ended in this round; after an ending the free slot is filled
      // without delay.
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Children are left here only after a stop signal. They are killed, waited for and not
    // recorded, so the next run takes these pages up again.
    for (const Running& run : running) {
      kill(-run.pid, SIGKILL);
      waitpid(run.pid, nullptr, 0);
      std::error_code ec;
      fs::remove_all(run.state, ec);
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (bar_) std::cerr << "\n";
    if (gStop)
      return Fail("stopped; " + std::to_string(running.size()) + " page(s) were cut off, the report has " +
                      std::to_string(finished_) + " more (run again to go on)",
                  130);
    return 0;
  }

  // Called with null once, before the first page, and then with each recorded result.
  void Progress(const Result* r) {
    if (bar_) {
      // Pages that did not come out are named above the bar, which is then drawn again below.
      if (r && r->status != "ok")
        std::cerr << "\r\033[K"
                  << "vellora: batch: " << r->status << " " << r->page << ": " << r->reason << "\n";
      constexpr int kWidth = 30;
      // Whole cells only: 3 of 8 pages give 30 * 3 / 8 = 11 of 30.
      const int filled = total_ ? static_cast<int>(kWidth * finished_ / total_) : kWidth;
      const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
      // The time left at the pace so far, once there is a pace.
      const long left = finished_ ? std::lround(elapsed * (total_ - finished_) / finished_) : -1;
      char eta[32] = "";
      if (left >= 0) std::snprintf(eta, sizeof eta, "  %ld:%02ld left", left / 60, left % 60);
      // The carriage return draws over the previous bar, and the closing blanks cover what a
      // slightly longer line left behind.
      std::fprintf(stderr, "\r[%s%s] %zu/%zu pages  %zu failed  %zu empty%s   ", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), finished_, total_, Count("failed", true),
                   Count("empty", true), eta);
      std::fflush(stderr);
      return;
    }
    if (!r) {
      std::cerr << "vellora: batch: " << total_ << " page(s) to do, " << skipped_ << " done before, " << o_.jobs
                << " at a time\n";
      return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", r->seconds);
    std::cerr << "vellora: batch: [" << finished_ << "/" << total_ << "] " << r->status << " " << r->page;
    if (!r->output.empty()) std::cerr << " -> " << (out_ / r->output).string();
    if (!r->reason.empty()) std::cerr << ": " << r->reason;
    std::cerr << " (" << seconds << ")\n";
  }

  // Goes through the list and not through done_, which may hold pages of earlier lists that must
  // not enter the totals.
  std::size_t Count(const char* status, bool thisRun) const {
    std::size_t n = 0;
    for (const auto& page : pages_) {
      auto it = done_.find(page);
      if (it != done_.end() && it->second.status == status && (!thisRun || it->second.seconds > 0)) ++n;
    }
    return n;
  }

  // Counts results of this run and of earlier ones together, so the exit status is 0 only when
  // every page of the list is "ok", whenever that was reached.
  int Summary() {
    const std::size_t ok = Count("ok", false), empty = Count("empty", false), failed = Count("failed", false);
    std::cerr << "vellora: batch: " << pages_.size() << " page(s): " << ok << " ok, " << empty << " empty, " << failed
              << " failed (" << skipped_ << " done before this run); report in " << report_.string() << "\n";
    return ok == pages_.size() ? 0 : 1;
  }

  Options o_;
  std::vector<std::string> pages_, names_;
  fs::path out_, work_, report_, template_;
  // The latest result by page: first what the report says, then overwritten by Record.
  std::map<std::string, Result> done_;
  std::ofstream report_file_;
  std::size_t total_ = 0, finished_ = 0, skipped_ = 0;
  // A terminal gets a bar redrawn in place; a file or a pipe gets whole lines.
  bool bar_ = isatty(STDERR_FILENO);
  Clock::time_point started_ = Clock::now();
};

int RunBatch(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  // Parse can also fail because the add-on could not be loaded; that is a fault of the
  // installation and gives 1 instead of 2.
  if (!Parse(args, &o, &error)) return Fail(error, addon::Unavailable() ? 1 : 2);
  std::vector<std::string> pages;
  if (!ReadList(o.list, &pages, &error)) return Fail(error, 2);
  // A list of nothing but blank lines and comments ends here, before the output folder is made.
  if (pages.empty()) return Fail("the list '" + o.list + "' names no pages", 2);
  return Batch(std::move(o), std::move(pages)).Run();
}

}  // namespace

VL_SHELL_COMMAND(batch, "batch", "make many pages printer friendly, several at a time, with a report", kUsage,
                 &RunBatch);

}  // namespace shell
