/*
 * Lays out a page with litehtml and answers questions about boxes, hits, text positions and
 * painting from the result. A layout drops the previous document, builds and renders a new one,
 * then walks it to map node ids to elements and marker comments to pieces of text. The queries
 * work from those maps, whose raw element pointers are good only as long as the document they came
 * from. The two hit indexes wait for the first query that needs them, and each layout marks them
 * as not built. Overlays are kept apart from the document, outlive a layout and are placed again
 * at its end.
 */
#include "LitehtmlEngine.h"

#include <litehtml/el_before_after.h>
#include <litehtml/el_comment.h>
#include <litehtml/el_text.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <new>

#include "MarkupLimiter.h"
#include "OverlayStyle.h"
#include "PagePainter.h"
#include "Resources.h"
#include "SheetPruner.h"
#include "UserAgentSheet.h"

namespace vl {

// MarkerId reads this form back, so the two must change together: id 7 gives <!--vl-t:7-->, whose
// comment text is vl-t:7.
std::string LayoutTextMarker(LayoutNodeId id) { return "<!--vl-t:" + std::to_string(id) + "-->"; }

// A rectangle with neither width nor height counts as empty and leaves the other unchanged; one
// with a single zero side still stretches the result. {0,0,10,10} with {20,5,5,10} gives
// {0,0,25,15}.
LayoutRect LayoutRect::United(const LayoutRect& o) const {
  if (width <= 0 && height <= 0) return o;
  if (o.width <= 0 && o.height <= 0) return *this;
  const int l = std::min(x, o.x), t = std::min(y, o.y);
  return LayoutRect{l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
}

// The union of all the element's fragments, so an inline element wrapped over two lines gets one
// rectangle that also covers the gaps between them. No fragments means no value, which differs
// from a box of zero size.
std::optional<LayoutRect> LayoutEngine::BorderBox(LayoutNodeId element) const {
  const auto boxes = BorderBoxes(element);
  if (boxes.empty()) return std::nullopt;
  LayoutRect r = boxes.front();
  for (std::size_t i = 1; i < boxes.size(); ++i) r = r.United(boxes[i]);
  return r;
}

namespace layout {

namespace {
constexpr int kMaxViewportSide = 1 << 20;  // keeps litehtml's int arithmetic far from overflow

// The whole string must be a number that fits the id type. Null, an empty string, 12a and an
// overflowing number all give 0, which is why 0 can stand for no id everywhere else.
LayoutNodeId ParseId(const char* text) {
  if (!text) return 0;
  LayoutNodeId id = 0;
  const char* end = text + std::char_traits<char>::length(text);
  auto [ptr, ec] = std::from_chars(text, end, id);
  return ec == std::errc() && ptr == end ? id : 0;
}

// Returns 0 for anything but a marker, ordinary page comments included. The id starts after the
// five characters of the prefix.
LayoutNodeId MarkerId(litehtml::element* el) {
  if (!el->is_comment()) return 0;
  std::string text;
  el->get_text(text);
  if (text.rfind("vl-t:", 0) != 0) return 0;
  return ParseId(text.c_str() + 5);
}

// The cast accepts derived classes too, so litehtml's whitespace elements, which derive from
// el_text, count as text and keep their share of the offsets.
bool IsText(litehtml::element* el) { return dynamic_cast<litehtml::el_text*>(el) != nullptr; }
bool IsGenerated(litehtml::element* el) { return dynamic_cast<litehtml::el_before_after_base*>(el) != nullptr; }

// Author sheets become style elements at the start of the document, after any doctype, so that they
// follow the user agent's defaults and precede nothing the page itself declares.
std::string WithSheets(const std::string& markup, const std::vector<std::string>& sheets,
                       const SelectorVocabulary& words) {
  if (sheets.empty()) return markup;
  std::string styles;
  for (const auto& sheet : sheets) {
    // A "</" inside a sheet could close the style element early and spill the rest into the page.
    // The backslash turns </style> into <\/style>, and the search resumes three characters on,
    // past what was just rewritten.
    std::string text = PruneSheet(NormalizeImports(sheet), words);
    for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
      text.insert(at + 1, "\\");
    styles += "<style>" + text + "</style>";
  }
  std::size_t insertAt = 0;
  // With <!DOCTYPE html> at the start the closing bracket is at 14 and the styles go in at 15. A
  // leading comment or ordinary tag leaves the insertion point at 0; a declaration that is never
  // closed puts the styles at the very end.
  const auto firstTag = markup.find_first_not_of(" \t\r\n");
  if (firstTag != std::string::npos && markup.compare(firstTag, 2, "<!") == 0 &&
      markup.compare(firstTag, 4, "<!--") != 0) {
    const auto close = markup.find('>', firstTag);
    insertAt = close == std::string::npos ? markup.size() : close + 1;
  }
  return markup.substr(0, insertAt) + styles + markup.substr(insertAt);
}

// Text of a display:none subtree keeps litehtml's stale zero positions: it has no fragments.
bool Rendered(litehtml::element* el) {
  // Display is not inherited, so an element's own value says nothing about a hidden ancestor: the
  // whole parent chain has to be checked.
  if (el->skip()) return false;
  for (auto p = el->parent(); p; p = p->parent())
    if (p->get_display() == litehtml::display_none) return false;
  return true;
}

// litehtml keeps what a page asks for (10^9 px boxes, overflowed sums); every rectangle we hand out
// stays far enough inside int that adding its sides cannot overflow.
constexpr long long kCoordLimit = 1 << 29;
// Takes 64-bit values so that callers can add up sides before clamping. Positions stay within 2^29
// either way and sizes between 0 and 2^29, so a right or bottom edge is at most 2^30, which an int
// holds.
LayoutRect Bounded(long long x, long long y, long long w, long long h) {
  auto c = [](long long v, long long lo) { return static_cast<int>(std::clamp(v, lo, kCoordLimit)); };
  return LayoutRect{c(x, -kCoordLimit), c(y, -kCoordLimit), c(w, 0), c(h, 0)};
}

// The placement is the content box, so padding and border are added outwards. Content at x 20 and
// 100 wide, with padding 5 and border 1 on each side, gives x 14 and width 112. The cast on the
// first operand makes the whole sum 64-bit.
LayoutRect BorderRect(const litehtml::position& p, const litehtml::margins& pad, const litehtml::margins& border) {
  return Bounded(static_cast<long long>(p.x) - pad.left - border.left,
                 static_cast<long long>(p.y) - pad.top - border.top,
                 static_cast<long long>(p.width) + pad.left + pad.right + border.left + border.right,
                 static_cast<long long>(p.height) + pad.top + pad.bottom + border.top + border.bottom);
}

LayoutRect FromPosition(const litehtml::position& p) { return Bounded(p.x, p.y, p.width, p.height); }

bool IsRowLike(litehtml::style_display d) {
  return d == litehtml::display_table_row || d == litehtml::display_table_row_group ||
         d == litehtml::display_table_header_group || d == litehtml::display_table_footer_group;
}
}  // namespace

// The default sheet is loaded once into the context, which every later document is created
// against.
LitehtmlEngine::LitehtmlEngine() : container_(fonts_) { context_.load_master_stylesheet(UserAgentSheet()); }

LitehtmlEngine::~LitehtmlEngine() {
  doc_.reset();  // the document's fonts and elements go before the catalog that owns the faces
}

void LitehtmlEngine::Layout(const LayoutInput& input) {
  ++layouts_;
  try {
    LayOut(input);
  } catch (const std::bad_alloc&) {
    // litehtml holds a half-built page: drop it, keep the engine usable, and let the caller say
    // that memory ran out rather than lose the process.
    Forget();
    // PaintPng and PaintPdf read size_ even when there is no document, so it must not keep the
    // extent of the dropped page.
    size_ = container_.viewport();
    throw;
  }
}

// Empties everything that points into the document before releasing the document itself. The
// overlays stay, since they hold ids and styles rather than elements.
void LitehtmlEngine::Forget() {
  hitsBuilt_ = textsBuilt_ = false;
  hits_.Clear();
  textHits_.Clear();
  pieces_.clear();
  pieceOf_.clear();
  elements_.clear();
  ids_.clear();
  texts_.clear();
  doc_.reset();
}

void LitehtmlEngine::LayOut(const LayoutInput& input) {
  Forget();
  LayoutInput bounded = input;
  // A negative side becomes 0 here, before the container or litehtml sees it.
  bounded.viewport.width = std::clamp(input.viewport.width, 0, kMaxViewportSide);
  bounded.viewport.height = std::clamp(input.viewport.height, 0, kMaxViewportSide);
  container_.Begin(bounded);
  const SelectorVocabulary words(input.markup);
  container_.SetVocabulary(&words);
  const std::string markup = WithSheets(LimitMarkup(input.markup).markup, input.styleSheets, words);
  doc_ = litehtml::document::createFromUTF8(markup.c_str(), &container_, &context_);
  container_.SetVocabulary(nullptr);
  const LayoutSize viewport = container_.viewport();
  size_ = viewport;
  if (!doc_) return;
  // A viewport of width 0 is still laid out, at one pixel.
  doc_->render(std::max(1, viewport.width));
  // The page is never smaller than the viewport: a document of 780 by 2000 in a viewport of 800 by
  // 600 gives 800 by 2000.
  size_ = LayoutSize{std::max(doc_->width(), viewport.width), std::max(doc_->height(), viewport.height)};
  if (doc_->root()) Index(doc_->root());
  // This has to follow Index, because PlaceOverlay looks up containing blocks in elements_ and
  // their boxes may have moved with the new layout.
  for (auto& [id, overlay] : overlays_) {
    overlay.box = PlaceOverlay(overlay);
    hits_.SetOverlay(id, overlay.box);
  }
}

// Walks in document order with a stack of its own, so deeply nested markup cannot exhaust the call
// stack. If two elements carry the same id, emplace keeps the first as the answer for that id,
// while ids_ still maps both elements to it.
void LitehtmlEngine::Index(const litehtml::element::ptr& root) {
  std::vector<litehtml::element*> stack{root.get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (LayoutNodeId id = ParseId(el->get_attr(kLayoutIdAttribute))) {
      elements_.emplace(id, el);
      ids_.emplace(el, id);
    }
    IndexText(el);
    const auto n = el->get_children_count();
    // Children are pushed last to first so that the first is popped next. Text and comments are
    // left out because IndexText has already handled them from their parent.
    for (std::size_t i = n; i-- > 0;) {
      litehtml::element* child = el->get_child(static_cast<int>(i)).get();
      if (child && !IsText(child) && !child->is_comment()) stack.push_back(child);
    }
  }
}

// The words and spaces of a text node are the siblings that follow its marker comment.
void LitehtmlEngine::IndexText(litehtml::element* parent) {
  // A marker starts a run and any child that is neither text nor a marker ends it, so text without
  // a marker belongs to no node. After marker 7, the pieces "Hello", " " and "you" get the ranges
  // 0 to 5, 5 to 6 and 6 to 9.
  LayoutNodeId current = 0;
  std::size_t offset = 0;
  const auto n = parent->get_children_count();
  for (std::size_t i = 0; i < n; ++i) {
    litehtml::element* child = parent->get_child(static_cast<int>(i)).get();
    if (!child) continue;
    if (LayoutNodeId marker = MarkerId(child)) {
      current = marker;
      offset = 0;
    } else if (current && IsText(child) && !IsGenerated(parent)) {
      std::string text;
      child->get_text(text);
      // Offsets are UTF-16 units, not bytes: a character beyond U+FFFF counts as two.
      const std::size_t length = Utf16Length(text);
      texts_[current].push_back(TextPiece{child, offset, offset + length});
      offset += length;
    } else {
      current = 0;
    }
  }
}

// A block or replaced element has one border box, an inline element one box per fragment, and a
// hidden or skipped one none. Callers must therefore handle an empty result.
std::vector<LayoutRect> LitehtmlEngine::ElementBoxes(litehtml::element* el) const {
  const auto display = el->get_display();
  if (display == litehtml::display_none || el->skip()) return {};
  if (IsRowLike(display)) {
    // litehtml gives rows and row groups no box of their own: they cover their cells
    std::optional<LayoutRect> united;
    // Recursion takes a row group through its rows to the cells. Cells {0,0,50,20} and
    // {50,0,70,30} make a row of {0,0,120,30}; a row without any boxes has none itself.
    for (std::size_t i = 0; i < el->get_children_count(); ++i) {
      for (const auto& r : ElementBoxes(el->get_child(static_cast<int>(i)).get()))
        united = united ? united->United(r) : r;
    }
    return united ? std::vector<LayoutRect>{*united} : std::vector<LayoutRect>{};
  }
  if (display == litehtml::display_inline && !el->is_replaced()) {
    litehtml::position::vector boxes;
    el->get_inline_boxes(boxes);
    const auto parent = el->parent();
    // litehtml reports inline boxes relative to the parent's content, so the parent's placement is
    // added to bring them into page coordinates.
    const litehtml::position origin = parent ? parent->get_placement() : litehtml::position();
    std::vector<LayoutRect> out;
    for (const auto& b : boxes)
      out.push_back(
          Bounded(static_cast<long long>(b.x) + origin.x, static_cast<long long>(b.y) + origin.y, b.width, b.height));
    return out;
  }
  if (doc_ && el == doc_->root().get()) return {RootBox(el)};
  // a viewport narrower than the body's margins leaves litehtml with negative sizes: Bounded clamps them
  return {BorderRect(el->get_placement(), el->get_paddings(), el->get_borders())};
}

// litehtml stretches the root to the viewport; browsers give it the height of its content.
LayoutRect LitehtmlEngine::RootBox(litehtml::element* root) const {
  // Only the height is replaced; position and width stay as litehtml gives them. Children outside
  // the normal flow do not count. If the lowest child ends at 300 with a bottom margin of 8, the
  // content ends at 308, and the root's own bottom padding and border come on top.
  LayoutRect box = BorderRect(root->get_placement(), root->get_paddings(), root->get_borders());
  long long bottom = box.y;
  for (std::size_t i = 0; i < root->get_children_count(); ++i) {
    litehtml::element* child = root->get_child(static_cast<int>(i)).get();
    if (!child || IsText(child) || !child->in_normal_flow()) continue;
    for (const auto& r : ElementBoxes(child))
      bottom = std::max<long long>(bottom, 0LL + r.bottom() + child->margin_bottom());
  }
  return Bounded(box.x, box.y, box.width, bottom - box.y + root->padding_bottom() + root->border_bottom());
}

std::vector<LayoutRect> LitehtmlEngine::BorderBoxes(LayoutNodeId id) const {
  // An overlay takes precedence over a page element with the same id. One without a box answers
  // with nothing instead of falling back to that element.
  if (auto o = overlays_.find(id); o != overlays_.end()) {
    if (o->second.box) return {*o->second.box};
    return {};
  }
  auto it = elements_.find(id);
  if (it == elements_.end()) return {};
  return ElementBoxes(it->second);
}

// The range is in UTF-16 units of the text node and must already be cut to the piece, as TextRects
// does: begin minus piece.begin is unsigned and would wrap around otherwise.
std::vector<LayoutRect> LitehtmlEngine::PieceRects(const TextPiece& piece, std::size_t begin, std::size_t end) const {
  litehtml::element* el = piece.element;
  if (!Rendered(el)) return {};
  LayoutRect r = FromPosition(el->get_placement());
  // A fully covered piece uses the box from layout; only a partial one needs its text measured.
  if (begin > piece.begin || end < piece.end) {
    std::string text;
    el->get_text(text);
    // Turns UTF-16 units into a byte offset. An offset between the two halves of a surrogate pair
    // moves past the whole character, so the text is never cut inside a UTF-8 sequence.
    auto byteAt = [&](std::size_t units) {
      std::size_t i = 0, u = 0;
      while (i < text.size() && u < units) u += NextCodePoint(text, i) >= 0x10000 ? 2 : 1;
      return i;
    };
    const std::size_t from = byteAt(begin - piece.begin), to = byteAt(end - piece.begin);
    litehtml::uint_ptr font = el->get_font();
    // The width of the text before the range gives its left edge; top and height stay those of the
    // piece.
    const int left = container_.text_width(text.substr(0, from).c_str(), font);
    const int width = container_.text_width(text.substr(from, to - from).c_str(), font);
    r = Bounded(0LL + r.x + left, r.y, width, r.height);
  }
  return {r};
}

std::vector<LayoutRect> LitehtmlEngine::TextRects(const std::vector<TextSpan>& spans) const {
  std::vector<LayoutRect> out;
  for (const TextSpan& span : spans) {
    auto it = texts_.find(span.text);
    if (it == texts_.end() || span.end <= span.begin) continue;
    for (const TextPiece& piece : it->second) {
      // The overlap of span and piece: a span from 3 to 8 over pieces 0 to 5, 5 to 6 and 6 to 9
      // takes 3 to 5, 5 to 6 and 6 to 8.
      const std::size_t b = std::max(span.begin, piece.begin), e = std::min(span.end, piece.end);
      if (b >= e) continue;
      // A piece that starts at or below the last rectangle's bottom, or to its left, begins a new
      // rectangle. The last rectangle may come from an earlier span, so neighbouring spans can
      // merge as well.
      for (const LayoutRect& r : PieceRects(piece, b, e)) {
        // Pieces on one line share their vertical extent: they make one fragment.
        if (!out.empty() && out.back().y < r.bottom() && r.y < out.back().bottom() && r.x >= out.back().x)
          out.back() = out.back().United(r);
        else out.push_back(r);
      }
    }
  }
  return out;
}

namespace {
// Rectangles that only touch do not intersect: {0,0,10,10} and {10,0,5,5} give no value.
std::optional<LayoutRect> Intersect(const LayoutRect& a, const LayoutRect& b) {
  const int l = std::max(a.x, b.x), t = std::max(a.y, b.y), r = std::min(a.right(), b.right()),
            btm = std::min(a.bottom(), b.bottom());
  if (r <= l || btm <= t) return std::nullopt;
  return LayoutRect{l, t, r - l, btm - t};
}
}  // namespace

// Boxes go to the index in paint order: every positioned element paints as a layer of its own,
// ordered by z-index among its siblings (negative ones under the parent's content), and the rest in
// document order inside the layer of their nearest positioned ancestor. Content clipped by an
// overflowing ancestor is hit only inside it. A box without a node id answers for its nearest
// ancestor that has one.
void LitehtmlEngine::BuildHitIndex() const {
  try {
    IndexBoxes();
  } catch (const std::bad_alloc&) {
    // IndexBoxes sets hitsBuilt_ before it starts, so an interrupted build has to reset it, or
    // later hit tests would use half an index.
    hits_.Clear();
    hitsBuilt_ = false;
    throw;
  }
}

void LitehtmlEngine::IndexBoxes() const {
  hitsBuilt_ = true;
  hits_.Clear();
  if (!doc_ || !doc_->root()) {
    hits_.Build();
    return;
  }
  // Inside a layer, as browsers paint it: blocks, then floats, then inline content.
  enum Phase { kBlocks, kFloats, kInlines, kPhases };
  struct Entry {
    litehtml::element* el;
    LayoutNodeId owner;
    std::optional<LayoutRect> clip;
    int phase;
  };
  struct Layer {
    std::vector<Entry> content;
    std::vector<std::pair<int, std::size_t>> children;  // z-index, layer
  };
  struct Visit {
    litehtml::element* el;
    std::size_t layer;
    LayoutNodeId owner;
    std::optional<LayoutRect> clip;
    int phase;  // kBlocks until a float or an inline-level box; its content then paints with it
  };
  // The first pass sorts boxes into layers and the second writes the layers out. Layer 0 belongs
  // to the root, and layers are referred to by index because growing the vector can move them.
  std::vector<Layer> layers(1);
  std::vector<Visit> stack{{doc_->root().get(), 0, 0, std::nullopt, kBlocks}};
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    litehtml::element* el = v.el;
    if (el->skip() || el->get_display() == litehtml::display_none) continue;
    // An element without an id keeps the owner handed down by its parent.
    if (auto id = ids_.find(el); id != ids_.end()) v.owner = id->second;
    const auto position = el->get_element_position();
    if (position == litehtml::element_position_absolute || position == litehtml::element_position_fixed) v.clip.reset();
    if (el != doc_->root().get() && el->is_positioned()) {
      layers.emplace_back();
      layers[v.layer].children.emplace_back(el->get_zindex(), layers.size() - 1);
      v.layer = layers.size() - 1;
      v.phase = kBlocks;
    } else if (v.phase == kBlocks && el->get_float() != litehtml::float_none) {
      v.phase = kFloats;
    } else if (v.phase == kBlocks &&
               (el->get_display() == litehtml::display_inline || el->get_display() == litehtml::display_inline_block ||
                el->get_display() == litehtml::display_inline_table)) {
      v.phase = kInlines;
    }
    // A box that is not visible is left out, but the walk goes on, since a descendant may set
    // visibility back to visible.
    if (v.owner && el->get_visibility() == litehtml::visibility_visible)
      layers[v.layer].content.push_back({el, v.owner, v.clip, v.phase});
    std::optional<LayoutRect> childClip = v.clip;
    // Overflow on the root or body applies to the viewport in CSS, so it does not clip here.
    if (el->get_overflow() != litehtml::overflow_visible && el != doc_->root().get() && !el->is_body()) {
      const auto boxes = ElementBoxes(el);
      if (!boxes.empty()) {
        const LayoutRect own = boxes.front();
        // When the two clips do not meet, the result is an empty rectangle and not an absent one:
        // an absent clip means unclipped and would make hidden content hittable.
        childClip = childClip ? Intersect(*childClip, own).value_or(LayoutRect{}) : own;
      }
    }
    for (std::size_t i = el->get_children_count(); i-- > 0;) {
      litehtml::element* child = el->get_child(static_cast<int>(i)).get();
      if (child && !IsText(child) && !child->is_comment())
        stack.push_back({child, v.layer, v.owner, childClip, v.phase});
    }
  }
  // Layers out in paint order without recursion: a stack of layers to open and contents to add.
  struct Task {
    std::size_t layer;
    bool open;
  };
  // Each layer is visited twice: opening it schedules its children and its own content, and the
  // second task adds that content to the index.
  std::vector<Task> tasks{{0, true}};
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    Layer& layer = layers[task.layer];
    if (!task.open) {
      for (int phase = kBlocks; phase < kPhases; ++phase)
        for (const Entry& e : layer.content) {
          if (e.phase != phase) continue;
          for (const LayoutRect& box : ElementBoxes(e.el)) {
            if (!e.clip) {
              hits_.Add(e.owner, box);
            } else if (auto visible = Intersect(box, *e.clip)) {
              hits_.Add(e.owner, *visible);
            }
          }
        }
      continue;
    }
    // The stable sort keeps siblings of equal z-index in document order, which is the order they
    // were added in.
    std::stable_sort(layer.children.begin(), layer.children.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Tasks are pushed in reverse of the order they run in. For children with z-index -1, 0 and 2
    // the pushes are 2, 0, own content, -1, so the index receives -1, own content, 0, 2.
    for (auto it = layer.children.rbegin(); it != layer.children.rend() && it->first >= 0; ++it)
      tasks.push_back({it->second, true});
    tasks.push_back({task.layer, false});
    for (auto it = layer.children.rbegin(); it != layer.children.rend(); ++it)
      if (it->first < 0) tasks.push_back({it->second, true});
  }
  hits_.Build();
}

void LitehtmlEngine::IndexTextPieces() const {
  textsBuilt_ = true;
  pieces_.clear();
  pieceOf_.clear();
  textHits_.Clear();
  for (const auto& [id, pieces] : texts_) {
    for (const TextPiece& piece : pieces) {
      if (!Rendered(piece.element)) continue;
      const LayoutRect box = FromPosition(piece.element->get_placement());
      // A piece without area cannot be hit and is also no candidate for the nearest-piece search.
      if (box.width <= 0 || box.height <= 0) continue;
      // The size before the push is the position the piece is about to take in pieces_.
      pieceOf_.emplace(piece.element, pieces_.size());
      pieces_.push_back(PlacedPiece{id, piece, box});
    }
  }
  // Pieces never overlap, so any order serves as paint order.
  for (std::size_t i = 0; i < pieces_.size(); ++i) textHits_.Add(static_cast<LayoutNodeId>(i + 1), pieces_[i].box);
  textHits_.Build();
}

// The character boundary of a piece nearest to x, in UTF-16 units of its text node.
std::size_t LitehtmlEngine::OffsetInPiece(const TextPiece& piece, int x) const {
  const LayoutRect box = FromPosition(piece.element->get_placement());
  if (x <= box.x) return piece.begin;
  if (x >= box.right()) return piece.end;
  std::string text;
  piece.element->get_text(text);
  const int px = x - box.x;
  constexpr std::size_t kMeasuredBytes = 2048;  // longer runs without a break: by proportion
  // Measuring every prefix costs time that grows with the square of the length. By proportion,
  // 1500 px into a piece of 3000 units and 6000 px gives unit 750.
  if (text.size() > kMeasuredBytes)
    return piece.begin + static_cast<std::size_t>((piece.end - piece.begin) * static_cast<double>(px) / box.width);
  litehtml::uint_ptr font = piece.element->get_font();
  std::size_t units = 0, i = 0;
  int before = 0;
  while (i < text.size()) {
    const std::size_t width = NextCodePoint(text, i) >= 0x10000 ? 2 : 1;
    // Whole prefixes are measured rather than single characters, because each width is a whole
    // number of pixels and the rounding would add up.
    const int after = container_.text_width(text.substr(0, i).c_str(), font);
    // With a character spanning 10 to 20, px 14 gives the boundary before it and 16 the one after;
    // the exact middle, 15, stays before. A surrogate pair counts as one step of two units.
    if (px < after) return piece.begin + units + (px - before > after - px ? width : 0);
    before = after;
    units += width;
  }
  // Reached when the text measures no wider than px although the box extends beyond it.
  return piece.end;
}

std::optional<TextPoint> LitehtmlEngine::TextPointAt(int x, int y) const {
  if (!textsBuilt_) {
    try {
      IndexTextPieces();
    } catch (const std::bad_alloc&) {
      // As with the box index, the flag goes up before the work, so a failed build is undone
      // completely and the next call starts afresh.
      textHits_.Clear();
      pieces_.clear();
      pieceOf_.clear();
      textsBuilt_ = false;
      throw;
    }
  }
  // IndexTextPieces stores position plus one, so that 0 can mean no hit: hit 1 is pieces_[0].
  if (LayoutNodeId hit = textHits_.TopAt(x, y)) {
    const PlacedPiece& p = pieces_[hit - 1];
    return TextPoint{p.text, OffsetInPiece(p.piece, x)};
  }
  // Beside the text (a gap between words, past a line's end): the nearest piece of the element under
  // the point, lines first, as far as a bounded walk of its content reaches.
  auto owner = elements_.find(HitTest(x, y));
  // A hit of 0 ends here too, since Index stores only nonzero ids.
  if (owner == elements_.end()) return std::nullopt;
  constexpr std::size_t kMaxVisited = 20000;
  std::size_t visited = 0;
  const PlacedPiece* best = nullptr;
  long long bestDy = 0, bestDx = 0;
  std::vector<litehtml::element*> stack{owner->second};
  while (!stack.empty() && visited++ < kMaxVisited) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    if (auto at = pieceOf_.find(el); at != pieceOf_.end()) {
      const PlacedPiece& p = pieces_[at->second];
      // Distance is 0 inside the piece. The bottom edge is exclusive, hence the plus one: for a
      // piece from 10 to 30, y 5 is 5 away, 29 is 0 and 30 is 1.
      const long long dy = y < p.box.y ? p.box.y - y : y >= p.box.bottom() ? y - p.box.bottom() + 1 : 0;
      const long long dx = x < p.box.x ? p.box.x - x : x >= p.box.right() ? x - p.box.right() + 1 : 0;
      // Vertical distance decides first, so a far word on the same line beats a close one on the
      // next. On a tie the piece met first stays.
      if (!best || dy < bestDy || (dy == bestDy && dx < bestDx)) best = &p, bestDy = dy, bestDx = dx;
      continue;
    }
    // Unlike the other walks, this one pushes text elements as well, because they are what
    // pieceOf_ is keyed by.
    for (std::size_t i = el->get_children_count(); i-- > 0;)
      if (litehtml::element* child = el->get_child(static_cast<int>(i)).get()) stack.push_back(child);
  }
  if (!best) return std::nullopt;
  return TextPoint{best->text, OffsetInPiece(best->piece, x)};
}

LayoutNodeId LitehtmlEngine::HitTest(int x, int y) const {
  if (!hitsBuilt_) BuildHitIndex();
  if (LayoutNodeId hit = hits_.TopAt(x, y)) return hit;
  // A point that hits no box falls to the root element, if it has an id; 0 means there is nothing
  // to answer with.
  if (!doc_ || !doc_->root()) return 0;
  auto root = ids_.find(doc_->root().get());
  return root == ids_.end() ? 0 : root->second;
}

void LitehtmlEngine::RemoveOverlay(LayoutNodeId element) {
  overlays_.erase(element);
  hits_.RemoveOverlay(element);
}

void LitehtmlEngine::SetOverlay(LayoutNodeId element, const std::string& cssText, LayoutNodeId containingBlock) {
  // Creates the overlay or overwrites the existing one. It is placed at once against the current
  // layout, so no new layout is needed.
  Overlay& overlay = overlays_[element];
  overlay.style = ParseOverlayStyle(cssText);
  overlay.containingBlock = containingBlock;
  overlay.box = PlaceOverlay(overlay);
  hits_.SetOverlay(element, overlay.box);
}

std::optional<LayoutRect> LitehtmlEngine::PlaceOverlay(const Overlay& overlay) const {
  // The viewport at the page origin is the default, and it also serves when the containing block
  // is unknown or has no boxes.
  LayoutRect block{0, 0, container_.viewport().width, container_.viewport().height};
  if (overlay.containingBlock) {
    auto it = elements_.find(overlay.containingBlock);
    if (it != elements_.end()) {
      const auto boxes = ElementBoxes(it->second);
      if (!boxes.empty()) {
        // The containing block is the padding box, which is the first border box less its borders:
        // {10,10,100,50} with borders of 2 gives {12,12,96,46}.
        const auto border = it->second->get_borders();
        block = LayoutRect{boxes[0].x + border.left, boxes[0].y + border.top,
                           boxes[0].width - border.left - border.right, boxes[0].height - border.top - border.bottom};
      }
    }
  }
  return overlay.style.Place(block);
}

// Lists elements in document order, parents before children, so the depths alone are enough to
// rebuild the nesting. Elements without an id appear with node 0 and those without boxes with no
// box; text, comments and generated content are left out.
std::vector<LayoutTreeEntry> LitehtmlEngine::Tree() const {
  std::vector<LayoutTreeEntry> out;
  if (!doc_ || !doc_->root()) return out;
  std::vector<std::pair<litehtml::element*, int>> stack{{doc_->root().get(), 0}};
  while (!stack.empty()) {
    auto [el, depth] = stack.back();
    stack.pop_back();
    LayoutTreeEntry entry;
    entry.depth = depth;
    auto id = ids_.find(el);
    entry.node = id == ids_.end() ? 0 : id->second;
    entry.tag = el->get_tagName() ? el->get_tagName() : "";
    entry.id = el->get_attr("id", "");
    entry.className = el->get_attr("class", "");
    const auto boxes = ElementBoxes(el);
    for (const auto& b : boxes) entry.box = entry.box ? entry.box->United(b) : b;
    out.push_back(std::move(entry));
    for (std::size_t i = el->get_children_count(); i-- > 0;) {
      litehtml::element* child = el->get_child(static_cast<int>(i)).get();
      if (child && !IsText(child) && !child->is_comment() && !IsGenerated(child)) stack.emplace_back(child, depth + 1);
    }
  }
  return out;
}

}  // namespace layout
}  // namespace vl

