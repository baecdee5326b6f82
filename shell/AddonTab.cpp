#include "AddonTab.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/PageLoader.h"
#include "PageFile.h"
#include "InstalledData.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/url.h"
#include "vl/winfiles.h"

extern char** environ;

namespace shell::addontab {
namespace {

using vl::ie::BrowserHost;
using vl::ie::Tab;

// Tall enough that a page is laid out as a window shows it; only the width is the user's to choose.
constexpr int kTabHeight = 768;

// Registered, and the library the registration names is still there (a moved or deleted build
// leaves a registration that cannot load).
bool ButtonRegistered() { return !addon::RegisteredLibrary().empty(); }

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

// The sink's connection for as long as the page loads.
class LoadWatch {
 public:
  explicit LoadWatch(IUnknown* top) : sink_(new LoadErrorSink(top)) {
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(top->QueryInterface(IConnectionPointContainer::kIID, container.put_void())) && container &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point_.put())) && point_)
      point_->Advise(sink_.get(), &cookie_);
  }
  ~LoadWatch() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
  }
  LoadWatch(const LoadWatch&) = delete;
  LoadWatch& operator=(const LoadWatch&) = delete;
  bool failed() const { return sink_->failed; }

 private:
  ComPtr<LoadErrorSink> sink_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// Where the toolbar page shows its link whose attribute (href, or the name of a button that opens
// a menu) has that value, if it does.
std::optional<POINT> LinkPoint(vl::ie::WebBrowser& control, const wchar_t* attribute, const std::wstring& url) {
  auto doc = control.document();
  ComPtr<IHTMLElementCollection> links;
  LONG count = 0;
  if (doc && SUCCEEDED(doc->get_links(links.put())) && links) links->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IDispatch> item;
    links->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto link = item.As<IHTMLElement>();
    VARIANT href;
    if (!link || FAILED(link->getAttribute(attribute, 0, &href)) || href.vt != VT_BSTR || href.bstrVal != url) continue;
    ComPtr<IHTMLRect> r;
    auto e2 = link.As<IHTMLElement2>();
    LONG l = 0, t = 0, rt = 0, b = 0;
    if (!e2 || FAILED(e2->getBoundingClientRect(r.put())) || !r) continue;
    r->get_left(&l), r->get_top(&t), r->get_right(&rt), r->get_bottom(&b);
    if (rt > l && b > t) return POINT{(l + rt) / 2, (t + b) / 2};
  }
  return std::nullopt;
}

// A page that did not load shows the browser's error page, which says why: the server's status, the
// transfer's error or its time limit.
std::string ErrorReason(Tab& t) {
  auto doc = t.browser()->document();
  auto doc3 = doc ? ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>() : ComPtr<IHTMLDocument3>();
  ComPtr<IHTMLElement> reason;
  std::wstring text;
  if (doc3 && SUCCEEDED(doc3->getElementById(L"error-reason", reason.put())) && reason) reason->get_innerText(&text);
  return vl::ToUtf8(text);
}

}  // namespace

bool OnTab(Tab* tab, const std::function<void(Tab&)>& fn) {
  return tab && SUCCEEDED(tab->Run([&] {
           if (tab->browser()) fn(*tab);
         }));
}

bool EnsureRegistered(std::string* error) {
  if (ButtonRegistered()) return true;
  std::cerr << "vellora: registering the add-on for this user\n";
  if (RegisterForUser()) return true;
  *error = "the add-on could not be registered (vellora install --user failed)";
  return false;
}

Tab* OpenPage(const std::string& page, std::string* error, int width) {
  if (vl::ie::SchemeOf(vl::FromUtf8(page)).size() <= 1) {  // a local file (or a drive letter)
    if (std::string why = LocalFileProblem(page); !why.empty()) return *error = why, nullptr;
  }
  auto& host = BrowserHost::Instance();
  Tab* tab = host.TabAt(host.OpenTab(L"about:blank"));
  host.WaitIdle();
  std::unique_ptr<LoadWatch> watch;
  OnTab(tab, [&](Tab& t) {
    ComPtr<IUnknown> top;
    t.browser()->QueryInterface(IID_IUnknown, top.put_void());
    watch = std::make_unique<LoadWatch>(top.get());
    if (width) t.Resize(width, kTabHeight);
    t.browser()->Navigate(PageUrl(page));
  });
  host.WaitIdle();
  std::wstring url;
  bool failed = false;
  OnTab(tab, [&](Tab& t) {
    t.browser()->get_LocationURL(&url);
    failed = watch && watch->failed();
    watch.reset();  // disconnected on the tab's thread, where it was connected
  });
  if (!tab || url.empty() || url == L"about:blank" || failed) {
    std::string why;
    OnTab(tab, [&](Tab& t) { why = ErrorReason(t); });
    *error = "cannot open '" + page + "'" + (why.empty() ? std::string() : ": " + why);
    return nullptr;
  }
  return tab;
}

