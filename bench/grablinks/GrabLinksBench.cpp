// Grab Links over N real articles of the corpus served from 127.0.0.1, each answer held back
// 200 ms, with Request\Number fetches at a time: the time from the command until every section is
// filled, against the bound of the polling design (the worker starts after 100 ms and looks at its
// fetches every 500 ms, so a wave of Number fetches shorter than a poll is merged at the next poll:
// 100 + 500 * ceil(N / Number) ms; worst_x_bound is the slower run over it). Beside it, what the user feels on the tab
// meanwhile: the longest time the tab's thread took to run a task posted to it (stall_ms), and, with pointer:1, the
// longest a pointer move made every 50 ms (a hit test and the box of the element hit, as tracking reads them) took to
// be answered (pointer_ms: the command itself and the layout after the last merge included), and the median and
// worst of the moves made while sections were being fetched (fetch_move_median_ms, fetch_move_worst_ms). The layout
// engine is the process's:
// VELLORA_LAYOUT=litehtml|chromium picks one, and the label says which.
//
// Every section must end with the article's content: a run whose sections stayed empty, timed out or
// found nothing fails, so an empty run can never pass for a fast one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/support/LocalHttpServer.h"
#include "commands/GrabLinksCommand.h"
#include "commands/GrabLinksMarkup.h"
#include "commands/GrabLinksThread.h"
#include "commands/RequestTask.h"
#include "extraction/ExtractionParameters.h"
#include "settings/Settings.h"
#include "vl/apartment.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;

constexpr auto kAnswerDelay = std::chrono::milliseconds(200);
constexpr auto kStallProbeEvery = std::chrono::milliseconds(5);
constexpr auto kPointerMoveEvery = std::chrono::milliseconds(50);
constexpr std::size_t kMostArticles = 32;

const fs::path kCorpus = fs::path(VL_SOURCE_DIR) / ".." / "shared" / "corpus" / "articles";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Articles a reader view keeps a real text of, in name order.
std::vector<std::string> LoadArticles() {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kCorpus, error)) folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> articles;
  for (const auto& folder : folders) {
    if (articles.size() == kMostArticles) break;
    std::string source = ReadFile(folder / "source.html");
    if (source.size() >= 20000 && ReadFile(folder / "expected.html").size() >= 2000)
      articles.push_back(std::move(source));
  }
  return articles;
}

// What the process needs before any Grab Links: COM on this thread, a state folder of its own and
// the content finder's parameters. An empty string when all is ready, else what failed.
std::string PrepareProcess() {
  static const std::string failure = []() -> std::string {
    if (FAILED(CoInitialize(nullptr))) return "CoInitialize failed";
    char folder[] = "/tmp/vellora-bench-grablinks-XXXXXX";
    if (!mkdtemp(folder)) return "no state folder";
    setenv("VELLORA_HOME", folder, 1);
    const std::wstring parameters = vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml");
    if (ExtractionParameters::Instance().Load(parameters) != 0) return "grab.xml did not load";
    return "";
  }();
  return failure;
}

// Calls posted to the tab's thread at a steady pace, each timed from its posting to its end.
class TabProbe {
 public:
  TabProbe(std::shared_ptr<vl::Apartment> tab, IHTMLDocument2* document, bool pointer)
      : tab_(std::move(tab)), document_(document), pointer_(pointer) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TabProbe() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double StallMs() const { return stallUs_.load() / 1000.0; }
  double PointerMs() const { return pointerUs_.load() / 1000.0; }
  // Every move: when it was posted and how long its answer took (ms); read after Stop().
  const std::vector<std::pair<Clock::time_point, double>>& Moves() const { return movesMs_; }

 private:
  void Run() {
    auto nextMove = Clock::now();
    while (!stop_) {
      const bool move = pointer_ && Clock::now() >= nextMove;
      if (move) nextMove += kPointerMoveEvery;
      const auto posted = Clock::now();
      std::atomic<bool> done{false};
      IHTMLDocument2* document = document_;
      const long x = 200 + (moves_++ % 16) * 20;  // a pointer moving to and fro across the page
      tab_->PostTask([&, move, document, x] {
        if (move) MovePointer(document, x);
        done = true;
      });
      while (!done && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
      while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));  // the task holds our locals
      const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
      std::atomic<long long>& worst = move ? pointerUs_ : stallUs_;
      if (us > worst) worst = us;
      if (move) movesMs_.emplace_back(posted, us / 1000.0);
      std::this_thread::sleep_for(kStallProbeEvery);
    }
  }
  // What tracking does for a pointer move: the element under the point and its box.
  static void MovePointer(IHTMLDocument2* document, long x) {
    ComPtr<IHTMLElement> hit;
    if (FAILED(document->elementFromPoint(x, 200, hit.put())) || !hit) return;
    if (auto hit2 = hit.As<IHTMLElement2>()) {
      ComPtr<IHTMLRect> box;
      hit2->getBoundingClientRect(box.put());
    }
  }

  std::shared_ptr<vl::Apartment> tab_;
  IHTMLDocument2* document_;
  const bool pointer_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> stallUs_{0};
  std::atomic<long long> pointerUs_{0};
  std::vector<std::pair<Clock::time_point, double>> movesMs_;
  long moves_ = 0;
};

// Every section holds content of its article; otherwise why not.
std::string CheckSections(IHTMLDocument2* document, int links) {
  auto document3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  if (!document3) return "no IHTMLDocument3";
  for (int k = 0; k < links; ++k) {
    ComPtr<IHTMLElement> content;
    if (FAILED(document3->getElementById(grablinks::ContentId(k), content.put())) || !content)
      return "section " + std::to_string(k) + " is missing";
    std::wstring text;
    content->get_innerText(&text);
    if (text.find(grablinks::kLoading) != std::wstring::npos || text == grablinks::kLoadTimeout ||
        text == grablinks::kCantGrab || text.size() < 200)
      return "section " + std::to_string(k) + " holds no article: \"" + vl::ToUtf8(text.substr(0, 80)) + "\"";
  }
  return "";
}

