// What a user pays for layout with each engine, side by side in one run:
//   - start-up of the browser (once per process),
//   - a full layout of every corpus page (median and worst), against Chromium loading the same file
//     on its own in a tab of the same browser (scripts off, as ours),
//   - a command and its relayout on a 10 000-element page: Remove Style (every sheet disabled),
//     Remove Background (background declarations and attributes dropped) and Undo of each, and 20
//     paragraphs put in the middle of the page and taken away again,
//   - peak memory of this process and of its browser's processes after the median page.
// Fails loudly (exit 1) when a page lays out to nothing or the browser cannot be used.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserProcess.h"
#include "ChromiumEngine.h"
#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "Node.h"
#include "StyleSheet.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench_layout_engines: %s\n", why.c_str());
  std::exit(1);
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> CorpusPages() {
  std::vector<fs::path> pages;
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(std::string(VL_CORPUS_DIR) + "/articles", ec))
    if (fs::exists(dir.path() / "source.html")) pages.push_back(dir.path() / "source.html");
  std::sort(pages.begin(), pages.end());
  return pages;
}

struct Stats {
  double median = 0, worst = 0;
};
Stats Summarize(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return Stats{v[v.size() / 2], v.back()};
}

// One full layout of a freshly parsed page, the whole cost: serializing, laying out, reading boxes.
double LayOutOnce(const std::string& bytes, const std::wstring& url, int* boxes, int* rebuilt = nullptr) {
  auto doc = vl::html::ParseDocument(bytes, url);
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  const auto start = Clock::now();
  layout->BorderBox(*doc->documentElement());
  const double ms = Ms(Clock::now() - start);
  // Some pages hide themselves until a script shows them (html { display: none }): their tree counts.
  *boxes = static_cast<int>(layout->Engine().Tree().size());
  if (const auto* chromium = dynamic_cast<const vl::layout::ChromiumEngine*>(&layout->Engine()); chromium && rebuilt)
    *rebuilt += chromium->Rebuilds();
  return ms;
}

// Chromium on its own: a tab that loads the file itself and reports its load event.
class PeerTab {
 public:
  PeerTab() {
    auto& b = vl::layout::BrowserProcess::Instance();
    auto created = b.Call("Target.createTarget", Json{{"url", "about:blank"}}, "");
    if (!created || !created->contains("result")) Die("no peer tab");
    auto attached =
        b.Call("Target.attachToTarget", Json{{"targetId", (*created)["result"]["targetId"]}, {"flatten", true}}, "");
    if (!attached || !attached->contains("result")) Die("no peer session");
    session_ = (*attached)["result"]["sessionId"];
    for (const auto& [method, params] : std::vector<std::pair<std::string, Json>>{
             {"Page.enable", Json::object()},
             {"Page.setLifecycleEventsEnabled", Json{{"enabled", true}}},
             {"Emulation.setScriptExecutionDisabled", Json{{"value", true}}},
             {"Emulation.setDeviceMetricsOverride",
              Json{{"width", 1024}, {"height", 768}, {"deviceScaleFactor", 1}, {"mobile", false}}}})
      if (!b.Call(method, params, session_)) Die("peer tab setup failed");
  }
  double Load(const fs::path& page) {
    auto& b = vl::layout::BrowserProcess::Instance();
    const auto start = Clock::now();
    auto nav = b.Call("Page.navigate", Json{{"url", "file://" + page.string()}}, session_);
    if (!nav || !nav->contains("result")) Die("peer navigation failed");
    const std::string loader = (*nav)["result"].value("loaderId", "");
    if (!b.WaitFor(session_,
                   [&](const Json& e) {
                     return e.value("method", "") == "Page.lifecycleEvent" && e["params"].value("name", "") == "load" &&
                            e["params"].value("loaderId", "") == loader;
                   },
                   {}))
      Die("peer page did not load");
    // The same geometry read as ours: one snapshot of the boxes.
    if (!b.Call("DOMSnapshot.captureSnapshot", Json{{"computedStyles", Json::array()}}, session_))
      Die("peer snapshot failed");
    return Ms(Clock::now() - start);
  }
  // The same change made by the page's own DOM calls, and the layout it causes.
  double Change(const std::string& expression) {
    const auto start = Clock::now();
    auto r = vl::layout::BrowserProcess::Instance().Call(
        "Runtime.evaluate",
        Json{{"expression", expression + ";document.documentElement.offsetHeight"}, {"returnByValue", true}}, session_);
    if (!r || !r->contains("result") || (*r)["result"].contains("exceptionDetails")) Die("peer change failed");
    return Ms(Clock::now() - start);
  }

 private:
  std::string session_;
};

long BrowserKilobytes() {
  long total = 0;
  std::error_code ec;
  const std::string mine = "chromium-" + std::to_string(getpid()) + "-";
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(mine) == std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) total += std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return total;
}

