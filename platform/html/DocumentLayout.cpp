#include "DocumentLayout.h"

#include <algorithm>

#include "ActiveContent.h"
#include "Document.h"
#include "InlineStyle.h"
#include "Node.h"
#include "StyleResolver.h"
#include "StyleSheet.h"
#include "Utf8.h"

namespace vl::html {

namespace {
constexpr long kScrollbar = 17;  // px, the page's scroll bars and their arrow buttons

std::unique_ptr<Geometry> MakeLayout(Document& doc) { return std::make_unique<DocumentLayout>(doc); }
const bool kRegistered = (Document::SetGeometryFactory(&MakeLayout), true);

void AppendEscaped(std::wstring_view text, bool attribute, std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (static_cast<std::uint32_t>(c) >= 0x80) {
      // A run of other characters at once: none of them needs escaping.
      std::size_t j = i + 1;
      while (j < text.size() && static_cast<std::uint32_t>(text[j]) >= 0x80) ++j;
      AppendWideToUtf8(text.substr(i, j - i), out);
      i = j;
      continue;
    }
    switch (c) {
      case L'&':
        *out += "&amp;";
        break;
      case L'<':
        *out += "&lt;";
        break;
      case L'>':
        *out += "&gt;";
        break;
      case L'"':
        *out += attribute ? "&quot;" : "\"";
        break;
      case L'\0':
        break;
      default:
        out->push_back(static_cast<char>(c));
    }
    ++i;
  }
}

std::size_t Utf16Offset(const std::wstring& data, std::size_t index) {
  index = std::min(index, data.size());
  std::size_t units = index;
  for (std::size_t i = 0; i < index; ++i)
    if (static_cast<std::uint32_t>(data[i]) >= 0x10000) ++units;
  return units;
}

Node* ChildAt(Node* parent, std::size_t index) {
  Node* child = parent->firstChild();
  for (std::size_t i = 0; child && i < index; ++i) child = child->nextSibling();
  return child;
}

// A boundary as the first node at or after it, with the offset inside it when that is a text node.
std::pair<Node*, std::size_t> Resolve(const Boundary& b, const Node* root) {
  if (!b.node) return {nullptr, 0};
  if (b.node->isText()) return {b.node, b.offset};
  Node* child = ChildAt(b.node, b.offset);
  return {child ? child : b.node->nextSkippingChildren(root), 0};
}

// Elements whose content is no text to lay out, and sheets we hand over separately.
bool DropsContent(const Element& e) { return e.is(L"script") || e.is(L"style") || e.is(L"template"); }

bool Hidden(const Element& box) {
  for (const Element* p = box.parentElement(); p; p = p->parentElement())
    if (p->isVoid() || DropsContent(*p)) return true;
  return false;
}
}  // namespace

// Page ids stay below the overlay boxes' numbers.
constexpr LayoutNodeId kLastPageId = 0x3fffffff;

struct DocumentLayout::SheetState {
  std::shared_ptr<CssStyleSheet> sheet;  // held, so that a sheet made later is never taken for it
  std::uint64_t generation = 0;
  bool operator==(const SheetState& o) const { return sheet == o.sheet && generation == o.generation; }
};

struct DocumentLayout::Snapshot {
  std::string markup;
  std::vector<std::string> sheets;
  std::unordered_map<LayoutNodeId, Ref<Node>> nodes;
  std::unordered_map<const Node*, LayoutNodeId> ids;
  std::vector<Element*> overlays;
  bool inflowClip = false;
};

DocumentLayout::DocumentLayout(Document& doc) : doc_(doc), engine_(CreateLayoutEngine()) { (void)kRegistered; }
DocumentLayout::~DocumentLayout() = default;

DocumentLayout* DocumentLayout::Of(Document& doc) { return dynamic_cast<DocumentLayout*>(doc.geometry()); }

bool DocumentLayout::IsOverlay(Element& e) {
  return e.className() == kOverlayClass && doc_.styleSheets().resolver().value(e, L"position") == L"absolute";
}

Element* DocumentLayout::ContainingBlock(Element& e) {
  auto& resolver = doc_.styleSheets().resolver();
  for (Element* p = e.parentElement(); p; p = p->parentElement()) {
    const std::wstring position = resolver.value(*p, L"position");
    if (!position.empty() && position != L"static") return p;
  }
  return nullptr;
}

