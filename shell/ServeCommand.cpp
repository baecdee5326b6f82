// `vellora serve [PAGE] [--port N]`: the browser with the add-on, shown to a person in their own web
// browser on this machine, and driven by their pointer and keys.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <thread>

#include "../platform/ie/PageLoader.h"
#include "AddonTab.h"
#include "ShellCommand.h"
#include "serve/ServeServer.h"
#include "serve/ServeSession.h"
#include "vl/statefolder.h"
#include "vl/text.h"
#include "vl/wingdi.h"

extern char** environ;

namespace shell {
namespace {

struct ServeArgs {
  std::string page;
  int port = 0;
  bool open = true;
};

bool ParseArgs(const std::vector<std::string>& args, ServeArgs* out, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--port") {
      if (i + 1 >= args.size()) return *error = "--port needs a number", false;
      const std::string& n = args[++i];
      char* end = nullptr;
      const long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end || v < 1 || v > 65535) return *error = "--port needs a number from 1 to 65535", false;
      out->port = static_cast<int>(v);
    } else if (a == "--no-open") {
      out->open = false;
    } else if (!a.empty() && a[0] == '-') {
      return *error = "unknown option '" + a + "'", false;
    } else if (out->page.empty()) {
      out->page = a;
    } else {
      return *error = "only one PAGE can be given", false;
    }
  }
  return true;
}

bool HaveDesktop() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// The desktop's opener, when there is a desktop with one; it is left to run on its own.
void OpenInDesktopBrowser(const std::string& address) {
  if (!HaveDesktop()) return;
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string opener = std::string(dir) + "/xdg-open";
    if (access(opener.c_str(), X_OK) != 0) continue;
    const char* argv[] = {opener.c_str(), address.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opener.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
      std::cerr << "vellora: opened it in the desktop's browser\n";
      // xdg-open hands the address on and ends; reaped so that it leaves no zombie.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
    return;
  }
}

std::filesystem::path ScratchFolder() {
  std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/vellora-serve-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The platform draws the add-on's screen effects only where a screen shows them; here one does.
// The person watches the page: the zoom effect is drawn for them.
void TellPlatformAScreenShows() { vl::SetHasScreen(true); }

int RunServe(const std::vector<std::string>& args) {
  ServeArgs a;
  std::string error;
  if (!ParseArgs(args, &a, &error)) return Fail(error + " (see 'vellora serve --help')", 2);
  if (!a.page.empty() && vl::ie::SchemeOf(vl::FromUtf8(a.page)).size() <= 1 &&
      !std::filesystem::is_regular_file(a.page))
    return Fail("cannot read '" + a.page + "'");
  const std::string token = serve::RandomToken();
  if (token.empty()) return Fail("cannot read /dev/urandom for the session's token");
  const std::filesystem::path scratch = ScratchFolder();
  if (scratch.empty()) return Fail("cannot make a scratch folder for the pictures");

  // Signals are taken by this thread alone: every thread made from here on has them blocked.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a page closed mid-answer

  TellPlatformAScreenShows();
  if (!addontab::EnsureRegistered(&error)) return Fail(error);
  int status = 0;
  {
    serve::ServeSession session(a.page, scratch);
    if (!session.Start(&error)) {
      status = Fail(error);
    } else {
      serve::ServeServer server(session, token);
      const int port = server.Start(a.port);
      if (port < 0) {
        status = Fail(a.port ? "cannot listen on 127.0.0.1:" + std::to_string(a.port) + " (in use?)"
                             : std::string("cannot listen on 127.0.0.1"));
      } else {
        const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
        std::cout << address << std::endl;
        std::cerr << "vellora: serving on 127.0.0.1:" << port << " (Ctrl+C ends)\n";
        OpenInDesktopBrowser(address);
        int signal = 0;
        sigwait(&stop, &signal);
        std::cerr << "vellora: ending\n";
        server.Stop();
      }
      session.Stop();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}

}  // namespace

VL_SHELL_COMMAND(serve, "serve", "use the add-on by hand, in a web browser on this machine",
                 "Usage: vellora serve [PAGE] [--port N] [--no-open]\n\n"
                 "Opens PAGE (a file or a URL; a blank tab without one) in the browser with the add-on and\n"
                 "shows it as a web page on 127.0.0.1 only: the address field, back and forward, the tabs, the\n"
                 "add-on's button and the tab's window as the layout engine paints it. The pointer, the wheel\n"
                 "and the keys go to the page; boxes, menus and dialogs are answered there; printouts,\n"
                 "previews, saved pages and mails are offered for the browser to open or keep.\n\n"
                 "The address printed on standard output carries a random token; every request needs it.\n"
                 "It is opened with xdg-open when a desktop is there (--no-open: never). --port N listens\n"
                 "on port N instead of a free one. Ctrl+C (or SIGTERM) ends the session; closing the page\n"
                 "does not, and two pages on one address show the same tabs.\n",
                 &RunServe);

}  // namespace shell
