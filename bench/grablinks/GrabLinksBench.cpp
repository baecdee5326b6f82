// Grab Links over N links served from 127.0.0.1, each answer held back 200 ms, with Request\Number
// fetches at a time: the time from the command until every section is filled. The polling design
// bounds it: the worker starts after 100 ms and looks at its fetches every 500 ms, so a wave of
// Number fetches shorter than a poll is merged at the next poll: 100 + 500 * ceil(N / Number) ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../tests/support/LocalHttpServer.h"
#include "commands/GrabLinksCommand.h"
#include "commands/GrabLinksThread.h"
#include "extraction/ExtractionParameters.h"
#include "settings/Settings.h"
#include "vl/apartment.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

using vl::test::HttpReply;
using vl::test::HttpRequestSeen;
using vl::test::LocalHttpServer;

constexpr auto kAnswerDelay = std::chrono::milliseconds(200);

void PrepareProcess() {
  static const bool prepared = [] {
    char folder[] = "/tmp/vellora-bench-grablinks-XXXXXX";
    if (mkdtemp(folder)) setenv("VELLORA_HOME", folder, 1);
    ExtractionParameters::Instance().Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml"));
    return true;
  }();
  (void)prepared;
}

std::string Article(const std::string& target) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "words of the story behind " + target + " ";
  return "<html><head><title>Page " + target + "</title></head><body><div id=\"menu\"><a href=\"/\">home</a></div>"
         "<div id=\"story\"><p>" + text + "</p><p>" + text + "</p></div></body></html>";
}

void FillSections(benchmark::State& state) {
  PrepareProcess();
  const int links = static_cast<int>(state.range(0));
  const int number = static_cast<int>(state.range(1));
  Setting(settings::RequestNumber, registry_value::kAlwaysSave) = number;
  Setting(settings::PageStyleGrabLinks, registry_value::kAlwaysSave) = std::wstring();
  LocalHttpServer server([](const HttpRequestSeen& seen) {
    HttpReply reply = HttpReply::Html(Article(seen.target));
    reply.delay = kAnswerDelay;
    return reply;
  });
  std::vector<std::pair<std::wstring, std::wstring>> list;
  for (int k = 0; k < links; ++k)
    list.emplace_back(L"link " + std::to_wstring(k), vl::FromUtf8(server.Url("/page" + std::to_string(k))));

  vl::UiThread tab;  // the page's own thread, serving the worker's calls
  ComPtr<IHTMLDocument2> document;
  tab.Call([&] { vl::CreateHtmlDocument("<html><body><p>the page</p></body></html>", L"http://127.0.0.1/", "", document.put()); });
  for (auto _ : state) {
    auto command = std::make_unique<GrabLinksCommand>(list);
    command->context.document = document;
    const auto start = std::chrono::steady_clock::now();
    tab.Call([&] { command->Execute(); });
    // The worker ends right after its last merge.
    while (GrabLinksThread::Progress().workers > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    tab.Call([&] { command.reset(); });
  }
  const int waves = (links + number - 1) / number;
  state.counters["bound_ms"] = 100.0 + 500.0 * waves;
  state.counters["fetches"] = static_cast<double>(server.Requests().size()) / static_cast<double>(state.iterations());
  tab.Call([&] { document.reset(); });
}

BENCHMARK(FillSections)
    ->ArgsProduct({{2, 8, 32}, {1, 2, 8}})
    ->ArgNames({"links", "number"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