void DocumentLayout::Serialize(Snapshot& out) {
  out.markup.reserve(markup_.size() + 64);
  out.markup += doc_.quirksMode() ? "" : "<!DOCTYPE html>";
  if (nextId_ > kLastPageId / 2) {
    ids_.clear();  // numbers run out: the page starts over (and the engine loads it afresh)
    nextId_ = 1;
  }
  out.nodes.reserve(ids_.size() + 16);
  out.ids.reserve(ids_.size() + 16);
  auto number = [&](Node& node) {
    auto known = ids_.find(&node);
    const LayoutNodeId id = known != ids_.end() ? known->second : nextId_++;
    out.nodes.emplace(id, Ref<Node>(&node));
    out.ids.emplace(&node, id);
    return id;
  };
  auto open = [&](Element& e) {
    const LayoutNodeId id = number(e);
    std::string tag;
    AppendWideToUtf8(e.tag(), &tag);
    out.markup += '<';
    out.markup += tag;
    out.markup += ' ';
    out.markup += kLayoutIdAttribute;
    out.markup += "=\"";
    out.markup += std::to_string(id);
    out.markup += '"';
    // Linked sheets come from the sheet list, not from the engine's own loading; and an engine that
    // is a browser must find nothing that could run.
    if (!e.is(L"link") && !IsActiveElement(e)) {
      for (const Attribute& a : e.attributes()) {
        if (a.name == L"data-vl-id" || a.name.empty() || IsActiveAttribute(e, a)) continue;
        out.markup += ' ';
        AppendEscaped(a.name, true, &out.markup);
        out.markup += "=\"";
        AppendEscaped(a.value, true, &out.markup);
        out.markup += '"';
      }
    }
    out.markup += '>';
    return tag;
  };
  // Iterative walk: a deep tree must not exhaust the stack.
  std::vector<std::pair<Node*, std::string>> closers;
  Node* root = &doc_;
  Node* n = doc_.firstChild();
  while (n) {
    bool descend = false;
    if (Element* e = n->asElement()) {
      const bool clip = e->className() == kOverlayClass;
      if (clip && IsOverlay(*e)) {
        out.overlays.push_back(e);
      } else {
        out.inflowClip |= clip;
        std::string tag = open(*e);
        if (!e->isVoid() && !DropsContent(*e)) {
          descend = e->hasChildren();
          if (!descend) out.markup += "</" + tag + ">";
          else closers.emplace_back(e, std::move(tag));
        } else if (!e->isVoid()) {
          out.markup += "</" + tag + ">";
        }
      }
    } else if (n->isText()) {
      const Element* parent = n->parentElement();
      if (!parent || !parent->isRawText()) out.markup += LayoutTextMarker(number(*n));
      AppendEscaped(n->data(), false, &out.markup);
    }
    if (descend) {
      n = n->firstChild();
      continue;
    }
    // Climb out of finished elements, closing them.
    while (n && !n->nextSibling()) {
      n = n->parent();
      if (!n || n == root) {
        n = nullptr;
        break;
      }
      if (!closers.empty() && closers.back().first == n) {
        out.markup += "</" + closers.back().second + ">";
        closers.pop_back();
      }
    }
    if (n) n = n->nextSibling();
  }
  // No script ever runs here, so <noscript> content shows, as it does in a browser with scripts off.
  out.sheets.push_back("noscript { display: inline }");
  for (const auto& sheet : doc_.styleSheets().sheets()) {
    if (!sheet || sheet->disabled()) continue;
    const std::wstring media = sheet->media();
    // A sheet for no medium at all (a saved copy keeps its disabled sheets so).
    if (!media.empty() && !MediaListMatches(media, L"all", 0) && !MediaListMatches(media, L"screen", 0) &&
        !MediaListMatches(media, L"print", 0) && LowerAscii(media).find(L"width") == std::wstring::npos)
      continue;
    std::string text = WideToUtf8(SheetTextAsBrowsersRead(sheet->cssText()));
    if (!media.empty() && LowerAscii(media) != L"all") text = "@media " + WideToUtf8(media) + " {\n" + text + "\n}";
    out.sheets.push_back(std::move(text));
  }
}