bool PressButton(Tab* tab, std::string* error) {
  HRESULT pressed = E_FAIL;
  const HRESULT ran = tab ? tab->Run([&] {
    if (tab->browser()) pressed = tab->PressButton(L"");
  })
                          : E_FAIL;
  BrowserHost::Instance().WaitIdle();
  if (ran == E_OUTOFMEMORY || pressed == E_OUTOFMEMORY)
    *error = "ran out of memory while the add-on worked on the page (it is too large for this machine)";
  else if (FAILED(ran)) *error = "the add-on failed while its button was pressed";
  else if (FAILED(pressed)) *error = "the add-on's button is not in the browser (is it registered?)";
  return SUCCEEDED(ran) && SUCCEEDED(pressed);
}

bool ToolbarShown(Tab* tab) {
  bool shown = false;
  OnTab(tab, [&](Tab& t) { shown = t.ToolbarControl() != nullptr; });
  return shown;
}

bool ClickToolbar(Tab* tab, const std::string& command) {
  // The toolbar's own menus send page style names with their blanks; a command line writes them %20.
  const std::wstring url = L"vellora://$toolbar/" + vl::FromUtf8(vl::UnescapeUrl(command));
  bool shown = false;
  OnTab(tab, [&](Tab& t) {
    vl::ie::WebBrowser* control = t.ToolbarControl();
    if (!control) return;
    shown = true;
    ComPtr<vl::ie::WebBrowser> keep(control);
    std::optional<POINT> at = LinkPoint(*control, L"href", url);
    if (!at) at = LinkPoint(*control, L"name", vl::FromUtf8(command));
    if (at) {
      vl::ie::PageInput input;
      input.Click(*control, *at, vl::ie::PageInput::Button::Left, {});
    } else {
      control->Navigate(url);
    }
  });
  if (shown) BrowserHost::Instance().WaitIdle();
  return shown;
}

vellora::GrabLinksCount GrabLinksNow() {
  const vellora::AddonApi* api = addon::Loaded();
  return api ? api->grabLinksProgress() : vellora::GrabLinksCount{};
}

void WaitForGrabLinks(const vellora::GrabLinksCount& before) {
  std::string last;
  for (;;) {
    vellora::GrabLinksCount now = GrabLinksNow();
    if (now.asked == before.asked) return;  // the command started no fetching
    std::string line = "vellora: Grab Links: " + std::to_string(now.fetched - before.fetched) + " of " +
                       std::to_string(now.asked - before.asked) + " pages fetched";
    if (line != last) std::cerr << line << "\n";
    last = line;
    if (now.workers == 0) return;
    Sleep(100);
  }
}

std::vector<vellora::SelectedItem> SelectedItems(Tab& tab) {
  const vellora::AddonApi* api = addon::Loaded();
  if (!api || !tab.browser()) return {};
  return api->selectedItems(static_cast<IWebBrowser2*>(tab.browser()));
}

std::vector<std::string> SelectedItemNames(Tab& tab) {
  std::vector<std::string> names;
  for (const vellora::SelectedItem& item : SelectedItems(tab)) names.push_back(ItemName(item));
  return names;
}

std::string ItemName(const vellora::SelectedItem& item) {
  if (item.text) return "text";
  std::wstring name;
  for (const auto& e : item.elements) {
    std::wstring id;
    if (e) e->get_id(&id);
    if (id.empty() && e) {
      e->get_tagName(&id);
      for (auto& c : id) c = static_cast<wchar_t>(std::towlower(c));
    }
    name += (name.empty() ? L"" : L"+") + id;
  }
  return vl::ToUtf8(name);
}

}  // namespace shell::addontab
