// LayoutEngine on headless Chromium: the page is laid out by a real browser tab (one per engine, so
// every document keeps its own live page for text geometry and painting). After each layout one
// snapshot brings back every box; boxes are answered from our side from then on. When the browser
// cannot be used, the engine goes on with the light engine and the same input.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "BoxIndex.h"
#include "MarkupDiff.h"
#include "OverlayStyle.h"
#include "vl/layout.h"

namespace vl::layout {

class ChromiumEngine final : public LayoutEngine {
 public:
  ChromiumEngine();
  ~ChromiumEngine() override;

  void Layout(const LayoutInput& input) override;
  int LayoutCount() const override { return layouts_; }
  LayoutSize DocumentSize() const override;
  LayoutSize Viewport() const override;
  std::vector<LayoutRect> BorderBoxes(LayoutNodeId element) const override;
  std::vector<LayoutRect> TextRects(const std::vector<TextSpan>& spans) const override;
  LayoutNodeId HitTest(int x, int y) const override;
  std::optional<TextPoint> TextPointAt(int x, int y) const override;
  void SetOverlay(LayoutNodeId element, const std::string& cssText, LayoutNodeId containingBlock) override;
  void RemoveOverlay(LayoutNodeId element) override;
  std::vector<LayoutTreeEntry> Tree() const override;
  bool PaintPng(const std::string& path, PaintArea area, int scrollX, int scrollY) const override;
  bool PaintPdf(const std::string& path, const PdfOptions& options) const override;
  using LayoutEngine::PaintPdf;

  // Whether this engine still lays out in the browser (false once it fell back).
  bool UsesBrowser() const { return !fallback_; }
  // Elements whose place in the browser's tree differs from the markup's: the parser moved them and
  // they could not be built again as ours (0 once a rebuild succeeded).
  int MovedElements() const { return moved_; }
  // The element the browser itself finds at a page point (its elementFromPoint), by node id: to measure
  // how well our own hit test agrees with it.
  LayoutNodeId BrowserHitTest(int x, int y) const;
  // The same for many points in one call to the page (a round trip per point would dominate).
  std::vector<LayoutNodeId> BrowserHitTests(const std::vector<std::pair<int, int>>& points) const;
  // Layouts sent as changes to the live page rather than as a whole page.
  int Updates() const { return updates_; }
  // Pages loaded afresh into the tab: the first layout and every change that could not be sent as changes.
  int PageLoads() const { return loads_; }
  // Fresh pages whose misbuilt parts were built again node by node.
  int Rebuilds() const { return rebuilds_; }

 private:
  using Json = nlohmann::json;
  struct Element {
    std::optional<LayoutRect> box;
    bool isInline = false;
    double border[4] = {0, 0, 0, 0};  // top right bottom left
  };
  void PlaceOverlays();
  struct Overlay {
    std::string cssText;
    OverlayStyle style;
    LayoutNodeId containingBlock = 0;
  };

  bool OpenTab();
  void LayoutLive(const LayoutInput& input);
  std::vector<LayoutRect> TextRectsLive(const std::vector<TextSpan>& spans) const;
  std::optional<TextPoint> TextPointAtLive(int x, int y) const;
  std::vector<LayoutNodeId> BrowserHitTestsLive(const std::vector<std::pair<int, int>>& points) const;
  std::vector<LayoutTreeEntry> TreeLive() const;
  bool PaintPngLive(const std::string& path, PaintArea area, int scrollX, int scrollY) const;
  bool PaintPdfLive(const std::string& path, const PdfOptions& options) const;
  bool Load(const LayoutInput& input, std::string* why);
  bool Update(const LayoutInput& before, const MarkupTree& shown);
  bool Capture(bool full);
  bool RebuildMisbuilt(const MarkupTree& shown);
  void ReadGeometry(const std::string& text, bool full);
  void Serve(const Json& event) const;
  std::optional<Json> Evaluate(const std::string& expression, bool awaitPromise = false) const;
  std::optional<Json> Command(const std::string& method, const Json& params) const;
  void FallBack(const std::string& why) const;
  std::optional<LayoutRect> PlaceOverlay(const Overlay& overlay) const;

  std::string target_;
  std::string session_;
  LayoutSize viewport_{0, 0};
  LayoutInput input_;
  std::string markup_;                   // what the tab was given
  std::optional<MarkupTree> shown_;      // the markup the tab holds now, without the sheets
  std::vector<std::string> heldSheets_;  // the sheets the tab holds, in order, as of load sheetsLoad_
  std::vector<bool> sheetsOn_;           // which of them apply
  int sheetsLoad_ = -1;
  int updates_ = 0;
  int loads_ = 0;
  int rebuilds_ = 0;
  std::string documentUrl_;  // the address the tab shows it at
  mutable bool served_ = false;
  mutable std::string lastError_;
  mutable std::unique_ptr<LayoutEngine> fallback_;
  int layouts_ = 0;
  LayoutSize size_;
  LayoutNodeId root_ = 0;
  int moved_ = 0;
  std::vector<std::pair<LayoutNodeId, LayoutNodeId>> expectedParents_;
  std::vector<LayoutNodeId> misplaced_;  // where moved elements belong and where they went, after a fresh page
  std::unordered_map<LayoutNodeId, Element> elements_;
  BoxIndex hits_;  // boxes and line boxes in paint order, overlays above them
  mutable std::optional<std::vector<LayoutTreeEntry>> tree_;             // read from the page when first asked for
  std::unordered_map<LayoutNodeId, std::vector<LayoutRect>> fragments_;  // inline elements over several lines
  std::map<LayoutNodeId, Overlay> overlays_;
};

}  // namespace vl::layout