void DocumentLayout::Update() {
  const Viewport vp = doc_.viewport();
  const LayoutSize viewport{vp.width, vp.height};
  if (doc_.version() == seenVersion_ && viewport == seenViewport_) return;  // a clean read costs nothing
  std::vector<Element*> overlays;
  if (!PageUnchanged(viewport) || !FindOverlays(&overlays)) overlays = Relayout(viewport);
  PlaceOverlays(overlays);
  seenVersion_ = doc_.version();
  laidEdits_ = doc_.pageEditVersion();
  ClampScroll();
}

std::vector<DocumentLayout::SheetState> DocumentLayout::Sheets() {
  std::vector<SheetState> out;
  for (const auto& sheet : doc_.styleSheets().sheets()) out.push_back(SheetState{sheet, sheet->generation()});
  return out;
}

bool DocumentLayout::SheetsAsLaidOut() {
  if (doc_.sheetOwnersVersion() != sheetsCheckedAt_) {
    sheetsCheckedAt_ = doc_.sheetOwnersVersion();
    sheetsSame_ = Sheets() == laidSheets_;
  }
  return sheetsSame_;
}

bool DocumentLayout::OnPage(const Node& node) const {
  const Node* n = &node;
  while (n->parent()) n = n->parent();
  return n == &doc_;
}

// Hit tests and the boxes tracking reads may come from the last layout while the page changed only
// by nodes put in or taken away since (a page filling in, as Grab Links does), so that a pointer
// moving meanwhile is answered at once; a pointer at rest, any other read and a forced recalc lay the
// page out. Nodes of the last layout are held and checked to be on the page before one is answered.
bool DocumentLayout::LastLayoutServes() {
  const Viewport vp = doc_.viewport();
  if (doc_.version() == seenVersion_ || engine_->LayoutCount() == 0 || inflowClip_ ||
      !(LayoutSize{vp.width, vp.height} == seenViewport_))
    return false;
  if (doc_.layoutVersion() == seenLayoutVersion_) return false;  // only overlays moved: no layout is needed
  if (doc_.pageEditVersion() != laidEdits_ || doc_.overlayMovesLost() || !doc_.overlayMoves().empty()) return false;
  if (!SheetsAsLaidOut()) return false;  // a sheet put in or taken away restyles what was there
  for (Element* e : overlayList_)
    if (!OnPage(*e) || Hidden(*e) || !IsOverlay(*e)) return false;
  PlaceOverlays(overlayList_);
  return true;
}

// Only overlay boxes changed since the last layout: the page needs neither serializing nor laying out.
bool DocumentLayout::PageUnchanged(const LayoutSize& viewport) {
  if (engine_->LayoutCount() == 0 || inflowClip_ || !(viewport == seenViewport_)) return false;
  return doc_.layoutVersion() == seenLayoutVersion_;
}

// The overlay boxes of an unchanged page; false when one is found that belongs to the page's flow.
bool DocumentLayout::FindOverlays(std::vector<Element*>* out) {
  if (doc_.structureVersion() != seenStructureVersion_) {
    if (!FollowOverlayMoves()) return false;
    overlayList_ = ShownOverlays();
    seenStructureVersion_ = doc_.structureVersion();
  }
  for (Element* e : overlayList_)
    if (!IsOverlay(*e)) return false;  // its style put it back into the flow
  *out = overlayList_;
  return true;
}

// Brings overlayBoxes_ up to date from the document's list of overlay moves, without walking the page.
bool DocumentLayout::FollowOverlayMoves() {
  if (doc_.overlayMovesLost()) return false;
  for (const Document::OverlayMove& move : doc_.overlayMoves()) {
    if (move.added) overlayBoxes_.insert(move.box);
    else overlayBoxes_.erase(move.box);
  }
  doc_.clearOverlayMoves();
  ForgetRemovedOverlays();
  return true;
}

namespace {
// Whether a comes before b in the tree; neither contains the other.
bool Precedes(const Node* a, const Node* b) {
  std::vector<const Node*> upA, upB;
  for (const Node* n = a; n; n = n->parent()) upA.push_back(n);
  for (const Node* n = b; n; n = n->parent()) upB.push_back(n);
  if (upA.back() != upB.back()) return a < b;  // not one tree: any fixed order will do
  auto ia = upA.rbegin(), ib = upB.rbegin();
  while (ia + 1 != upA.rend() && ib + 1 != upB.rend() && *(ia + 1) == *(ib + 1)) ++ia, ++ib;
  if (ia + 1 == upA.rend() || ib + 1 == upB.rend()) return ia + 1 == upA.rend();
  // Siblings now: look both ways at once, so the cost is their distance, not the parent's size.
  const Node* other = *(ib + 1);
  for (const Node *forward = *(ia + 1), *backward = forward; forward || backward;) {
    if (forward == other) return true;
    if (backward == other) return false;
    if (forward) forward = forward->nextSibling();
    if (backward) backward = backward->previousSibling();
  }
  return false;
}
}  // namespace

