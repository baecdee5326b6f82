#include "ChromiumEngine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "BrowserProcess.h"
#include "LitehtmlEngine.h"
#include "MarkupDiff.h"
#include "MarkupForBrowser.h"
#include "TreeRebuild.h"

namespace vl::layout {

namespace {
using Json = nlohmann::json;

constexpr int kMaxViewportSide = 1 << 16;

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string FromBase64(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    else if (c >= '0' && c <= '9') d = c - '0' + 52;
    else if (c == '+') d = 62;
    else if (c == '/') d = 63;
    else continue;
    value = (value << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

std::string WithoutFragment(const std::string& url) {
  const auto hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

// Pages of schemes the browser cannot be given (vellora:, about:, none) are shown at an http address
// that names the scheme, so that their relative addresses still resolve and map back.
constexpr const char* kSchemeHost = ".vl-scheme.invalid";

std::string SchemeOf(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.') return {};
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

std::string NavigationUrl(const std::string& base) {
  const std::string url = WithoutFragment(base);
  const std::string scheme = SchemeOf(url);
  if (scheme == "http" || scheme == "https" || scheme == "file") return url;
  if (!scheme.empty() && url.compare(scheme.size(), 3, "://") == 0)
    return "http://" + scheme + kSchemeHost + "/" + url.substr(scheme.size() + 3);
  return std::string("http://blank") + kSchemeHost + "/";
}

std::string RealUrl(const std::string& url) {
  if (url.rfind("http://", 0) != 0) return url;
  const auto slash = url.find('/', 7);
  const std::string host = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  const std::string suffix = kSchemeHost;
  if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) return url;
  const std::string scheme = host.substr(0, host.size() - suffix.size());
  if (scheme == "blank") return {};
  return scheme + "://" + (slash == std::string::npos ? "" : url.substr(slash + 1));
}

int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a file: URL, for inputs that bring no loader of their own.
std::optional<std::string> ReadFileUrl(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return std::nullopt;
  std::string path;
  std::size_t i = 7;
  if (i < url.size() && url[i] != '/') i = url.find('/', i);  // file://host/path
  if (i == std::string::npos) return std::nullopt;
  for (; i < url.size() && url[i] != '?' && url[i] != '#'; ++i) {
    if (url[i] == '%' && i + 2 < url.size() && FromHex(url[i + 1]) >= 0 && FromHex(url[i + 2]) >= 0) {
      path += static_cast<char>(FromHex(url[i + 1]) * 16 + FromHex(url[i + 2]));
      i += 2;
    } else {
      path += url[i];
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool LooksLikeSvg(const std::string& url, const std::string& bytes) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0) return true;
  const std::string head = bytes.substr(0, 512);
  return head.find("<svg") != std::string::npos;
}

int Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), -1e9, 1e9));
}

// The pixel rows and columns a box touches: the browser's hit test takes a point in any of them.
LayoutRect TouchedPixels(double x, double y, double w, double h) {
  auto edge = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  const int left = edge(std::floor(x)), top = edge(std::floor(y));
  return LayoutRect{left, top, std::max(0, edge(std::ceil(x + std::max(0.0, w))) - left),
                    std::max(0, edge(std::ceil(y + std::max(0.0, h))) - top)};
}

LayoutRect RectOf(const Json& b, std::size_t at = 0) {
  if (!b.is_array() || b.size() < at + 4) return {};
  auto num = [&](std::size_t i) { return b[at + i].is_number() ? b[at + i].get<double>() : 0.0; };
  return LayoutRect{Round(num(0)), Round(num(1)), std::max(0, Round(num(2))), std::max(0, Round(num(3)))};
}

// Fragments of one line come out as one rectangle, as line boxes do.
void AddFragment(std::vector<LayoutRect>* out, const LayoutRect& r) {
  if (!out->empty()) {
    LayoutRect& last = out->back();
    if (last.y < r.bottom() && r.y < last.bottom() && r.x >= last.x) {
      last = last.United(r);
      return;
    }
  }
  out->push_back(r);
}

// The page side of text geometry: a map from text node ids to the nodes after their marker comments.
constexpr const char* kTextMap =
    "const T=Object.prototype.hasOwnProperty.call(window,'__vlText')?window.__vlText:(window.__vlText=(()=>{const "
    "m=new Map();"
    "const w=$('createTreeWalker')(document,NodeFilter.SHOW_COMMENT);let c;"
    "while((c=w.nextNode())){const d=c.data;if(d.startsWith('vl-t:')){const n=c.nextSibling;"
    "if(n&&n.nodeType===3)m.set(+d.slice(5),n);}}return m;})());";

std::string HeaderTemplate() {
  return "<div style=\"font:9px sans-serif;width:100%;margin:0 10mm;display:flex;justify-content:space-between\">"
         "<span class=\"title\"></span><span class=\"date\"></span></div>";
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FooterTemplate(const std::string& url) {
  const std::string where = url.empty() ? "<span class=\"url\"></span>" : "<span>" + EscapeHtml(url) + "</span>";
  return "<div style=\"font:9px sans-serif;width:100%;margin:0 10mm;display:flex;justify-content:space-between\">" +
         where + "<span>Page <span class=\"pageNumber\"></span> of <span class=\"totalPages\"></span></span></div>";
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
}  // namespace

namespace {
// Tabs of engines that went away, kept for the next documents: opening a tab costs more than a layout
// of a small page. A few are kept; the rest are closed.
struct SpareTab {
  std::string target, session;
  LayoutSize viewport;
};
std::mutex gSpareMutex;
std::vector<SpareTab> gSpareTabs;
constexpr std::size_t kSpareTabs = 4;
}  // namespace

ChromiumEngine::ChromiumEngine() = default;

ChromiumEngine::~ChromiumEngine() {
  if (target_.empty() || fallback_) return;
  auto& browser = BrowserProcess::Instance();
  if (browser.failed()) return;
  {
    std::lock_guard lock(gSpareMutex);
    if (gSpareTabs.size() < kSpareTabs) {
      gSpareTabs.push_back(SpareTab{target_, session_, viewport_});
      return;
    }
  }
  browser.Post("Target.closeTarget", Json{{"targetId", target_}}, "");
  browser.DropSession(session_);
}

std::optional<Json> ChromiumEngine::Command(const std::string& method, const Json& params) const {
  if (fallback_) return std::nullopt;
  auto reply = BrowserProcess::Instance().Call(method, params, session_, [this](const Json& e) { Serve(e); });
  if (!reply) {
    FallBack(method + " failed");
    return std::nullopt;
  }
  if (reply->contains("error") || !reply->contains("result")) {
    lastError_ = method + ": " + reply->value("/error/message"_json_pointer, std::string("no result"));
    return std::nullopt;
  }
  return std::move((*reply)["result"]);
}

// Our expressions reach the document through its prototype: a page's named elements (a form named
// "querySelectorAll", an image named "head") shadow the document's own members.
constexpr const char* kDocumentAccess =
    "(n=>{const d=Object.getOwnPropertyDescriptor(Document.prototype,n);return d.get?d.get.call(document):"
    "d.value.bind(document);},t=>Object.getOwnPropertyDescriptor(Document.prototype,'title').set.call(document,t))";

std::optional<Json> ChromiumEngine::Evaluate(const std::string& expression, bool awaitPromise) const {
  auto result = Command("Runtime.evaluate", Json{{"expression", "(($,tset)=>(" + expression + "))" + kDocumentAccess},
                                                 {"returnByValue", true},
                                                 {"awaitPromise", awaitPromise},
                                                 {"silent", true}});
  if (!result || result->contains("exceptionDetails")) return std::nullopt;
  auto value = (*result)["result"].find("value");
  if (value == (*result)["result"].end()) return Json();
  return std::move(*value);
}

void ChromiumEngine::FallBack(const std::string& why) const {
  if (fallback_) return;
  auto& browser = BrowserProcess::Instance();
  if (!browser.failed()) browser.Fail(why);
  fallback_ = std::make_unique<LitehtmlEngine>();
  if (layouts_ > 0) fallback_->Layout(input_);
  for (const auto& [id, overlay] : overlays_) fallback_->SetOverlay(id, overlay.cssText, overlay.containingBlock);
}

bool ChromiumEngine::OpenTab() {
  if (!session_.empty()) return true;
  {
    std::lock_guard lock(gSpareMutex);
    if (!gSpareTabs.empty()) {
      target_ = gSpareTabs.back().target;
      session_ = gSpareTabs.back().session;
      viewport_ = gSpareTabs.back().viewport;
      gSpareTabs.pop_back();
      return true;
    }
  }
  auto& browser = BrowserProcess::Instance();
  auto created = browser.Call("Target.createTarget", Json{{"url", "about:blank"}}, "");
  if (!created || !created->contains("result")) return false;
  target_ = (*created)["result"].value("targetId", "");
  auto attached = browser.Call("Target.attachToTarget", Json{{"targetId", target_}, {"flatten", true}}, "");
  if (!attached || !attached->contains("result")) return false;
  session_ = (*attached)["result"].value("sessionId", "");
  if (session_.empty()) return false;
  return Command("Page.enable", Json::object()) && Command("Page.setLifecycleEventsEnabled", Json{{"enabled", true}}) &&
         Command("Emulation.setScriptExecutionDisabled", Json{{"value", true}}) &&
         Command("Fetch.enable", Json{{"patterns", Json::array({Json{{"urlPattern", "*"}}})}});
}

void ChromiumEngine::Serve(const Json& event) const {
  const std::string method = event.value("method", "");
  if (method == "Inspector.targetCrashed" || method == "Inspector.detached") {
    BrowserProcess::Instance().Fail("a tab crashed");
    return;
  }
  if (method != "Fetch.requestPaused") return;
  const Json& params = event["params"];
  const std::string requestId = params.value("requestId", "");
  const std::string url = params.value("/request/url"_json_pointer, std::string());
  const std::string type = params.value("resourceType", "");
  auto& browser = BrowserProcess::Instance();
  auto fulfil = [&](const std::string& body, const std::string& contentType) {
    Json headers = Json::array({Json{{"name", "Access-Control-Allow-Origin"}, {"value", "*"}}});
    if (!contentType.empty()) headers.push_back(Json{{"name", "Content-Type"}, {"value", contentType}});
    browser.Post(
        "Fetch.fulfillRequest",
        Json{{"requestId", requestId}, {"responseCode", 200}, {"responseHeaders", headers}, {"body", Base64(body)}},
        session_);
  };
  // The main frame's first document request is ours (its address as the browser normalized it).
  const bool mainFrame = params.value("frameId", "") == target_;
  if (type == "Document" && !served_ && mainFrame) {
    served_ = true;
    fulfil(markup_, "text/html; charset=utf-8");
    return;
  }
  std::optional<std::string> bytes;
  const std::string real = RealUrl(url);
  // The browser asks for a site icon on its own; the page never named it.
  const bool icon = type == "Other" && WithoutFragment(url).find("/favicon.ico") != std::string::npos;
  if (!real.empty() && !(type == "Document" && mainFrame) && !icon) {
    if (type == "Stylesheet" && input_.loadSheet) bytes = input_.loadSheet(real);
    if (!bytes && input_.loadResource) bytes = input_.loadResource(real);
    if (!bytes && !input_.loadResource && !input_.loadSheet) bytes = ReadFileUrl(real);
  }
  if (!bytes) {
    browser.Post("Fetch.failRequest", Json{{"requestId", requestId}, {"errorReason", "BlockedByClient"}}, session_);
    return;
  }
  std::string contentType;
  if (type == "Stylesheet") contentType = "text/css; charset=utf-8";
  else if (type == "Document") contentType = "text/html";
  else if (type == "Image" && LooksLikeSvg(real, *bytes)) contentType = "image/svg+xml";
  fulfil(*bytes, contentType);
}

bool ChromiumEngine::Load(const LayoutInput& input, std::string* why) {
  const LayoutSize viewport{std::clamp(input.viewport.width, 1, kMaxViewportSide),
                            std::clamp(input.viewport.height, 1, kMaxViewportSide)};
  if (!(viewport == viewport_)) {
    if (!Command(
            "Emulation.setDeviceMetricsOverride",
            Json{{"width", viewport.width}, {"height", viewport.height}, {"deviceScaleFactor", 1}, {"mobile", false}}))
      return false;
    viewport_ = viewport;
  }
  BrowserMarkup prepared = MarkupForBrowser(input.markup, input.styleSheets);
  markup_ = std::move(prepared.html);
  documentUrl_ = NavigationUrl(input.baseUrl);
  served_ = false;
  auto navigated = Command("Page.navigate", Json{{"url", documentUrl_}});
  if (!navigated || !navigated->value("errorText", "").empty()) {
    *why = navigated ? navigated->value("errorText", "") : lastError_;
    return false;
  }
  const std::string loader = navigated->value("loaderId", "");
  const bool loaded = BrowserProcess::Instance().WaitFor(
      session_,
      [&](const Json& e) {
        return e.value("method", "") == "Page.lifecycleEvent" &&
               e.value("/params/name"_json_pointer, std::string()) == "load" &&
               e.value("/params/loaderId"_json_pointer, std::string()) == loader;
      },
      [this](const Json& e) { Serve(e); });
  if (!loaded || !served_) {
    *why = loaded ? "the page was never asked for" : "no load event";
    return false;
  }
  // Web fonts the page asked for are in before anything is measured.
  if (!Evaluate("$('fonts').ready.then(() => 0)", true)) {
    *why = "its fonts never became ready";
    return false;
  }
  expectedParents_ = std::move(prepared.parents);
  ++loads_;
  return true;
}

namespace {
// The page side of a layout read: one walk over the elements in tree order. First the document's
// size and the root's id, then per element with a node id: its id less the last element's, its own id
// less that of its nearest parent with one (after a new page only), then "-" where it has no box
// (after a new page only: changes need not name those), else a set of flags (1 inline over several
// lines, 2 takes the pointer (a table's rows and row groups never do: the browser gives the gaps between
// cells to the table), 4 positioned, 8 paint layer not 0, 16 not exactly one box) followed by
// what they announce: the layer, the four border widths of a positioned element, the number of boxes;
// then its boxes (one, or one per line for an inline element), page coordinates in 64ths of a pixel
// (the browser's layout unit: our side rounds boxes and finds the pixels each touches), each number less
// the same number of the box before. Differences keep the answer short: ids
// and boxes in tree order mostly differ little. Members are reached through their prototypes (a
// form's named controls shadow its own), and a subtree without boxes (display:none) is passed over on
// reads after changes.
constexpr const char* kGeometry =
    "(full=>{const o=[],sx=scrollX,sy=scrollY,root=$('documentElement'),se=$('scrollingElement')||root,"
    "G=(p,n)=>Object.getOwnPropertyDescriptor(p,n).get,GA=Element.prototype.getAttribute,"
    "GR=Element.prototype.getClientRects,PN=G(Node.prototype,'parentNode'),"
    "FC=G(Element.prototype,'firstElementChild'),R=v=>Math.round(v*64);"
    "o.push(se?se.scrollWidth:0,se?se.scrollHeight:0,root&&+GA.call(root,'data-vl-id')||0);"
    "if(!root)return o.join(' ');"
    "const w=$('createTreeWalker')(root,1),S=[],I=[],Y=[];let e=root,li=0,lx=0,ly=0,lw=0,lh=0;"
    "while(e){const up=PN.call(e);while(S.length&&S[S.length-1]!==up){S.pop();I.pop();Y.pop();}"
    "const pid=I.length?I[I.length-1]:0;let layer=Y.length?Y[Y.length-1]:0;const id=+GA.call(e,'data-vl-id');"
    "if(!(id>0)){S.push(e);I.push(pid);Y.push(layer);e=w.nextNode();continue;}"
    "const rs=GR.call(e),n=rs.length;"
    "if(!n){if(full){o.push(id-li,id-pid,'-');li=id;}else if(FC.call(e)&&getComputedStyle(e).display==='none'){"
    "w.currentNode=e;let x=null;while(!(x=w.nextSibling())&&w.parentNode());e=x;continue;}"
    "S.push(e);I.push(id);Y.push(layer);e=w.nextNode();continue;}"
    "const c=getComputedStyle(e),pos=c.position!=='static';"
    "if(pos){const z=parseInt(c.zIndex);layer=isNaN(z)||z===0?Math.max(layer,1):z<0?-1:1+z;}"
    "o.push(id-li);li=id;if(full)o.push(id-pid);"
    "o.push((n>1&&c.display==='inline'?1:0)|(c.visibility==='visible'&&c.pointerEvents!=='none'&&!/"
    "^table-(row|header|footer)/.test(c.display)?2:0)|(pos?4:0)|"
    "(layer?8:0)|(n!==1?16:0));if(layer)o.push(layer);"
    "if(pos)o.push(parseFloat(c.borderTopWidth)||0,parseFloat(c.borderRightWidth)||0,"
    "parseFloat(c.borderBottomWidth)||0,parseFloat(c.borderLeftWidth)||0);if(n!==1)o.push(n);"
    "for(let i=0;i<n;++i){const q=rs[i],x=R(q.left+sx),y=R(q.top+sy),b=R(q.width),h=R(q.height);"
    "o.push(x-lx,y-ly,b-lw,h-lh);lx=x;ly=y;lw=b;lh=h;}"
    "S.push(e);I.push(id);Y.push(layer);e=w.nextNode();}"
    "return o.join(' ');})";

enum GeometryFlag { kInlineLines = 1, kTakesPointer = 2, kPositioned = 4, kLayer = 8, kBoxCount = 16 };

// Reads the words of the page's answer one by one.
class Words {
 public:
  explicit Words(const std::string& text) : text_(text) {}
  std::string_view Next() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] != ' ') ++at_;
    return std::string_view(text_).substr(from, at_ - from);
  }
  double Number() { return Parse(Next()); }
  // A whole number, as the page sends differences; anything else is read as a number and rounded.
  std::int64_t Whole() {
    const auto w = Next();
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (error == std::errc() && end == w.data() + w.size())
      return std::clamp<std::int64_t>(v, -kWholeLimit, kWholeLimit);
    return Round(Parse(w));
  }
  LayoutNodeId Id() { return static_cast<LayoutNodeId>(std::clamp(Number(), 0.0, 4294967295.0)); }
  // The next box (x, y, width, height in pixels), from its difference in 64ths of a pixel to the one before.
  std::array<double, 4> Box() {
    for (std::int64_t& v : last_) v = std::clamp<std::int64_t>(v + Whole(), -kWholeLimit, kWholeLimit);
    return {last_[0] / 64.0, last_[1] / 64.0, last_[2] / 64.0, last_[3] / 64.0};
  }
  bool done() const { return at_ >= text_.size(); }

