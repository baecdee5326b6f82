// `vellora open PAGE`: the main job. Registers the add-on for the user when needed, opens the page in
// a tab, presses the add-on's button, clicks toolbar commands, then prints or saves, and says on
// standard error what happened.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/DocumentAccess.h"
#include "../platform/ie/PageLoader.h"
#include "../platform/ie/Printer.h"
#include "AddonTab.h"
#include "PageFile.h"
#include "AddonLibrary.h"
#include "CommandLine.h"
#include "InstalledData.h"
#include "ShellCommand.h"
#include "WrittenFiles.h"
#include "vl/registry.h"
#include "vl/statefolder.h"
#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/wingdi.h"
#include "vl/winfiles.h"

namespace shell {
namespace {

using vl::ie::BrowserHost;
using vl::ie::Tab;
using addontab::OnTab;

// The parsed command line. Several fields have a value that means "not given", and these are
// passed on as they are: width 0, no paper, no margin and linkAddresses -1 leave the choice to the
// page, the locale or the settings.
struct OpenArgs {
  std::string page;
  std::vector<std::string> commands;
  std::vector<std::string> answers;
  std::string print, save;
  int width = 0;
  std::optional<vl::ie::PaperSize> paper;  // none: the locale's
  bool allowEmpty = false;
  int linkAddresses = -1;     // the add-on's choice by name; -1: the setting
  bool headerFooter = false;  // or the setting
  bool report = false;        // list what the commands removed
  bool remember = false, applyRemembered = false;
  std::optional<double> margin;  // CSS pixels; none: the page style's
};

// The status of a run whose page came out without content.
constexpr int kEmptyPage = 3;

// The error text in ParseArgs states this limit in words and has to change with it.
constexpr int kMaxWidth = 20000;

// Reads the options one by one, then checks what can only be judged as a whole: the page, the
// commands and the output files. Returns false with a message at the first problem. --offline
// takes effect for the whole process as soon as it is read.
bool ParseArgs(const std::vector<std::string>& args, OpenArgs* out, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option's value is the next argument whatever it looks like, even when it starts with a
    // dash.
    const bool hasValue = i + 1 < args.size();
    if (a == "--allow-empty") {
      out->allowEmpty = true;
      continue;
    }
    if (a == "--remember" || a == "--apply-remembered") {
      (a == "--remember" ? out->remember : out->applyRemembered) = true;
      continue;
    }
    if (a == "--report") {
      out->report = true;
      continue;
    }
    if (a == "--header-footer") {
      out->headerFooter = true;
      continue;
    }
    if (a == "--link-addresses") {
      if (!hasValue) return *error = a + " needs a value", false;
      // The add-on owns these names, so it must be loaded here. When that fails, RunOpen reports
      // an error of status 1 instead of bad usage.
      const vellora::AddonApi* api = addon::Load(error);
      if (!api) return false;
      out->linkAddresses = api->linkAddressesByName(args[++i]);
      // A negative result must be refused and not kept, since -1 in this field means that the
      // setting decides.
      if (out->linkAddresses < 0)
        return *error = "--link-addresses takes inline, notes or off, not '" + args[i] + "'", false;
      continue;
    }
    if (a == "--margin") {
      if (!hasValue) return *error = a + " needs a value", false;
      const std::string& v = args[++i];
      char* end = nullptr;
      const double mm = std::strtod(v.c_str(), &end);
      // The end pointer rejects trailing text such as "12mm", and the empty test is needed because
      // strtod accepts "" as 0. Written as a negated range, the condition also rejects NaN, for
      // which both comparisons are false.
      if (v.empty() || *end || !(mm >= 0 && mm <= 50)) return *error = "--margin takes 0 to 50 millimetres", false;
      // CSS has 96 pixels to the inch and an inch is 25.4 mm, so 20 mm becomes about 75.6 pixels.
      out->margin = mm * 96 / 25.4;
      continue;
    }
    if (a == "--paper") {
      if (!hasValue) return *error = a + " needs a value", false;
      out->paper = vl::ie::PaperByName(args[++i]);
      if (!out->paper) return *error = "--paper takes a4 or letter, not '" + args[i] + "'", false;
      continue;
    }
    if (a == "--do" || a == "--answer" || a == "--print" || a == "--save" || a == "--width") {
      if (!hasValue) return *error = a + " needs a value", false;
      const std::string& v = args[++i];
      // Commands and answers add up in the order given; for the other options the last value wins.
      if (a == "--do") out->commands.push_back(v);
      else if (a == "--answer") out->answers.push_back(v);
      else if (a == "--print") out->print = v;
      else if (a == "--save") out->save = v;
      else {
        char* end = nullptr;
        long w = std::strtol(v.c_str(), &end, 10);
        // "600px" is refused for the text left after the number. A number too large for long comes
        // back as LONG_MAX and fails the upper bound, so the cast to int below loses nothing.
        if (v.empty() || *end || w < 1 || w > kMaxWidth) return *error = "--width takes 1 to 20000 pixels", false;
        out->width = static_cast<int>(w);
      }
    } else if (a == "--offline") {
      vl::ie::SetOffline(true);
    } else if (!a.empty() && a[0] == '-') {
      // Reached after all known options, so a file whose name starts with a dash has to be given
      // with a path, such as ./-page.html.
      return *error = "unknown option '" + a + "'", false;
    } else if (out->page.empty()) {
      // An empty argument lands here too and leaves page empty, which ends in the usage message
      // below.
      out->page = a;
    } else {
      return *error = "only one PAGE can be opened", false;
    }
  }
  if (out->page.empty())
    return *error =
               "usage: vellora open PAGE [--do COMMAND]... [--answer ANSWER]... "
               "[--print OUT.pdf|OUT.html] [--save OUT.html] [--paper a4|letter] [--margin MM] "
               "[--width N] [--link-addresses inline|notes|off] [--header-footer] [--report] "
               "[--remember] [--apply-remembered] [--allow-empty]",
           false;
  // Every command is checked before a tab is opened, so a misspelt third command does not leave
  // the first two already run.
  for (const std::string& c : out->commands)
    if (!CheckToolbarCommand(c, error)) return false;
  if (!out->print.empty() && !HasExtension(out->print, {".pdf", ".html", ".htm"}))
    return *error = "--print writes a .pdf or .html file, not '" + out->print + "'", false;
  // Known before the page is loaded, not after a printout that could go nowhere.
  for (const std::string* target : {&out->print, &out->save})
    if (!target->empty() && !CheckWritable(*target, error)) return false;
  return true;
}

// Gives a line such as "p#intro.lead (120 characters)"; a null element stands for selected text.
// The class attribute is added whole, so two classes appear after one dot with a blank between
// them.
std::wstring Describe(IHTMLElement* e) {
  if (!e) return L"text";
  std::wstring tag, id, cls;
  e->get_tagName(&tag);
  VARIANT v;
  // The type is tested as well as the result, because the call can succeed for an absent attribute
  // without yielding a string.
  if (SUCCEEDED(e->getAttribute(L"id", 0, &v)) && v.vt == VT_BSTR && !v.bstrVal.empty()) id = L"#" + v.bstrVal;
  if (SUCCEEDED(e->getAttribute(L"class", 0, &v)) && v.vt == VT_BSTR && !v.bstrVal.empty()) cls = L"." + v.bstrVal;
  std::wstring text;
  e->get_innerText(&text);
  // HTML documents report tag names in capitals; lower case makes the line read like a selector.
  for (auto& c : tag) c = static_cast<wchar_t>(std::towlower(c));
  return tag + id + cls + L" (" + std::to_wstring(text.size()) + L" characters)";
}

// What the removing commands took from the tab's pages, numbered as restore/N counts them.
void RemovalReport(Tab* tab) {
  // The lines are collected on the tab and printed afterwards. Without a loaded add-on the list
  // stays empty and the report says that nothing was removed.
  std::vector<std::string> lines;
  const vellora::AddonApi* api = addon::Loaded();
  OnTab(tab, [&](Tab& t) {
    if (!api) return;
    for (const std::wstring& line : api->removals(static_cast<IWebBrowser2*>(t.browser())))
      lines.push_back(vl::ToUtf8(line));
  });
  std::cerr << "vellora: removed " << (lines.empty() ? "nothing" : std::to_string(lines.size()) + " time(s)") << "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) std::cerr << "  " << i + 1 << ". " << lines[i] << "\n";
}

// The site's removals are kept for the tab's own page (not its frames).
void ApplyRemembered(Tab* tab, const std::wstring& url) {
  int hidden = 0;
  std::vector<std::wstring> skipped;
  const vellora::AddonApi* api = addon::Loaded();
  if (!api) return;
  // The function fills hidden and skipped by reference and both are read right after, so OnTab
  // must have finished running it when it returns.
  OnTab(tab, [&](Tab& t) { hidden = api->applyRemembered(static_cast<IWebBrowser2*>(t.browser()), url, &skipped); });
  const std::wstring host = api->rememberedHost(url);
  std::cerr << "vellora: removed " << hidden << " remembered element(s)"
            << (host.empty() ? " (the page has no http host)" : " for " + vl::ToUtf8(host)) << "\n";
  for (const auto& s : skipped) std::cerr << "  skipped, matches nothing now: " << vl::ToUtf8(s) << "\n";
}

// Stores the page's removals under its host. The count starts at -1, so a function that never ran
// is reported like a failed write.
bool Remember(Tab* tab, const std::wstring& url, std::string* error) {
  int kept = -1;
  const vellora::AddonApi* api = addon::Load(error);
  if (!api) return false;
  OnTab(tab, [&](Tab& t) { kept = api->rememberRemovals(static_cast<IWebBrowser2*>(t.browser()), url); });
  const std::wstring host = api->rememberedHost(url);
  // Tested before the count, so that a page without a host gets this message and not one about a
  // file that could not be written.
  if (host.empty()) return *error = "--remember needs a page of an http or https host", false;
  const std::string file = vl::ToUtf8(api->rememberedFile(host));
  if (kept < 0) return *error = "cannot write " + file, false;
  std::cerr << "vellora: remembered " << kept << " removal(s) for " << vl::ToUtf8(host) << " in " << file << "\n";
  return true;
}

// What the tab's pages have selected now, one line each.
std::vector<std::string> SelectionReport(Tab* tab) {
  std::vector<std::string> lines;
  OnTab(tab, [&](Tab& t) {
    // Describe gets a null element for a text selection and for an item without elements;
    // otherwise the first element stands for the whole item.
    for (const vellora::SelectedItem& item : addontab::SelectedItems(t))
      lines.push_back(vl::ToUtf8(Describe(item.text || item.elements.empty() ? nullptr : item.elements.front().get())));
  });
  return lines;
}

// Prints the messages, dialogs and menus recorded from index from on and returns the number
// recorded so far, which the caller passes in next time. If 3 were seen and 5 exist now, entries 3
// and 4 are printed and 5 is returned. A menu counts as answered only with a nonzero result.
std::size_t ReportMessages(std::size_t from) {
  auto entries = vl::UiDriver::Instance().Transcript();
  for (std::size_t i = from; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.kind == vl::TranscriptEntry::Kind::MessageBox) std::cerr << "  message: " << vl::ToUtf8(e.text) << "\n";
    else if (e.kind == vl::TranscriptEntry::Kind::Dialog)
      std::cerr << "  dialog: " << vl::ToUtf8(e.title)
                << (e.scripted ? " (answered, ended with " + std::to_string(e.result) + ")"
                               : " (no answer given: cancelled)")
                << "\n";
    else if (e.kind == vl::TranscriptEntry::Kind::Menu)
      std::cerr << (e.scripted && e.result ? "  menu: chose " + std::to_string(e.result)
                                           : std::string("  menu shown and dismissed"))
                << "\n";
  }
  return entries.size();
}