// The boxes the page shows, those numbered before first, then new ones in document order (the order
// a fresh layout would number them in).
std::vector<Element*> DocumentLayout::ShownOverlays() {
  std::vector<Element*> known, fresh;
  for (const Node* n : overlayBoxes_) {
    // On the page, so alive: a page node taken away since the layout would have moved its version.
    Element* e = const_cast<Node*>(n)->asElement();
    if (Hidden(*e)) continue;
    (overlayIds_.count(e) ? known : fresh).push_back(e);
  }
  std::sort(known.begin(), known.end(), [&](Element* a, Element* b) { return overlayIds_[a] < overlayIds_[b]; });
  std::sort(fresh.begin(), fresh.end(), [](Element* a, Element* b) { return Precedes(a, b); });
  known.insert(known.end(), fresh.begin(), fresh.end());
  return known;
}

// Numbers of boxes no longer on the page go: a box put back later stacks as a new one.
void DocumentLayout::ForgetRemovedOverlays() {
  std::erase_if(overlayIds_, [&](const auto& entry) { return !overlayBoxes_.count(entry.first); });
}

std::vector<Element*> DocumentLayout::Relayout(const LayoutSize& viewport) {
  Snapshot snap;
  Serialize(snap);
  nodes_ = std::move(snap.nodes);
  ids_ = std::move(snap.ids);
  inflowClip_ = snap.inflowClip;
  overlayList_ = snap.overlays;
  overlayBoxes_ = {snap.overlays.begin(), snap.overlays.end()};
  doc_.clearOverlayMoves();
  ForgetRemovedOverlays();
  seenStructureVersion_ = doc_.structureVersion();
  seenLayoutVersion_ = doc_.layoutVersion();
  laidSheets_ = Sheets();
  sheetsCheckedAt_ = doc_.sheetOwnersVersion();
  sheetsSame_ = true;
  // Changes that leave the page's markup as it was need no relayout either.
  if (snap.markup != markup_ || snap.sheets != sheets_ || !(viewport == seenViewport_) || engine_->LayoutCount() == 0) {
    markup_ = std::move(snap.markup);
    sheets_ = std::move(snap.sheets);
    seenViewport_ = viewport;
    LayoutInput input;
    input.markup = markup_;
    input.styleSheets = sheets_;
    input.baseUrl = WideToUtf8(doc_.url());
    input.viewport = viewport;
    if (const auto& loader = doc_.resourceLoader()) {
      input.loadSheet = [loader](const std::string& url) -> std::optional<std::string> {
        std::string bytes;
        if (!loader(Utf8ToWide(url), &bytes)) return std::nullopt;
        return WideToUtf8(SheetTextAsBrowsersRead(Utf8ToWide(bytes)));
      };
      input.imageSize = [loader](const std::string& url) -> std::optional<LayoutSize> {
        std::string bytes;
        if (!loader(Utf8ToWide(url), &bytes)) return std::nullopt;
        return ImageSizeFromBytes(bytes);
      };
      input.loadResource = [loader](const std::string& url) -> std::optional<std::string> {
        std::string bytes;
        if (!loader(Utf8ToWide(url), &bytes)) return std::nullopt;
        return bytes;
      };
    }
    engine_->Layout(input);
  }
  return std::move(snap.overlays);
}