 private:
  static constexpr std::int64_t kWholeLimit = std::int64_t{1} << 53;
  static double Parse(std::string_view w) {
    double v = 0;
    std::from_chars(w.data(), w.data() + w.size(), v);
    return std::isfinite(v) ? v : 0;
  }
  const std::string& text_;
  std::size_t at_ = 0;
  std::int64_t last_[4] = {0, 0, 0, 0};
};
}  // namespace

bool ChromiumEngine::Capture(bool full) {
  const auto answer = Evaluate(std::string(kGeometry) + (full ? "(true)" : "(false)"));
  if (!answer || !answer->is_string()) return false;
  ReadGeometry(answer->get_ref<const std::string&>(), full);
  return true;
}

void ChromiumEngine::ReadGeometry(const std::string& text, bool full) {
  const std::size_t known = elements_.size();
  elements_.clear();
  elements_.reserve(known);
  fragments_.clear();
  hits_.Clear();
  tree_.reset();
  Words words(text);
  const double width = words.Number(), height = words.Number();
  size_ = LayoutSize{std::max(viewport_.width, Round(width)), std::max(viewport_.height, Round(height))};
  root_ = words.Id();
  struct Ordered {
    double layer;
    LayoutRect rect;
    LayoutNodeId id;
  };
  std::vector<Ordered> ordered;
  ordered.reserve(known);
  std::unordered_map<LayoutNodeId, LayoutNodeId> parents;
  std::vector<LayoutRect> list, hitList;
  std::int64_t lastId = 0;
  while (!words.done()) {
    const std::int64_t at = lastId + words.Whole();
    if (at <= 0 || at > 0xFFFFFFFFll) break;
    const auto id = static_cast<LayoutNodeId>(lastId = at);
    const std::int64_t up = full ? at - words.Whole() : 0;
    const auto parent = static_cast<LayoutNodeId>(up > 0 && up <= 0xFFFFFFFFll ? up : 0);
    if (full) parents.emplace(id, parent);
    const auto kind = words.Next();
    Element& e = elements_[id];
    if (kind == "-" || kind.empty()) continue;
    int flags = 0;
    std::from_chars(kind.data(), kind.data() + kind.size(), flags);
    e.isInline = flags & kInlineLines;
    const double layer = flags & kLayer ? words.Number() : 0;
    if (flags & kPositioned)
      for (double& side : e.border) side = words.Number();
    const auto count = flags & kBoxCount ? static_cast<std::size_t>(std::clamp(words.Number(), 0.0, 1e6)) : 1;
    list.clear();
    hitList.clear();
    for (std::size_t f = 0; f < count && !words.done(); ++f) {
      const auto [x, y, w, h] = words.Box();
      list.push_back(LayoutRect{Round(x), Round(y), std::max(0, Round(w)), std::max(0, Round(h))});
      hitList.push_back(TouchedPixels(x, y, w, h));
    }
    if (list.empty()) continue;
    LayoutRect box = list.front();
    for (const LayoutRect& r : list) box = box.United(r);
    e.box = box;
    if (flags & kTakesPointer)
      for (const LayoutRect& r : hitList) ordered.push_back(Ordered{layer, r, id});
    if (e.isInline && list.size() > 1) fragments_[id] = list;
  }
  // Painted by layer, then in tree order: what comes later lies on top.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Ordered& a, const Ordered& b) { return a.layer < b.layer; });
  for (const Ordered& o : ordered) hits_.Add(o.id, o.rect);
  hits_.Build();
  // The tree the browser built against the markup's nesting: elements the parser moved elsewhere.
  if (!full) return;  // changes of attributes and texts move nothing
  moved_ = 0;
  misplaced_.clear();
  for (const auto& [id, parent] : expectedParents_) {
    auto it = parents.find(id);
    if (it != parents.end() && it->second == parent) continue;
    ++moved_;
    // Both the place it belongs to and the place it went to are built again.
    misplaced_.push_back(parent);
    if (it != parents.end()) misplaced_.push_back(it->second);
  }
}

