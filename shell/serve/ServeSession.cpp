/*
 * Runs the browser behind a web page: viewers' events come in, pictures and state go out as JSON
 * messages. Post queues an event; the worker thread in Work takes it, Apply acts on the current
 * tab, and Refresh paints the tab and publishes when something changed. Inspect sends a question
 * through the same queue and waits for its result. When the add-on shows a box, AskPerson blocks
 * until Answer or Stop is called from another thread. queueMutex_ guards the queue and stateMutex_
 * guards the last state sent and the waiting box.
 */
#include "ServeSession.h"

#include <cwctype>
#include <set>

#include "../../platform/ie/BrowserHost.h"
#include "../../platform/ie/DocumentAccess.h"
#include "../../platform/ie/PageLoader.h"
#include "../AddonTab.h"
#include "UiDescription.h"
#include "vl/text.h"

namespace shell::serve {

using nlohmann::json;
using vl::ie::BrowserHost;
using vl::ie::Tab;

// What the session keeps of one tab between events. `at` indexes history and is -1 until Chrome
// records the first address; the zero size differs from any size Resize accepts.
struct ServeSession::TabState {
  std::unique_ptr<TabPicture> picture;
  vl::ie::PageInput toolbarInput;  // the toolbar's own page, apart from the tab's pointer state
  // Kept as a bare address and compared, never followed, to notice that the tab has a different
  // toolbar control.
  const void* toolbarControl = nullptr;
  WindowPicture last;  // where the parts were in the last picture
  std::vector<std::wstring> history;
  int at = -1;
  int width = 0, height = 0;
  bool stepping = false;  // a back or forward navigation is under way
};

// Shared by the thread in Inspect and the worker. Both hold it by shared_ptr, so the worker can
// still store a result after Inspect has given up waiting.
struct ServeSession::Inquiry {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<json> result;
};

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value is clamped while still a double, because converting one outside int's range is
// undefined: 1e300 gives 1000000, 2.9 gives 2, and a missing or non-numeric field gives the
// fallback.
int Int(const json& j, const char* key, int fallback = 0) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return v < -1e6 ? -1000000 : v > 1e6 ? 1000000 : static_cast<int>(v);
}

std::string Str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

vl::ie::Modifiers ModifiersOf(const json& e) {
  vl::ie::Modifiers m;
  m.ctrl = Flag(e, "ctrl");
  m.shift = Flag(e, "shift");
  m.alt = Flag(e, "alt");
  return m;
}

bool IsMove(const json& e) { return Str(e, "type") == "pointer" && Str(e, "action") == "move"; }
bool IsWheel(const json& e) { return Str(e, "type") == "wheel"; }

json PartJson(const PicturePart& p) {
  return {{"shown", p.shown},  {"x", p.rect.x},      {"y", p.rect.y},
          {"w", p.rect.width}, {"h", p.rect.height}, {"version", p.version}};
}

// A document comes before those of its frames, at any depth; Answerable joins their texts in this
// order.
void CollectDocuments(vl::ie::WebBrowser* b, std::vector<ComPtr<IHTMLDocument2>>* out) {
  if (!b) return;
  if (auto doc = b->document()) out->push_back(doc);
  for (auto* f : b->Frames()) CollectDocuments(f, out);
}

// Values that are not strings, such as numbers or booleans, read as empty.
std::wstring AttributeOf(IHTMLElement* e, const wchar_t* name) {
  VARIANT v;
  if (FAILED(e->getAttribute(name, 0, &v)) || v.vt != VT_BSTR) return {};
  return v.bstrVal;
}