bool SaveMarkup(Tab* tab, const std::string& path, std::string* error) {
  std::wstring markup;
  // Kept apart from the markup, so that a page with empty markup is still written while a tab
  // without a document is an error.
  bool loaded = false;
  OnTab(tab, [&](Tab& t) {
    if (auto doc = t.browser()->document()) markup = vl::ie::DocumentMarkup(doc.get()), loaded = true;
  });
  if (!loaded) return *error = "no page is loaded", false;
  // Binary mode keeps the line ends of the markup as they are.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << vl::ToUtf8(markup);
  // Closing flushes the buffer, so a full disk shows up in the test below. The same test catches a
  // file that could not be opened.
  out.close();
  if (!out) return *error = "cannot write '" + path + "': " + std::strerror(errno), false;
  return true;
}

// A tab without a document counts as having no content.
bool HasContent(Tab* tab) {
  bool content = false;
  OnTab(tab, [&](Tab& t) {
    if (auto doc = t.browser()->document()) content = vl::ie::DocumentHasContent(doc.get());
  });
  return content;
}

// Sets up the destination, paper, margin and headers first and then runs the browser's print
// command, which takes none of them as arguments.
bool Print(Tab* tab, const OpenArgs& a, std::string* error) {
  const std::string& path = a.print;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  // Makes the destination independent of the current folder; if it cannot be resolved, the path is
  // used as given.
  vl::ie::SetPrintDestination(ec ? path : absolute.string());
  vl::ie::SetPrintPaper(a.paper);
  vl::ie::SetPrintMargin(a.margin);
  const vellora::AddonApi* api = addon::Load(error);
  if (!api) return false;
  // The option can only turn the header and footer on; without it the setting decides.
  vl::ie::SetPrintHeaderFooter(a.headerFooter || api->printHeaderFooter());
  api->overrideLinkAddresses(a.linkAddresses);
  // The add-on is told the same paper and margin as the printer above, so both work from one page
  // size. Values not given are passed on as none.
  api->overridePrintPage(a.paper ? std::optional(std::pair{a.paper->width, a.paper->height}) : std::nullopt, a.margin);
  // Starts as a failure, so a print command that was never run is not taken for a success.
  HRESULT hr = E_FAIL;
  OnTab(tab, [&](Tab& t) { hr = t.browser()->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr); });
  if (FAILED(hr)) return *error = "the page cannot be printed", false;
  // A successful status does not prove that a file was written, so the file itself is looked for.
  if (!std::filesystem::exists(path, ec))
    return *error = "printing wrote no '" + path + "': neither Chromium nor the built-in renderer could write it",
           false;
  return true;
}

