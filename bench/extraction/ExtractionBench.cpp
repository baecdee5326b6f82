// Per corpus page: ExtractFromHtml with the shipped parameters (parse, score, clean, serialize), the
// bare parse of the same page beside it (summarize.py gives the ratio), and
// the geometric finder Auto Select runs, with the first layout of the page it needs.
#include <benchmark/benchmark.h>

#include "CorpusPages.h"
#include "document/Serialization.h"
#include "extraction/ContentFinder.h"
#include "extraction/ExtractionParameters.h"
#include "extraction/HtmlExtractor.h"

namespace {

const ExtractionParameters& Shipped() {
  static ExtractionParameters parameters = [] {
    ExtractionParameters p;
    CoInitialize(nullptr);
    p.Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml"));
    return p;
  }();
  return parameters;
}

void Extract(benchmark::State& state, std::filesystem::path page) {
  const std::wstring html = corpus::Decode(corpus::Read(page / "source.html"));
  const std::wstring url = L"http://fakehost/" + page.filename().wstring() + L"/";
  std::size_t chars = 0;
  for (auto _ : state) {
    auto found = ExtractFromHtml(Shipped(), url, html, true);
    chars = found.size() > 1 ? found[1].size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["source_kB"] = static_cast<double>(html.size()) / 1024;
  state.counters["content_chars"] = static_cast<double>(chars);
}

// The bare parse of the same page, as ExtractFromHtml parses it: what extraction is measured against.
void Parse(benchmark::State& state, std::filesystem::path page) {
  CoInitialize(nullptr);
  const std::wstring html = corpus::Decode(corpus::Read(page / "source.html"));
  bool parsed = false;
  for (auto _ : state) {
    ComPtr<IHTMLDocument2> doc = ParseDetached(html);
    parsed = doc != nullptr;
    benchmark::DoNotOptimize(doc);
  }
  if (!parsed) state.SkipWithError("page not parsed");
}

ComPtr<IHTMLElement> BodyOf(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  if (doc) doc->get_body(body.put());
  return body;
}

// Each run gets a freshly parsed page (parsing not timed), so the layout is the page's first one.
void AutoSelect(benchmark::State& state, std::filesystem::path page) {
  CoInitialize(nullptr);
  const std::string bytes = corpus::Read(page / "source.html");
  const std::wstring url = L"http://fakehost/" + page.filename().wstring() + L"/";
  bool found = false;
  for (auto _ : state) {
    state.PauseTiming();
    ComPtr<IHTMLDocument2> doc;
    vl::CreateHtmlDocument(bytes, url, "", doc.put());
    ComPtr<IHTMLElement> body = BodyOf(doc.get());
    state.ResumeTiming();
    if (!body) {
      state.SkipWithError("page not parsed");
      break;
    }
    ComPtr<IHTMLElement> content = FindContentElement(body.get());
    found = content != nullptr;
    benchmark::DoNotOptimize(content);
    state.PauseTiming();
    content = nullptr, body = nullptr, doc = nullptr;  // freeing the page is not Auto Select's cost
    state.ResumeTiming();
  }
  state.counters["found"] = found ? 1 : 0;
}

const bool registered = [] {
  for (const auto& page : corpus::Pages()) {
    const std::string name = page.filename().string();
    benchmark::RegisterBenchmark(("ExtractFromHtml/" + name).c_str(), Extract, page)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
    benchmark::RegisterBenchmark(("Parse/" + name).c_str(), Parse, page)->Unit(benchmark::kMillisecond)->MinTime(0.05);
    benchmark::RegisterBenchmark(("AutoSelect/" + name).c_str(), AutoSelect, page)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