namespace {
// The page side of node lookups: a map from element ids to elements, kept up with the changes sent.
constexpr const char* kIdMap =
    "const E=Object.prototype.hasOwnProperty.call(window,'__vlIds')?window.__vlIds:(window.__vlIds=(()=>{const "
    "m=new Map();for(const e of $('querySelectorAll')('[data-vl-id]'))m.set(+GA.call(e,'data-vl-id'),e);return "
    "m;})());";
// Members reached through their prototypes: a form's named controls shadow the form's own members.
constexpr const char* kMembers =
    "const P_=(o,n)=>Object.getOwnPropertyDescriptor(o,n).get,GA=Element.prototype.getAttribute,"
    "HA=Element.prototype.hasAttribute,CL=Element.prototype.closest,RM=Element.prototype.remove,"
    "IB=Node.prototype.insertBefore,PE=P_(Node.prototype,'parentElement'),PN=P_(Node.prototype,'parentNode'),"
    "PS=P_(Node.prototype,'previousSibling'),NS=P_(Element.prototype,'namespaceURI'),"
    "IC=P_(Node.prototype,'isConnected'),SA=Element.prototype.setAttribute,RA=Element.prototype.removeAttribute,"
    "LN=P_(Element.prototype,'localName'),AT=P_(Element.prototype,'attributes');";

// Applies a batch of changes in one pass; false when the page does not hold what the batch expects
// (it is then loaded afresh). Order: attributes, texts, nodes taken away, nodes put in, sheets (new
// texts replace the page's, or the page's are switched on and off). Then, unless only colours
// changed, the boxes as they are now (GEO, the layout read), in the same call.
constexpr const char* kApply =
    "const tpl=$('createElement')('template'),imgs=[],SVG='http://www.w3.org/2000/svg',"
    "HTML='http://www.w3.org/1999/xhtml',"
    "MATH='http://www.w3.org/1998/Math/MathML',wrap=e=>{const ns=NS.call(e);return "
    "ns===SVG?'svg':ns===MATH?'math':'';},markerOf=(t,id)=>{const m=t&&PS.call(t);"
    "return m&&m.nodeType===8&&m.data==='vl-t:'+id?m:null;};"
    "for(const [id,tag,ch] of p.a){const e=E.get(id);if(!e||!IC.call(e))return false;const n=LN.call(e);let src=null;"
    "if(n==='img')imgs.push(e);if(ch&&NS.call(e)===HTML){for(const [a,v] of ch)if(v===null)RA.call(e,a);"
    "else SA.call(e,a,v);continue;}if(tag===null)return false;"
    "if(n==='html'||n==='head'||n==='body'){const d=new "
    "DOMParser().parseFromString((n==='html'?'':n==='head'?'<html>':"
    "'<html><head></head>')+tag,'text/html');src=n==='html'?d.documentElement:n==='head'?d.head:d.body;}"
    "else{const w=wrap(e);tpl.innerHTML=w?'<'+w+'>'+tag+'</'+w+'>':tag;src=tpl.content.firstElementChild;if(w&&src)"
    "src=src.firstElementChild;}"
    "if(!src||src.localName!==n)return false;"
    "for(const at of [...AT.call(e)])if(!src.hasAttribute(at.name))RA.call(e,at.name);"
    "for(const at of src.attributes)if(GA.call(e,at.name)!==at.value)SA.call(e,at.name,at.value);}"
    "for(const [id,text] of p.t){const t=T.get(id);if(!t||!t.isConnected)return false;tpl.innerHTML=text;"
    "t.data=tpl.content.textContent;}"
    "for(const [k,id] of p.r){if(k){const t=T.get(id);if(!t)continue;const m=markerOf(t,id);if(m)m.remove();"
    "t.remove();}else{const e=E.get(id);if(!e||!IC.call(e))return false;RM.call(e);}}"
    "for(const id of p.ge)E.delete(id);for(const id of p.gt)T.delete(id);"
    "for(const [pid,bk,bid,html,exp] of p.i){const P=E.get(pid);if(!P||!IC.call(P))return false;let A=null;"
    "if(bid){if(bk){const t=T.get(bid);A=markerOf(t,bid)||t;}else A=E.get(bid);if(!A||PN.call(A)!==P)return false;}"
    "const w=wrap(P);tpl.innerHTML=w?'<'+w+'>'+html+'</'+w+'>':html;let f=tpl.content;if(w){const "
    "r=f.firstElementChild,d=$('createDocumentFragment')();if(r)while(r.firstChild)d.appendChild(r.firstChild);f=d;}"
    "for(const e of f.querySelectorAll('[data-vl-id]'))E.set(+GA.call(e,'data-vl-id'),e);"
    "const wk=$('createTreeWalker')(f,NodeFilter.SHOW_COMMENT);let c;while((c=wk.nextNode())){const "
    "d=c.data;if(d.startsWith('vl-t:')){const n=c.nextSibling;if(n&&n.nodeType===3)T.set(+d.slice(5),n);}}"
    "for(const i of f.querySelectorAll('img'))imgs.push(i);IB.call(P,f,A);"
    "for(const [k,id,o] of exp){const x=k?T.get(id):E.get(id);if(!x){if(k)continue;return false;}const "
    "q=PE.call(x),up=q&&(HA.call(q,'data-vl-id')?q:CL.call(q,'[data-vl-id]'));"
    "if(!up||+GA.call(up,'data-vl-id')!==o)return false;}}"
    "if(p.s){for(const st of $('querySelectorAll')('style[data-vl-sheet]'))st.remove();"
    "const h=$('head')||$('documentElement');for(const css of p.s){const st=$('createElement')('style');"
    "st.setAttribute('data-vl-sheet','');st.textContent=css;h.appendChild(st);}}"
    "if(p.d){const l=$('querySelectorAll')('style[data-vl-sheet]');if(l.length!==p.d.length)return false;"
    "for(let i=0;i<l.length;++i)if(l[i].disabled!==!p.d[i])l[i].disabled=!p.d[i];}if(p.q)return true;"
    "return Promise.allSettled(imgs.filter(i=>!i.complete).map(i=>i.decode())).then(()=>$('fonts').ready)"
    ".then(()=>GEO(false));";

// Whether an element of the markup may be in the SVG or MathML namespace, where attribute names are
// not those of the markup: the page then reads its whole start tag.
bool MaybeForeign(const MarkupTree& tree, LayoutNodeId id) {
  const auto& nodes = tree.nodes();
  for (int at = tree.Find(MarkupTree::Kind::Element, id); at >= 0; at = nodes[at].parent) {
    const std::string_view name = tree.Name(nodes[at]);
    if (NamesEqual(name, "svg") || NamesEqual(name, "math")) return true;
  }
  return false;
}

// Start tags whose changed attributes are known go without their text (HTML elements take the
// attributes as they are), which keeps a batch of many small attribute changes small.
Json ChangesPayload(const MarkupChanges& changes, const MarkupTree& shown, const std::vector<std::string>* sheets) {
  Json tags = Json::array(), texts = Json::array(), removed = Json::array(), inserted = Json::array();
  for (const auto& t : changes.startTags) {
    Json changed;
    if (t.changed) {
      changed = Json::array();
      for (const auto& [name, value] : *t.changed)
        changed.push_back(Json::array({name, value ? Json(*value) : Json()}));
    }
    const bool tagNeeded = !t.changed || MaybeForeign(shown, t.id);
    tags.push_back(Json::array({t.id, tagNeeded ? Json(t.tag) : Json(), std::move(changed)}));
  }
  for (const auto& [id, text] : changes.texts) texts.push_back(Json::array({id, text}));
  for (const auto& r : changes.removals) removed.push_back(Json::array({r.text ? 1 : 0, r.id}));
  for (const auto& in : changes.insertions) {
    Json expected = Json::array();
    for (const auto& e : in.expected) expected.push_back(Json::array({e.text ? 1 : 0, e.id, e.owner}));
    inserted.push_back(Json::array({in.parent, in.beforeText ? 1 : 0, in.before, in.markup, std::move(expected)}));
  }
  return Json{{"a", std::move(tags)},
              {"t", std::move(texts)},
              {"r", std::move(removed)},
              {"ge", changes.goneElements},
              {"gt", changes.goneTexts},
              {"i", std::move(inserted)},
              {"s", sheets ? Json(*sheets) : Json()}};
}

// The sheets the page holds switched on and off to give the wanted ones (those it holds, some left
// out, none new, in the same order): no sheet is parsed again. None when some sheet would be new.
std::optional<std::vector<bool>> SheetsSwitched(const std::vector<std::string>& held, const std::vector<bool>& on,
                                                const std::vector<std::string>& wanted) {
  std::vector<bool> flags(held.size(), false);
  std::size_t next = 0;
  for (std::size_t i = 0; i < held.size() && next < wanted.size(); ++i)
    if (held[i] == wanted[next]) {
      flags[i] = true;
      ++next;
    }
  if (next != wanted.size() || flags == on) return std::nullopt;
  return flags;
}
}  // namespace

