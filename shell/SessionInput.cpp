// The pointer, key and toolbar actions of a session, and what they left selected.
#include <optional>

#include "../platform/ie/BrowserHost.h"
#include "../platform/ie/PageInput.h"
#include "AddonTab.h"
#include "Session.h"
#include "vl/text.h"

namespace shell {

using vl::ie::BrowserHost;
using vl::ie::Modifiers;
using vl::ie::PageInput;
using vl::ie::Tab;

namespace {

struct PointerArgs {
  std::vector<POINT> points;
  PageInput::Button button = PageInput::Button::Left;
  Modifiers mods;
  int repeats = 1;
  bool thenClick = false;  // a left click at the last point right after the release
};

// Numbers first, then the words right, ctrl, shift, alt (and "repeat N" for keys).
bool ParseTail(const std::vector<std::string>& w, std::size_t first, std::size_t numbers, PointerArgs* out,
               std::string* bad) {
  std::size_t i = first;
  std::vector<int> n;
  for (; i < w.size() && n.size() < numbers; ++i) {
    char* end = nullptr;
    long v = std::strtol(w[i].c_str(), &end, 10);
    if (!end || *end || w[i].empty() || v < -100000 || v > 100000) return *bad = w[i], false;
    n.push_back(static_cast<int>(v));
  }
  if (n.size() != numbers) return *bad = "(missing coordinates)", false;
  for (std::size_t k = 0; k + 1 < n.size(); k += 2) out->points.push_back(POINT{n[k], n[k + 1]});
  for (; i < w.size(); ++i) {
    const std::string& m = w[i];
    if (m == "right") out->button = PageInput::Button::Right;
    else if (m == "left") out->button = PageInput::Button::Left;
    else if (m == "ctrl") out->mods.ctrl = true;
    else if (m == "shift") out->mods.shift = true;
    else if (m == "alt") out->mods.alt = true;
    else if (m == "click") out->thenClick = true;
    else if (m == "repeat" && i + 1 < w.size()) {
      char* end = nullptr;
      long r = std::strtol(w[++i].c_str(), &end, 10);
      if (!end || *end || r < 1 || r > 1000) return *bad = w[i], false;
      out->repeats = static_cast<int>(r);
    } else {
      return *bad = m, false;
    }
  }
  return true;
}

bool OnCurrent(const std::function<void(Tab&)>& fn) {
  Tab* tab = BrowserHost::Instance().Current();
  return tab && SUCCEEDED(tab->Run([&] {
           if (tab->browser()) fn(*tab);
         }));
}

// The toolbar page's link whose attribute has that value, as a point of the control's page, if it
// has one that shows.
std::optional<POINT> LinkPoint(IHTMLDocument2* doc, const wchar_t* attribute, const std::wstring& value) {
  ComPtr<IHTMLElementCollection> links;
  if (!doc || FAILED(doc->get_links(links.put())) || !links) return std::nullopt;
  LONG count = 0;
  links->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IDispatch> item;
    links->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto link = item.As<IHTMLElement>();
    VARIANT href;
    if (!link || FAILED(link->getAttribute(attribute, 0, &href)) || href.vt != VT_BSTR || href.bstrVal != value)
      continue;
    auto e2 = link.As<IHTMLElement2>();
    ComPtr<IHTMLRect> r;
    if (!e2 || FAILED(e2->getBoundingClientRect(r.put())) || !r) continue;
    LONG l = 0, t = 0, rt = 0, b = 0;
    r->get_left(&l), r->get_top(&t), r->get_right(&rt), r->get_bottom(&b);
    if (rt <= l || b <= t) continue;
    return POINT{(l + rt) / 2, (t + b) / 2};
  }
  return std::nullopt;
}

}  // namespace