std::string TenThousand() {
  std::string page =
      "<!DOCTYPE html><html><head><style>body{font:14px sans-serif} .c{background:#ffe;padding:2px}"
      " .c:nth-child(3n){background:url(none.png) #eef} p{margin:4px 0}</style></head><body>";
  for (int i = 0; i < 2000; ++i)
    page += "<div class='c' style='background-color:#f0f0f0;border:1px solid #ccc'><p>Paragraph " + std::to_string(i) +
            " with <b>bold</b> and <a href='#'>a link</a></p><span bgcolor='#fff'>tail</span></div>";
  return page + "</body></html>";
}

// A command on the big page and the relayout its next geometry read causes.
void Commands(const char* engine) {
  setenv("VELLORA_LAYOUT", engine, 1);
  auto doc = vl::html::ParseDocument(TenThousand(), L"file:///bench/ten-thousand.html");
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  const std::size_t elements = doc->allElements().size();
  const auto first = layout->BorderBox(*doc->body());
  if (first.bottom - first.top <= 0) Die(std::string(engine) + ": the big page laid out to nothing");
  auto timed = [&](const char* name, const std::function<void()>& command) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      command();
      layout->Refresh();  // the whole relayout, also where a moving pointer would be answered from the last one
      const auto box = layout->BorderBox(*doc->body());
      runs.push_back(Ms(Clock::now() - start));
      if (box.bottom - box.top <= 0) Die(std::string(engine) + ": " + name + " left no page");
    }
    const Stats s = Summarize(runs);
    std::printf("  %-9s %-22s median %7.1f ms  worst %7.1f ms  (%zu elements)\n", engine, name, s.median, s.worst,
                elements);
  };
  bool styled = true, backgrounds = true;
  std::vector<std::pair<vl::html::Element*, std::wstring>> saved;
  for (vl::html::Element* e : doc->allElements())
    if (const std::wstring* style = e->attribute(L"style"); style && style->find(L"background") != std::wstring::npos)
      saved.emplace_back(e, *style);
  timed("remove-style+undo", [&] {
    styled = !styled;
    for (const auto& sheet : doc->styleSheets().sheets()) sheet->setDisabled(!styled);
  });
  // Nodes put in the middle of the page and taken away again (a section filled in, a removal undone).
  vl::html::Ref<vl::html::Element> section;
  vl::html::Node* middle = doc->allElements()[elements / 2];
  while (middle->parent() != doc->body()) middle = middle->parent();
  timed("insert+remove", [&] {
    if (section) {
      section->removeFromParent();
      section = nullptr;
      return;
    }
    section = vl::html::Element::create(doc.get(), L"div");
    for (int i = 0; i < 20; ++i) {
      auto p = vl::html::Element::create(doc.get(), L"p");
      p->appendChild(vl::html::Text::create(doc.get(), L"A paragraph put in, number " + std::to_wstring(i)));
      section->appendChild(p);
    }
    doc->body()->insertBefore(section, middle);
  });
  timed("remove-background+undo", [&] {
    backgrounds = !backgrounds;
    for (const auto& [e, style] : saved) {
      if (backgrounds) e->setAttribute(L"style", style);
      else e->setAttribute(L"style", L"border:1px solid #ccc");
    }
  });
}

// Chromium on its own making the same changes to the big page with its own DOM calls.
void CommandsAlone(PeerTab& peer) {
  const fs::path big = fs::temp_directory_path() / "vl-bench-ten-thousand.html";
  std::ofstream(big) << TenThousand();
  peer.Load(big);
  std::vector<double> style, background, insert;
  for (int i = 0; i < 5; ++i) {
    style.push_back(peer.Change("for(const s of document.styleSheets)s.disabled=!s.disabled"));
    insert.push_back(peer.Change(
        "{const b=document.body,old=document.getElementById('vl-bench-section');if(old)old.remove();else{const "
        "d=document.createElement('div');d.id='vl-bench-section';for(let i=0;i<20;++i){const "
        "p=document.createElement('p');p.textContent='A paragraph put in, number '+i;d.appendChild(p);}"
        "b.insertBefore(d,b.children[b.children.length>>1]);}}"));
    background.push_back(peer.Change(
        "for(const e of "
        "document.querySelectorAll('[style]'))e.style.backgroundColor=e.style.backgroundColor?'':'#f0f0f0'"));
  }
  const Stats a = Summarize(style), b = Summarize(background), c = Summarize(insert);
  std::printf("  %-9s %-22s median %7.1f ms  worst %7.1f ms  (the page's own DOM calls)\n", "alone",
              "remove-style+undo", a.median, a.worst);
  std::printf("  %-9s %-22s median %7.1f ms  worst %7.1f ms\n", "alone", "insert+remove", c.median, c.worst);
  std::printf("  %-9s %-22s median %7.1f ms  worst %7.1f ms\n", "alone", "remove-background+undo", b.median, b.worst);
  fs::remove(big);
}

}  // namespace

