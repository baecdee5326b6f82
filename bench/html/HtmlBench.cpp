// Document engine hot paths on the largest corpus page: parse and build, serialize, walk all,
// currentStyle of every element for five properties; and gumbo's bare parse of the same bytes.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HtmlParser.h"
#include "Serializer.h"
#include "StyleResolver.h"
#include "vl/html.h"

namespace {

// Corpus pages by size: argument 0 is the smallest, 1 the median, 2 the largest.
const std::string& Page(int which) {
  // The pages are read once, on the first call, and kept for the whole run. Callers take the
  // reference before their timed loop, so file reading never lands in a measurement.
  static const std::vector<std::string> pages = [] {
    std::vector<std::filesystem::path> paths;
    for (const auto& dir : std::filesystem::directory_iterator(VL_CORPUS_DIR "/articles")) {
      auto p = dir.path() / "source.html";
      if (std::filesystem::exists(p)) paths.push_back(p);
    }
    // Ascending by bytes on disk, which is what gives the three indexes picked below their
    // meaning.
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
      return std::filesystem::file_size(a) < std::filesystem::file_size(b);
    });
    std::vector<std::string> out;
    // With five pages this picks indexes 0, 2 and 4; with four it picks 0, 2 and 3, so an even
    // count takes the upper of the two middle pages as the median.
    for (std::size_t i : {std::size_t(0), paths.size() / 2, paths.size() - 1}) {
      std::ifstream in(paths[i], std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }();
  return pages[which];
}
const std::string& LargestPage() { return Page(2); }

void GumboBareParse(benchmark::State& state) {
  // Decoding happens once, outside the loop, so only gumbo's own work is timed. The buffer has to
  // outlive each parse result, because gumbo's nodes point back into the text they were parsed
  // from.
  const std::string utf8 = vl::html::DecodeToUtf8(LargestPage(), vl::html::DetectCodePage(LargestPage()));
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
    benchmark::DoNotOptimize(out);
    // Freeing the tree is inside the timed body, so the reported time is parse plus teardown. The
    // options must be the ones used for parsing, since they carry the deallocator.
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  // The rate counts decoded UTF-8 bytes, while ParseAndBuild counts the page's original bytes, so
  // the two throughputs differ in base for a page stored in another encoding.
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(GumboBareParse)->Unit(benchmark::kMillisecond);

struct NamedPage {
  std::string name, bytes;
};

// Keeps the order the directory iterator gives, and passes over a folder whose source.html cannot
// be opened. The folder's name becomes the page name shown in the label.
std::vector<NamedPage> AllPages() {
  std::vector<NamedPage> out;
  for (const auto& dir : std::filesystem::directory_iterator(VL_CORPUS_DIR "/articles")) {
    std::ifstream in(dir.path() / "source.html", std::ios::binary);
    if (!in) continue;
    std::stringstream s;
    s << in.rdbuf();
    out.push_back({dir.path().filename().string(), s.str()});
  }
  return out;
}

// Every corpus page: our whole parse (decoding, the pre-pass, gumbo, our tree) against gumbo's bare
// parse of the same decoded bytes, in one run. Counters: the ratio of the totals, the median and the
// worst page's ratio (each page timed as the best of nine rounds: the machine is shared).
void CorpusParseAgainstGumbo(benchmark::State& state) {
  static const std::vector<NamedPage> pages = AllPages();
  if (pages.empty()) {
    state.SkipWithError("no corpus pages");
    return;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios;
  double ours = 0, bare = 0, worst = 0, worstKb = 0, worstLarge = 0;
  std::string worstName;
  for (auto _ : state) {
    ratios.clear();
    // The ratios and both totals start from nothing in each iteration; the registration below
    // fixes one iteration, so the counters describe a single pass over the corpus.
    ours = bare = 0;
    for (const auto& [name, page] : pages) {
      const std::string utf8 = vl::html::DecodeToUtf8(page, vl::html::DetectCodePage(page));
      // Starting values far above any real duration in seconds, so the first round replaces them.
      double bestOurs = 1e30, bestBare = 1e30;
      for (int round = 0; round < 9; ++round) {
        // The two parses run back to back in each round, so a busy moment on the machine tends to
        // touch both. t1 closes our interval and opens gumbo's. Gumbo's teardown comes after t2,
        // and our document is let go at the end of the round, so neither is timed here, unlike in
        // the single-page benchmarks.
        auto t0 = Clock::now();
        auto doc = vl::html::ParseDocument(page, L"file:///page.html");
        auto t1 = Clock::now();
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
        auto t2 = Clock::now();
        gumbo_destroy_output(&kGumboDefaultOptions, out);
        // One failing page ends the whole benchmark, since ratios over part of the corpus could
        // not be compared with another run.
        if (!doc || !doc->documentElement() || !out) {
          state.SkipWithError("a page did not parse");
          return;
        }
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(t1 - t0).count());
        bestBare = std::min(bestBare, std::chrono::duration<double>(t2 - t1).count());
      }
      ours += bestOurs;
      bare += bestBare;
      // A page taking 6 ms with us and 4 ms bare gives 1.5; above 1 means our parse is the slower
      // one.
      ratios.push_back(bestOurs / bestBare);
      if (ratios.back() > worst) worst = ratios.back(), worstKb = page.size() / 1024.0, worstName = name;
      // Below 10 KB fixed costs (a document, an arena block) outweigh the parse itself.
      if (page.size() >= 10 * 1024) worstLarge = std::max(worstLarge, ratios.back());
    }
  }
  // Sorting puts the median in the middle and the worst at the end. It also cuts the link between
  // a ratio and its page, which is why the worst page's name and size were noted in the loop.
  std::sort(ratios.begin(), ratios.end());
  state.counters["pages"] = static_cast<double>(ratios.size());
  // This ratio is weighted by time, so long pages dominate it. Pages at 1 ms against 1 ms and 30
  // ms against 10 ms give 31 / 11, about 2.8, while their separate ratios are 1 and 3.
  state.counters["total_ratio"] = ours / bare;
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
  state.counters["worst_ratio"] = ratios.back();
  state.counters["worst_page_KB"] = worstKb;
  state.counters["worst_ratio_10KB_up"] = worstLarge;
  state.SetLabel("worst: " + worstName);
  state.counters["ours_ms"] = ours * 1000;
  state.counters["gumbo_ms"] = bare * 1000;
}
// The body does its own repeating and timing, so one iteration is enough. The time the library
// prints covers all rounds of all pages; the counters hold the actual result.
BENCHMARK(CorpusParseAgainstGumbo)->Iterations(1)->Unit(benchmark::kMillisecond);

void ParseAndBuild(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The document goes out of scope within the iteration, so letting go of it counts towards the
    // time as well.
    auto doc = vl::html::ParseDocument(page, L"file:///page.html");
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(state.iterations() * page.size());
  state.counters["KB"] = page.size() / 1024.0;
}
// The range gives arguments 0, 1 and 2, which are the indexes Page() accepts.
BENCHMARK(ParseAndBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void Serialize(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  auto doc = vl::html::ParseDocument(page, L"file:///page.html");
  // The tree is parsed once and only read here, so each iteration serializes the same document.
  for (auto _ : state) benchmark::DoNotOptimize(vl::html::OuterHtml(*doc->documentElement()));
  state.counters["KB"] = page.size() / 1024.0;
}
BENCHMARK(Serialize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void WalkAll(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  ComPtr<IHTMLDocument2> doc;
  // This benchmark goes through the COM interfaces, as a caller outside the engine would, so
  // interface calls and item wrappers are part of what it measures.
  vl::CreateHtmlDocument(page, L"file:///page.html", "", doc.put());
  std::size_t elements = 0;
  for (auto _ : state) {
    // The collection is fetched anew in each iteration, so the cost of get_all and get_length is
    // counted along with the item calls.
    ComPtr<IHTMLElementCollection> all;
    doc->get_all(all.put());
    LONG n = 0;
    all->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IDispatch> item;
      all->item(VARIANT::FromInt(i), VARIANT(), item.put());
      benchmark::DoNotOptimize(item.get());
    }
    elements = n;
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(WalkAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void CurrentStyleFiveProperties(benchmark::State& state) {
  auto doc = vl::html::ParseDocument(Page(static_cast<int>(state.range(0))), L"file:///page.html");
  // A reference into the document, so doc has to stay alive for as long as r is used.
  auto& r = doc->styleSheets().resolver();
  const wchar_t* props[] = {L"display", L"color", L"font-size", L"margin-left", L"background-color"};
  for (auto _ : state) {
    doc->styleChanged();  // every round starts from a cold cascade
    // Five lookups per element: a page of 1000 elements makes 5000 value() calls in each
    // iteration. The first lookups after the reset also pay for whatever the cascade has to
    // rebuild.
    for (auto* e : doc->allElements())
      for (auto* p : props) benchmark::DoNotOptimize(r.value(*e, p));
  }
  state.counters["elements"] = static_cast<double>(doc->allElements().size());
}
BENCHMARK(CurrentStyleFiveProperties)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The cleaners' pattern: walk `all` from the end, read the inline display, drop attributes.
void CleanWalk(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The timed walk strips attributes, so a second pass over the same document would find less to
    // do. Each iteration therefore builds a fresh document with the clock stopped, and the
    // collection and its length are fetched before the clock starts again.
    state.PauseTiming();
    ComPtr<IHTMLDocument2> doc;
    vl::CreateHtmlDocument(page, L"file:///page.html", "", doc.put());
    ComPtr<IHTMLElementCollection> all;
    doc->get_all(all.put());
    LONG n = 0;
    all->get_length(&n);
    state.ResumeTiming();
    // LONG is signed, so the count can step to -1 and end the loop; with n = 0 it starts there and
    // the body never runs.
    for (LONG i = n - 1; i >= 0; --i) {
      ComPtr<IDispatch> item;
      all->item(VARIANT::FromInt(i), VARIANT(), item.put());
      ComPtr<IHTMLElement> e = item.As<IHTMLElement>();
      // An item that does not offer IHTMLElement is passed over, since the style and attribute
      // calls need that interface.
      if (!e) continue;
      ComPtr<IHTMLStyle> style;
      e->get_style(style.put());
      BSTR display;
      style->get_display(&display);
      VARIANT_BOOL removed;
      e->removeAttribute(L"onclick", 0, &removed);
      e->removeAttribute(L"className", 0, &removed);
    }
  }
}
BENCHMARK(CleanWalk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