// Elements with that tag name, or the add-on's overlay boxes when tag is empty, where they show.
json Boxes(IHTMLDocument2* doc, const std::wstring& tag, const WindowRect& page) {
  json out = json::array();
  ComPtr<IHTMLElementCollection> all;
  if (tag.empty()) {
    if (FAILED(doc->get_all(all.put())) || !all) return out;
  } else {
    auto doc3 = ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>();
    if (!doc3 || FAILED(doc3->getElementsByTagName(tag, all.put())) || !all) return out;
  }
  LONG count = 0;
  all->get_length(&count);
  // The limit of 500 counts the boxes kept, not the elements looked at, so skipped elements do not
  // use it up.
  for (LONG i = 0; i < count && out.size() < 500; ++i) {
    ComPtr<IDispatch> item;
    all->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto e = item.As<IHTMLElement>();
    if (!e) continue;
    std::wstring className;
    e->get_className(&className);
    if (tag.empty() && className.find(L"__classClip") == std::wstring::npos) continue;
    auto e2 = e.As<IHTMLElement2>();
    ComPtr<IHTMLRect> r;
    LONG l = 0, t = 0, rt = 0, b = 0;
    if (!e2 || FAILED(e2->getBoundingClientRect(r.put())) || !r) continue;
    r->get_left(&l), r->get_top(&t), r->get_right(&rt), r->get_bottom(&b);
    // Elements without any area are left out, since there is nothing to show or click.
    if (rt <= l || b <= t) continue;
    std::wstring id, text, parent;
    e->get_id(&id);
    if (!tag.empty()) e->get_innerText(&text);
    if (text.size() > 80) text.resize(80);
    ComPtr<IHTMLElement> up;
    if (SUCCEEDED(e->get_parentElement(up.put())) && up) {
      up->get_id(&parent);
      // A parent without an id is named by its tag in lower case, so a parent <DIV> gives "div".
      if (parent.empty()) {
        up->get_tagName(&parent);
        for (auto& c : parent) c = static_cast<wchar_t>(std::towlower(c));
      }
    }
    std::wstring href, name, css;
    if (tag.empty()) {
      ComPtr<IHTMLStyle> style;
      if (SUCCEEDED(e->get_style(style.put())) && style) style->get_cssText(&css);
    }
    if (tag == L"a") href = AttributeOf(e.get(), L"href"), name = AttributeOf(e.get(), L"name");
    // The rectangle is relative to the document's view; adding the part's corner turns it into
    // window coordinates, the ones in which pointer events arrive. With the page at y 120, an
    // element at 30 is reported at 150.
    out.push_back({{"x", page.x + l},
                   {"y", page.y + t},
                   {"w", rt - l},
                   {"h", b - t},
                   {"id", vl::ToUtf8(id)},
                   {"class", vl::ToUtf8(className)},
                   {"text", vl::ToUtf8(text)},
                   {"parent", vl::ToUtf8(parent)},
                   {"href", vl::ToUtf8(href)},
                   {"name", vl::ToUtf8(name)},
                   {"css", vl::ToUtf8(css)}});
  }
  return out;
}

std::wstring TitleOf(vl::ie::WebBrowser* b) {
  std::wstring title;
  if (auto doc = b ? b->document() : nullptr) doc->get_title(&title);
  return title;
}

}  // namespace

// Three bytes make four characters, and the output is padded to a multiple of four. "Ma" is
// 0x4D6100 when shifted into place, which splits into 19, 22 and 4 and gives "TWE=".
std::string Base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[v >> 18], out += kBase64[(v >> 12) & 63], out += kBase64[(v >> 6) & 63], out += kBase64[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[v >> 18], out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

ServeSession::ServeSession(std::string page, std::filesystem::path scratch)
    : page_(std::move(page)),
      scratch_(std::move(scratch)),
      offers_(scratch_),
      viewers_([this] { return FullMessage(); }) {
  shown_ = json::object();
}

ServeSession::~ServeSession() { Stop(); }

// AskPerson is connected after the first page has been opened, because it blocks until somebody
// answers. The first Refresh runs on the calling thread before the worker exists, so shown_ is
// filled by the time events are handled.
bool ServeSession::Start(std::string* error) {
  if (!page_.empty()) {
    if (!addontab::OpenPage(page_, error)) return false;
  } else {
    BrowserHost::Instance().OpenTab(L"about:blank");
    BrowserHost::Instance().WaitIdle();
  }
  vl::UiDriver::Instance().SetPerson([this](const vl::TranscriptEntry& shown) { return AskPerson(shown); });
  Refresh(false, 0);
  worker_ = std::thread([this] { Work(); });
  return true;
}

// Both waits of the worker are ended before the join: stopping_ wakes it from the queue and
// closing_ releases a box in AskPerson. Without the second, a box nobody answers would make the
// join wait forever. A second call finds no thread to join and no tabs left in tabs_.
void ServeSession::Stop() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueWake_.notify_all();
  {
    std::lock_guard lock(stateMutex_);
    closing_ = true;
  }
  answerWake_.notify_all();
  if (worker_.joinable()) worker_.join();
  vl::UiDriver::Instance().SetPerson(nullptr);
  viewers_.Close();
  for (auto& [tab, state] : tabs_) {
    // The toolbar input holds the toolbar page's objects: let go of them on their thread.
    auto& host = BrowserHost::Instance();
    // The stored tab pointer is compared with the tabs still open before it is used, since a tab
    // may have closed since the last Refresh.
    for (std::size_t i = 0; i < host.TabCount(); ++i)
      if (host.TabAt(i) == tab) tab->Run([&] { state->toolbarInput.Reset(); });
  }
  tabs_.clear();
  BrowserHost::Instance().CloseAll();
}

