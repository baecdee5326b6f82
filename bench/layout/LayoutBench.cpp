// Layout speed: a full layout of each corpus page at 1024 px (per page and per 1000 elements), a
// geometry read of a clean layout, moving an overlay box (counted layouts must stay put), and the
// pages that once had no bounds: deep tables, deep blocks, huge colspan grids, a 5000-compound
// selector, a million elements (time per layout and the process's peak memory after it).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Document.h"
#include "DocumentLayout.h"
#include "HtmlParser.h"
#include "Node.h"
#include "vl/layout.h"

namespace {

// The error code keeps a missing corpus folder from throwing: the list comes back empty and
// callers test for that. Sorting makes the first page, and the order in which the benchmarks are
// registered, the same on every run.
std::vector<std::filesystem::path> CorpusPages() {
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(std::string(VL_CORPUS_DIR) + "/articles", ec))
    if (std::filesystem::exists(dir.path() / "source.html")) pages.push_back(dir.path() / "source.html");
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Binary mode hands the parser the exact bytes on disk. A file that cannot be opened yields an
// empty string.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parsing stays outside the loop, so the time is that of style and layout alone. The document is
// kept across iterations and only marked dirty, so this measures laying out a known page again and
// not a first load.
void FullLayout(benchmark::State& state, std::filesystem::path page) {
  auto doc = vl::html::ParseDocument(Read(page), L"file://" + page.wstring());
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  const double elements = static_cast<double>(doc->allElements().size());
  for (auto _ : state) {
    doc->styleChanged();  // dirty: the next read lays the page out again
    benchmark::DoNotOptimize(layout->BorderBox(*doc->documentElement()));
  }
  state.counters["elements"] = elements;
  // seconds per 1000 elements: the inverse of a rate of (elements / 1000) per iteration
  state.counters["s_per_1000_elements"] = benchmark::Counter(
      elements / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CleanRead(benchmark::State& state) {
  const auto pages = CorpusPages();
  if (pages.empty()) return state.SkipWithError("no corpus");
  auto doc = vl::html::ParseDocument(Read(pages.front()), L"file:///corpus.html");
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  // This read pays for the first layout, so the loop below starts from a clean one.
  layout->BorderBox(*doc->documentElement());
  const int before = layout->Engine().LayoutCount();
  for (auto _ : state) benchmark::DoNotOptimize(layout->BorderBox(*doc->body()));
  // The difference leaves out the layout made before the loop; 0 means that no read in the loop
  // laid the page out again. It is reported and not enforced, so a regression shows up in the
  // counter and does not fail the run.
  state.counters["layouts"] = layout->Engine().LayoutCount() - before;
}
BENCHMARK(CleanRead);

// The corpus page with the most elements: where re-reading the whole page would cost most.
std::filesystem::path LargestPage() {
  // Stays empty when there is no corpus, which the overlay benchmarks test for. Every page is
  // parsed to count its elements, as file size need not follow element count. On a tie the earlier
  // page in sorted order stays.
  std::filesystem::path best;
  std::size_t most = 0;
  for (const auto& page : CorpusPages()) {
    auto doc = vl::html::ParseDocument(Read(page), L"file:///corpus.html");
    if (doc->allElements().size() > most) most = doc->allElements().size(), best = page;
  }
  return best;
}

// The box is absolutely positioned, so it takes no space in the flow and moving it shifts no other
// element. It goes in as the last child of the body. The caller keeps the returned reference to
// restyle the box or take it out later.
vl::html::Ref<vl::html::Element> AddOverlay(vl::html::Document& doc) {
  auto overlay = vl::html::Element::create(&doc, L"div");
  overlay->setAttribute(L"class", L"__classClip");
  overlay->setAttribute(L"style", L"position:absolute;left:0;top:0;width:10px;height:10px");
  doc.body()->appendChild(overlay);
  return overlay;
}

// A mouse move: the add-on restyles its outline box and reads it back.
void MoveOverlay(benchmark::State& state, std::filesystem::path page) {
  if (page.empty()) return state.SkipWithError("no corpus");
  auto doc = vl::html::ParseDocument(Read(page), L"file:///corpus.html");
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  auto overlay = AddOverlay(*doc);
  // Reading the new box settles the layout that its insertion caused, so the count taken next
  // covers only the moves.
  layout->BorderBox(*overlay);
  const int before = layout->Engine().LayoutCount();
  long x = 0;
  for (auto _ : state) {
    // The left offset runs 1, 2, up to 499, then 0 and round again. It differs from the one before
    // in every iteration, so no write repeats the current style.
    overlay->setAttribute(
        L"style", L"position:absolute;left:" + std::to_wstring(++x % 500) + L"px;top:5px;width:10px;height:10px");
    benchmark::DoNotOptimize(layout->BorderBox(*overlay));
  }
  state.counters["layouts"] = layout->Engine().LayoutCount() - before;
  state.counters["elements"] = static_cast<double>(doc->allElements().size());
}

// The outline moves to another element: the add-on takes its box out and puts a new one in.
void ReplaceOverlay(benchmark::State& state, std::filesystem::path page) {
  if (page.empty()) return state.SkipWithError("no corpus");
  auto doc = vl::html::ParseDocument(Read(page), L"file:///corpus.html");
  auto* layout = vl::html::DocumentLayout::Of(*doc);
  auto overlay = AddOverlay(*doc);
  layout->BorderBox(*overlay);
  const int before = layout->Engine().LayoutCount();
  for (auto _ : state) {
    // The old box leaves before the new one enters, so the page holds one overlay at a time and
    // its element count does not grow with the iterations.
    overlay->removeFromParent();
    overlay = AddOverlay(*doc);
    benchmark::DoNotOptimize(layout->BorderBox(*overlay));
  }
  state.counters["layouts"] = layout->Engine().LayoutCount() - before;
  state.counters["elements"] = static_cast<double>(doc->allElements().size());
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each level is a row of two cells, and the second cell holds the next table. A depth of 18 gives
// 18 tables inside one another with 36 cells, and the span sits in the innermost one. Sizing a
// cell depends on the table within it, so work that is repeated per level multiplies with depth.
std::string NestedTables(int depth) {
  return "<html><body>" + Repeat("<table><tr><td>level text <b>here</b></td><td>", depth) + "<span>deep</span>" +
         Repeat("</td></tr></table>", depth) + "</body></html>";
}

// The names must match those in the registration list below: an unknown one falls through every
// test and returns an input with no markup.
vl::LayoutInput Pathological(const std::string& name) {
  vl::LayoutInput in;
  if (name == "tables18") in.markup = NestedTables(18);
  if (name == "tables400") in.markup = NestedTables(400);
  if (name == "blocks20000")
    in.markup = "<html><body>" + Repeat("<div>", 20000) + "deep" + Repeat("</div>", 20000) + "</body></html>";
  if (name == "colspan1000x1000")
    in.markup = "<html><body><table>" + Repeat("<tr><td colspan='1000'>x</td></tr>", 1000) + "</table></body></html>";
  // The first rule asks for 5000 nested div ancestors where the markup has one, so it cannot
  // match, yet the engine still has to parse it and try it. The second rule does match and gives
  // the span a box 100 px wide.
  if (name == "selector5000") {
    in.markup = "<html><body><div><span>x</span></div></body></html>";
    in.styleSheets.push_back(Repeat("div ", 5000) + "span{color:red} span{display:block;width:100px}");
  }
  if (name == "elements1000000") {
    in.markup = "<html><body>";
    // The ids count from 1 to 1000000, so each element carries its own and none carries 0.
    for (int i = 0; i < 1000000; ++i) in.markup += "<i data-vl-id='" + std::to_string(i + 1) + "'>w</i>";
    in.markup += "</body></html>";
  }
  return in;
}

void PathologicalLayout(benchmark::State& state, std::string name) {
  // Built before the loop, so putting the markup string together is not timed, though its memory
  // does count in the peak below.
  const vl::LayoutInput input = Pathological(name);
  for (auto _ : state) {
    // A new engine for each iteration, so nothing cached by an earlier layout can shorten this
    // one. Creating and destroying it is part of the time.
    auto engine = vl::CreateLayoutEngine();
    engine->Layout(input);
    if (engine->DocumentSize().height <= 0 || engine->Tree().empty()) state.SkipWithError("nothing was laid out");
  }
  // The peak is a high-water mark for the whole process and never goes down, so a case that runs
  // after a larger one reports at least the larger one's peak. Run a case alone with a filter to
  // get its own figure. Linux gives the value in kilobytes, hence the division by 1024.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["markup_kb"] = static_cast<double>(input.markup.size()) / 1024.0;
}

// The constant exists so that its initializer runs before main, where the library picks the
// benchmarks to run. The names come from the corpus folder, which is known only at run time, so
// the BENCHMARK macro cannot list them. The heavy cases are held to one iteration, as the library
// would otherwise choose a count itself.
const bool kRegistered = [] {
  for (const char* name :
       {"selector5000", "tables18", "blocks20000", "colspan1000x1000", "tables400", "elements1000000"})
    benchmark::RegisterBenchmark((std::string("Pathological/") + name).c_str(), PathologicalLayout, std::string(name))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  const auto pages = CorpusPages();
  // Finding the largest page parses the whole corpus at start-up, even when a filter selects other
  // benchmarks. Without a corpus both paths are empty; the overlay benchmarks are still registered
  // and then report the lack as an error.
  const std::filesystem::path first = pages.empty() ? std::filesystem::path() : pages.front(), largest = LargestPage();
  benchmark::RegisterBenchmark("MoveOverlay/first", MoveOverlay, first);
  benchmark::RegisterBenchmark("MoveOverlay/largest", MoveOverlay, largest);
  benchmark::RegisterBenchmark("ReplaceOverlay/first", ReplaceOverlay, first);
  benchmark::RegisterBenchmark("ReplaceOverlay/largest", ReplaceOverlay, largest);
  // One benchmark per page, named after the page's folder because every file itself is called
  // source.html. With no corpus the loop registers nothing.
  for (const auto& page : CorpusPages())
    benchmark::RegisterBenchmark(("FullLayout/" + page.parent_path().filename().string()).c_str(), FullLayout, page)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
