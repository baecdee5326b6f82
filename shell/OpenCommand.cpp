// `vellora open PAGE`: the main job. Registers the add-on for the user when needed, opens the page in
// a tab, presses the add-on's button, clicks toolbar commands, then prints or saves, and says on
// standard error what happened.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/DocumentAccess.h"
#include "../platform/ie/PageLoader.h"
#include "../platform/ie/Printer.h"
#include "ShellCommand.h"
#include "commands/GrabLinksThread.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "host/ProductIds.h"
#include "selection/ClipSelection.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/uidriver.h"
#include "vl/winfiles.h"

extern char** environ;

namespace shell {
namespace {

using vl::ie::BrowserHost;
using vl::ie::Tab;

struct OpenArgs {
  std::string page;
  std::vector<std::string> commands;
  std::vector<std::string> answers;
  std::string print, save;
  int width = 0;
};

constexpr int kMaxWidth = 20000;
constexpr int kTabHeight = 768;

bool ParseArgs(const std::vector<std::string>& args, OpenArgs* out, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--do" || a == "--answer" || a == "--print" || a == "--save" || a == "--width") {
      if (!hasValue) return *error = a + " needs a value", false;
      const std::string& v = args[++i];
      if (a == "--do") out->commands.push_back(v);
      else if (a == "--answer") out->answers.push_back(v);
      else if (a == "--print") out->print = v;
      else if (a == "--save") out->save = v;
      else {
        char* end = nullptr;
        long w = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || w < 1 || w > kMaxWidth) return *error = "--width takes 1 to 20000 pixels", false;
        out->width = static_cast<int>(w);
      }
    } else if (!a.empty() && a[0] == '-') {
      return *error = "unknown option '" + a + "'", false;
    } else if (out->page.empty()) {
      out->page = a;
    } else {
      return *error = "only one PAGE can be opened", false;
    }
  }
  if (out->page.empty()) return *error = "usage: vellora open PAGE [--do COMMAND]... [--answer ANSWER]... "
                                         "[--print OUT.pdf|OUT.html] [--save OUT.html] [--width N]", false;
  for (const std::string& c : out->commands)
    if (c.empty() || c.find_first_of(" \t\r\n") != std::string::npos)
      return *error = "a command has no blanks: '" + c + "' (write %20 for a space)", false;
  if (!out->print.empty()) {
    auto ext = std::filesystem::path(out->print).extension().string();
    if (ext != ".pdf" && ext != ".html" && ext != ".htm") return *error = "--print writes a .pdf or .html file", false;
  }
  return true;
}

// Registered, and the library the registration names is still there (a moved or deleted build
// leaves a registration that cannot load).
bool ButtonRegistered() {
  const std::wstring key = L"CLSID\\" + vellora::IdString(vellora::CLSID_IEButton) + L"\\InprocServer32";
  DWORD size = 0;
  if (RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size < 2)
    return false;
  std::string bytes(size, '\0');
  if (RegGetValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, bytes.data(), &size) !=
      ERROR_SUCCESS)
    return false;
  // REG_SZ data is UTF-16LE.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::error_code ec;
  return !units.empty() && std::filesystem::exists(vl::ToPosixPath(vl::FromUtf16(units)), ec);
}

// Registration runs as the registration tool, which is a program of its own.
bool RegisterForUser() {
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return false;
  const char* argv[] = {self.c_str(), "install", "--user", nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && ButtonRegistered();
}

std::wstring PageUrl(const std::string& page) {
  const std::wstring wide = vl::FromUtf8(page);
  if (vl::ie::SchemeOf(wide).size() > 1) return wide;
  std::error_code ec;
  auto p = std::filesystem::absolute(page, ec);
  return vl::ie::FileUrlFromPath((ec ? std::filesystem::path(page) : p.lexically_normal()).string());
}

// Notes whether the tab's own page failed to load (frames and images do not count).
class LoadErrorSink final : public vl::ComObject<IDispatch> {
 public:
  explicit LoadErrorSink(IUnknown* top) : top_(top) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != DISPID_NAVIGATEERROR || !params || params->cArgs != 5) return S_OK;
    const VARIANT& who = params->rgvarg[4];
    ComPtr<IUnknown> identity;
    if (who.vt == VT_DISPATCH && who.pdispVal) who.pdispVal->QueryInterface(IID_IUnknown, identity.put_void());
    if (identity.get() == top_.get()) failed = true;
    return S_OK;
  }
  bool failed = false;

 private:
  ComPtr<IUnknown> top_;
};