// Returns once the event is queued, not when it has been applied. False means that the event is no
// object, has no type, or came after Stop.
bool ServeSession::Post(const json& event) {
  if (!event.is_object() || Str(event, "type").empty()) return false;
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return false;
    queue_.push_back(Item{event, nullptr});
  }
  queueWake_.notify_one();
  return true;
}

void ServeSession::Work() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(queueMutex_);
      // For a while after an event the page may still change by itself (timers, pages fetched in
      // the background): it is looked at again every 100 ms then, and left alone after that.
      const auto ready = [&] { return stopping_ || !queue_.empty(); };
      // The loop tests the queue first, so a waiting event is taken before another look at the
      // page.
      while (!ready() && std::chrono::steady_clock::now() < watchUntil_) {
        if (queueWake_.wait_for(lock, std::chrono::milliseconds(100), ready)) break;
        // The queue is unlocked while painting, so that Post and Stop need not wait for it; it is
        // locked again before the condition is tested.
        lock.unlock();
        Refresh(true, 0);
        lock.lock();
      }
      queueWake_.wait(lock, ready);
      // Events still queued at Stop are dropped.
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      // A pointer move overtaken by the next one would only be painted to be painted over.
      while (!item.inquiry && IsMove(item.event) && !queue_.empty() && !queue_.front().inquiry &&
             IsMove(queue_.front().event)) {
        // Just neighbouring moves are merged: move, move, down becomes the second move and then
        // down, so a button event still finds the pointer where it was.
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      // Wheel turns that piled up scroll once, by all of them together.
      while (!item.inquiry && IsWheel(item.event) && !queue_.empty() && !queue_.front().inquiry &&
             IsWheel(queue_.front().event)) {
        json next = std::move(queue_.front().event);
        queue_.pop_front();
        // The latest event is kept with the sums, and with it the highest place in the queue:
        // turns of 40, 40 and -20 scroll once by 60 and are acknowledged with the seq of the last.
        next["dx"] = Int(next, "dx") + Int(item.event, "dx");
        next["dy"] = Int(next, "dy") + Int(item.event, "dy");
        item.event = std::move(next);
      }
    }
    if (item.inquiry) {
      // An inquiry takes its turn in the queue, so it sees the effect of events posted before it.
      // It neither paints nor publishes.
      json result = Answerable(item.event);
      std::lock_guard lock(item.inquiry->mutex);
      item.inquiry->result = std::move(result);
      item.inquiry->done.notify_all();
      continue;
    }
    Apply(item.event);
    BrowserHost::Instance().WaitIdle();
    watchUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Moves do not look for new files or notes, which would mean reading the transcript, outbox
    // and notebook for each of them; the repeated looks afterwards do that. The event's seq goes
    // back as the ack, and a missing or negative one as 0.
    Refresh(!IsMove(item.event), static_cast<std::uint64_t>(std::max(0, Int(item.event, "seq"))));
  }
}