// Runs the session in a fixed order: open, press the button, apply remembered removals, run the
// commands, report, remember, save, print. It may return at any step, since RunOpen closes the
// tabs afterwards whatever the status.
int RunSteps(const OpenArgs& a) {
  auto& host = BrowserHost::Instance();
  std::string error;
  Tab* tab = addontab::OpenPage(a.page, &error, a.width);
  if (!tab) return Fail(error);
  std::wstring url;
  // Read once, before any command runs; both the remembered removals and --remember use this
  // address.
  OnTab(tab, [&](Tab& t) { t.browser()->get_LocationURL(&url); });
  std::cerr << "vellora: opened " << vl::ToUtf8(url) << "\n";

  if (!addontab::PressButton(tab, &error)) return Fail(error);
  std::cerr << "vellora: pressed the button; "
            << (addontab::ToolbarShown(tab) ? "the toolbar is shown" : "no toolbar is shown") << "\n";
  // Queued after the button was pressed, so the answers go to what the commands show and not to
  // the toolbar's initial operation.
  for (const std::string& answer : a.answers)
    if (!vl::UiDriver::Instance().QueueScript(answer, &error)) return Fail("--answer: " + error, 2);
  // Reports what opening and the button showed; seen then marks where the next report starts.
  std::size_t seen = ReportMessages(0);
  auto selected = SelectionReport(tab);
  std::cerr << "vellora: selected " << (selected.empty() ? "nothing" : std::to_string(selected.size()) + " item(s)")
            << "\n";
  for (const auto& s : selected) std::cerr << "  " << s << "\n";

  // Done before the commands, so that they work on the page with those elements already gone.
  if (a.applyRemembered) ApplyRemembered(tab, url);
  WrittenFiles written(vl::StateFolder());
  for (const std::string& command : a.commands) {
    // Taken before the click, so that WaitForGrabLinks can tell a grab started by this command
    // from earlier ones.
    const vellora::GrabLinksCount before = addontab::GrabLinksNow();
    // The first command that finds no toolbar ends the run: later commands are skipped and no
    // output is saved or printed.
    if (!addontab::ClickToolbar(tab, command))
      return Fail("no toolbar is shown, so '" + command + "' cannot be clicked");
    // Waits in three stages: for the click to settle, for a Grab Links fetch it may have started,
    // and for the work that fetch leaves behind.
    host.WaitIdle();
    addontab::WaitForGrabLinks(before);
    host.WaitIdle();
    std::cerr << "vellora: ran " << command << "\n";
    for (const std::string& file : written.Since()) std::cerr << "vellora: wrote " << file << "\n";
    seen = ReportMessages(seen);
  }
  if (a.report) RemovalReport(tab);
  // Comes before the content check, so removals are remembered even when the run then ends with
  // status 3.
  if (a.remember && !Remember(tab, url, &error)) return Fail(error);
  // Applies only when a file was asked for; a run without --save and --print returns 0 on an empty
  // page. When both were given, the message names the print file.
  if ((!a.save.empty() || !a.print.empty()) && !a.allowEmpty && !HasContent(tab)) {
    ReportMessages(seen);
    std::cerr << "vellora: the page has no content (Auto Select found nothing and Grab kept nothing), so "
              << (a.print.empty() ? a.save : a.print) << " was not written; --allow-empty writes it anyway\n";
    return kEmptyPage;
  }
  // Saved before printing, so the file shows the page as the commands left it.
  if (!a.save.empty()) {
    if (!SaveMarkup(tab, a.save, &error)) return Fail(error);
    std::cerr << "vellora: saved " << a.save << "\n";
  }
  if (!a.print.empty()) {
    if (!Print(tab, a, &error)) return Fail(error);
    host.WaitIdle();
    std::cerr << "vellora: printed " << a.print << "\n";
  }
  // Catches messages that came up during saving and printing.
  ReportMessages(seen);
  if (const std::size_t outlines = vl::ScreenSurface::Instance().Strokes().size(); outlines > 0)
    std::cerr << "vellora: drew " << outlines << " outline(s) on the screen\n";
  return 0;
}