// The page's changes since the last layout, sent as one batch of DOM changes to the live page
// (attributes, texts, nodes taken away and put in, sheets) with the boxes read after them in the same
// call; false when it must be loaded afresh.
bool ChromiumEngine::Update(const LayoutInput& before, const MarkupTree& shown) {
  if (!shown_ || session_.empty() || WithoutFragment(before.baseUrl) != WithoutFragment(input_.baseUrl) ||
      !(before.viewport == input_.viewport))
    return false;
  const auto changes = &shown == &*shown_ ? std::optional<MarkupChanges>(MarkupChanges{}) : DiffMarkup(*shown_, shown);
  if (!changes) return false;
  // Where the browser's parser built a tree of its own, places of new nodes cannot be trusted.
  if (changes->structural() && moved_) return false;
  const bool sheets = before.styleSheets != input_.styleSheets;
  if (changes->empty() && !sheets) return true;
  // A page loaded afresh holds the sheets it was loaded with, all on.
  if (sheetsLoad_ != loads_) {
    heldSheets_ = before.styleSheets;
    sheetsOn_.assign(heldSheets_.size(), true);
    sheetsLoad_ = loads_;
  }
  std::optional<std::vector<bool>> switched;
  if (sheets) switched = SheetsSwitched(heldSheets_, sheetsOn_, input_.styleSheets);
  // Colours and backgrounds move no box: the boxes read last still hold, and nothing waits for the
  // browser to paint.
  const bool paintOnly = changes->paintOnly && !sheets;
  Json payload = ChangesPayload(*changes, shown, sheets && !switched ? &input_.styleSheets : nullptr);
  if (switched) {
    payload["d"] = *switched;
    sheetsOn_ = *switched;
  } else if (sheets) {
    heldSheets_ = input_.styleSheets;
    sheetsOn_.assign(heldSheets_.size(), true);
  }
  payload["q"] = paintOnly;
  const auto done = Evaluate(std::string("(p=>{const GEO=") + kGeometry + ";" + kMembers + kTextMap + kIdMap + kApply +
                                 "})(" + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")",
                             true);
  if (fallback_ || !done) return false;
  if (paintOnly) {
    if (!done->is_boolean() || !done->get<bool>()) return false;
  } else {
    if (!done->is_string()) return false;
    ReadGeometry(done->get_ref<const std::string&>(), false);
  }
  ++updates_;
  return true;
}