// The state is created at the first request for a tab. The map holds it by pointer, so the
// returned reference stays good when other tabs are added. Every TabPicture gets a number of its
// own, never used twice in the session.
ServeSession::TabState& ServeSession::StateOf(Tab* tab) {
  auto& state = tabs_[tab];
  if (!state) {
    state = std::make_unique<TabState>();
    state->picture = std::make_unique<TabPicture>(scratch_.string(), ++pictureNumber_);
  }
  return *state;
}

// Tabs are keyed by address, and a new tab could get the address of a closed one; dropping closed
// tabs keeps it from taking over the old history and picture. painted_ is cleared for the same
// reason.
void ServeSession::ForgetClosedTabs() {
  auto& host = BrowserHost::Instance();
  std::set<Tab*> open;
  for (std::size_t i = 0; i < host.TabCount(); ++i) open.insert(host.TabAt(i));
  std::erase_if(tabs_, [&](const auto& entry) { return !open.count(entry.first); });
  if (!open.count(painted_)) painted_ = nullptr;
}

// Acts on the browser without painting; Work calls Refresh afterwards. Unknown types change
// nothing.
void ServeSession::Apply(const json& event) {
  const std::string type = Str(event, "type");
  auto& host = BrowserHost::Instance();
  if (type == "pointer") Pointer(event);
  else if (type == "wheel") Wheel(event);
  else if (type == "key") Key(event);
  else if (type == "navigate") NavigateTo(Str(event, "to"));
  else if (type == "back") Step(-1);
  else if (type == "forward") Step(1);
  else if (type == "resize") Resize(Int(event, "w"), Int(event, "h"));
  else if (type == "save") Save();
  else if (type == "newtab") host.OpenTab(L"about:blank");
  else if (type == "tab") host.Select(static_cast<std::size_t>(std::max(0, Int(event, "index"))));
  else if (type == "closetab") {
    const std::size_t index = static_cast<std::size_t>(std::max(0, Int(event, "index")));
    if (Tab* tab = host.TabAt(index)) {
      // The toolbar input lets go of the page's objects on the tab's own thread, before its state
      // is erased and the tab closed.
      if (auto it = tabs_.find(tab); it != tabs_.end()) tab->Run([&] { it->second->toolbarInput.Reset(); });
      tabs_.erase(tab);
      host.CloseTab(index);
    }
  } else if (type == "button") {
    if (Tab* tab = host.Current()) addontab::OnTab(tab, [](Tab& t) { t.PressButton(L""); });
  }
  if (Tab* tab = host.Current()) {
    TabState& s = StateOf(tab);
    // Resize just stores the wanted size, and a tab takes it here when it is current. One in the
    // background keeps its old size until an event is applied with it in front.
    if (s.width != width_ || s.height != height_) {
      s.width = width_, s.height = height_;
      addontab::OnTab(tab, [&](Tab& t) { t.Resize(width_, height_); });
    }
  }
}

