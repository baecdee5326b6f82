// The selection's event handling on a page of 10 000 elements in Track mode: the pointer resting
// on one element, and moving from element to element. Reports each event's median and 99th
// percentile, how many full layouts the events caused, how often they changed the page and how many
// boxes they created. The pointer benchmarks drive the page window as a user does, at 10 000 and
// 100 000 elements: every move hit-tests the page for its target, then the events reach the add-on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ComObjects.h"
#include "Document.h"
#include "DocumentLayout.h"
#include "TempStateFolder.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "platform/ie/BrowserHost.h"
#include "selection/ClipSelection.h"
#include "toolbar/CommandRouter.h"
#include "vl/connection.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

using vl::ie::BrowserHost;
using vl::ie::Tab;

// Keeps the event objects the page hands its sinks, by type and target.
class Recorder final : public vl::ComObject<IDispatch> {
 public:
  ComPtr<IHTMLEventObj> last;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (p && p->cArgs >= 1 && p->rgvarg[0].vt == VT_DISPATCH)
      p->rgvarg[0].pdispVal->QueryInterface(IID_IHTMLEventObj, last.put_void());
    return S_OK;
  }
};

struct Page {
  vltest::TempStateFolder state;
  Tab* tab = nullptr;
  ClipSelection* selection = nullptr;
  ComPtr<IHTMLDocument2> doc;

  // Four elements a block: a div, a paragraph and two inline elements.
  explicit Page(int blocks = 2500) {
    const auto file = std::filesystem::path(state.path()) / "big.html";
    std::ostringstream html;
    html << "<html><body style='margin:0'>";
    for (int i = 0; i < blocks; ++i)
      html << "<div id='d" << i << "'><p id='p" << i << "'>Line " << i << " <b>bold</b> <i>it</i></p></div>";
    html << "</body></html>";
    std::ofstream(file) << html.str();
    tab = BrowserHost::Instance().TabAt(BrowserHost::Instance().OpenTab(vl::FromUtf8("file://" + file.string())));
    BrowserHost::Instance().WaitIdle();
    tab->Run([&] {
      IWebBrowser2* top = static_cast<IWebBrowser2*>(tab->browser());
      BrowserTable::AddBrowser(top);
      RunBrowserCommand(L"command-toolbar-show2", top);
      selection = PageContextTable::Slot(PageContextTable::FindPageByBrowser(top))->selection;
      selection->SetMode(SelectModeTrack);
      doc = selection->document();
    });
  }
  ~Page() { BrowserHost::Instance().CloseAll(); }

  // A real event of the page: fired at the element, caught by a sink of our own.
  ComPtr<IHTMLEventObj> Event(const wchar_t* type, const wchar_t* id) {
    ComPtr<IHTMLEventObj> out;
    tab->Run([&] {
      ComPtr<IHTMLElement> target;
      ComPtr<IHTMLDocument2>(doc).As<IHTMLDocument3>()->getElementById(id, target.put());
      RECT r{};
      ComPtr<IHTMLRect> box;
      target.As<IHTMLElement2>()->getBoundingClientRect(box.put());
      box->get_left(&r.left);
      box->get_top(&r.top);
      auto recorder = vl::MakeCom<Recorder>();
      ComPtr<IConnectionPoint> point;
      doc.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_HTMLDocumentEvents2, point.put());
      DWORD cookie = 0;
      point->Advise(static_cast<IDispatch*>(recorder.get()), &cookie);
      vl::HtmlEventInit init;
      init.type = type;
      init.clientX = r.left + 3;
      init.clientY = r.top + 3;
      vl::HtmlEventOutcome outcome;
      vl::FireHtmlDocumentEvent(doc.get(), target.get(), init, &outcome);
      point->Unadvise(cookie);
      out = recorder->last;
    });
    return out;
  }

  // Moves on every change of the page: a node, an attribute or an inline style.
  std::uint64_t Changes() {
    auto* object = vl::html::DocumentObject::Of(doc.get());
    return object ? object->doc().version() : 0;
  }

  int Layouts() {
    auto* object = vl::html::DocumentObject::Of(doc.get());
    auto* layout = object ? vl::html::DocumentLayout::Of(object->doc()) : nullptr;
    return layout ? layout->Engine().LayoutCount() : -1;  // Engine() lays out first if the page changed
  }
};