DWORD Advise(IUnknown* source, IUnknown* sink) {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  if (SUCCEEDED(source->QueryInterface(IConnectionPointContainer::kIID, container.put_void())) && container &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put())) && point)
    point->Advise(sink, &cookie);
  return cookie;
}

bool OnTab(Tab* tab, const std::function<void(Tab&)>& fn) {
  return tab && SUCCEEDED(tab->Run([&] {
           if (tab->browser()) fn(*tab);
         }));
}

std::wstring Describe(IHTMLElement* e) {
  if (!e) return L"text";
  std::wstring tag, id, cls;
  e->get_tagName(&tag);
  VARIANT v;
  if (SUCCEEDED(e->getAttribute(L"id", 0, &v)) && v.vt == VT_BSTR && !v.bstrVal.empty()) id = L"#" + v.bstrVal;
  if (SUCCEEDED(e->getAttribute(L"class", 0, &v)) && v.vt == VT_BSTR && !v.bstrVal.empty()) cls = L"." + v.bstrVal;
  std::wstring text;
  e->get_innerText(&text);
  for (auto& c : tag) c = static_cast<wchar_t>(std::towlower(c));
  return tag + id + cls + L" (" + std::to_wstring(text.size()) + L" characters)";
}

// What the tab's pages have selected now, one line each.
std::vector<std::string> SelectionReport(Tab* tab) {
  std::vector<std::string> lines;
  OnTab(tab, [&](Tab& t) {
    auto* browser = static_cast<IWebBrowser2*>(t.browser());
    for (int slot : PageContextTable::PagesOf(browser)) {
      ClipSubContext* page = PageContextTable::Slot(slot);
      if (!page || !page->selection) continue;
      for (const ClipItem& item : page->selection->Items())
        lines.push_back(vl::ToUtf8(Describe(item.Element())));
    }
  });
  return lines;
}

// The toolbar's link to the command, clicked where it shows; a command without a link (one of the
// toolbar's menus) is followed from the toolbar page as the link would be.
bool ClickToolbar(Tab* tab, const std::wstring& url) {
  bool shown = false;
  OnTab(tab, [&](Tab& t) {
    vl::ie::WebBrowser* control = t.ToolbarControl();
    if (!control) return;
    shown = true;
    ComPtr<vl::ie::WebBrowser> keep(control);
    std::optional<POINT> at;
    auto doc = control->document();
    ComPtr<IHTMLElementCollection> links;
    LONG count = 0;
    if (doc && SUCCEEDED(doc->get_links(links.put())) && links) links->get_length(&count);
    for (LONG i = 0; i < count && !at; ++i) {
      ComPtr<IDispatch> item;
      links->item(VARIANT::FromInt(i), VARIANT(), item.put());
      auto link = item.As<IHTMLElement>();
      VARIANT href;
      if (!link || FAILED(link->getAttribute(L"href", 0, &href)) || href.vt != VT_BSTR || href.bstrVal != url)
        continue;
      ComPtr<IHTMLRect> r;
      auto e2 = link.As<IHTMLElement2>();
      LONG l = 0, tp = 0, rt = 0, b = 0;
      if (!e2 || FAILED(e2->getBoundingClientRect(r.put())) || !r) continue;
      r->get_left(&l), r->get_top(&tp), r->get_right(&rt), r->get_bottom(&b);
      if (rt > l && b > tp) at = POINT{(l + rt) / 2, (tp + b) / 2};
    }
    if (at) {
      vl::ie::PageInput input;
      input.Click(*control, *at, vl::ie::PageInput::Button::Left, {});
    } else {
      control->Navigate(url);
    }
  });
  return shown;
}

