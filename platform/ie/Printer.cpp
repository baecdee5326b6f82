#include "Printer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "DocumentAccess.h"
#include "PageLoader.h"
#include "Transcript.h"
#include "WebBrowser.h"
#include "vl/html.h"
#include "vl/statefolder.h"
#include "vl/text.h"

extern char** environ;

namespace vl::ie {
namespace {

std::mutex gDestinationMutex;
std::string gDestination;
std::atomic<int> gCounter{0};

// Extensions in any case: out.HTML is markup as much as out.html.
bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

void FireWindowEvent(IUnknown* doc, const wchar_t* type) {
  HtmlEventInit init;
  init.type = type;
  FireHtmlWindowEvent(doc, init, nullptr);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string FreshFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool PrintWithChromium(IUnknown* doc, const std::wstring& url, const std::string& pdf) {
  const std::string program = FindChromium();
  if (program.empty()) return false;
  const std::string work = FreshFolder("vellora-print-");
  if (work.empty()) return false;
  // The base element keeps the page's relative links working from the copy; the policy keeps the page's
  // scripts from running in Chromium, as they never run here.
  std::string href = ToUtf8(url);
  for (std::size_t at = 0; (at = href.find_first_of("\"<>&", at)) != std::string::npos;)
    href.replace(at, 1, "%" + std::string(1, "0123456789ABCDEF"[href[at] >> 4]) + "0123456789ABCDEF"[href[at] & 15]);
  std::string markup = ToUtf8(DocumentMarkup(doc));
  // After the doctype, which must come first to keep the page out of quirks mode.
  std::size_t head = 0;
  if (markup.size() > 9 && strncasecmp(markup.c_str(), "<!doctype", 9) == 0 && markup.find('>') != std::string::npos)
    head = markup.find('>') + 1;
  markup.insert(head, "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'\">"
                      "<base href=\"" + href + "\">");
  const std::string page = work + "/page.html";
  bool ok = false;
  if (WriteFile(page, markup)) {
    auto argv = ChromiumArguments(program, work + "/profile", pdf, ToUtf8(FileUrlFromPath(page)), geteuid() == 0);
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
    ok = RunProgram(argv, 120) == 0 && std::filesystem::file_size(pdf, ec) > 0 && !ec;
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return ok;
}

std::string DefaultTarget(const char* folder, const char* ext) {
  const std::string dir = StateFolder() + "/" + folder;
  EnsureFolder(dir);
  return dir + "/page-" + std::to_string(++gCounter) + ext;
}

std::wstring Print(IUnknown* doc, const std::wstring& url) {
  std::string target = PrintDestination();
  if (target.empty()) target = DefaultTarget("Printed", ".pdf");
  if (EndsWith(target, ".html") || EndsWith(target, ".htm")) {
    const bool ok = WriteFile(target, ToUtf8(DocumentMarkup(doc)));
    return FromUtf8(target) + (ok ? L" (html)" : L" (failed)");
  }
  if (PrintWithChromium(doc, url, target)) return FromUtf8(target) + L" (pdf, chromium)";
  const bool ok = PaintDocumentPdf(doc, target);
  return FromUtf8(target) + (ok ? L" (pdf)" : L" (failed)");
}

std::wstring Preview(IUnknown* doc) {
  std::string target = PrintDestination();
  std::string folder;
  if (!target.empty()) {
    auto dot = target.find_last_of("./");
    folder = (dot != std::string::npos && target[dot] == '.' ? target.substr(0, dot) : target) + "-preview";
  } else {
    folder = DefaultTarget("Preview", "");
  }
  const int pages = PaintDocumentPages(doc, folder);
  return FromUtf8(folder) + L" (" + std::to_wstring(pages) + (pages == 1 ? L" page)" : L" pages)");
}

}  // namespace

void SetPrintDestination(const std::string& path) {
  std::lock_guard lock(gDestinationMutex);
  gDestination = path;
}

std::string PrintDestination() {
  std::lock_guard lock(gDestinationMutex);
  return gDestination;
}

void PrintDocument(WebBrowser& browser, bool preview) {
  ComPtr<IHTMLDocument2> doc = browser.document();
  if (!doc) return;
  FireWindowEvent(doc.get(), L"beforeprint");
  SetHtmlMedium(doc.get(), L"print");
  const std::wstring what = preview ? Preview(doc.get()) : Print(doc.get(), browser.url());
  SetHtmlMedium(doc.get(), L"screen");
  FireWindowEvent(doc.get(), L"afterprint");
  RecordBrowserEvent(preview ? L"preview" : L"print", what);
}

std::vector<std::string> ChromiumArguments(const std::string& program, const std::string& profileDir,
                                           const std::string& pdfPath, const std::string& pageUrl, bool asRoot) {
  std::vector<std::string> argv = {program,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync"};
  if (asRoot) argv.push_back("--no-sandbox");  // Chromium refuses to run as root with its sandbox
  argv.push_back("--user-data-dir=" + profileDir);
  argv.push_back("--no-pdf-header-footer");
  argv.push_back("--print-to-pdf=" + pdfPath);
  argv.push_back(pageUrl);
  return argv;
}

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string list = path;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vl::ie
