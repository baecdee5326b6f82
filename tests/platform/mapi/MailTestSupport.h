// Shared by the mail library's tests: a fresh state folder, running a program, reading the outbox,
// and reading a stored message back through Python's standard mail parser.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vl/mapi.h"
#include "vl/uidriver.h"

// Gives mail tests a private state folder, a way to send a message and ways to look at what was
// stored. The fixture points the library at a new folder before each test; a test queues the
// dialog answers it needs, fills in a message and sends it, then lists the outbox. A stored
// message can be run through a Python script whose hex output is turned back into a multimap of
// fields. The environment and the UI driver are shared by the whole process, so the fixture resets
// them for each test.
extern char** environ;

namespace mailtest {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which lets a caller poll for one that
// does not exist yet.
inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Runs argv[0] found on PATH with the arguments; exit status and standard output.
struct RunResult {
  // Stays -1 when the program could not be started or did not exit by itself, so 0 always means a
  // normal, successful end.
  int status = -1;
  std::string out;
};
// The argument list must not be empty. No shell is involved, so the arguments reach the program as
// they are; standard error is not captured.
inline RunResult Run(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  // The spawn call wants non-const pointers. They point into the caller's strings, which outlive
  // the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading; while it is open, the read loop would
  // never see the end of the output.
  close(fds[1]);
  RunResult r;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    // Waits only after the output is drained: a child with more to say than the pipe holds would
    // block and never exit.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(fds[0]);
  return r;
}

// Starts an interpreter on each call; a missing python3 gives a nonzero status and so false.
inline bool HavePython() { return Run({"python3", "-c", "import email"}).status == 0; }

// What a standard mail reader makes of a message: fields mapped to their values (in order).
using Parsed = std::multimap<std::string, std::string>;

// Two digits make one byte, so "4142" gives "AB". An odd last digit is dropped.
inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every value is printed as hex of its UTF-8 bytes so that nothing in it can confuse the reader here.
inline constexpr const char* kReader = R"PY(
import sys, email
from email import policy
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=policy.default)
def out(k, v):
    if isinstance(v, str): v = v.encode('utf-8')
    print(k + '\t' + v.hex())
for k in msg.keys(): out('header', k)
for k in ('From', 'To', 'Cc', 'Bcc'):
    h = msg[k]
    if h is None: continue
    for a in h.addresses:
        out(k + '.address', a.addr_spec)
        out(k + '.name', a.display_name)
for k in ('Subject', 'Message-ID', 'MIME-Version'):
    if msg[k] is not None: out(k, str(msg[k]))
if msg['Date'] is not None and msg['Date'].datetime is not None: out('Date', 'parsed')
out('type', msg.get_content_type())
defects = len(msg.defects)
for part in msg.iter_parts():
    defects += len(part.defects)
    if part.get_content_disposition() == 'attachment':
        out('attachment.type', part.get_content_type())
        out('attachment.name', part.get_filename() or '')
        out('attachment.data', part.get_payload(decode=True))
    else:
        out('text', part.get_content())
out('defects', str(defects))
longest = max(len(l) for l in raw.split(b'\r\n'))
out('longest', str(longest))
)PY";

// If the script fails the map is empty, so a lookup finds no values. Hex holds neither tabs nor
// line breaks, so one line is one value and the first tab ends the key.
inline Parsed ReadWithPython(const fs::path& eml) {
  RunResult r = Run({"python3", "-c", kReader, eml.string()});
  Parsed p;
  if (r.status != 0) return p;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t tab = line.find('\t');
    if (tab != std::string::npos) p.emplace(line.substr(0, tab), Unhex(line.substr(tab + 1)));
  }
  return p;
}

// A multimap keeps equal keys in the order they were inserted, so addresses come back in the order
// the script printed them.
inline std::vector<std::string> All(const Parsed& p, const std::string& key) {
  std::vector<std::string> out;
  auto [b, e] = p.equal_range(key);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}
// Anything but exactly one value gives a text such as "<2 values>", which fails a comparison and
// shows the count in its message.
inline std::string One(const Parsed& p, const std::string& key) {
  auto v = All(p, key);
  return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " values>";
}