// Makes the checks that need no browser first, then registers the add-on and runs the steps, so
// that a mistyped command line does not cause a registration.
int RunOpen(const std::vector<std::string>& args) {
  OpenArgs a;
  std::string error;
  // ParseArgs also fails when the add-on cannot be loaded to check a name. That is not bad usage,
  // so it gets status 1.
  if (!ParseArgs(args, &a, &error)) return Fail(error, addon::Unavailable() ? 1 : 2);
  if (vl::ie::Offline() &&
      (vl::ie::SchemeOf(vl::FromUtf8(a.page)) == L"http" || vl::ie::SchemeOf(vl::FromUtf8(a.page)) == L"https"))
    return Fail("working offline: '" + a.page + "' is not fetched");
  // A scheme of at most one character means a local path: "page.html" has none, and the C of
  // "C:\\page.html" is a drive letter. The file is checked here to give its own message before a
  // tab is opened.
  if (vl::ie::SchemeOf(vl::FromUtf8(a.page)).size() <= 1)
    if (std::string why = LocalFileProblem(a.page); !why.empty()) return Fail(why);
  if (!addontab::EnsureRegistered(&error)) return Fail(error);
  int status = RunSteps(a);
  // Runs after every outcome of RunSteps, including the early failures.
  BrowserHost::Instance().CloseAll();
  return status;
}

}  // namespace

