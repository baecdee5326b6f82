/*
 * Implements the root node of a page: lookups in the tree, the title, and the settings that
 * styling depends on. Element and id caches are refilled when asked for, if the version they were
 * built at no longer matches the document's counters. The sheet list and the geometry are made on
 * first request, and a new loader, medium or viewport moves the style version so that dependent
 * caches notice.
 */
#include "Document.h"

#include "Geometry.h"
#include "StyleResolver.h"
#include "StyleSheet.h"

namespace vl::html {

namespace {
Document::GeometryFactory& Factory() {
  static Document::GeometryFactory factory = nullptr;
  return factory;
}
}  // namespace

Document::Document(std::wstring url) : Node(NodeKind::Document, this), url_(std::move(url)) {}

Document::~Document() {
  // Sheets keep their owner elements; let them go while the document is still whole.
  geometry_.reset();
  sheets_.reset();
}

Ref<Document> Document::create(std::wstring url) { return Ref<Document>(new Document(std::move(url))); }

// Carries over only the URL and the quirks flag; medium, viewport and resource loader start at
// their defaults.
Ref<Node> Document::cloneSelf() const {
  Ref<Document> d = create(url_);
  d->quirks_ = quirks_;
  return d;
}

Element* Document::documentElement() const {
  for (Node* n = firstChild(); n; n = n->nextSibling())
    if (n->isElement()) return n->asElement();
  return nullptr;
}

// Looks at direct children only. A null parent gives null, so head() and body() work on a document
// without a root element.
static Element* ChildElement(const Element* parent, std::wstring_view tag1, std::wstring_view tag2 = {}) {
  if (!parent) return nullptr;
  for (Node* n = parent->firstChild(); n; n = n->nextSibling())
    if (Element* e = n->asElement(); e && (e->is(tag1) || (!tag2.empty() && e->is(tag2)))) return e;
  return nullptr;
}

Element* Document::head() const { return ChildElement(documentElement(), L"head"); }
Element* Document::body() const { return ChildElement(documentElement(), L"body", L"frameset"); }

const Doctype* Document::doctype() const {
  for (Node* n = firstChild(); n; n = n->nextSibling())
    if (n->kind() == NodeKind::Doctype) return static_cast<const Doctype*>(n);
  return nullptr;
}

static Element* FindTitle(const Document& d) {
  Element* root = d.documentElement();
  if (!root) return nullptr;
  for (Node* n = root; n; n = n->nextInTree(root))
    if (Element* e = n->asElement(); e && e->is(L"title")) return e;
  return nullptr;
}

std::wstring Document::title() const {
  Element* t = FindTitle(*this);
  if (!t) return {};
  // Leading, trailing and repeated white space do not count, as browsers show titles.
  std::wstring raw = TextContent(*t), out;
  bool space = false;
  for (wchar_t c : raw) {
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f') {
      // Only notes a pending space, written when another character follows: "  a \n b " becomes "a
      // b".
      space = !out.empty();
      continue;
    }
    if (space) out += L' ';
    space = false;
    out += c;
  }
  return out;
}

// Without a title element one is added to the head; without a head the call does nothing.
void Document::setTitle(const std::wstring& title) {
  Element* t = FindTitle(*this);
  if (!t) {
    Element* h = head();
    if (!h) return;
    Ref<Element> made = Element::create(this, L"title");
    t = made.get();
    h->appendChild(made);
  }
  t->removeAllChildren();
  t->appendChild(Text::create(this, title));
}

Element* Document::elementById(std::wstring_view id) {
  if (id.empty()) return nullptr;
  // The index version starts at 0 and the tree version at 1, so the first call builds the index.
  // An attribute edit rebuilds it from the cached element list without walking the tree again.
  if (indexVersion_ != treeVersion_) {
    ids_.clear();
    for (Element* e : allElements()) {
      const std::wstring& v = e->id();
      if (!v.empty()) ids_.emplace(v, e);  // first one wins
    }
    indexVersion_ = treeVersion_;
  }
  auto it = ids_.find(std::wstring(id));
  return it == ids_.end() ? nullptr : it->second;
}

void Document::overlayMoved(Element* box, bool added) {
  // Nobody reading them (a document never laid out): keep memory bounded.
  constexpr std::size_t kMaxUnread = 4096;
  // After an overflow, moves are ignored until clearOverlayMoves() resets the flag, since a
  // partial list would mislead its reader.
  if (overlayMovesLost_) return;
  if (overlayMoves_.size() >= kMaxUnread) {
    overlayMoves_.clear();
    overlayMovesLost_ = true;
    return;
  }
  overlayMoves_.push_back({box, added});
}

// The returned list is refilled in place by the first call after nodes come or go, so do not hold
// on to it across such changes.
const std::vector<Element*>& Document::allElements() {
  if (allVersion_ != structureVersion_) {
    all_.clear();
    for (Node* n = firstChild(); n; n = n->nextInTree(this))
      if (n->isElement()) all_.push_back(n->asElement());
    allVersion_ = structureVersion_;
  }
  return all_;
}

StyleSheetList& Document::styleSheets() {
  if (!sheets_) sheets_ = std::make_unique<StyleSheetList>(*this);
  return *sheets_;
}

void Document::setResourceLoader(ResourceLoader loader) {
  loader_ = std::move(loader);
  // References obtained from styleSheets() before this call are dangling afterwards.
  sheets_.reset();  // linked sheets are read again through the new loader
  styleChanged();
}

void Document::setMedium(std::wstring medium) {
  if (medium == medium_) return;
  medium_ = std::move(medium);
  styleChanged();
}

void Document::setViewport(Viewport v) {
  if (v.width == viewport_.width && v.height == viewport_.height) return;
  viewport_ = v;
  styleChanged();
}

Geometry* Document::geometry() {
  if (!geometryMade_) {
    // Set before the factory runs, so a nested call gets null instead of recursing. The attempt is
    // made once: a factory registered after the first call does not reach this document.
    geometryMade_ = true;
    if (Factory()) geometry_ = Factory()(*this);
  }
  return geometry_.get();
}

void Document::SetGeometryFactory(GeometryFactory factory) { Factory() = factory; }

}  // namespace vl::html
