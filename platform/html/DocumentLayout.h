// The bridge from our document tree to the layout engine: lays a document out when it changed since
// the last geometry read, maps boxes back to nodes, keeps the page's scroll position.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Geometry.h"
#include "Node.h"
#include "vl/layout.h"

namespace vl::html {

class Document;

class CssStyleSheet;

class DocumentLayout final : public Geometry {
 public:
  explicit DocumentLayout(Document& doc);
  ~DocumentLayout() override;

  // The document's bridge, made on first use; null when geometry is not available.
  static DocumentLayout* Of(Document& doc);

  Rect BorderBox(Element& element) override;
  std::vector<Rect> TextRects(const Boundary& start, const Boundary& end) override;
  Element* HitTest(long x, long y) override;
  std::optional<Boundary> TextPointAt(long x, long y) override;
  std::wstring ComponentAt(Element& element, long x, long y) override;
  long ScrollLeft(Element& element) override;
  long ScrollTop(Element& element) override;
  void SetScroll(Element& element, long left, long top) override;
  void ScrollIntoView(const Rect& clientRect) override;
  void Refresh() override { Update(); }

  // Up to date with the document; painting and dumps use it directly (page coordinates).
  const LayoutEngine& Engine();
  LayoutNodeId IdOf(const Node& node);
  // Layouts the engine ran so far; lays nothing out.
  int LayoutCount() const { return engine_->LayoutCount(); }
  long scrollX() const { return scrollX_; }
  long scrollY() const { return scrollY_; }

 private:
  struct Snapshot;
  void Update();
  bool LastLayoutServes();
  bool OnPage(const Node& node) const;
  bool SheetsAsLaidOut();
  struct SheetState;
  std::vector<SheetState> Sheets();
  Element* EngineHit(long x, long y);
  bool PageUnchanged(const LayoutSize& viewport);
  bool FindOverlays(std::vector<Element*>* out);
  bool FollowOverlayMoves();
  std::vector<Element*> ShownOverlays();
  void ForgetRemovedOverlays();
  std::vector<Element*> Relayout(const LayoutSize& viewport);
  void PlaceOverlays(const std::vector<Element*>& overlays);
  void Serialize(Snapshot& out);
  bool IsOverlay(Element& e);
  Element* ContainingBlock(Element& e);
  Node* NodeOf(LayoutNodeId id) const;
  void ClampScroll();
  Element* ScrollingElement();
  std::vector<TextSpan> Spans(const Boundary& start, const Boundary& end);
  Rect ToClient(const LayoutRect& r) const;
  std::wstring ScrollbarPart(long x, long y);

  Document& doc_;
  std::unique_ptr<LayoutEngine> engine_;
  std::uint64_t seenVersion_ = 0;
  // What the page's layout was made from; changes inside overlay boxes alone leave all of it.
  std::uint64_t seenLayoutVersion_ = 0;
  bool inflowClip_ = false;  // a "__classClip" element not absolutely placed is part of the page
  // The overlay boxes as of seenStructureVersion_; without nodes added or removed they stay the same.
  std::uint64_t seenStructureVersion_ = 0;
  std::vector<Element*> overlayList_;
  // Every overlay box on the page since the last layout, kept up with the document's overlay moves
  // (those under hidden content too, which overlayList_ leaves out).
  std::unordered_set<const Node*> overlayBoxes_;  // compared only until known to be on the page
  LayoutSize seenViewport_{-1, -1};
  std::string markup_;
  std::vector<std::string> sheets_;
  // A node keeps its id from the layout it first showed in while it stays on the page, so that the
  // engine sees a change as nodes put in or taken away, not as a page renumbered. Valid while the
  // document version is the one seen.
  // The nodes are held: one taken away since is never freed under a read answered from the last layout.
  std::unordered_map<LayoutNodeId, Ref<Node>> nodes_;
  std::unordered_map<const Node*, LayoutNodeId> ids_;
  LayoutNodeId nextId_ = 1;
  // Numbered in document order when a box first shows and kept while it stays: boxes stack by number.
  std::unordered_map<const Node*, LayoutNodeId> overlayIds_;
  std::unordered_map<LayoutNodeId, Element*> overlays_;
  struct PlacedOverlay {
    std::wstring cssText;
    LayoutNodeId block = 0;
    bool operator==(const PlacedOverlay&) const = default;
  };
  std::unordered_map<LayoutNodeId, PlacedOverlay> placed_;  // what the engine was last given, by overlay
  LayoutNodeId nextOverlayId_ = 0x40000000;
  std::vector<Ref<Element>> overlayRefs_;  // the overlay boxes placed last, held like the page's nodes
  std::uint64_t laidEdits_ = 0;            // the document's page edit version at the last layout
  // The style sheets the last layout was made with, and whether they still are (as of a sheet owners version).
  std::vector<SheetState> laidSheets_;
  std::uint64_t sheetsCheckedAt_ = 0;
  bool sheetsSame_ = false;
  // Where the last hit test was: a pointer at rest (a second read at one point) gets a fresh layout.
  long lastHitX_ = -1, lastHitY_ = -1;
  long scrollX_ = 0, scrollY_ = 0;
};

}  // namespace vl::html