// A fresh state folder per test, no desktop, and no compose handler left from another test.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vl-mail-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("VELLORA_HOME", home_.c_str(), 1);
    // A test that wants a desktop sets the variable itself; clearing it here undoes that for the
    // next test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    vl::UiDriver::Instance().ClearAnswers();
    vl::UiDriver::Instance().ClearTranscript();
  }
  void TearDown() override {
    vl::UiDriver::Instance().ClearAnswers();
    // With an error code the removal does not throw for file system errors, so teardown is not cut
    // short.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  fs::path Outbox() const { return home_ / "Mail" / "Outbox"; }
  std::vector<fs::path> Messages() const {
    std::vector<fs::path> out;
    // When there is no outbox yet, the error code makes the loop run zero times and the list is
    // empty. The order of the files is unspecified.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Outbox(), ec))
      if (e.path().extension() == ".eml") out.push_back(e.path());
    return out;
  }
  // The file lies in the state folder and goes with it at teardown.
  fs::path MakeFile(const std::string& name, const std::string& content) const {
    fs::path p = home_ / name;
    WriteAll(p, content);
    return p;
  }
  // The user's answer to the next compose dialog: Send (1) or Cancel (2).
  void AnswerCompose(bool send) { vl::UiDriver::Instance().QueueDialog({}, send ? 1 : 2); }
  std::vector<vl::TranscriptEntry> Dialogs() const {
    std::vector<vl::TranscriptEntry> out;
    for (auto& e : vl::UiDriver::Instance().Transcript())
      if (e.kind == vl::TranscriptEntry::Kind::Dialog) out.push_back(e);
    return out;
  }
  // An unknown id gives a text naming it, so a failed comparison tells which control was absent.
  static std::wstring ControlText(const vl::TranscriptEntry& e, int id) {
    for (const auto& c : e.controls)
      if (c.id == id) return c.text;
    return L"<no control " + std::to_wstring(id) + L">";
  }

  fs::path home_;
};

// Builds a message from plain strings; the records point into this object.
struct Mail {
  std::string subject;
  std::string from;
  std::vector<std::pair<ULONG, std::string>> recipients;   // class, address
  std::vector<std::pair<std::string, std::string>> files;  // path, display name
  // Goes out only along with an originator record, so a name without an address needs
  // blankOriginator set.
  std::string fromName;
  bool blankOriginator = false;  // an originator record with nothing in it, instead of none

  // The records are built anew on each call and last until it returns, so one object can be sent
  // repeatedly, with changes in between. The result is the library's own return code.
  ULONG Send(FLAGS flags = 0, LHANDLE session = 0) {
    std::vector<MapiRecipDesc> recips;
    for (auto& [cls, addr] : recipients) {
      MapiRecipDesc r;
      r.ulRecipClass = cls;
      r.lpszAddress = addr.data();
      recips.push_back(r);
    }
    std::vector<MapiFileDesc> descs;
    for (auto& [path, name] : files) {
      MapiFileDesc f;
      f.lpszPathName = path.data();
      f.lpszFileName = name.data();
      descs.push_back(f);
    }
    MapiRecipDesc orig;
    orig.ulRecipClass = MAPI_ORIG;
    orig.lpszAddress = from.data();
    orig.lpszName = fromName.data();
    MapiMessage m;
    m.lpszSubject = subject.data();
    // An empty address normally means a null originator; with blankOriginator the record is passed
    // although its strings are empty.
    m.lpOriginator = from.empty() && !blankOriginator ? nullptr : &orig;
    m.nRecipCount = static_cast<ULONG>(recips.size());
    // Taken after the loop, as growing the vector moves its records. An empty list is passed as
    // null with a count of zero.
    m.lpRecips = recips.empty() ? nullptr : recips.data();
    m.nFileCount = static_cast<ULONG>(descs.size());
    m.lpFiles = descs.empty() ? nullptr : descs.data();
    return MAPISendMail(session, 0, &m, flags, 0);
  }
};

}  // namespace mailtest