namespace vl::layout {

void LitehtmlEngine::Draw(cairo_t* cr, const LayoutRect& area) const {
  if (!doc_) return;
  container_.SetCanvas(cr);
  // litehtml compares boxes with the clip after moving them by the offset: the clip is the surface's.
  const litehtml::position clip(0, 0, area.width, area.height);
  // The negative offset moves the area's corner to the surface's origin: for an area starting at y
  // 600, a box at 700 is drawn at 100.
  doc_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), -area.x, -area.y, &clip);
  container_.SetCanvas(nullptr);
}

bool LitehtmlEngine::PaintPng(const std::string& path, PaintArea area, int scrollX, int scrollY) const {
  const LayoutSize view = container_.viewport();
  // Scroll offsets matter only for the viewport; the whole page starts at 0,0 and uses the size
  // found by the last layout.
  const LayoutRect rect = area == PaintArea::WholePage ? LayoutRect{0, 0, size_.width, size_.height}
                                                       : LayoutRect{scrollX, scrollY, view.width, view.height};
  return WritePng(path, rect, [this](cairo_t* cr, const LayoutRect& r) { Draw(cr, r); });
}

// Vertical ranges that WritePdf is given to keep whole: pieces of text and replaced elements such
// as images. They are neither sorted nor merged, and words on one line repeat much the same range.
std::vector<std::pair<int, int>> LitehtmlEngine::UnbreakableBands() const {
  std::vector<std::pair<int, int>> bands;
  for (const auto& [id, pieces] : texts_) {
    for (const TextPiece& piece : pieces) {
      const auto p = piece.element->get_placement();
      if (p.height > 0) bands.emplace_back(p.y, p.bottom());
    }
  }
  for (const auto& [id, el] : elements_) {
    if (!el->is_replaced()) continue;
    const auto p = el->get_placement();
    if (p.height > 0) bands.emplace_back(p.y, p.bottom());
  }
  return bands;
}