Page& ThePage() {
  static Page page;
  return page;
}

// Pages by element count, opened once each and closed before the process ends (main).
std::map<int, std::unique_ptr<Page>>& Pages() {
  static std::map<int, std::unique_ptr<Page>> pages;
  return pages;
}

Page& PageOf(int elements) {
  auto& page = Pages()[elements];
  if (!page) page = std::make_unique<Page>(elements / 4);
  return *page;
}

void Report(benchmark::State& state, std::vector<double>& ns, int layouts, std::uint64_t changes, int boxes) {
  std::sort(ns.begin(), ns.end());
  if (ns.empty()) return;
  state.counters["median_ns"] = ns[ns.size() / 2];
  state.counters["p99_ns"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
  state.counters["layouts"] = layouts;
  state.counters["page_changes"] = static_cast<double>(changes);
  state.counters["boxes_created"] = boxes;
}

// Runs the events in turn, one per iteration, on the tab's thread.
void Run(benchmark::State& state, const std::vector<ComPtr<IHTMLEventObj>>& events) {
  Page& page = ThePage();
  std::vector<double> ns;
  int layouts = 0, boxes = 0;
  std::uint64_t changes = 0;
  page.tab->Run([&] {
    for (const auto& e : events) page.selection->HandleEvent(e.get());  // settle the tracker
    const int layoutsBefore = page.Layouts();
    const std::uint64_t changesBefore = page.Changes();
    const int idBefore = OverlayLayer::PeekNextId();
    std::size_t i = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(page.selection->HandleEvent(events[i].get()));
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
      i = (i + 1) % events.size();
    }
    layouts = page.Layouts() - layoutsBefore;
    changes = page.Changes() - changesBefore;
    boxes = OverlayLayer::PeekNextId() - idBefore;
  });
  Report(state, ns, layouts, changes, boxes);
}

// The pointer rests on a tracked paragraph: the browser sends mousemove only.
void BM_TrackModeMouseMoveResting(benchmark::State& state) {
  Page& page = ThePage();
  Run(state, {page.Event(L"mousemove", L"p1200")});
}

// A mouseover repeated on the element already tracked must not write either.
void BM_TrackModeMouseOverSameElement(benchmark::State& state) {
  Page& page = ThePage();
  Run(state, {page.Event(L"mouseover", L"p1200"), page.Event(L"mousemove", L"p1200")});
}

// Moving from paragraph to paragraph: every mouseover replaces the tracker.
void BM_TrackModeMovingBetweenElements(benchmark::State& state) {
  Page& page = ThePage();
  Run(state, {page.Event(L"mouseover", L"p1200"), page.Event(L"mouseover", L"p1201")});
}

// The id of the element under a client point, by the page's own hit test.
std::wstring IdAt(Page& page, POINT p) {
  std::wstring id;
  page.tab->Run([&] {
    ComPtr<IHTMLElement> hit;
    if (SUCCEEDED(page.doc->elementFromPoint(p.x, p.y, hit.put())) && hit) hit->get_id(&id);
  });
  return id;
}