void DocumentLayout::PlaceOverlays(const std::vector<Element*>& list) {
  std::vector<Ref<Element>> held;
  held.reserve(list.size());
  for (Element* e : list) held.emplace_back(e);
  overlayRefs_ = std::move(held);
  std::unordered_map<LayoutNodeId, Element*> overlays;
  for (Element* e : list) {
    auto [it, added] = overlayIds_.emplace(e, nextOverlayId_);
    if (added) ++nextOverlayId_;
    Element* block = ContainingBlock(*e);
    auto blockId = block ? ids_.find(block) : ids_.end();
    const PlacedOverlay now{e->inlineStyle().cssText(), blockId == ids_.end() ? 0 : blockId->second};
    // The engine keeps a box's style and places it again after a layout: only changes go to it.
    auto [placed, fresh] = placed_.try_emplace(it->second, now);
    if (fresh || !(placed->second == now)) {
      engine_->SetOverlay(it->second, WideToUtf8(now.cssText), now.block);
      placed->second = now;
    }
    overlays.emplace(it->second, e);
  }
  for (const auto& [id, e] : overlays_) {
    if (overlays.count(id)) continue;
    engine_->RemoveOverlay(id);
    placed_.erase(id);
  }
  overlays_ = std::move(overlays);
}

const LayoutEngine& DocumentLayout::Engine() {
  Update();
  return *engine_;
}

LayoutNodeId DocumentLayout::IdOf(const Node& node) {
  Update();
  if (auto it = ids_.find(&node); it != ids_.end()) return it->second;
  if (auto it = overlayIds_.find(&node); it != overlayIds_.end() && overlays_.count(it->second)) return it->second;
  return 0;
}

