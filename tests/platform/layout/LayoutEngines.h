// The table of engines that the engine contract tests run against: the light engine always, the
// browser engine where Chromium is installed. Cases an engine cannot meet are listed here, visibly,
// and skip with their reason.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "BrowserProcess.h"
#include "ChromiumEngine.h"
#include "LitehtmlEngine.h"
#include "vl/layout.h"

namespace layout_engines {

struct KnownDifference {
  const char* engine;
  const char* test;  // "Suite.Name" without the engine's suffix
  const char* why;
};

// What the light engine does not do as a browser does.
inline constexpr KnownDifference kKnownDifferences[] = {
    {"litehtml", "BrowserFixture.BoxesMatchTheBrowser/flex", "no flexbox layout"},
    {"litehtml", "BrowserFixture.BoxesMatchTheBrowser/grid", "no grid layout"},
    {"litehtml", "BrowserFixture.BoxesMatchTheBrowser/collapse",
     "a first child's top margin does not collapse through its parents"},
    {"litehtml", "BrowserFixture.BoxesMatchTheBrowser/controls", "form controls get no browser sizes"},
    {"litehtml", "BrowserFixture.BoxesMatchTheBrowser/replaced",
     "inline svg, iframe, video and data: images get no box"},
};

inline std::string& CurrentEngine() {
  static std::string name = "litehtml";
  return name;
}

inline bool BrowserInstalled() { return !vl::layout::BrowserProcess::Program().empty(); }

inline std::unique_ptr<vl::LayoutEngine> MakeEngine() {
  if (CurrentEngine() == "chromium") return std::make_unique<vl::layout::ChromiumEngine>();
  return std::make_unique<vl::layout::LitehtmlEngine>();
}

// Skips where the engine is missing or the case is a listed difference; true when the test goes on.
inline void Prepare(const std::string& engine) {
  CurrentEngine() = engine;
  if (engine == "chromium" && !BrowserInstalled()) GTEST_SKIP() << "Chromium is not installed";
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // "Engines/Suite.Test/chromium" and "Pages/Suite.Test/flex_chromium" both shed their prefix and engine.
  if (auto slash = name.find('/'); slash != std::string::npos && name.find('.') > slash) name = name.substr(slash + 1);
  const std::string suffix = "_" + engine;
  if (auto at = name.rfind(suffix); at != std::string::npos && at + suffix.size() == name.size()) name.resize(at);
  if (auto at = name.rfind("/" + engine); at != std::string::npos && at + engine.size() + 1 == name.size())
    name.resize(at);
  for (const auto& d : kKnownDifferences)
    if (engine == d.engine && name == d.test) GTEST_SKIP() << "known difference of " << engine << ": " << d.why;
}

// A test suite run once per engine.
class EngineTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { Prepare(GetParam()); }
  bool browser() const { return GetParam() == "chromium"; }
};

inline std::string EngineName(const testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace layout_engines

#define VL_ENGINE_SUITE(Suite)                        \
  class Suite : public layout_engines::EngineTest {}; \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values("litehtml", "chromium"), layout_engines::EngineName)
