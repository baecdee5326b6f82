// Document engine hot paths on the largest corpus page: parse and build, serialize, walk all,
// currentStyle of every element for five properties; and gumbo's bare parse of the same bytes.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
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
  static const std::vector<std::string> pages = [] {
    std::vector<std::filesystem::path> paths;
    for (const auto& dir : std::filesystem::directory_iterator(VL_CORPUS_DIR "/articles")) {
      auto p = dir.path() / "source.html";
      if (std::filesystem::exists(p)) paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
      return std::filesystem::file_size(a) < std::filesystem::file_size(b);
    });
    std::vector<std::string> out;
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
  const std::string& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = vl::html::ParseDocument(page, L"file:///page.html");
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(state.iterations() * page.size());
  state.counters["KB"] = page.size() / 1024.0;
}
BENCHMARK(ParseAndBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void Serialize(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  auto doc = vl::html::ParseDocument(page, L"file:///page.html");
  for (auto _ : state) benchmark::DoNotOptimize(vl::html::OuterHtml(*doc->documentElement()));
  state.counters["KB"] = page.size() / 1024.0;
}
BENCHMARK(Serialize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void WalkAll(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  ComPtr<IHTMLDocument2> doc;
  vl::CreateHtmlDocument(page, L"file:///page.html", "", doc.put());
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
BENCHMARK(WalkAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void CurrentStyleFiveProperties(benchmark::State& state) {
  auto doc = vl::html::ParseDocument(Page(static_cast<int>(state.range(0))), L"file:///page.html");
  auto& r = doc->styleSheets().resolver();
  const wchar_t* props[] = {L"display", L"color", L"font-size", L"margin-left", L"background-color"};
  for (auto _ : state) {
    doc->styleChanged();  // every round starts from a cold cascade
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
    state.PauseTiming();
    ComPtr<IHTMLDocument2> doc;
    vl::CreateHtmlDocument(page, L"file:///page.html", "", doc.put());
    ComPtr<IHTMLElementCollection> all;
    doc->get_all(all.put());
    LONG n = 0;
    all->get_length(&n);
    state.ResumeTiming();
    for (LONG i = n - 1; i >= 0; --i) {
      ComPtr<IDispatch> item;
      all->item(VARIANT::FromInt(i), VARIANT(), item.put());
      ComPtr<IHTMLElement> e = item.As<IHTMLElement>();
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