// What the browser's parser built otherwise than our tree on a fresh page is built again through DOM
// calls. False when that failed part way (the page must be loaded again); a page whose parts cannot be
// told stays as the parser built it.
bool ChromiumEngine::RebuildMisbuilt(const MarkupTree& shown) {
  TreeRebuild rebuild(shown);
  bool known = true;
  for (LayoutNodeId id : misplaced_) known = rebuild.Add(id) && known;
  const auto found = Evaluate(std::string("(()=>{") + kMembers + kFindMisbuilt + "})()");
  if (!found || !found->is_array()) return true;
  for (const Json& id : *found) known = id.is_number_unsigned() && rebuild.Add(id.get<LayoutNodeId>()) && known;
  if (rebuild.empty() || !known) return true;
  const auto done = Evaluate(std::string("(p=>{") + kMembers + kTextMap + kIdMap + kRebuild + "})(" +
                                 rebuild.Payload().dump(-1, ' ', false, Json::error_handler_t::replace) + ")",
                             true);
  if (fallback_ || !done || !done->is_boolean() || !done->get<bool>()) return false;
  ++rebuilds_;
  return Capture(true);
}

void ChromiumEngine::LayoutLive(const LayoutInput& input) {
  ++layouts_;
  const LayoutInput before = std::move(input_);
  input_ = input;
  if (fallback_) {
    fallback_->Layout(input_);
    return;
  }
  // The same markup with other sheets (Remove Style and its Undo) needs no new tree and no diff.
  std::optional<MarkupTree> shown;
  if (!shown_ || input_.markup != before.markup) shown.emplace(MarkupForBrowser(input_.markup, {}).html);
  if (Update(before, shown ? *shown : *shown_)) {
    if (shown) shown_ = std::move(shown);
    PlaceOverlays();
    return;
  }
  if (fallback_) return;
  if (!shown) shown = std::move(shown_);
  shown_.reset();
  std::string why;
  if (!BrowserProcess::Instance().EnsureStarted()) why = "it did not start";
  else if (!OpenTab()) why = "no tab could be opened (" + lastError_ + ")";
  else if (!Load(input_, &why)) why = "a page did not load (" + why + ")";
  else if (!Capture(true)) why = "a page's boxes could not be read (" + lastError_ + ")";
  else if (!RebuildMisbuilt(*shown)) {
    // Failed part way: the page as the browser's parser builds it, once more.
    if (!Load(input_, &why)) why = "a page did not load (" + why + ")";
    else if (!Capture(true)) why = "a page's boxes could not be read (" + lastError_ + ")";
  }
  if (!why.empty()) {
    FallBack(why);
    return;
  }
  shown_ = std::move(shown);
  PlaceOverlays();
}

