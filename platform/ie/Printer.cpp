/*
 * Prints or previews a page with the program's own layout engine, keeps the print settings, and
 * has helpers to find and run Chromium as a separate process. PrintDocument leads a job: it tells
 * the page, switches it to the print medium, paints, switches back, tells the page again and
 * records the result. Settings are read when a job runs, so a change counts from the next read on.
 * For the paper, a chosen size goes before the page's own style, and that before the locale's.
 */
#include "Printer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <strings.h>

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <optional>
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
#include "vl/layout.h"
#include "vl/statefolder.h"
#include "vl/text.h"

extern char** environ;

namespace vl::ie {
namespace {

// Guards the destination, the paper and the margin. The getters return copies, so the lock is not
// held while a page is painted.
std::mutex gDestinationMutex;
std::string gDestination;
// Empty means that nobody chose a paper, which is not the same as choosing the default: only then
// may the page's style decide.
std::optional<PaperSize> gPaper;
std::atomic<bool> gHeaderFooter{false};
std::optional<double> gMargin;
std::atomic<int> gCounter{0};

std::optional<PaperSize> ChosenPaper() {
  std::lock_guard lock(gDestinationMutex);
  return gPaper;
}

// Extensions in any case: out.HTML is markup as much as out.html.
bool EndsWith(const std::string& s, const char* suffix) {
  // The length is tested first; otherwise a string shorter than the suffix would be read from
  // before its start.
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

std::string DefaultTarget(const char* folder, const char* ext) {
  const std::string dir = StateFolder() + "/" + folder;
  EnsureFolder(dir);
  // Prints and previews draw on one counter: a first print gets page-1.pdf and a preview after it
  // page-2. Counting starts again in a new process, so names can come back.
  return dir + "/page-" + std::to_string(++gCounter) + ext;
}

std::wstring DocumentTitle(IUnknown* doc) {
  ComPtr<IHTMLDocument2> d;
  std::wstring title;
  if (SUCCEEDED(doc->QueryInterface(IID_IHTMLDocument2, d.put_void())) && d) d->get_title(&title);
  return title;
}

// The page as the add-on left it goes to paper through the document's own layout engine: what was
// laid out is what is printed, and no second browser is started.
std::wstring Print(IUnknown* doc, const std::wstring& url, bool headerFooter) {
  std::string target = PrintDestination();
  if (target.empty()) target = DefaultTarget("Printed", ".pdf");
  // The destination's extension chooses the format: .html or .htm gets the markup as it stands
  // now, and any other name gets a PDF.
  if (EndsWith(target, ".html") || EndsWith(target, ".htm")) {
    const bool ok = WriteFile(target, ToUtf8(DocumentMarkup(doc)));
    return FromUtf8(target) + (ok ? L" (html)" : L" (failed)");
  }
  PdfOptions options;
  PaperSize paper = PrintPaper();
  // PrintPaper has already fallen back to the locale's paper, so the page's own size may replace
  // it only if no paper was chosen.
  if (!ChosenPaper())
    if (auto asked = DocumentPageSize(doc)) paper = {asked->first, asked->second};
  options.paperWidth = paper.width;
  options.paperHeight = paper.height;
  // With neither a chosen margin nor one from the page, the default in PdfOptions stands.
  if (auto chosen = PrintMargin()) options.margin = *chosen;
  else if (auto margin = DocumentPageMargin(doc)) options.margin = *margin;  // as the page style says
  options.title = ToUtf8(DocumentTitle(doc));
  options.url = ToUtf8(url);
  options.headerFooter = headerFooter;
  const bool ok = PaintDocumentPdf(doc, target, options);
  return FromUtf8(target) + (ok ? L" (pdf)" : L" (failed)");
}

std::wstring Preview(IUnknown* doc) {
  std::string target = PrintDestination();
  std::string folder;
  if (!target.empty()) {
    // "/tmp/out.pdf" gives "/tmp/out-preview". Stopping at a slash as well keeps a dot in a folder
    // name from cutting the path short.
    auto dot = target.find_last_of("./");
    folder = (dot != std::string::npos && target[dot] == '.' ? target.substr(0, dot) : target) + "-preview";
  } else {
    folder = DefaultTarget("Preview", "");
  }
  const int pages = PaintDocumentPages(doc, folder);
  return FromUtf8(folder) + L" (" + std::to_wstring(pages) + (pages == 1 ? L" page)" : L" pages)");
}

// The country of a locale name ("en_US.UTF-8" gives "US").
std::string CountryOf(const char* name) {
  if (!name) return {};
  std::string s = name;
  const auto underscore = s.find('_');
  if (underscore == std::string::npos) return {};
  // In "en_US.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters are
  // taken. Without a dot or '@' the count becomes huge and substr stops at the end of the string.
  return s.substr(underscore + 1, s.find_first_of(".@", underscore) - underscore - 1);
}

// The first variable that is set and not empty wins, in the order in which the C library looks up
// a locale category.
const char* PaperLocaleName() {
  for (const char* var : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return nullptr;
}

}  // namespace

// Sizes are in pixels of 1/96 inch: 210 mm * 96 / 25.4 is about 793.7, and Letter's 8.5 by 11
// inches give 816 by 1056.
PaperSize PaperA4() { return {210 * 96 / 25.4, 297 * 96 / 25.4}; }
PaperSize PaperLetter() { return {816, 1056}; }

std::optional<PaperSize> PaperByName(const std::string& name) {
  std::string lower;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can have as plain char.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "a4") return PaperA4();
  if (lower == "letter") return PaperLetter();
  return std::nullopt;
}

PaperSize LocalePaper() {
  // What `locale -k LC_PAPER` tells (millimetres), when the locale is installed.
  if (locale_t l = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr))) {
    // For these two items glibc returns the number itself in place of a string pointer, so the
    // result is converted and must not be dereferenced.
    const auto height = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, l)));
    const auto width = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, l)));
    freelocale(l);
    // Zero, negative or absurdly large sizes are not believed, and the country list decides
    // instead.
    if (width > 0 && height > 0 && width < 2000 && height < 2000) return {width * 96 / 25.4, height * 96 / 25.4};
  }
  // Not installed: the countries that print on Letter.
  static const char* const kLetter[] = {"US", "CA", "MX", "PH", "CL", "CO", "VE", "PR"};
  const std::string country = CountryOf(PaperLocaleName());
  for (const char* c : kLetter)
    if (country == c) return PaperLetter();
  return PaperA4();
}