void ServeSession::Pointer(const json& event) {
  Tab* tab = BrowserHost::Instance().Current();
  if (!tab) return;
  TabState& s = StateOf(tab);
  const std::string action = Str(event, "action");
  const int x = Int(event, "x"), y = Int(event, "y");
  // From button down to button up the part where the press began gets the events, even when the
  // pointer leaves it, so that dragging out of the page does not end in the toolbar.
  std::string part = captured_;
  if (part.empty()) {
    if (s.last.toolbar.shown && s.last.toolbar.rect.Contains(x, y)) part = "toolbar";
    else if (s.last.page.shown && s.last.page.rect.Contains(x, y)) part = "page";
  }
  if (action == "down" && !part.empty()) captured_ = part;
  // The capture ends here, but `part` still names the captured part, so the release reaches the
  // place that got the press.
  if (action == "up") captured_.clear();
  if (part.empty()) return;
  const auto button = Int(event, "button", 1) == 2 ? vl::ie::PageInput::Button::Right : vl::ie::PageInput::Button::Left;
  const vl::ie::Modifiers mods = ModifiersOf(event);
  const WindowRect at = part == "toolbar" ? s.last.toolbar.rect : s.last.page.rect;
  // Window coordinates become those of the part: with the page at (0, 120), an event at (30, 150)
  // arrives as (30, 30). The rectangles are those of the last picture, which is what the person
  // clicked on.
  const POINT p{x - at.x, y - at.y};
  addontab::OnTab(tab, [&](Tab& t) {
    vl::ie::WebBrowser* target = t.browser();
    vl::ie::PageInput* input = &t.input();
    ComPtr<vl::ie::WebBrowser> keep;
    if (part == "toolbar") {
      target = t.ToolbarControl();
      if (!target) return;
      // Holds the control during the call, as the click itself may make the add-on replace its
      // toolbar.
      keep = ComPtr<vl::ie::WebBrowser>(target);
      // A new control means that the old pointer state belongs to a page no longer there, so it is
      // reset before use.
      if (s.toolbarControl != target) s.toolbarInput.Reset(), s.toolbarControl = target;
      input = &s.toolbarInput;
    }
    if (action == "move") input->Move(*target, p, mods);
    else if (action == "down") input->Down(*target, p, button, mods);
    else if (action == "up") input->Up(*target, p, button, mods);
  });
}

// Scrolls the window of the tab's top document, wherever the pointer stands; the event's position
// is not read.
void ServeSession::Wheel(const json& event) {
  Tab* tab = BrowserHost::Instance().Current();
  if (!tab) return;
  const int dx = Int(event, "dx"), dy = Int(event, "dy");
  addontab::OnTab(tab, [&](Tab& t) {
    ComPtr<IHTMLWindow2> window;
    if (auto doc = t.browser()->document(); doc && SUCCEEDED(doc->get_parentWindow(window.put())) && window)
      window->scrollBy(dx, dy);
  });
}

void ServeSession::Key(const json& event) {
  Tab* tab = BrowserHost::Instance().Current();
  const int code = Int(event, "code");
  if (!tab || code <= 0 || code > 254) return;
  const vl::ie::Modifiers mods = ModifiersOf(event);
  addontab::OnTab(tab, [&](Tab& t) {
    // The page gets the key first. Scrolling comes after it, and not with Ctrl or Alt held, which
    // leaves shortcuts such as Alt+Left alone.
    t.TypeKey(code, mods);
    if (mods.ctrl || mods.alt || !t.browser()) return;
    // The keys that scroll a page when nothing else takes them.
    const int page = std::max(40, height_ - 80);
    int dx = 0, dy = 0;
    switch (code) {
      case 32:
        dy = mods.shift ? -page : page;
        break;
      case 33:
        dy = -page;
        break;
      case 34:
        dy = page;
        break;
      case 35:
        // Far more than a page is long; scrollBy stops at the end of the document.
        dy = 1000000;
        break;
      case 36:
        dy = -1000000;
        break;
      case 37:
        dx = -40;
        break;
      case 38:
        dy = -40;
        break;
      case 39:
        dx = 40;
        break;
      case 40:
        dy = 40;
        break;
      default:
        return;
    }
    ComPtr<IHTMLWindow2> window;
    if (auto doc = t.browser()->document(); doc && SUCCEEDED(doc->get_parentWindow(window.put())) && window)
      window->scrollBy(dx, dy);
  });
}

// Takes what a person types into an address field: a full address, a file path or a bare host
// name. Blank input is ignored.
void ServeSession::NavigateTo(const std::string& raw) {
  std::string text = raw;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  if (text.empty()) return;
  std::wstring url = vl::FromUtf8(text);
  // No scheme, or one of a single letter as in a drive path, means that the text is tried as a
  // file first.
  if (vl::ie::SchemeOf(url).size() <= 1) {
    std::filesystem::path p(text);
    if (text.rfind("~/", 0) == 0 && getenv("HOME")) p = std::filesystem::path(getenv("HOME")) / text.substr(2);
    std::error_code ec;
    // Relative paths count from the working directory of this process.
    p = std::filesystem::absolute(p, ec).lexically_normal();
    if (std::filesystem::exists(p, ec)) url = vl::ie::FileUrlFromPath(p.string());
    else if (text.find('.') != std::string::npos && text.find(' ') == std::string::npos && text[0] != '/')
      url = L"http://" + url;  // a host name, as an address field takes it
    else {
      Publish({{"type", "notes"}, {"notes", {"There is no file '" + text + "'."}}});
      return;
    }
  }
  auto& host = BrowserHost::Instance();
  Tab* tab = host.Current();
  if (!tab) {
    host.OpenTab(url);
    return;
  }
  addontab::OnTab(tab, [&](Tab& t) { t.browser()->Navigate(url); });
}