std::size_t ReportMessages(std::size_t from) {
  auto entries = vl::UiDriver::Instance().Transcript();
  for (std::size_t i = from; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.kind == vl::TranscriptEntry::Kind::MessageBox)
      std::cerr << "  message: " << vl::ToUtf8(e.text) << "\n";
    else if (e.kind == vl::TranscriptEntry::Kind::Dialog)
      std::cerr << "  dialog: " << vl::ToUtf8(e.title) << " (cancelled unless answered)\n";
    else if (e.kind == vl::TranscriptEntry::Kind::Menu)
      std::cerr << "  menu shown and dismissed\n";
  }
  return entries.size();
}

bool SaveMarkup(Tab* tab, const std::string& path, std::string* error) {
  std::wstring markup;
  bool loaded = false;
  OnTab(tab, [&](Tab& t) {
    if (auto doc = t.browser()->document()) markup = vl::ie::DocumentMarkup(doc.get()), loaded = true;
  });
  if (!loaded) return *error = "no page is loaded", false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << vl::ToUtf8(markup);
  out.close();
  if (!out) return *error = "cannot write '" + path + "'", false;
  return true;
}

bool Print(Tab* tab, const std::string& path, std::string* error) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  vl::ie::SetPrintDestination(ec ? path : absolute.string());
  HRESULT hr = E_FAIL;
  OnTab(tab, [&](Tab& t) { hr = t.browser()->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr); });
  if (FAILED(hr)) return *error = "the page cannot be printed", false;
  if (!std::filesystem::exists(path, ec)) return *error = "printing wrote no '" + path + "'", false;
  return true;
}

// Grab Links fills its sections in the background: the page is finished only when its workers are.
// Progress is told from what the command started (before: the reading taken before it ran).
void WaitForGrabLinks(const GrabLinksProgress& before) {
  std::string last;
  for (;;) {
    GrabLinksProgress now = GrabLinksThread::Progress();
    if (now.asked == before.asked) return;  // the command started no fetching
    std::string line = "vellora: Grab Links: " + std::to_string(now.fetched - before.fetched) + " of " +
                       std::to_string(now.asked - before.asked) + " pages fetched";
    if (line != last) std::cerr << line << "\n";
    last = line;
    if (now.workers == 0) return;
    Sleep(100);
  }
}

