// LayoutEngine on litehtml: one parsed and laid-out page, indexed by the node ids of its input.
#pragma once

#include <litehtml.h>

#include <map>
#include <unordered_map>
#include <vector>

#include "BoxIndex.h"
#include "FontCatalog.h"
#include "OverlayStyle.h"
#include "PageContainer.h"
#include "vl/layout.h"

namespace vl::layout {

// One word or space of a text node as litehtml laid it out.
struct TextPiece {
  litehtml::element* element = nullptr;
  std::size_t begin = 0;  // UTF-16 offsets in the text node
  std::size_t end = 0;
};

class LitehtmlEngine final : public LayoutEngine {
 public:
  LitehtmlEngine();
  ~LitehtmlEngine() override;

  void Layout(const LayoutInput& input) override;
  int LayoutCount() const override { return layouts_; }
  LayoutSize DocumentSize() const override { return size_; }
  LayoutSize Viewport() const override { return container_.viewport(); }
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

 private:
  struct Overlay {
    OverlayStyle style;
    LayoutNodeId containingBlock = 0;
    std::optional<LayoutRect> box;
  };

  void LayOut(const LayoutInput& input);
  void Forget();
  void Index(const litehtml::element::ptr& root);
  void IndexText(litehtml::element* parent);
  std::optional<LayoutRect> PlaceOverlay(const Overlay& overlay) const;
  std::vector<LayoutRect> ElementBoxes(litehtml::element* el) const;
  LayoutRect RootBox(litehtml::element* root) const;
  std::vector<LayoutRect> PieceRects(const TextPiece& piece, std::size_t begin, std::size_t end) const;
  void Draw(cairo_t* cr, const LayoutRect& area) const;
  std::vector<std::pair<int, int>> UnbreakableBands() const;
  void BuildHitIndex() const;
  void IndexBoxes() const;
  void IndexTextPieces() const;
  std::size_t OffsetInPiece(const TextPiece& piece, int x) const;

  FontCatalog fonts_;
  mutable PageContainer container_;
  litehtml::context context_;
  litehtml::document::ptr doc_;
  int layouts_ = 0;
  LayoutSize size_;
  std::unordered_map<LayoutNodeId, litehtml::element*> elements_;
  std::unordered_map<const litehtml::element*, LayoutNodeId> ids_;
  std::unordered_map<LayoutNodeId, std::vector<TextPiece>> texts_;
  std::map<LayoutNodeId, Overlay> overlays_;
  mutable BoxIndex hits_;  // built on the first hit test after a layout
  mutable bool hitsBuilt_ = false;
  // Text pieces by their place on the page, built with the hit index: the caret under a point.
  struct PlacedPiece {
    LayoutNodeId text = 0;
    TextPiece piece;
    LayoutRect box;
  };
  mutable std::vector<PlacedPiece> pieces_;
  mutable std::unordered_map<const litehtml::element*, std::size_t> pieceOf_;
  mutable BoxIndex textHits_;  // built on the first caret query after a layout
  mutable bool textsBuilt_ = false;
};

}  // namespace vl::layout
