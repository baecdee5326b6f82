// ExtractFromHtml on each corpus page with the shipped parameters: parse, score, clean, serialize.
#include <benchmark/benchmark.h>

#include "CorpusPages.h"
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

const bool registered = [] {
  for (const auto& page : corpus::Pages())
    benchmark::RegisterBenchmark(("ExtractFromHtml/" + page.filename().string()).c_str(), Extract, page)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