// Overlays hang on their containing blocks: a layout may move them all.
void ChromiumEngine::PlaceOverlays() {
  for (const auto& [id, overlay] : overlays_) hits_.SetOverlay(id, PlaceOverlay(overlay));
}

LayoutSize ChromiumEngine::DocumentSize() const { return fallback_ ? fallback_->DocumentSize() : size_; }

LayoutSize ChromiumEngine::Viewport() const {
  if (fallback_) return fallback_->Viewport();
  return layouts_ ? viewport_ : input_.viewport;
}

std::vector<LayoutRect> ChromiumEngine::BorderBoxes(LayoutNodeId element) const {
  if (fallback_) return fallback_->BorderBoxes(element);
  if (auto o = overlays_.find(element); o != overlays_.end()) {
    auto box = PlaceOverlay(o->second);
    return box ? std::vector<LayoutRect>{*box} : std::vector<LayoutRect>{};
  }
  auto it = elements_.find(element);
  if (it == elements_.end() || !it->second.box) return {};
  if (it->second.isInline)
    if (auto f = fragments_.find(element); f != fragments_.end() && !f->second.empty()) return f->second;
  return {*it->second.box};
}

std::vector<LayoutRect> ChromiumEngine::TextRectsLive(const std::vector<TextSpan>& spans) const {
  if (fallback_) return fallback_->TextRects(spans);
  Json list = Json::array();
  for (const TextSpan& s : spans)
    if (s.end > s.begin) list.push_back(Json::array({s.text, s.begin, s.end}));
  if (list.empty() || !layouts_) return {};
  const auto value =
      Evaluate(std::string("(spans=>{") + kTextMap +
               "const o=[],r=$('createRange')();for(const [id,b,e] of spans){const n=T.get(id);"
               "if(!n||!n.isConnected)continue;const l=n.length,s=Math.min(b,l),t=Math.min(e,l);if(t<=s)continue;"
               "r.setStart(n,s);r.setEnd(n,t);for(const q of r.getClientRects()){"
               "if(q.width<=0&&q.height<=0)continue;o.push(q.left+scrollX,q.top+scrollY,q.width,q.height);}}"
               "return o;})(" +
               list.dump() + ")");
  if (fallback_) return fallback_->TextRects(spans);
  std::vector<LayoutRect> out;
  if (!value || !value->is_array()) return out;
  for (std::size_t i = 0; i + 4 <= value->size(); i += 4) AddFragment(&out, RectOf(*value, i));
  return out;
}