// Passing an empty value takes the choice back, so the page's style or the locale decides again.
void SetPrintPaper(std::optional<PaperSize> paper) {
  std::lock_guard lock(gDestinationMutex);
  gPaper = paper;
}

PaperSize PrintPaper() {
  if (auto chosen = ChosenPaper()) return *chosen;
  return LocalePaper();
}

void SetPrintMargin(std::optional<double> margin) {
  std::lock_guard lock(gDestinationMutex);
  gMargin = margin;
}

std::optional<double> PrintMargin() {
  std::lock_guard lock(gDestinationMutex);
  return gMargin;
}

void SetPrintHeaderFooter(bool on) { gHeaderFooter = on; }
bool PrintHeaderFooter() { return gHeaderFooter; }

void SetPrintDestination(const std::string& path) {
  std::lock_guard lock(gDestinationMutex);
  gDestination = path;
}

std::string PrintDestination() {
  std::lock_guard lock(gDestinationMutex);
  return gDestination;
}

void PrintDocument(WebBrowser& browser, bool preview, std::optional<bool> headerFooter) {
  ComPtr<IHTMLDocument2> doc = browser.document();
  if (!doc) return;
  // Fired before painting, so that whatever the handlers change in the page shows up on paper.
  FireWindowEvent(doc.get(), L"beforeprint");
  SetHtmlMedium(doc.get(), L"print");
  // A headerFooter given for this job overrides the stored setting; a preview uses neither.
  const std::wstring what =
      preview ? Preview(doc.get()) : Print(doc.get(), browser.url(), headerFooter.value_or(PrintHeaderFooter()));
  // The screen medium is back before afterprint, so its handlers find the page in its normal
  // state.
  SetHtmlMedium(doc.get(), L"screen");
  FireWindowEvent(doc.get(), L"afterprint");
  RecordBrowserEvent(preview ? L"preview" : L"print", what);
}

// Each argument is an element of its own and RunProgram uses no shell, so paths with spaces need
// no quoting.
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
  // The test includes the end of the list so that an empty last entry counts: for "/bin:" start
  // reaches 5, the length, and yields one more, empty, folder.
  while (start <= list.size()) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      // An empty entry in PATH stands for the current folder.
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Returns the program's exit code, or -1 if it could not be started, ran out of time or was ended
// by a signal. argv[0] must be a path, because posix_spawn does not search PATH.
int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // These pointers lead into argv's own strings, so argv must stay unchanged until the program has
  // been started.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With all three streams on /dev/null the child cannot wait for input, and its output does not
  // mix with this process's.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  // A steady clock keeps the time limit right even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can watch the
    // deadline, looking again every 20 ms.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vl::ie