// Goes through the session's own list of addresses by navigating again. A step past either end
// does nothing.
void ServeSession::Step(int delta) {
  Tab* tab = BrowserHost::Instance().Current();
  if (!tab) return;
  TabState& s = StateOf(tab);
  const int to = s.at + delta;
  if (to < 0 || to >= static_cast<int>(s.history.size())) return;
  s.at = to;
  // Tells Chrome that the coming address belongs to the entry at `at`; without it the step would
  // be recorded as a new visit and cut off the entries ahead.
  s.stepping = true;
  const std::wstring url = s.history[to];
  addontab::OnTab(tab, [&](Tab& t) { t.browser()->Navigate(url); });
}

// Sizes below 100 are ignored as a whole, so the previous one stays; larger ones are cut to 8000 a
// side. A request for 9000 by 50 changes nothing.
void ServeSession::Resize(int width, int height) {
  if (width < 100 || height < 100) return;
  width_ = std::min(width, 8000);
  height_ = std::min(height, 8000);
}

void ServeSession::Save() {
  Tab* tab = BrowserHost::Instance().Current();
  std::string markup, title;
  bool have = false;
  addontab::OnTab(tab, [&](Tab& t) {
    if (auto doc = t.browser()->document()) {
      markup = vl::ToUtf8(vl::ie::DocumentMarkup(doc.get()));
      title = vl::ToUtf8(TitleOf(t.browser()));
      have = true;
    }
  });
  if (!have) return;
  // Collect does not report saved pages, so the offer is published here in a message of its own.
  const Offer o = offers_.AddSaved(markup, title);
  Publish({{"type", "offers"}, {"offers", {{{"id", o.id}, {"kind", o.kind}, {"name", o.name}}}}});
}

// Describes the tabs for the viewers and, on the way, keeps their histories: an address that
// differs from the current entry is a navigation that happened since the last call.
json ServeSession::Chrome() {
  auto& host = BrowserHost::Instance();
  json tabs = json::array();
  json current;
  for (std::size_t i = 0; i < host.TabCount(); ++i) {
    Tab* tab = host.TabAt(i);
    std::wstring url, title;
    addontab::OnTab(tab, [&](Tab& t) {
      url = t.browser()->url();
      title = TitleOf(t.browser());
    });
    TabState& s = StateOf(tab);
    if (!url.empty() && (s.at < 0 || s.history[s.at] != url)) {
      if (!s.stepping) {
        // A new visit drops the entries ahead: with A, B, C and `at` on A, going to D leaves A, D.
        // At the first visit `at` is -1, so the list is cut to nothing and starts with this
        // address.
        s.history.resize(s.at + 1);
        s.history.push_back(url);
        s.at = static_cast<int>(s.history.size()) - 1;
      } else {
        s.history[s.at] = url;  // where the step really went
      }
    }
    // Cleared even if the address did not change, so that the next navigation is recorded as a
    // visit.
    s.stepping = false;
    json entry = {{"url", vl::ToUtf8(url)}, {"title", vl::ToUtf8(title)}};
    tabs.push_back(entry);
    if (i == host.CurrentIndex()) {
      current = entry;
      current["canBack"] = s.at > 0;
      current["canForward"] = s.at + 1 < static_cast<int>(s.history.size());
    }
  }
  return {{"tabs", tabs}, {"current", host.CurrentIndex()}, {"tab", current}};
}