// --commands: only the commands on the big page, both engines and Chromium alone.
int main(int argc, char** argv) {
  if (vl::layout::BrowserProcess::Program().empty()) Die("no chromium to compare with");
  if (argc > 1 && std::string(argv[1]) == "--commands") {
    setenv("VELLORA_LAYOUT", "chromium", 1);
    int ok = 0;
    LayOutOnce("<p>start</p>", L"file:///bench/start.html", &ok);
    if (!vl::layout::BrowserProcess::Instance().EnsureStarted()) Die("the browser did not start");
    PeerTab peer;
    std::printf("command and relayout:\n");
    Commands("chromium");
    Commands("litehtml");
    CommandsAlone(peer);
    if (vl::layout::BrowserProcess::Instance().failed()) Die("the browser failed");
    return 0;
  }
  setenv("VELLORA_LAYOUT", "chromium", 1);
  int ok = 0;
  const auto startUp = Clock::now();
  LayOutOnce("<p>start</p>", L"file:///bench/start.html", &ok);
  const double first = Ms(Clock::now() - startUp);
  const double again = LayOutOnce("<p>start</p>", L"file:///bench/start.html", &ok);
  if (!vl::layout::BrowserProcess::Instance().EnsureStarted()) Die("the browser did not start");
  std::printf("start-up: first layout %.1f ms, the same layout again %.1f ms (%s)\n", first, again,
              vl::layout::BrowserProcess::Instance().version().c_str());

  const auto pages = CorpusPages();
  if (pages.empty()) Die("no corpus");
  PeerTab peer;
  std::vector<double> chromium, light, alone;
  std::vector<std::pair<double, fs::path>> byTime;
  int rebuilt = 0;
  for (const auto& page : pages) {
    const std::string bytes = Read(page);
    const std::wstring url = L"file://" + page.wstring();
    setenv("VELLORA_LAYOUT", "chromium", 1);
    int boxes = 0;
    const double c = LayOutOnce(bytes, url, &boxes, &rebuilt);
    if (!boxes) Die("chromium laid " + page.string() + " out to nothing");
    setenv("VELLORA_LAYOUT", "litehtml", 1);
    const double l = LayOutOnce(bytes, url, &boxes);
    if (!boxes) Die("litehtml laid " + page.string() + " out to nothing");
    const double p = peer.Load(page);
    chromium.push_back(c);
    light.push_back(l);
    alone.push_back(p);
    byTime.emplace_back(c, page);
  }
  if (vl::layout::BrowserProcess::Instance().failed()) Die("the browser failed during the corpus");
  const Stats c = Summarize(chromium), l = Summarize(light), p = Summarize(alone);
  std::printf("full layout of %zu corpus pages (ms):\n", pages.size());
  std::printf("  chromium engine   median %7.1f  worst %7.1f\n", c.median, c.worst);
  std::printf("  chromium alone    median %7.1f  worst %7.1f   (ratio of medians %.2f)\n", p.median, p.worst,
              c.median / std::max(0.001, p.median));
  std::printf("  litehtml engine   median %7.1f  worst %7.1f\n", l.median, l.worst);
  std::printf("  pages whose parser-built parts were built again as ours: %d of %zu\n", rebuilt, pages.size());

  std::printf("command and relayout:\n");
  Commands("chromium");
  Commands("litehtml");
  CommandsAlone(peer);

  // Our hit test against the browser's elementFromPoint, every 32 px over the first 2000 px of every
  // tenth corpus page.
  {
    setenv("VELLORA_LAYOUT", "chromium", 1);
    long agree = 0, total = 0;
    for (std::size_t i = 0; i < pages.size(); i += 10) {
      auto doc = vl::html::ParseDocument(Read(pages[i]), L"file://" + pages[i].wstring());
      auto* layout = vl::html::DocumentLayout::Of(*doc);
      const auto* engine = dynamic_cast<const vl::layout::ChromiumEngine*>(&layout->Engine());
      if (!engine || !engine->UsesBrowser()) Die("no browser engine for the hit test");
      const auto size = engine->DocumentSize();
      std::vector<std::pair<int, int>> points;
      for (int y = 4; y < std::min(size.height, 2000); y += 32)
        for (int x = 4; x < size.width; x += 32) points.emplace_back(x, y);
      const auto theirs = engine->BrowserHitTests(points);
      if (theirs.size() != points.size()) Die("the browser's hit test gave no answer");
      for (std::size_t k = 0; k < points.size(); ++k, ++total)
        if (engine->HitTest(points[k].first, points[k].second) == theirs[k]) ++agree;
    }
    if (!total) Die("no hit test points");
    std::printf("hit test: agrees with elementFromPoint at %ld of %ld points of %zu corpus pages (%.1f %%)\n", agree,
                total, (pages.size() + 9) / 10, 100.0 * agree / total);
  }

  // Memory with the median page laid out in the browser.
  std::sort(byTime.begin(), byTime.end());
  setenv("VELLORA_LAYOUT", "chromium", 1);
  auto doc = vl::html::ParseDocument(Read(byTime[byTime.size() / 2].second),
                                     L"file://" + byTime[byTime.size() / 2].second.wstring());
  vl::html::DocumentLayout::Of(*doc)->BorderBox(*doc->documentElement());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("memory: this process peak %ld MB; browser processes now %ld MB (resident, summed)\n",
              usage.ru_maxrss / 1024, BrowserKilobytes() / 1024);
  if (vl::layout::BrowserProcess::Instance().failed()) Die("the browser failed");
  return 0;
}
