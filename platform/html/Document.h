// The document node: the root of a tree, its version counters, its style sheets and its viewport.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Node.h"

namespace vl::html {

class StyleSheetList;
class Geometry;

struct Viewport {
  int width = 1024;
  int height = 768;
};

class Document final : public Node {
 public:
  static Ref<Document> create(std::wstring url = L"about:blank");
  ~Document() override;

  Element* documentElement() const;
  Element* head() const;
  Element* body() const;  // the body or frameset child of the document element
  const Doctype* doctype() const;

  // Quirks mode comes from the doctype when the page is parsed.
  bool quirksMode() const { return quirks_; }
  void setQuirksMode(bool quirks) { quirks_ = quirks; }
  std::wstring compatMode() const { return quirks_ ? L"BackCompat" : L"CSS1Compat"; }

  const std::wstring& url() const { return url_; }
  void setUrl(std::wstring url) { url_ = std::move(url); }
  std::wstring title() const;
  void setTitle(const std::wstring& title);

  // version() moves on every change of the tree, an attribute, an inline style or a sheet;
  // treeVersion() only on changes of the tree and attributes; styleVersion() on anything that can
  // change the cascade. Caches compare them instead of listening for changes.
  std::uint64_t version() const { return version_; }
  std::uint64_t treeVersion() const { return treeVersion_; }
  std::uint64_t styleVersion() const { return styleVersion_; }
  // Moves only when nodes are added or removed (attribute and text edits leave it).
  std::uint64_t structureVersion() const { return structureVersion_; }
  // Moves when a style sheet's owner changes: nodes come or go (except those that leave the layout
  // version alone), a style element's text or a style or link element's attributes change.
  std::uint64_t sheetOwnersVersion() const { return sheetOwnersVersion_; }
  // Moves like version() except for changes that cannot move the page's boxes (see
  // Node::affectsPageLayout): detached nodes and the add-on's overlay boxes, placed on their own.
  std::uint64_t layoutVersion() const {
    layoutWatched_ = true;
    return layoutVersion_;
  }
  // Whether layoutVersion() was read since it last moved. Until it is, another move costs nothing,
  // so changes need not be told apart (no walk up the tree while a page is parsed or built).
  bool layoutWatched() const { return layoutWatched_; }
  // Moves on changes that can move the page's boxes other than nodes put in or taken away:
  // attributes, texts, styles, sheets, the viewport.
  std::uint64_t pageEditVersion() const { return pageEditVersion_; }
  void structureChanged(bool layout = true) {
    ++structureVersion_;
    if (layout) ++sheetOwnersVersion_;  // the nodes of other changes hold no sheet that counts
    treeChanged(layout);
    if (layout) --pageEditVersion_;  // counted as a node put in or taken away, not as an edit
  }
  void sheetOwnersChanged() { ++sheetOwnersVersion_; }

  // Overlay boxes put directly under page nodes or taken away, where the layout version stays put,
  // oldest first: the layout follows them instead of walking the page for its overlays. A box
  // taken away may be gone since; compare it, never follow it. Too many unread moves are dropped
  // and overlayMovesLost() tells so.
  struct OverlayMove {
    Element* box;
    bool added;
  };
  const std::vector<OverlayMove>& overlayMoves() const { return overlayMoves_; }
  bool overlayMovesLost() const { return overlayMovesLost_; }
  void clearOverlayMoves() {
    overlayMoves_.clear();
    overlayMovesLost_ = false;
  }
  void overlayMoved(Element* box, bool added);
  void treeChanged(bool layout = true) {
    ++version_;
    ++treeVersion_;
    ++styleVersion_;
    if (layout) layoutMoved();
  }
  void styleChanged(bool layout = true) {
    ++version_;
    ++styleVersion_;
    if (layout) layoutMoved();
  }

  // First element in tree order with this id; indexed once per tree version.
  Element* elementById(std::wstring_view id);
  // Every element of the document in tree order (cached per tree version).
  const std::vector<Element*>& allElements();

  StyleSheetList& styleSheets();
  // "screen" for the page, "print" while printing.
  const std::wstring& medium() const { return medium_; }
  void setMedium(std::wstring medium);

  Viewport viewport() const { return viewport_; }
  void setViewport(Viewport v);

  // Geometry comes from the layout bridge when it is linked in; null answers zero rectangles.
  Geometry* geometry();
  using GeometryFactory = std::unique_ptr<Geometry> (*)(Document& doc);
  static void SetGeometryFactory(GeometryFactory factory);

  // Reads linked resources (style sheets) for a URL; the host sets it. Unset: links stay empty.
  using ResourceLoader = std::function<bool(const std::wstring& url, std::string* bytes)>;
  void setResourceLoader(ResourceLoader loader);
  const ResourceLoader& resourceLoader() const { return loader_; }

 private:
  explicit Document(std::wstring url);
  void layoutMoved() {
    ++layoutVersion_;
    ++pageEditVersion_;
    layoutWatched_ = false;
  }
  Ref<Node> cloneSelf() const override;

  std::wstring url_;
  bool quirks_ = false;
  std::uint64_t version_ = 1, treeVersion_ = 1, styleVersion_ = 1, structureVersion_ = 1, sheetOwnersVersion_ = 1;
  std::uint64_t layoutVersion_ = 1, pageEditVersion_ = 1;
  mutable bool layoutWatched_ = false;
  std::uint64_t indexVersion_ = 0, allVersion_ = 0;
  std::vector<OverlayMove> overlayMoves_;
  bool overlayMovesLost_ = false;
  std::unordered_map<std::wstring, Element*> ids_;
  std::vector<Element*> all_;
  std::unique_ptr<StyleSheetList> sheets_;
  std::wstring medium_ = L"screen";
  Viewport viewport_;
  std::unique_ptr<Geometry> geometry_;
  bool geometryMade_ = false;
  ResourceLoader loader_;
};

}  // namespace vl::html