void ServeSession::Refresh(bool outputs, std::uint64_t ack) {
  ForgetClosedTabs();
  json chrome = Chrome();
  Tab* tab = BrowserHost::Instance().Current();
  WindowPicture picture;
  json overlays = json::array();
  if (tab) {
    TabState& s = StateOf(tab);
    // The viewers still show another tab's picture, so this tab's is invalidated before it is
    // painted.
    if (painted_ != tab) s.picture->Invalidate();
    painted_ = tab;
    addontab::OnTab(tab, [&](Tab& t) {
      picture = s.picture->Paint(t);
      // The add-on's boxes over the page, drawn by the viewer from their own style: the light
      // engine paints the page without them.
      if (auto doc = t.browser()->document(); doc && picture.page.shown)
        overlays = Boxes(doc.get(), L"", picture.page.rect);
      RECT r{};
      // AskPerson passes this corner of the tab's window to DescribeUi.
      if (GetWindowRect(t.TopWindow(), &r)) origin_ = POINT{r.left, r.top};
    });
    s.last = picture;
  }
  std::vector<Offer> added;
  std::vector<std::string> notes;
  if (outputs) offers_.Collect(&added, &notes);

  json message;
  {
    std::lock_guard lock(stateMutex_);
    json shown = chrome;
    shown["window"] = {{"w", picture.width}, {"h", picture.height}};
    shown["toolbar"] = PartJson(picture.toolbar);
    shown["page"] = PartJson(picture.page);
    shown["overlays"] = overlays;
    // An open box is carried over from the last state; otherwise this message would take it off
    // the viewers' screens.
    shown["ui"] = shown_.contains("ui") ? shown_["ui"] : json(nullptr);
    bool changed = shown != shown_;
    shown_ = shown;
    // The pictures go into the message but not into shown_, so comparing states stays cheap. They
    // are kept apart for FullMessage, which needs them for viewers who join later.
    message = shown;
    // A part that is no longer shown must not come back with its old picture in FullMessage.
    if (!picture.toolbar.shown) toolbarPng_.clear();
    if (!picture.page.shown) pagePng_.clear();
    if (!picture.toolbar.png.empty()) message["toolbar"]["png"] = toolbarPng_ = Base64(picture.toolbar.png);
    if (!picture.page.png.empty()) message["page"]["png"] = pagePng_ = Base64(picture.page.png);
    changed = changed || picture.Changed() || !added.empty() || !notes.empty();
    if (!changed) return;  // a pointer resting on the page sends nothing
  }
  message["type"] = "state";
  message["ack"] = ack;
  json effect = json::array();
  for (const auto& o : picture.effect) {
    json points = json::array();
    // Points are flattened into one list: (1, 2) and (3, 4) become 1, 2, 3, 4.
    for (POINT p : o.points) points.push_back(p.x), points.push_back(p.y);
    effect.push_back({{"width", o.width}, {"points", points}});
  }
  message["effect"] = effect;
  json offers = json::array();
  for (const auto& o : added) offers.push_back({{"id", o.id}, {"kind", o.kind}, {"name", o.name}});
  message["offers"] = offers;
  message["notes"] = notes;
  viewers_.Publish(message.dump());
}

// The whole state with both pictures, handed to viewers_ as a callback by the constructor. It
// takes stateMutex_ itself, so Refresh and AskPerson release that lock before they publish.
std::string ServeSession::FullMessage() {
  std::lock_guard lock(stateMutex_);
  json message = shown_;
  message["type"] = "state";
  message["full"] = true;
  if (message.contains("toolbar") && !toolbarPng_.empty()) message["toolbar"]["png"] = toolbarPng_;
  if (message.contains("page") && !pagePng_.empty()) message["page"]["png"] = pagePng_;
  return message.dump();
}

void ServeSession::Publish(json message) { viewers_.Publish(message.dump()); }

