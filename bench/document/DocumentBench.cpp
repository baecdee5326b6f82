// The document utilities on pages of growing size: the geometry reads made on every pointer move,
// and the copy, clean and serialize passes of Isolate, Grab and saving. The complexity fits show
// the passes stay linear in the page's size.
#include <benchmark/benchmark.h>

#include <string>

#include "document/Cleaning.h"
#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "document/Serialization.h"
#include "vl/html.h"

namespace {

// n elements: articles of a heading, paragraphs with links and handlers, some hidden parts.
std::string Page(int n) {
  // The name and id attributes and the inline handlers are built from plain ASCII and carry no
  // quotes inside quotes, so the same string can be parsed as bytes or widened to wide text.
  std::string html = "<!DOCTYPE html><html><head><title>t</title><script>x()</script></head><body>";
  int made = 0;
  for (int a = 0; made < n; ++a) {
    html += "<div class=readable_content_item><h2 name=h" + std::to_string(a) + " id=a" + std::to_string(a) +
            ">Heading</h2>";
    for (int p = 0; p < 8; ++p)
      html += "<p class=c onclick='f()'>Some words <a href='page" + std::to_string(p) +
              ".html'>a link</a> and more words.</p>";
    html += "<div style='display:none'><span>hidden</span></div></div>";
    // Counts the article's div and h2, eight p with an a in each, and the hidden div with its
    // span: 2 + 16 + 2 = 20. Articles are written whole, so n is rounded up to a multiple of 20;
    // 1000 gives exactly 50 articles. Keep this sum in step with the markup above, since the
    // complexity fits take n as the element count.
    made += 2 + 8 * 2 + 2;
  }
  return html + "</body></html>";
}

// Parses the page once, outside the timed loops. The last entry of AllOf is kept as an element far
// into the page; a body without descendants stands in for it itself.
struct Loaded {
  ComPtr<IHTMLDocument2> doc;
  ComPtr<IHTMLElement> body;
  ComPtr<IHTMLElement> last;
  explicit Loaded(int n) {
    vl::CreateHtmlDocument(Page(n), L"http://site.test/dir/page.html", "utf-8", doc.put());
    doc->get_body(body.put());
    auto all = dom::AllOf(body.get());
    last = all.empty() ? body : all.back();
  }
};

// Ties CoUninitialize to scope exit, so each call of the benchmark function, which the library may
// repeat while choosing an iteration count, leaves COM's count balanced.
struct ComThread {
  ComThread() { CoInitialize(nullptr); }
  ~ComThread() { CoUninitialize(); }
};

void BM_ElementPageRect(benchmark::State& state) {
  Loaded page(static_cast<int>(state.range(0)));
  ElementPageRect(page.last.get());  // lays the page out once
  for (auto _ : state) benchmark::DoNotOptimize(ElementPageRect(page.last.get()));
}

void BM_ElementAtPoint(benchmark::State& state) {
  Loaded page(static_cast<int>(state.range(0)));
  // Runs before the loop so that a first layout brought about by this read is not charged to the
  // hit tests.
  ElementRect(page.body.get(), 0, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(ElementAtPoint(page.body.get(), 100, 300));
  state.SetComplexityN(state.range(0));
}

void BM_CompareDocumentOrder(benchmark::State& state) {
  Loaded page(static_cast<int>(state.range(0)));
  auto all = dom::AllOf(page.body.get());
  // Compares the two ends of the list, the pair furthest apart; the vector holds the references
  // behind the raw pointers.
  for (auto _ : state) benchmark::DoNotOptimize(CompareDocumentOrder(all.back().get(), all.front().get()));
  state.SetComplexityN(state.range(0));
}

void BM_CleanCopy(benchmark::State& state) {
  Loaded page(static_cast<int>(state.range(0)));
  auto body = page.body.As<IHTMLDOMNode>();
  // The returned temporary dies within the iteration, so releasing the copy is part of the
  // measured time.
  for (auto _ : state) benchmark::DoNotOptimize(CleanCopy(body.get(), 255));
  state.SetComplexityN(state.range(0));
}

void BM_SerializeMarkup(benchmark::State& state) {
  ComThread com;
  const std::string page = Page(static_cast<int>(state.range(0)));
  // Widens byte by byte, which is right only while Page writes pure ASCII.
  const std::wstring markup(page.begin(), page.end());
  for (auto _ : state)
    benchmark::DoNotOptimize(SerializeMarkup(L"http://site.test/dir/page.html", markup, 15, 255, 31, 3));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ElementPageRect)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ElementAtPoint)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompareDocumentOrder)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CleanCopy)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeMarkup)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