void FillSections(benchmark::State& state) {
  if (std::string failure = PrepareProcess(); !failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  static const std::vector<std::string> articles = LoadArticles();
  const int links = static_cast<int>(state.range(0));
  const int number = static_cast<int>(state.range(1));
  const bool pointer = state.range(2) != 0;
  if (articles.size() < static_cast<std::size_t>(links)) {
    state.SkipWithError(
        ("the corpus is missing or holds fewer than " + std::to_string(links) + " articles at " + kCorpus.string())
            .c_str());
    return;
  }
  Setting(settings::RequestNumber, registry_value::kAlwaysSave) = number;
  Setting(settings::RequestRetry, registry_value::kAlwaysSave) = 1;
  Setting(settings::RequestTimeout, registry_value::kAlwaysSave) = 20;
  Setting(settings::PageStyleGrabLinks, registry_value::kAlwaysSave) = std::wstring();
  LocalHttpServer server([](const HttpRequestSeen& seen) {
    std::size_t k = std::strtoul(seen.target.c_str() + 3, nullptr, 10);  // "/a/<k>"
    HttpReply reply = k < articles.size() ? HttpReply::Html(articles[k]) : HttpReply::Html("", "text/plain");
    reply.delay = kAnswerDelay;
    return reply;
  });
  std::vector<std::pair<std::wstring, std::wstring>> list;
  for (int k = 0; k < links; ++k)
    list.emplace_back(L"article " + std::to_wstring(k), vl::FromUtf8(server.Url("/a/" + std::to_string(k))));

  vl::UiThread tab;  // the page's own thread, serving the worker's calls
  ComPtr<IHTMLDocument2> document;
  HRESULT made = E_FAIL;
  tab.Call([&] {
    made =
        vl::CreateHtmlDocument("<html><body><p>the page</p></body></html>", L"http://127.0.0.1/", "", document.put());
    if (SUCCEEDED(made)) made = vl::SetHtmlViewport(document.get(), 1024, 768);
  });
  if (FAILED(made) || !document) {
    state.SkipWithError("the tab's document could not be made");
    return;
  }
  // The page is laid out before the click, as a page a person points at is (and the browser started).
  tab.Call([&] {
    ComPtr<IHTMLElement> hit;
    document->elementFromPoint(10, 10, hit.put());
  });
  double stallMs = 0, pointerMs = 0, worstMs = 0;
  std::vector<double> moves;
  std::string failure;
  for (auto _ : state) {
    auto command = std::make_unique<GrabLinksCommand>(list);
    command->context.document = document;
    TabProbe probe(tab.apartment(), document.get(), pointer);
    const int fetchedBefore = GrabLinksThread::Progress().fetched;
    const auto start = Clock::now();
    tab.Call([&] { command->Execute(); });
    const auto fetching = Clock::now();  // the command has built the page and started its fetches
    // A page counts as fetched once its section is written.
    while (GrabLinksThread::Progress().fetched - fetchedBefore < links && GrabLinksThread::Progress().workers > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto end = Clock::now();
    // The worker ends right after its last merge and the one recalculation.
    while (GrabLinksThread::Progress().workers > 0 || RequestTask::Running() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    probe.Stop();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(end - start).count());
    stallMs = std::max(stallMs, probe.StallMs());
    pointerMs = std::max(pointerMs, probe.PointerMs());
    // Moves made while sections were being fetched: after the command returned, before the last section was
    // written (the one layout after the last merge follows).
    for (const auto& [posted, ms] : probe.Moves())
      if (posted >= fetching && posted < end) moves.push_back(ms);
    tab.Call([&] { failure = CheckSections(document.get(), links); });
    tab.Call([&] {
      command->Undo();
      command.reset();
    });
    if (!failure.empty()) break;
  }
  tab.Call([&] { document.reset(); });
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const int waves = (links + number - 1) / number;
  const double bound = 100.0 + 500.0 * waves;
  state.counters["bound_ms"] = bound;
  state.counters["stall_ms"] = stallMs;
  if (pointer) {
    if (moves.empty()) {
      state.SkipWithError("no pointer move was answered during the fetch");
      return;
    }
    std::sort(moves.begin(), moves.end());
    state.counters["pointer_ms"] = pointerMs;
    state.counters["fetch_move_median_ms"] = moves[moves.size() / 2];
    state.counters["fetch_move_worst_ms"] = moves.back();
    state.counters["moves"] = static_cast<double>(moves.size());
  }
  const char* engine = std::getenv("VELLORA_LAYOUT");
  state.SetLabel(std::string("layout: ") + (engine && *engine ? engine : "default"));
  state.counters["worst_x_bound"] = worstMs / bound;
  state.counters["fetches"] = static_cast<double>(server.Requests().size()) / static_cast<double>(state.iterations());
}

BENCHMARK(FillSections)
    ->ArgsProduct({{2, 8, 32}, {1, 2, 8}, {0, 1}})
    ->ArgNames({"links", "number", "pointer"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// An error in any case makes the whole run fail, so that no figure of an empty run is taken.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  struct FailureCounter : benchmark::ConsoleReporter {
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) failed = failed || run.error_occurred;
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failed) fprintf(stderr, "grablinks bench: a case failed; its figures are not valid\n");
  return reporter.failed ? 1 : 0;
}