// Shows a box to the viewers and holds the calling thread until it is answered. No value comes
// back when the session is closing. The box is put into shown_ as well, so that a viewer who joins
// meanwhile sees it too.
std::optional<vl::UiAnswer> ServeSession::AskPerson(const vl::TranscriptEntry& shown) {
  std::unique_lock lock(stateMutex_);
  if (closing_) return std::nullopt;
  // Each box gets a new number, by which Answer tells a reply to this box from a late one to an
  // earlier box.
  const std::uint64_t number = ++uiNumber_;
  json ui = DescribeUi(shown, origin_);
  ui["number"] = number;
  waiting_ = shown;
  answered_ = false;
  answer_.reset();
  shown_["ui"] = ui;
  json message = shown_;
  message["type"] = "state";
  lock.unlock();
  Publish(message);
  lock.lock();
  // The lock is released while waiting, which lets Answer and FullMessage in.
  answerWake_.wait(lock, [&] { return answered_ || closing_; });
  std::optional<vl::UiAnswer> result;
  if (answered_ && answer_) result = AnswerFromJson(*answer_, shown);
  waiting_.reset();
  answered_ = false;
  // The state without the box is published too, so it also disappears for viewers who did not
  // answer it.
  shown_["ui"] = nullptr;
  message = shown_;
  message["type"] = "state";
  lock.unlock();
  Publish(message);
  return result;
}

bool ServeSession::Answer(std::uint64_t ui, const json& answer) {
  {
    std::lock_guard lock(stateMutex_);
    // The first answer wins: with two viewers answering the same box, the second gets false, as
    // does a reply to an earlier number or one that comes when no box waits.
    if (!waiting_ || ui != uiNumber_ || answered_) return false;
    answer_ = answer;
    answered_ = true;
  }
  answerWake_.notify_all();
  return true;
}

// Runs on the worker for Inspect. Without a tab the defaults go back as they are; "links" is added
// when the toolbar has a document.
json ServeSession::Answerable(const json& inquiry) {
  json out = {{"url", ""},
              {"title", ""},
              {"text", ""},
              {"selected", json::array()},
              {"toolbar", false},
              {"overlays", json::array()},
              {"boxes", json::array()}};
  Tab* tab = BrowserHost::Instance().Current();
  if (!tab) return out;
  // Positions rest on the last painted picture, so they agree with what the viewers were sent.
  const WindowRect page = StateOf(tab).last.page.rect;
  const std::wstring tag = vl::FromUtf8(Str(inquiry, "tag"));
  addontab::OnTab(tab, [&](Tab& t) {
    if (auto doc = t.browser()->document()) {
      out["overlays"] = Boxes(doc.get(), L"", page);
      if (!tag.empty()) out["boxes"] = Boxes(doc.get(), tag, page);
    }
    if (vl::ie::WebBrowser* control = t.ToolbarControl())
      if (auto doc = control->document()) out["links"] = Boxes(doc.get(), L"a", StateOf(tab).last.toolbar.rect);
    out["url"] = vl::ToUtf8(t.browser()->url());
    out["title"] = vl::ToUtf8(TitleOf(t.browser()));
    std::vector<ComPtr<IHTMLDocument2>> docs;
    CollectDocuments(t.browser(), &docs);
    std::string text;
    for (auto& doc : docs) text += vl::ToUtf8(vl::ie::DocumentText(doc.get()));
    out["text"] = text;
    json selected = json::array();
    for (const std::string& name : addontab::SelectedItemNames(t)) selected.push_back(name);
    out["selected"] = selected;
    out["toolbar"] = t.ToolbarControl() != nullptr;
  });
  return out;
}

// Called from other threads than the worker. No value comes back after Stop, or when the worker
// does not get to the question within `wait`, for instance because a box holds it in AskPerson.
std::optional<json> ServeSession::Inspect(std::chrono::milliseconds wait, const std::string& tag) {
  auto inquiry = std::make_shared<Inquiry>();
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return std::nullopt;
    queue_.push_back(Item{json{{"tag", tag}}, inquiry});
  }
  queueWake_.notify_one();
  std::unique_lock lock(inquiry->mutex);
  // The condition looks at the stored result, so an answer given before the wait begins is not
  // missed.
  inquiry->done.wait_for(lock, wait, [&] { return inquiry->result.has_value(); });
  return inquiry->result;
}

}  // namespace shell::serve
