/*
 * Opens a message in the desktop's own composer by running xdg-email as a separate process. Find
 * gives the program's path, or an empty path that callers must check. Arguments then lays out the
 * vector that Start passes on unchanged. No state is kept between the calls.
 */
#include "MailComposer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace vl::mail {
namespace {

bool HasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::filesystem::path OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    // With no colon left, substr takes the whole remainder and the next line empties rest, which
    // ends the loop after the last folder.
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the current folder: never run from there
    std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

std::filesystem::path MailComposer::Find() {
  if (!HasDesktop()) return {};
  return OnPath("xdg-email");
}

// Empty subject and body are left out along with their options. Each value is an element of its
// own, so spaces and quotes in it need no escaping.
std::vector<std::string> MailComposer::Arguments(const MimeMessage& message,
                                                 const std::vector<std::filesystem::path>& attachments) {
  std::vector<std::string> args = {"xdg-email", "--utf8"};
  if (!message.subject.empty()) args.insert(args.end(), {"--subject", message.subject});
  for (const Mailbox& m : message.cc) args.insert(args.end(), {"--cc", m.address});
  for (const Mailbox& m : message.bcc) args.insert(args.end(), {"--bcc", m.address});
  if (!message.text.empty()) args.insert(args.end(), {"--body", message.text});
  for (const auto& a : attachments) args.insert(args.end(), {"--attach", a.string()});
  // plain addresses never start with '-', so they cannot be taken for options
  for (const Mailbox& m : message.to) args.push_back(m.address);
  return args;
}

// True means only that the process was started; its exit status is dropped.
bool MailComposer::Start(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // These pointers borrow the strings in args, which must stay unchanged until posix_spawn
  // returns. The list has to end with a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // reap it whenever it ends so that no zombie is left behind
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace vl::mail
