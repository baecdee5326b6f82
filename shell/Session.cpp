/*
 * Turns one line of text into one action on the browser's current tab. Run splits the line, picks
 * the handler by its first word and then waits until the tabs are idle, so the next line sees a
 * settled page. Handlers reach the page through OnCurrentTab, which runs a lambda on the tab's own
 * thread and lets it fill in locals of the caller. Wrong wording gives kMalformed, while a missing
 * tab, a refused action or an unmet expectation gives kExpectFailed, each with a message. Between
 * lines the session itself keeps just its base folder and the counters of the last mark.
 */
#include "Session.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../platform/html/ComObjects.h"
#include "../platform/html/DocumentLayout.h"
#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/DocumentAccess.h"
#include "../platform/ie/PageLoader.h"
#include "../platform/ie/Printer.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/uidriver.h"

namespace shell {

using vl::ie::BrowserHost;
using vl::ie::Tab;

namespace {

// Accepts an optional minus and digits, with no plus sign, blanks or trailing text; out is written
// on success alone.
bool ToInt(const std::string& s, int* out) {
  // Nine characters at most keep std::stoi in range: the largest input, 999999999, is below
  // 2147483647, so it cannot throw.
  if (s.empty() || s.size() > 9) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and would make std::stoi throw.
  if (i == s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  *out = std::stoi(s);
  return true;
}

// Resolves against the working directory and folds "." and ".." by text alone, so the file need
// not exist yet. If the working directory cannot be read, the path comes back as given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// Runs fn on the current tab's thread; false when there is no tab.
bool OnCurrentTab(const std::function<void(Tab&)>& fn) {
  Tab* tab = BrowserHost::Instance().Current();
  if (!tab) return false;
  // Callers capture locals by reference and read them right after this returns, so they depend on
  // Run having finished fn by then.
  return SUCCEEDED(tab->Run([&] { fn(*tab); }));
}

// Every document the tab shows: the page and its frames, depth first.
void CollectDocuments(vl::ie::WebBrowser* b, std::vector<ComPtr<IHTMLDocument2>>* out) {
  // A browser without a document adds nothing itself, but its frames are still visited.
  if (!b) return;
  if (auto doc = b->document()) out->push_back(doc);
  for (auto* f : b->Frames()) CollectDocuments(f, out);
}

// How many elements of the current tab's pages match the selector; -1 when it is not a valid one.
long CountInTab(const std::string& selector) {
  long found = 0;
  bool invalid = false;
  OnCurrentTab([&](Tab& t) {
    std::vector<ComPtr<IHTMLDocument2>> docs;
    CollectDocuments(t.browser(), &docs);
    for (auto& doc : docs) {
      const long n = vl::ie::CountMatches(doc.get(), vl::FromUtf8(selector));
      // One page rejecting the selector makes the whole result -1, whatever the other pages
      // counted.
      if (n < 0) invalid = true;
      else found += n;
    }
  });
  return invalid ? -1 : found;
}

// How often the tab's page was changed (any node, attribute or style) and fully laid out; false
// without a page. Reading the layout count lays out a changed page first, as any geometry read does.
bool PageCounters(std::uint64_t* changes, int* layouts) {
  // Looks at the tab's top page alone, not at its frames. On false neither output has been
  // touched.
  bool have = false;
  OnCurrentTab([&](Tab& t) {
    auto doc = t.browser() ? t.browser()->document() : nullptr;
    auto* object = doc ? vl::html::DocumentObject::Of(doc.get()) : nullptr;
    auto* layout = object ? vl::html::DocumentLayout::Of(object->doc()) : nullptr;
    // Each step above yields null when the one before it did, so this single test covers a missing
    // browser, document or layout.
    if (!layout) return;
    *layouts = layout->Engine().LayoutCount();
    *changes = object->doc().version();
    have = true;
  });
  return have;
}

}  // namespace

// With count 0 every word is split off. SplitWords("expect text a  b", 2) gives "expect", "text"
// and "a  b": blanks inside the rest survive, those around it are dropped.
std::vector<std::string> SplitWords(const std::string& line, std::size_t count) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Trailing blanks end here, so no empty word is ever returned.
    if (i >= line.size()) break;
    // Reached only with text left over. A line with nothing after its first count words returns no
    // rest, which callers detect by the size of the result.
    if (count && words.size() == count) {
      std::string rest = line.substr(i);
      while (!rest.empty() && isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
      words.push_back(rest);
      break;
    }
    std::size_t start = i;
    while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

Session::Session(std::string baseDir) : baseDir_(std::move(baseDir)) {}

// Goes through the process-wide BrowserHost, so it closes the tabs that are open there, not a list
// kept by this session.
Session::~Session() { BrowserHost::Instance().CloseAll(); }

std::wstring Session::PageUrl(const std::string& page) const {
  const std::wstring wide = vl::FromUtf8(page);
  // "C:" would look like a scheme; real schemes are longer than one letter.
  if (vl::ie::SchemeOf(wide).size() > 1) return wide;
  std::filesystem::path p(page);
  if (p.is_relative()) p = std::filesystem::path(baseDir_) / p;
  return vl::ie::FileUrlFromPath(Absolute(p.string()));
}

// The words in w serve the handlers with fixed arguments; those that take free text also get the
// line, since joining w would lose runs of blanks.
Session::Status Session::Run(const std::string& raw, std::string* message) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const Words w = SplitWords(line);
  // A comment must start the line: a '#' further on is an ordinary word and reaches the handler as
  // an argument.
  if (w.empty() || w[0][0] == '#') return kOk;
  const std::string& verb = w[0];
  Status status;
  if (verb == "open") status = Open(w, message);
  else if (verb == "navigate") status = Navigate(w, message);
  else if (verb == "tab") status = SelectTab(w, message);
  else if (verb == "close") status = Close(message);
  else if (verb == "size") status = Size(w, message);
  else if (verb == "press") status = Press(w, message);
  else if (verb == "move" || verb == "click" || verb == "down" || verb == "up" || verb == "drag")
    status = Pointer(w, message);
  else if (verb == "key") status = Key(w, message);
  else if (verb == "toolbar") status = Toolbar(w, message);
  else if (verb == "answer") status = Answer(SplitWords(line, 1).back(), message);
  else if (verb == "print") status = Print(w, message);
  else if (verb == "save") status = Save(w, message);
  else if (verb == "wait") status = Wait(w, message);
  else if (verb == "reg") status = Reg(w, line, message);
  else if (verb == "mark") status = Mark(message);
  else if (verb == "expect") status = Expect(w, line, message);
  else {
    *message = "unknown action '" + verb + "'";
    // Returns without waiting, as nothing was started.
    return kMalformed;
  }
  // Also reached after a failed action, so work it did start is finished before the caller closes
  // the session.
  BrowserHost::Instance().WaitIdle();
  return status;
}

Session::Status Session::Open(const Words& w, std::string* message) {
  if (w.size() != 2) return *message = "usage: open PAGE", kMalformed;
  BrowserHost::Instance().OpenTab(PageUrl(w[1]));
  return kOk;
}

Session::Status Session::Navigate(const Words& w, std::string* message) {
  if (w.size() != 2) return *message = "usage: navigate PAGE", kMalformed;
  const std::wstring url = PageUrl(w[1]);
  // The URL was built from the script's folder, so a relative PAGE does not depend on the page now
  // shown.
  if (!OnCurrentTab([&](Tab& t) { t.browser()->Navigate(url); })) return *message = "no tab is open", kExpectFailed;
  return kOk;
}

Session::Status Session::SelectTab(const Words& w, std::string* message) {
  int n = 0;
  if (w.size() != 2 || !ToInt(w[1], &n)) return *message = "usage: tab N", kMalformed;
  // Scripts count tabs from 1, the host from 0. Testing n < 1 first keeps "tab 0" from wrapping to
  // a huge unsigned index.
  if (n < 1 || !BrowserHost::Instance().Select(static_cast<std::size_t>(n - 1)))
    return *message = "there is no tab " + w[1], kExpectFailed;
  return kOk;
}

Session::Status Session::Close(std::string* message) {
  auto& host = BrowserHost::Instance();
  if (!host.CloseTab(host.CurrentIndex())) return *message = "no tab is open", kExpectFailed;
  return kOk;
}

Session::Status Session::Size(const Words& w, std::string* message) {
  int width = 0, height = 0;
  if (w.size() != 3 || !ToInt(w[1], &width) || !ToInt(w[2], &height) || width < 1 || height < 1 || width > 20000 ||
      height > 20000)
    return *message = "usage: size W H (1 to 20000 pixels)", kMalformed;
  if (!OnCurrentTab([&](Tab& t) { t.Resize(width, height); })) return *message = "no tab is open", kExpectFailed;
  return kOk;
}

// Words are rejoined with single blanks, so a button name may hold several words; a bare "press"
// passes an empty name, which stands for the first button.
Session::Status Session::Press(const Words& w, std::string* message) {
  std::string joined;
  for (std::size_t i = 1; i < w.size(); ++i) joined += (i > 1 ? " " : "") + w[i];
  const std::wstring name = vl::FromUtf8(joined);
  // Starts as a failure and is set on the tab's thread, so "no tab" and "no such button" can be
  // told apart.
  HRESULT hr = E_FAIL;
  if (!OnCurrentTab([&](Tab& t) { hr = t.PressButton(name); })) return *message = "no tab is open", kExpectFailed;
  if (FAILED(hr)) return *message = "no command-bar button could be pressed", kExpectFailed;
  return kOk;
}

// This only queues the answer, so the line has to come before the action that raises the box, menu
// or dialog.
Session::Status Session::Answer(const std::string& rest, std::string* message) {
  std::string error;
  if (!vl::UiDriver::Instance().QueueScript(rest, &error)) return *message = error, kMalformed;
  return kOk;
}

Session::Status Session::Print(const Words& w, std::string* message) {
  if (w.size() != 2) return *message = "usage: print FILE.pdf|FILE.html", kMalformed;
  // Set before ExecWB, which prints without a prompt. Unlike PAGE names, the output path is taken
  // from the working directory, not the script's folder.
  vl::ie::SetPrintDestination(Absolute(w[1]));
  HRESULT hr = E_FAIL;
  if (!OnCurrentTab(
          [&](Tab& t) { hr = t.browser()->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr); }))
    return *message = "no tab is open", kExpectFailed;
  if (FAILED(hr)) return *message = "the page cannot be printed", kExpectFailed;
  return kOk;
}

Session::Status Session::Save(const Words& w, std::string* message) {
  if (w.size() != 2) return *message = "usage: save FILE", kMalformed;
  std::wstring markup;
  bool haveDoc = false;
  OnCurrentTab([&](Tab& t) {
    // haveDoc is kept apart from the markup so that a page with empty markup still counts as
    // loaded.
    if (auto doc = t.browser()->document()) markup = vl::ie::DocumentMarkup(doc.get()), haveDoc = true;
  });
  if (!haveDoc) return *message = "no page is loaded", kExpectFailed;
  std::ofstream out(w[1], std::ios::binary | std::ios::trunc);
  out << vl::ToUtf8(markup);
  // This one test also catches a file that could not be opened, since a failed open leaves the
  // stream in a failed state.
  if (!out) return *message = "cannot write '" + w[1] + "'", kExpectFailed;
  return kOk;
}

Session::Status Session::Wait(const Words& w, std::string* message) {
  int ms = 0;
  if (w.size() != 2 || !ToInt(w[1], &ms) || ms < 0 || ms > 600000) return *message = "usage: wait MS", kMalformed;
  // Holds up the script's thread alone; the tabs' threads go on working meanwhile. The limit of
  // 600000 is ten minutes.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return kOk;
}

// reg KEY VALUE dword N | reg KEY VALUE sz TEXT: one value of the state folder's registry.
Session::Status Session::Reg(const Words& w, const std::string& line, std::string* message) {
  const char* usage = "usage: reg KEY VALUE dword N | reg KEY VALUE sz TEXT (VALUE @ is the default value)";
  // Keeps TEXT whole: "reg K V sz a  b" gives five parts, the last being "a  b".
  const Words parts = SplitWords(line, 4);
  if (w.size() < 5 || parts.size() != 5 || (parts[3] != "dword" && parts[3] != "sz"))
    return *message = usage, kMalformed;
  HKEY root = nullptr;
  std::wstring path;
  if (!vl::SplitRegistryPath(vl::FromUtf8(parts[1]), &root, &path))
    return *message = "bad key '" + parts[1] + "'", kMalformed;
  std::vector<BYTE> data;
  DWORD type = REG_SZ;
  if (parts[3] == "dword") {
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is octal 8 and "10" is ten.
    const unsigned long long v = std::strtoull(parts[4].c_str(), &end, 0);
    // strtoull would accept a minus and wrap it round, hence the test on the first character. A
    // number too long for it comes back as the largest value and fails the range check.
    if (parts[4][0] == '-' || *end || v > 0xFFFFFFFFull) return *message = usage, kMalformed;
    type = REG_DWORD;
    // Lowest byte first: 258 is stored as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<BYTE>(v >> shift));
  } else {
    // REG_SZ data is UTF-16LE with its terminator.
    for (char16_t u : vl::ToUtf16(vl::FromUtf8(parts[4])) + u'\0') {
      // Low byte, then high byte, so "A" becomes 41 00 00 00 with its terminator.
      data.push_back(static_cast<BYTE>(u));
      data.push_back(static_cast<BYTE>(u >> 8));
    }
  }
  HKEY key = nullptr;
  // Opens the key or creates it when it is not there, so a script need not prepare the path.
  LONG err = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (err == ERROR_SUCCESS) {
    // An empty name addresses the key's default value.
    const std::wstring name = parts[2] == "@" ? std::wstring() : vl::FromUtf8(parts[2]);
    // The size is in bytes and includes the terminator added above.
    err = RegSetValueEx(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  if (err != ERROR_SUCCESS)
    return *message = "the registry refused " + parts[1] + " (error " + std::to_string(err) + ")", kExpectFailed;
  return kOk;
}

Session::Status Session::Mark(std::string* message) {
  // The members are filled directly; when no page is loaded they keep the values of an earlier
  // mark.
  if (!PageCounters(&markedChanges_, &markedLayouts_)) return *message = "no page is loaded", kExpectFailed;
  marked_ = true;
  return kOk;
}

// Both readings come from whichever tab is current at the time, so they compare meaningfully only
// if mark and check run on the same tab.
Session::Status Session::ExpectUnchanged(std::string* message) {
  if (!marked_) return *message = "expect unchanged needs a mark before it", kMalformed;
  std::uint64_t changes = 0;
  int layouts = 0;
  if (!PageCounters(&changes, &layouts)) return *message = "no page is loaded", kExpectFailed;
  if (changes == markedChanges_ && layouts == markedLayouts_) return kOk;
  *message = "since the mark the page was changed " + std::to_string(changes - markedChanges_) +
             " time(s) and laid out " + std::to_string(layouts - markedLayouts_) + " time(s)";
  return kExpectFailed;
}

// expect count N SELECTOR: exactly N elements of the tab's pages match.
Session::Status Session::ExpectCount(const std::string& rest, std::string* message) {
  const Words parts = SplitWords(rest, 1);
  int want = 0;
  if (parts.size() != 2 || !ToInt(parts[0], &want) || want < 0)
    return *message = "usage: expect count N SELECTOR", kMalformed;
  const long found = CountInTab(parts[1]);
  if (found < 0) return *message = "'" + parts[1] + "' is not a valid selector", kMalformed;
  if (found == want) return kOk;
  *message = "expected " + parts[0] + " of '" + parts[1] + "' but found " + std::to_string(found);
  return kExpectFailed;
}

Session::Status Session::Expect(const Words& w, const std::string& line, std::string* message) {
  if (w.size() == 2 && w[1] == "unchanged") return ExpectUnchanged(message);
  if (w.size() == 2 && w[1] == "toolbar") return ExpectToolbar(false, message);
  if (w.size() == 3 && w[1] == "no" && w[2] == "toolbar") return ExpectToolbar(true, message);
  // Three words guarantee text after the first two, so back() is that text and not the keyword.
  if (w.size() >= 3 && w[1] == "count") return ExpectCount(SplitWords(line, 2).back(), message);
  if (w.size() >= 3 && w[1] == "selected") return ExpectSelected(SplitWords(line, 2).back(), message);
  if (w.size() < 3)
    return *message = "usage: expect transcript|element|no element|text|no text|count|selected ...", kMalformed;
  const bool negated = w[1] == "no";
  const std::string what = negated ? w[2] : w[1];
  // "no" shifts the value by one word: "expect no text a b" splits after three words into four
  // parts, "expect text a b" after two into three.
  const Words parts = SplitWords(line, negated ? 3 : 2);
  if (parts.size() < (negated ? 4u : 3u)) return *message = "expect " + what + " needs a value", kMalformed;
  const std::string value = parts.back();
  // Searches the whole transcript so far. There is no negated form: "expect no transcript X" falls
  // through to the unknown expectation below.
  if (what == "transcript" && !negated) {
    if (vl::UiDriver::Instance().TranscriptText().find(value) != std::string::npos) return kOk;
    return *message = "the transcript has no '" + value + "'", kExpectFailed;
  }
  if (what != "element" && what != "text") return *message = "unknown expectation '" + what + "'", kMalformed;
  long found = 0;
  if (what == "element") {
    found = CountInTab(value);
    if (found < 0) return *message = "'" + value + "' is not a valid selector", kMalformed;
  } else {
    // Each page is searched on its own and counts once, so a text that runs across two frames is
    // not found.
    OnCurrentTab([&](Tab& t) {
      std::vector<ComPtr<IHTMLDocument2>> docs;
      CollectDocuments(t.browser(), &docs);
      for (auto& doc : docs)
        if (vl::ToUtf8(vl::ie::DocumentText(doc.get())).find(value) != std::string::npos) ++found;
    });
  }
  // Holds when exactly one of "found" and "negated" is true: two matches satisfy "expect text",
  // none satisfies "expect no text".
  if ((found > 0) != negated) return kOk;
  *message = std::string("expected ") + (negated ? "no " : "") + what + " '" + value + "'" +
             (negated ? " but found it" : " but found none");
  return kExpectFailed;
}

}  // namespace shell