Node* DocumentLayout::NodeOf(LayoutNodeId id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

Rect DocumentLayout::ToClient(const LayoutRect& r) const {
  return Rect{r.x - scrollX_, r.y - scrollY_, r.right() - scrollX_, r.bottom() - scrollY_};
}

Rect DocumentLayout::BorderBox(Element& element) {
  LayoutNodeId id = 0;
  if (LastLayoutServes() && OnPage(element)) {
    if (auto it = ids_.find(&element); it != ids_.end()) id = it->second;
    else if (auto o = overlayIds_.find(&element); o != overlayIds_.end() && overlays_.count(o->second)) id = o->second;
  }
  if (!id) id = IdOf(element);  // new since the last layout, or the page must be laid out
  if (!id) return Rect{};
  const auto box = engine_->BorderBox(id);
  return box ? ToClient(*box) : Rect{};
}

std::vector<TextSpan> DocumentLayout::Spans(const Boundary& start, const Boundary& end) {
  std::vector<TextSpan> spans;
  const Node* root = &doc_;
  auto [first, firstOffset] = Resolve(start, root);
  auto [last, lastOffset] = Resolve(end, root);
  auto add = [&](Node* text, std::size_t from, std::size_t to) {
    auto id = ids_.find(text);
    if (id == ids_.end() || to <= from) return;
    spans.push_back(TextSpan{id->second, Utf16Offset(text->data(), from), Utf16Offset(text->data(), to)});
  };
  Node* n = first;
  for (; n && n != last; n = n->nextInTree(root))
    if (n->isText()) add(n, n == first ? firstOffset : 0, n->data().size());
  if (n && n == last && last->isText()) add(last, last == first ? firstOffset : 0, lastOffset);
  return spans;
}

std::vector<Rect> DocumentLayout::TextRects(const Boundary& start, const Boundary& end) {
  Update();
  std::vector<Rect> out;
  for (const LayoutRect& r : engine_->TextRects(Spans(start, end))) out.push_back(ToClient(r));
  return out;
}

Element* DocumentLayout::HitTest(long x, long y) {
  const bool moved = x != lastHitX_ || y != lastHitY_;
  lastHitX_ = x;
  lastHitY_ = y;
  const bool last = moved && LastLayoutServes();
  if (!last) Update();
  Element* hit = EngineHit(x, y);
  if (last && hit && !OnPage(*hit)) {  // taken away since: this read lays the page out
    Update();
    hit = EngineHit(x, y);
  }
  return hit;
}

Element* DocumentLayout::EngineHit(long x, long y) {
  const LayoutNodeId id = engine_->HitTest(static_cast<int>(x + scrollX_), static_cast<int>(y + scrollY_));
  if (auto o = overlays_.find(id); o != overlays_.end()) return o->second;
  Node* node = NodeOf(id);
  return node ? node->asElement() : nullptr;
}

std::optional<Boundary> DocumentLayout::TextPointAt(long x, long y) {
  Update();
  const auto point = engine_->TextPointAt(static_cast<int>(x + scrollX_), static_cast<int>(y + scrollY_));
  if (!point) return std::nullopt;
  Node* text = NodeOf(point->text);
  if (!text || !text->isText()) return std::nullopt;
  // UTF-16 units back to the characters of our text
  const std::wstring& data = text->data();
  std::size_t index = 0;
  for (std::size_t units = 0; index < data.size() && units < point->offset; ++index)
    units += static_cast<std::uint32_t>(data[index]) >= 0x10000 ? 2 : 1;
  return Boundary{text, index};
}

Element* DocumentLayout::ScrollingElement() { return doc_.quirksMode() ? doc_.body() : doc_.documentElement(); }

void DocumentLayout::ClampScroll() {
  const LayoutSize page = engine_->DocumentSize(), view = engine_->Viewport();
  scrollX_ = std::clamp<long>(scrollX_, 0, std::max(0, page.width - view.width));
  scrollY_ = std::clamp<long>(scrollY_, 0, std::max(0, page.height - view.height));
}

long DocumentLayout::ScrollLeft(Element& element) {
  Update();
  return &element == ScrollingElement() ? scrollX_ : 0;
}

long DocumentLayout::ScrollTop(Element& element) {
  Update();
  return &element == ScrollingElement() ? scrollY_ : 0;
}

void DocumentLayout::SetScroll(Element& element, long left, long top) {
  if (&element != ScrollingElement()) return;  // only the page scrolls; other boxes never overflow here
  if (left <= 0 && top <= 0) {
    // The top-left corner is a valid position of every page: no layout is needed to reach it.
    scrollX_ = scrollY_ = 0;
    return;
  }
  Update();
  scrollX_ = left;
  scrollY_ = top;
  ClampScroll();
}

void DocumentLayout::ScrollIntoView(const Rect& r) {
  Update();
  const LayoutSize view = engine_->Viewport();
  auto delta = [](long lo, long hi, long size) -> long {
    if (lo < 0) return lo;
    if (hi > size) return std::min(hi - size, lo);  // the start stays visible when the box is larger
    return 0;
  };
  scrollX_ += delta(r.left, r.right, view.width);
  scrollY_ += delta(r.top, r.bottom, view.height);
  ClampScroll();
}

// The part of the page's scroll bars at a client point, or "" when it is over none.
std::wstring DocumentLayout::ScrollbarPart(long x, long y) {
  const LayoutSize page = engine_->DocumentSize(), view = engine_->Viewport();
  const bool vertical = page.height > view.height, horizontal = page.width > view.width;
  auto part = [](long pos, long length, long scroll, long content, long viewSize, const wchar_t* names[5]) {
    if (pos < kScrollbar) return std::wstring(names[0]);
    if (pos >= length - kScrollbar) return std::wstring(names[1]);
    const long track = std::max(0L, length - 2 * kScrollbar);
    const long thumb = std::max(kScrollbar, track * viewSize / std::max(1L, content));
    const long range = std::max(1L, content - viewSize);
    const long thumbStart = kScrollbar + (track - thumb) * scroll / range;
    if (pos < thumbStart) return std::wstring(names[2]);
    if (pos >= thumbStart + thumb) return std::wstring(names[3]);
    return std::wstring(names[4]);
  };
  if (vertical && x >= view.width - kScrollbar && x < view.width && y >= 0 &&
      y < view.height - (horizontal ? kScrollbar : 0)) {
    const wchar_t* names[] = {L"scrollbarUp", L"scrollbarDown", L"scrollbarPageUp", L"scrollbarPageDown",
                              L"scrollbarVThumb"};
    return part(y, view.height - (horizontal ? kScrollbar : 0), scrollY_, page.height, view.height, names);
  }
  if (horizontal && y >= view.height - kScrollbar && y < view.height && x >= 0 &&
      x < view.width - (vertical ? kScrollbar : 0)) {
    const wchar_t* names[] = {L"scrollbarLeft", L"scrollbarRight", L"scrollbarPageLeft", L"scrollbarPageRight",
                              L"scrollbarHThumb"};
    return part(x, view.width - (vertical ? kScrollbar : 0), scrollX_, page.width, view.width, names);
  }
  return {};
}

std::wstring DocumentLayout::ComponentAt(Element& element, long x, long y) {
  Update();
  if (&element == doc_.documentElement() || &element == doc_.body()) {
    std::wstring part = ScrollbarPart(x, y);
    if (!part.empty()) return part;
  }
  const Rect box = BorderBox(element);
  const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  return inside ? L"" : L"outside";
}

}  // namespace vl::html