// The usage text repeats limits and statuses held in the code, such as 0 to 50 millimetres and
// exit status 3, and has to be changed together with ParseArgs and kEmptyPage.
VL_SHELL_COMMAND(
    open, "open", "open a page, make it printer friendly, and print or save it",
    "Usage: vellora open PAGE [--do COMMAND]... [--answer ANSWER]... [--print OUT.pdf|OUT.html] [--save OUT.html]\n"
    "       [--paper a4|letter] [--margin MM] [--link-addresses inline|notes|off] [--header-footer] [--width N] "
    "[--offline]\n"
    "       [--report] [--remember] [--apply-remembered] [--allow-empty]\n\n"
    "Opens PAGE (a file or an http URL) in a tab and presses the add-on's button: the toolbar opens\n"
    "and its initial operation (Auto Select unless set otherwise) runs. Each --do COMMAND is then a\n"
    "click on the toolbar's link vellora://$toolbar/COMMAND, in order, for instance\n"
    "  select-grab  select-isolate  remove-images  font-size/+1  change-width/600px  undo\n"
    "and --do setting or --do mode clicks the button that opens the Toolbox or the mode menu.\n"
    "Each --answer queues an answer for the next message box, menu or dialog, as a session script\n"
    "writes it ('button Yes', 'menu 32771', 'dialog checkrow 213 0 off; end 1'); without one a dialog\n"
    "is cancelled. Grab Links (select-grab-link, select-grab-links) is waited for until every page\n"
    "is fetched, and its progress is reported.\n"
    "--save writes the page as it is then (its styles as the commands left them, in UTF-8, without\n"
    "anything of the page that could run); --print prints it through the page's layout engine (.html\n"
    "writes the printed markup) on --paper a4 or letter, by default the paper of the locale (LC_PAPER).\n"
    "--margin sets the margin on every side in millimetres (0 to 50) in place of the page style's.\n"
    "--link-addresses writes each link's address after it (inline) or as numbered notes in a Links\n"
    "list at the end (notes), on paper only; --header-footer puts the title and date above each page\n"
    "and the address and \"Page N of M\" below it. Without them the Print settings of the Options decide.\n"
    "--report lists, after the commands, what each removing command took (Delete, Isolate, Grab,\n"
    "Remove Images): its kind, first words and size; --do restore/N puts entry N back (undoably).\n"
    "--remember keeps what Delete hid and Isolate kept on this page, as selectors, for the page's host\n"
    "(a file per host in the data folder; the Toolbox menu's Remember Removals does the same);\n"
    "--apply-remembered does it again, before the commands, on another page of that host. A selector\n"
    "that finds nothing is skipped and named on standard error.\n"
    "--width sets the tab's width in pixels. --offline fetches nothing remote: the page's own sheets,\n"
    "images and frames come from disk or not at all. The add-on is registered for the current user\n"
    "first when it is not. What was selected, the commands run and every message shown are reported\n"
    "on standard error.\n\n"
    "Exit status: 0 done; 1 an error; 2 bad arguments; 3 the page has no content (Auto Select found\n"
    "nothing and Grab kept nothing), so nothing was saved or printed; --allow-empty writes it anyway.\n",
    &RunOpen);

}  // namespace shell