Session::Status Session::Pointer(const Words& w, std::string* message) {
  const std::string& verb = w[0];
  const std::size_t numbers = verb == "drag" ? 4 : 2;
  PointerArgs args;
  std::string bad;
  if (!ParseTail(w, 1, numbers, &args, &bad) || args.repeats != 1 || (args.thenClick && verb != "drag"))
    return *message = "usage: " + verb + (verb == "drag" ? " X1 Y1 X2 Y2" : " X Y") + " [right] [ctrl] [shift] [alt]" +
                      (verb == "drag" ? " [click]" : "") + (bad.empty() ? "" : " (not understood: " + bad + ")"),
           kMalformed;
  const bool ran = OnCurrent([&](Tab& t) {
    auto& in = t.input();
    auto& b = *t.browser();
    if (verb == "move") in.Move(b, args.points[0], args.mods);
    else if (verb == "click") in.Click(b, args.points[0], args.button, args.mods);
    else if (verb == "down") in.Down(b, args.points[0], args.button, args.mods);
    else if (verb == "up") in.Up(b, args.points[0], args.button, args.mods);
    else in.Drag(b, args.points[0], args.points[1], args.button, args.mods);
    // In the same turn of the tab, as a quick hand clicks within milliseconds of the release.
    if (args.thenClick) in.Click(b, args.points[1], PageInput::Button::Left, args.mods);
  });
  if (!ran) return *message = "no tab is open", kExpectFailed;
  return kOk;
}

Session::Status Session::Key(const Words& w, std::string* message) {
  PointerArgs args;
  std::string bad;
  if (w.size() < 2 || !ParseTail(w, 2, 0, &args, &bad) || args.button != PageInput::Button::Left)
    return *message = "usage: key NAME [ctrl] [shift] [alt] [repeat N]", kMalformed;
  const std::wstring name = vl::FromUtf8(w[1]);
  const LONG code = vl::ie::KeyCodeFromName(name);
  if (!code) return *message = "unknown key '" + w[1] + "'", kMalformed;
  if (!OnCurrent([&](Tab& t) { t.TypeKey(code, args.mods, args.repeats); }))
    return *message = "no tab is open", kExpectFailed;
  return kOk;
}

Session::Status Session::Toolbar(const Words& w, std::string* message) {
  if (w.size() != 2) return *message = "usage: toolbar COMMAND", kMalformed;
  const std::wstring url = L"vellora://$toolbar/" + vl::FromUtf8(w[1]);
  const vellora::GrabLinksCount before = addontab::GrabLinksNow();
  bool shown = false;
  OnCurrent([&](Tab& t) {
    vl::ie::WebBrowser* control = t.ToolbarControl();
    if (!control) return;
    shown = true;
    ComPtr<vl::ie::WebBrowser> keep(control);
    auto doc = control->document();
    // A button that opens a menu has no command URL: it is clicked by its name ("mode", "setting").
    auto at = LinkPoint(doc.get(), L"href", url);
    if (!at) at = LinkPoint(doc.get(), L"name", vl::FromUtf8(w[1]));
    if (at) {
      PageInput input;  // the toolbar's own page, apart from the tab's pointer state
      input.Click(*control, *at, PageInput::Button::Left, {});
    } else {
      control->Navigate(url);  // a command reached through a menu: followed as a link would be
    }
  });
  if (!shown) return *message = "no toolbar is shown in this tab", kExpectFailed;
  BrowserHost::Instance().WaitIdle();
  addontab::WaitForGrabLinks(before);  // the merged page is the command's result
  return kOk;
}

}  // namespace shell

namespace shell {

Session::Status Session::ExpectToolbar(bool negated, std::string* message) {
  bool shown = false;
  if (!OnCurrent([&](Tab& t) { shown = t.ToolbarControl() != nullptr; }))
    return *message = "no tab is open", kExpectFailed;
  if (shown != negated) return kOk;
  return *message = negated ? "the toolbar is still shown" : "no toolbar is shown", kExpectFailed;
}

// expect selected ITEM... | expect selected none: the selection of every page of the tab, in order.
Session::Status Session::ExpectSelected(const std::string& rest, std::string* message) {
  std::string have;
  if (!OnCurrent([&](Tab& t) {
        for (const std::string& name : addontab::SelectedItemNames(t)) have += (have.empty() ? "" : " ") + name;
      }))
    return *message = "no tab is open", kExpectFailed;
  if (have.empty()) have = "none";
  std::string want;
  for (const auto& word : SplitWords(rest)) want += (want.empty() ? "" : " ") + word;
  if (have == want) return kOk;
  return *message = "expected selected " + want + " but the selection is " + have, kExpectFailed;
}

}  // namespace shell
