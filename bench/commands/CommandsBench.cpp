// The page-editing commands on each corpus page: Grab of the main content (finding it included,
// with the layout that needs) and its Undo, Grab alone of what Auto Select found on the laid-out
// page (as the toolbar runs it after Auto Select), and Remove Style with its Undo.
#include <benchmark/benchmark.h>

#include "../extraction/CorpusPages.h"
#include "commands/GrabCommand.h"
#include "commands/PageStyles.h"
#include "commands/RemoveStyleCommand.h"
#include "extraction/ContentFinder.h"

namespace {

void LoadStyles() {
  static const bool loaded = [] {
    CoInitialize(nullptr);
    PageStyles::Instance().LoadPageStyles(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/pagestyles.xml"),
                                          vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/resources/pagestyles"));
    return true;
  }();
  (void)loaded;
}

ComPtr<IHTMLDocument2> Open(const std::filesystem::path& page) {
  ComPtr<IHTMLDocument2> doc;
  vl::CreateHtmlDocument(corpus::Read(page / "source.html"), L"http://fakehost/" + page.filename().wstring() + L"/", "",
                         doc.put());
  return doc;
}

template <class Make>
void ExecuteAndUndo(benchmark::State& state, const std::filesystem::path& page, Make make) {
  LoadStyles();
  ComPtr<IHTMLDocument2> doc = Open(page);
  if (!doc) {
    state.SkipWithError("page not parsed");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<ICommand> command = make();
    command->context.document = doc;
    command->Execute();
    command->Undo();
    benchmark::DoNotOptimize(command->context.savedValues.size());
  }
}

ComPtr<IHTMLElement> BodyOf(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  if (doc) doc->get_body(body.put());
  return body;
}

// Undo leaves the page to lay out again; Auto Select would have laid it out before a Grab.
void LayOut(IHTMLElement* body) {
  ComPtr<IHTMLRect> rect;
  if (auto e2 = ComPtr<IHTMLElement>(body).As<IHTMLElement2>()) e2->getBoundingClientRect(rect.put());
}

void GrabFound(benchmark::State& state, const std::filesystem::path& page) {
  LoadStyles();
  ComPtr<IHTMLDocument2> doc = Open(page);
  ComPtr<IHTMLElement> body = BodyOf(doc.get());
  if (!body) {
    state.SkipWithError("page not parsed");
    return;
  }
  // Where Auto Select found nothing, Grab looks for itself and makes a page with the header only.
  ComPtr<IHTMLElement> found = FindContentElement(body.get());
  for (auto _ : state) {
    auto command = std::make_unique<GrabCommand>(L"");
    command->context.document = doc;
    if (found) command->context.elements = {found};
    command->Execute();
    state.PauseTiming();
    command->Undo();
    LayOut(body.get());
    command.reset();
    state.ResumeTiming();
  }
}

const bool registered = [] {
  for (const auto& page : corpus::Pages()) {
    std::string name = page.filename().string();
    benchmark::RegisterBenchmark(
        ("Grab+Undo/" + name).c_str(),
        [page](benchmark::State& s) { ExecuteAndUndo(s, page, [] { return std::make_unique<GrabCommand>(L""); }); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
    benchmark::RegisterBenchmark(("Grab/" + name).c_str(), [page](benchmark::State& s) { GrabFound(s, page); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
    benchmark::RegisterBenchmark(
        ("RemoveStyle+Undo/" + name).c_str(),
        [page](benchmark::State& s) { ExecuteAndUndo(s, page, [] { return std::make_unique<RemoveStyleCommand>(); }); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
