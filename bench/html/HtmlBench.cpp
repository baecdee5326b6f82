// Document engine hot paths on the largest corpus page: parse and build, serialize, walk all,
// currentStyle of every element for five properties; and gumbo's bare parse of the same bytes.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HtmlParser.h"
#include "Serializer.h"
#include "StyleResolver.h"
#include "vl/html.h"

namespace {

const std::string& LargestPage() {
  static const std::string bytes = [] {
    std::filesystem::path best;
    std::uintmax_t size = 0;
    for (const auto& dir : std::filesystem::directory_iterator(VL_CORPUS_DIR "/articles")) {
      auto p = dir.path() / "source.html";
      if (std::filesystem::exists(p) && std::filesystem::file_size(p) > size) {
        size = std::filesystem::file_size(p);
        best = p;
      }
    }
    std::ifstream in(best, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return bytes;
}

void GumboBareParse(benchmark::State& state) {
  const std::string utf8 = vl::html::DecodeToUtf8(LargestPage(), vl::html::DetectCodePage(LargestPage()));
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(GumboBareParse)->Unit(benchmark::kMillisecond);

void ParseAndBuild(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = vl::html::ParseDocument(LargestPage(), L"file:///page.html");
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(state.iterations() * LargestPage().size());
}
BENCHMARK(ParseAndBuild)->Unit(benchmark::kMillisecond);

void Serialize(benchmark::State& state) {
  auto doc = vl::html::ParseDocument(LargestPage(), L"file:///page.html");
  for (auto _ : state) benchmark::DoNotOptimize(vl::html::OuterHtml(*doc->documentElement()));
}
BENCHMARK(Serialize)->Unit(benchmark::kMillisecond);

void WalkAll(benchmark::State& state) {
  ComPtr<IHTMLDocument2> doc;
  vl::CreateHtmlDocument(LargestPage(), L"file:///page.html", "", doc.put());
  std::size_t elements = 0;
  for (auto _ : state) {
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
BENCHMARK(WalkAll)->Unit(benchmark::kMillisecond);

void CurrentStyleFiveProperties(benchmark::State& state) {
  auto doc = vl::html::ParseDocument(LargestPage(), L"file:///page.html");
  auto& r = doc->styleSheets().resolver();
  const wchar_t* props[] = {L"display", L"color", L"font-size", L"margin-left", L"background-color"};
  for (auto _ : state) {
    doc->styleChanged();  // every round starts from a cold cascade
    for (auto* e : doc->allElements())
      for (auto* p : props) benchmark::DoNotOptimize(r.value(*e, p));
  }
  state.counters["elements"] = static_cast<double>(doc->allElements().size());
}
BENCHMARK(CurrentStyleFiveProperties)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