// Moves the pointer over the page window through the points in turn, one per iteration: the hit test,
// the hover change and the add-on's handling of every event.
void RunPointer(benchmark::State& state, const std::vector<POINT>& points, const std::vector<std::wstring>& want) {
  Page& page = PageOf(static_cast<int>(state.range(0)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::wstring id = IdAt(page, points[i]);
    if (id != want[i] && id != L"__idDivElemTracker") {  // a tracker drawn by an earlier run lies on top
      state.SkipWithError("the point does not hit the element the benchmark means");
      return;
    }
  }
  std::vector<double> ns;
  int layouts = 0, boxes = 0;
  std::uint64_t changes = 0;
  page.tab->Run([&] {
    auto& input = page.tab->input();
    for (const POINT& p : points) input.Move(*page.tab->browser(), p, {});  // settle hover and tracker
    const int layoutsBefore = page.Layouts();
    const std::uint64_t changesBefore = page.Changes();
    const int idBefore = OverlayLayer::PeekNextId();
    std::size_t i = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      input.Move(*page.tab->browser(), points[i], {});
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
      i = (i + 1) % points.size();
    }
    layouts = page.Layouts() - layoutsBefore;
    changes = page.Changes() - changesBefore;
    boxes = OverlayLayer::PeekNextId() - idBefore;
  });
  if (points.size() > 1 && state.iterations() > 1 && boxes == 0) state.SkipWithError("moving drew no tracker");
  Report(state, ns, layouts, changes, boxes);
}

// A client point just inside paragraph i of the page.
POINT ParagraphPoint(Page& page, int i) {
  POINT p{-1, -1};
  page.tab->Run([&] {
    ComPtr<IHTMLElement> target;
    page.doc.As<IHTMLDocument3>()->getElementById(L"p" + std::to_wstring(i), target.put());
    ComPtr<IHTMLRect> box;
    if (!target || FAILED(target.As<IHTMLElement2>()->getBoundingClientRect(box.put())) || !box) return;
    box->get_left(&p.x);
    box->get_top(&p.y);
    p.x += 3;
    p.y += 3;
  });
  return p;
}

void BM_TrackModePointerResting(benchmark::State& state) {
  RunPointer(state, {ParagraphPoint(PageOf(static_cast<int>(state.range(0))), 10)}, {L"p10"});
}

void BM_TrackModePointerMoving(benchmark::State& state) {
  std::vector<POINT> points;
  std::vector<std::wstring> ids;
  for (int i = 0; i < 20; ++i) {
    points.push_back(ParagraphPoint(PageOf(static_cast<int>(state.range(0))), i));
    ids.push_back(L"p" + std::to_wstring(i));
  }
  RunPointer(state, points, ids);
}

// The first hit test after a layout builds the index: what a pointer move costs once per layout.
void BM_HitIndexAfterLayout(benchmark::State& state) {
  Page& page = PageOf(static_cast<int>(state.range(0)));
  std::vector<double> ns;
  page.tab->Run([&] {
    auto* object = vl::html::DocumentObject::Of(page.doc.get());
    auto* layout = object ? vl::html::DocumentLayout::Of(object->doc()) : nullptr;
    if (!layout) return;
    ComPtr<IHTMLElement> first;
    page.doc.As<IHTMLDocument3>()->getElementById(L"p0", first.put());
    if (!first) return;
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const int before = layout->Engine().LayoutCount();
      first->setAttribute(L"title", VARIANT::FromString(std::to_wstring(++round)), 0);  // the next read lays out
      const vl::LayoutEngine& engine = layout->Engine();
      if (engine.LayoutCount() == before) state.SkipWithError("the change did not lay the page out");
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(engine.HitTest(12, 200));
      ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
  });
  if (ns.empty()) state.SkipWithError("no layout to index");
  Report(state, ns, 0, 0, 0);
}

}  // namespace

BENCHMARK(BM_TrackModePointerResting)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_TrackModePointerMoving)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_HitIndexAfterLayout)->Arg(10000)->Arg(100000)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TrackModeMouseMoveResting)->UseRealTime();
BENCHMARK(BM_TrackModeMouseOverSameElement)->UseRealTime();
BENCHMARK(BM_TrackModeMovingBetweenElements)->UseRealTime();
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  Pages().clear();  // while the host's windows still exist
  benchmark::Shutdown();
  return 0;
}
