// The selection's event handling on a page of 10 000 elements in Track mode: the pointer resting
// on one element, and moving from element to element. Reports each event's median and 99th
// percentile, how many full layouts the events caused, how often they changed the page and how many
// boxes they created.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

  Page() {
    const auto file = std::filesystem::path(state.path()) / "big.html";
    std::ostringstream html;
    html << "<html><body style='margin:0'>";
    for (int i = 0; i < 2500; ++i)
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

}  // namespace

BENCHMARK(BM_TrackModeMouseMoveResting)->UseRealTime();
BENCHMARK(BM_TrackModeMouseOverSameElement)->UseRealTime();
BENCHMARK(BM_TrackModeMovingBetweenElements)->UseRealTime();
BENCHMARK_MAIN();