int RunSteps(const OpenArgs& a) {
  auto& host = BrowserHost::Instance();
  std::string error;
  Tab* tab = host.TabAt(host.OpenTab(L"about:blank"));
  host.WaitIdle();
  ComPtr<LoadErrorSink> errors;
  OnTab(tab, [&](Tab& t) {
    ComPtr<IUnknown> top;
    t.browser()->QueryInterface(IID_IUnknown, top.put_void());
    errors = ComPtr<LoadErrorSink>(new LoadErrorSink(top.get()));
    Advise(top.get(), errors.get());
    if (a.width) t.Resize(a.width, kTabHeight);
    t.browser()->Navigate(PageUrl(a.page));
  });
  host.WaitIdle();
  std::wstring url;
  OnTab(tab, [&](Tab& t) { t.browser()->get_LocationURL(&url); });
  if (!tab || url.empty() || url == L"about:blank" || (errors && errors->failed))
    return Fail("cannot open '" + a.page + "'");
  std::cerr << "vellora: opened " << vl::ToUtf8(url) << "\n";

  HRESULT pressed = E_FAIL;
  OnTab(tab, [&](Tab& t) { pressed = t.PressButton(L""); });
  host.WaitIdle();
  if (FAILED(pressed)) return Fail("the add-on's button is not in the browser (is it registered?)");
  bool toolbar = false;
  OnTab(tab, [&](Tab& t) { toolbar = t.ToolbarControl() != nullptr; });
  std::cerr << "vellora: pressed the button; " << (toolbar ? "the toolbar is shown" : "no toolbar is shown") << "\n";
  for (const std::string& answer : a.answers)
    if (!vl::UiDriver::Instance().QueueScript(answer, &error)) return Fail("--answer: " + error, 2);
  std::size_t seen = ReportMessages(0);
  auto selected = SelectionReport(tab);
  std::cerr << "vellora: selected " << (selected.empty() ? "nothing" : std::to_string(selected.size()) + " item(s)")
            << "\n";
  for (const auto& s : selected) std::cerr << "  " << s << "\n";

  for (const std::string& command : a.commands) {
    const GrabLinksProgress before = GrabLinksThread::Progress();
    if (!ClickToolbar(tab, L"vellora://$toolbar/" + vl::FromUtf8(command)))
      return Fail("no toolbar is shown, so '" + command + "' cannot be clicked");
    host.WaitIdle();
    WaitForGrabLinks(before);
    host.WaitIdle();
    std::cerr << "vellora: ran " << command << "\n";
    seen = ReportMessages(seen);
  }
  if (!a.save.empty()) {
    if (!SaveMarkup(tab, a.save, &error)) return Fail(error);
    std::cerr << "vellora: saved " << a.save << "\n";
  }
  if (!a.print.empty()) {
    if (!Print(tab, a.print, &error)) return Fail(error);
    host.WaitIdle();
    std::cerr << "vellora: printed " << a.print << "\n";
  }
  ReportMessages(seen);
  return 0;
}

int RunOpen(const std::vector<std::string>& args) {
  OpenArgs a;
  std::string error;
  if (!ParseArgs(args, &a, &error)) return Fail(error, 2);
  std::error_code ec;
  if (vl::ie::SchemeOf(vl::FromUtf8(a.page)).size() <= 1 && !std::filesystem::is_regular_file(a.page, ec))
    return Fail("cannot read '" + a.page + "'");
  if (!ButtonRegistered()) {
    std::cerr << "vellora: registering the add-on for this user\n";
    if (!RegisterForUser()) return Fail("the add-on could not be registered (vellora install --user failed)");
  }
  int status = RunSteps(a);
  BrowserHost::Instance().CloseAll();
  return status;
}

}  // namespace

VL_SHELL_COMMAND(open, "open", "open a page, make it printer friendly, and print or save it",
                 "Usage: vellora open PAGE [--do COMMAND]... [--answer ANSWER]... [--print OUT.pdf|OUT.html] [--save OUT.html]\n"
                 "       [--width N]\n\n"
                 "Opens PAGE (a file or an http URL) in a tab and presses the add-on's button: the toolbar opens\n"
                 "and its initial operation (Auto Select unless set otherwise) runs. Each --do COMMAND is then a\n"
                 "click on the toolbar's link vellora://$toolbar/COMMAND, in order, for instance\n"
                 "  select-grab  select-isolate  remove-images  font-size/+1  change-width/600px  undo\n"
                 "Each --answer queues an answer for the next message box, menu or dialog, as a session script\n"
                 "writes it ('button Yes', 'menu 32771', 'dialog checkrow 213 0 off; end 1'); without one a dialog\n"
                 "is cancelled. Grab Links (select-grab-link, select-grab-links) is waited for until every page\n"
                 "is fetched, and its progress is reported.\n"
                 "--save writes the page's markup as it is then; --print prints it (PDF through Chromium when it\n"
                 "is installed, else the built-in renderer; .html writes the printed markup). --width sets the\n"
                 "tab's width in pixels. The add-on is registered for the current user first when it is not.\n"
                 "What was selected, the commands run and every message shown are reported on standard error.\n",
                 &RunOpen);

}  // namespace shell