namespace {
// An address a printed page can link to: absolute, of a scheme a reader opens.
bool PrintableLink(const std::string& href) {
  for (const char* scheme : {"http://", "https://", "mailto:", "ftp://"})
    if (href.rfind(scheme, 0) == 0) return true;
  return false;
}

// The link attribute text of a cairo tag: the URI in single quotes, quotes and backslashes escaped.
std::string LinkTag(const LayoutRect& r, const std::string& uri) {
  // An unescaped quote in the address would end the attribute early, so a'b is written as a\'b.
  std::string quoted;
  for (char c : uri) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "rect=[" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height) + "] uri='" + quoted + "'";
}
}  // namespace

bool LitehtmlEngine::PaintPdf(const std::string& path, const PdfOptions& options) const {
  // Links stay clickable on paper: each absolute link's boxes become link areas of the page they are on.
  std::vector<std::pair<LayoutRect, std::string>> links;
  for (const auto& [id, el] : elements_) {
    const char* tag = el->get_tagName();
    const char* href = tag && std::string_view(tag) == "a" ? el->get_attr("href") : nullptr;
    if (!href || !PrintableLink(href)) continue;
    // A link wrapped over two lines becomes two areas, so the space around its text is not
    // clickable.
    for (const LayoutRect& box : BorderBoxes(id))
      if (box.width > 0 && box.height > 0) links.emplace_back(box, href);
  }
  auto draw = [this, &links](cairo_t* cr, const LayoutRect& area) {
    Draw(cr, area);
    for (const auto& [box, uri] : links) {
      // A link that crosses a page break passes this test for both areas and is tagged on each.
      // Its position is made relative to the area: a box at y 1250 in an area starting at 1200
      // lands at 50.
      if (box.bottom() <= area.y || box.y >= area.bottom()) continue;
      const std::string attributes = LinkTag(LayoutRect{box.x - area.x, box.y - area.y, box.width, box.height}, uri);
      // Nothing is drawn between begin and end: the rect attribute alone tells cairo where the
      // link lies.
      cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
      cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
  };
  return WritePdf(path, size_, UnbreakableBands(), draw, options);
}

}  // namespace vl::layout