std::optional<TextPoint> ChromiumEngine::TextPointAtLive(int x, int y) const {
  if (fallback_) return fallback_->TextPointAt(x, y);
  if (!layouts_) return std::nullopt;
  // The point is brought into the viewport for the browser's own caret search, then the page scrolls back.
  const auto value = Evaluate(
      "((x,y)=>{if(x<scrollX||y<scrollY||x>=scrollX+innerWidth||y>=scrollY+innerHeight)"
      "scrollTo(Math.max(0,x-(innerWidth>>1)),Math.max(0,y-(innerHeight>>1)));"
      "const vx=x-scrollX,vy=y-scrollY,c=$('caretRangeFromPoint')(vx,vy);let out=null;"
      "if(c&&c.startContainer.nodeType===3){const n=c.startContainer,m=n.previousSibling;"
      "if(m&&m.nodeType===8&&m.data.startsWith('vl-t:')){let off=c.startOffset;const r=$('createRange')();"
      "r.setStart(n,Math.max(0,Math.min(off,n.length-1)));r.setEnd(n,Math.min(n.length,Math.max(off,0)+1));"
      "const q=r.getBoundingClientRect(),h=Math.max(q.height,1);"
      "if(vy>=q.top-h&&vy<q.bottom+h)out=[+m.data.slice(5),off];}}"
      "scrollTo(0,0);return out;})(" +
      std::to_string(x) + "," + std::to_string(y) + ")");
  if (!value || !value->is_array() || value->size() != 2 || !(*value)[0].is_number_unsigned() ||
      !(*value)[1].is_number_unsigned())
    return std::nullopt;
  return TextPoint{(*value)[0].get<LayoutNodeId>(), (*value)[1].get<std::size_t>()};
}

LayoutNodeId ChromiumEngine::HitTest(int x, int y) const {
  if (fallback_) return fallback_->HitTest(x, y);
  const LayoutNodeId top = hits_.TopAt(x, y);
  return top ? top : root_;
}

std::vector<LayoutNodeId> ChromiumEngine::BrowserHitTestsLive(const std::vector<std::pair<int, int>>& points) const {
  std::vector<LayoutNodeId> found(points.size(), 0);
  if (fallback_ || !layouts_ || points.empty()) return found;
  Json flat = Json::array();
  for (const auto& [x, y] : points) flat.insert(flat.end(), {x, y});
  // The page scrolls only when a point lies outside the viewport, and back to the top at the end.
  const auto value = Evaluate(
      "((p)=>{const at=$('elementFromPoint'),id=Element.prototype.getAttribute,up=Element.prototype.closest,"
      "r=[];for(let i=0;i<p.length;i+=2){const x=p[i],y=p[i+1];"
      "if(x<scrollX||y<scrollY||x>=scrollX+innerWidth||y>=scrollY+innerHeight)"
      "scrollTo(Math.max(0,x-(innerWidth>>1)),Math.max(0,y-(innerHeight>>1)));"
      "let e=at(x-scrollX,y-scrollY);e=e&&up.call(e,'[data-vl-id]');r.push(e?+id.call(e,'data-vl-id'):0);}"
      "scrollTo(0,0);return r;})(" +
      flat.dump() + ")");
  if (!value || !value->is_array() || value->size() != points.size()) return found;
  for (std::size_t i = 0; i < found.size(); ++i)
    if ((*value)[i].is_number_unsigned()) found[i] = (*value)[i].get<LayoutNodeId>();
  return found;
}

std::optional<LayoutRect> ChromiumEngine::PlaceOverlay(const Overlay& overlay) const {
  const LayoutSize view = Viewport();
  LayoutRect block{0, 0, view.width, view.height};
  if (overlay.containingBlock) {
    auto it = elements_.find(overlay.containingBlock);
    if (it != elements_.end() && it->second.box) {
      const LayoutRect& b = *it->second.box;
      const double* border = it->second.border;
      block = LayoutRect{b.x + Round(border[3]), b.y + Round(border[0]), b.width - Round(border[1] + border[3]),
                         b.height - Round(border[0] + border[2])};
    }
  }
  return overlay.style.Place(block);
}

void ChromiumEngine::SetOverlay(LayoutNodeId element, const std::string& cssText, LayoutNodeId containingBlock) {
  Overlay& overlay = overlays_[element] = Overlay{cssText, ParseOverlayStyle(cssText), containingBlock};
  hits_.SetOverlay(element, PlaceOverlay(overlay));
  if (fallback_) fallback_->SetOverlay(element, cssText, containingBlock);
}

void ChromiumEngine::RemoveOverlay(LayoutNodeId element) {
  overlays_.erase(element);
  hits_.RemoveOverlay(element);
  if (fallback_) fallback_->RemoveOverlay(element);
}

