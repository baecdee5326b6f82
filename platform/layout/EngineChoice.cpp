// Which engine a document gets: the browser wherever it can run, the light engine otherwise.
#include <cstdlib>
#include <string>

#include "BrowserProcess.h"
#include "ChromiumEngine.h"
#include "LitehtmlEngine.h"

namespace vl {

namespace {
enum class Choice { Light, Browser, Either };

Choice Chosen() {
  const char* named = std::getenv("VELLORA_LAYOUT");
  const std::string value = named ? named : "";
  if (value == "litehtml") return Choice::Light;
  if (value == "chromium") return Choice::Browser;
  return Choice::Either;
}

bool BrowserUsable() {
  const Choice choice = Chosen();
  if (choice == Choice::Light) return false;
  auto& browser = layout::BrowserProcess::Instance();
  if (browser.failed()) return false;
  // Asked for by name, a missing browser still goes through the engine: it says why and falls back.
  return choice == Choice::Browser || !layout::BrowserProcess::Program().empty();
}
}  // namespace

std::unique_ptr<LayoutEngine> CreateLayoutEngine() {
  if (BrowserUsable()) return std::make_unique<layout::ChromiumEngine>();
  return std::make_unique<layout::LitehtmlEngine>();
}

std::string LayoutEngineDescription() {
  if (BrowserUsable()) {
    auto& browser = layout::BrowserProcess::Instance();
    if (browser.EnsureStarted())
      return "chromium (" + browser.version() + ", " + layout::BrowserProcess::Program() + ")";
  }
  const std::string why = layout::BrowserProcess::Instance().failure();
  if (Chosen() == Choice::Light) return "litehtml (chosen by VELLORA_LAYOUT)";
  return "litehtml" + (why.empty() ? std::string(" (no chromium on the PATH)") : " (" + why + ")");
}

}  // namespace vl