std::vector<LayoutTreeEntry> ChromiumEngine::TreeLive() const {
  if (fallback_) return fallback_->Tree();
  if (tree_) return *tree_;
  std::vector<LayoutTreeEntry> out;
  if (!layouts_) return out;
  // For dumps: every element of the page, in tree order, read when asked for.
  const auto value = Evaluate(
      std::string("(()=>{") + kMembers +
      "const o=[],D=new Map(),GR=Element.prototype.getClientRects,GB=Element.prototype.getBoundingClientRect;"
      "for(const e of $('querySelectorAll')('*')){if(HA.call(e,'data-vl-sheet'))"
      "continue;const pe=PE.call(e),d=pe?(D.get(pe)?\?-1)+1:0;D.set(e,d);const r=GR.call(e).length?GB.call(e):null;"
      "o.push([d,LN.call(e),+(GA.call(e,'data-vl-id')||0),GA.call(e,'id')||'',GA.call(e,'class')||'',"
      "r?[r.left+scrollX,r.top+scrollY,r.width,r.height]:null]);}return o;})()");
  if (fallback_) return fallback_->Tree();
  if (value && value->is_array()) {
    for (const Json& row : *value) {
      if (!row.is_array() || row.size() != 6 || !row[0].is_number_integer() || !row[1].is_string() ||
          !row[2].is_number_unsigned() || !row[3].is_string() || !row[4].is_string())
        continue;
      LayoutTreeEntry entry;
      entry.depth = row[0].get<int>();
      entry.tag = row[1].get<std::string>();
      entry.node = row[2].get<LayoutNodeId>();
      entry.id = row[3].get<std::string>();
      entry.className = row[4].get<std::string>();
      if (row[5].is_array()) entry.box = RectOf(row[5]);
      out.push_back(std::move(entry));
    }
  }
  tree_ = out;
  return out;
}

bool ChromiumEngine::PaintPngLive(const std::string& path, PaintArea area, int scrollX, int scrollY) const {
  if (fallback_) return fallback_->PaintPng(path, area, scrollX, scrollY);
  if (!layouts_) return false;
  const LayoutSize view = Viewport();
  const LayoutRect rect = area == PaintArea::WholePage ? LayoutRect{0, 0, size_.width, size_.height}
                                                       : LayoutRect{scrollX, scrollY, view.width, view.height};
  // Headless Chromium makes no new frame for a tab that is not in front (another document's tab was
  // opened after this one), and a capture then waits for one until the command's deadline.
  Command("Page.bringToFront", Json::object());
  auto shot = Command(
      "Page.captureScreenshot",
      Json{{"format", "png"},
           {"captureBeyondViewport", true},
           {"clip", Json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}, {"scale", 1}}}});
  if (fallback_) return fallback_->PaintPng(path, area, scrollX, scrollY);
  return shot && WriteBytes(path, FromBase64(shot->value("data", "")));
}

bool ChromiumEngine::PaintPdfLive(const std::string& path, const PdfOptions& options) const {
  if (fallback_) return fallback_->PaintPdf(path, options);
  if (!layouts_) return false;
  // The printout's title is the document's: a title asked for is set for the print and taken back after.
  std::optional<Json> saved;
  if (!options.title.empty())
    saved = Evaluate("(t=>{const had=!!$('querySelector')('title'),old=$('title');tset(t);return [had,old];})(" +
                     Json(options.title).dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
  const double inch = 96.0;
  Json params{{"paperWidth", options.paperWidth / inch},
              {"paperHeight", options.paperHeight / inch},
              {"marginTop", options.margin / inch},
              {"marginBottom", options.margin / inch},
              {"marginLeft", options.margin / inch},
              {"marginRight", options.margin / inch},
              {"printBackground", true},
              {"displayHeaderFooter", options.headerFooter},
              {"generateDocumentOutline", true}};
  if (options.headerFooter) {
    params["headerTemplate"] = HeaderTemplate();
    params["footerTemplate"] = FooterTemplate(options.url);
  }
  auto pdf = Command("Page.printToPDF", params);
  if (saved && saved->is_array() && saved->size() == 2)
    Evaluate("((had,old)=>{if(had)tset(old);else{const t=$('querySelector')('title');if(t)t.remove();}})(" +
             (*saved)[0].dump() + "," + (*saved)[1].dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
  if (fallback_) return fallback_->PaintPdf(path, options);
  return pdf && WriteBytes(path, FromBase64(pdf->value("data", "")));
}

// A browser answer of an unexpected shape ends its use like a broken pipe: the light engine goes on.
void ChromiumEngine::Layout(const LayoutInput& input) {
  try {
    LayoutLive(input);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    fallback_->Layout(input_);
  }
}

std::vector<LayoutRect> ChromiumEngine::TextRects(const std::vector<TextSpan>& spans) const {
  try {
    return TextRectsLive(spans);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return fallback_->TextRects(spans);
  }
}

std::optional<TextPoint> ChromiumEngine::TextPointAt(int x, int y) const {
  try {
    return TextPointAtLive(x, y);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return fallback_->TextPointAt(x, y);
  }
}

LayoutNodeId ChromiumEngine::BrowserHitTest(int x, int y) const { return BrowserHitTests({{x, y}})[0]; }

std::vector<LayoutNodeId> ChromiumEngine::BrowserHitTests(const std::vector<std::pair<int, int>>& points) const {
  try {
    return BrowserHitTestsLive(points);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return std::vector<LayoutNodeId>(points.size(), 0);
  }
}

std::vector<LayoutTreeEntry> ChromiumEngine::Tree() const {
  try {
    return TreeLive();
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return fallback_->Tree();
  }
}

bool ChromiumEngine::PaintPng(const std::string& path, PaintArea area, int scrollX, int scrollY) const {
  try {
    return PaintPngLive(path, area, scrollX, scrollY);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return fallback_->PaintPng(path, area, scrollX, scrollY);
  }
}

bool ChromiumEngine::PaintPdf(const std::string& path, const PdfOptions& options) const {
  try {
    return PaintPdfLive(path, options);
  } catch (const Json::exception&) {
    FallBack("it sent an answer that cannot be read");
    return fallback_->PaintPdf(path, options);
  }
}

}  // namespace vl::layout
