/*
 * Keeps the node tree as parent, child and sibling links, with one counted reference to each child
 * held by its parent. Insertions and removals go through link and unlink, with touchStructure
 * telling the document whether the page layout is concerned; data and attribute changes report
 * through touch. Walking, cloning and freeing follow the links in loops rather than by recursion.
 * Element adds an attribute list with two derived forms, the class tokens and the parsed inline
 * style, which are refreshed through attributeChanged and syncStyleAttribute.
 */
#include "Node.h"

#include <algorithm>
#include <cwctype>

#include "Document.h"
#include "InlineStyle.h"
#include "StyleResolver.h"

namespace vl::html {

// Only A to Z change; accented and other letters stay as they are, whatever the locale.
std::wstring LowerAscii(std::wstring_view s) {
  std::wstring r(s);
  for (auto& c : r)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  return r;
}

bool NameEquals(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Node

Node::~Node() = default;

void Node::unref() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order lets the freeing thread see what other threads wrote before they let go.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
}

// Frees a subtree without recursion: a page of 100 000 nested elements must not exhaust the stack.
void Node::destroy(Node* n) {
  std::vector<Node*> work{n};
  while (!work.empty()) {
    Node* cur = work.back();
    work.pop_back();
    for (Node* c = cur->first_; c;) {
      // Read before the links are cleared, or the rest of the sibling list would be lost.
      Node* next = c->next_;
      c->parent_ = c->prev_ = c->next_ = nullptr;
      // Only the parent's reference is given up. A child still held elsewhere survives as the root
      // of its own detached subtree.
      if (c->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) work.push_back(c);
      c = next;
    }
    cur->first_ = cur->last_ = nullptr;
    delete cur;
  }
}

void Node::setData(std::wstring data) {
  // Equal text changes no version, so repeated writes of the same value cause no new layout.
  if (data_ == data) return;
  data_ = std::move(data);
  touch(affectsPageLayout());
  if (document_ && parent_ && parent_->isElement() && parent_->asElement()->is(L"style"))
    document_->sheetOwnersChanged();
}

std::wstring Node::nodeName() const {
  switch (kind_) {
    case NodeKind::Document:
      return L"#document";
    case NodeKind::Text:
      return L"#text";
    case NodeKind::Comment:
      return L"#comment";
    case NodeKind::Doctype:
      return data_;
    case NodeKind::Element:
      return asElement()->tagNameUpper();
  }
  return {};
}

void Node::touch(bool layout) {
  if (document_) document_->treeChanged(layout);
}

// Call this while child is linked here: after link() when adding, before unlink() when removing.
// The layout test climbs from child through its parents and would otherwise take it for detached.
void Node::touchStructure(Node* child, bool added) {
  if (!document_) return;
  const bool layout = child->affectsPageLayout() || child->holdsStyleSheet();
  // The layout follows overlay boxes coming and going from this list instead of walking the page.
  if (!layout && takesOverlayBox(child)) document_->overlayMoved(child->asElement(), added);
  // Reported even when layout is false, so the document learns of each structural change.
  document_->structureChanged(layout);
}

// Whether child is an overlay box of its own: directly under this node, which is on the page
// and not inside another overlay box.
bool Node::takesOverlayBox(const Node* child) const {
  const Element* box = child->asElement();
  if (!box || box->className() != kOverlayClass) return false;
  const Node* n = this;
  for (; n->parent_; n = n->parent_)
    if (const Element* e = n->asElement(); e && e->className() == kOverlayClass) return false;
  // A climb that ends anywhere but at a document means this node is detached.
  return n->kind_ == NodeKind::Document;
}

// Sheets come and go with their owners wherever those are: in an overlay box they still style the page.
bool Node::holdsStyleSheet() const {
  // While the layout is unwatched affectsPageLayout() already answers true for nodes with a
  // document, so walking the subtree would add nothing.
  if (!document_ || !document_->layoutWatched()) return false;  // the version moves anyway
  for (const Node* n = this; n; n = n->nextInTree(this))
    if (const Element* e = n->asElement(); e && (e->is(L"style") || e->is(L"link"))) return true;
  return false;
}

bool Node::affectsPageLayout() const {
  if (document_ && !document_->layoutWatched()) return true;  // nobody compares yet: skip the walk
  const Element* self = asElement();
  // For a node that is not an element, such as text, the question is whether it sits directly in a
  // style element and so is part of a sheet's source.
  const bool sheetOwner = self ? self->is(L"style") || self->is(L"link")
                               : parent_ && parent_->isElement() && parent_->asElement()->is(L"style");
  // The climb starts at this node, so a change to an overlay box itself counts as inside one. It
  // does not stop at the first match because the topmost node is still needed to tell whether the
  // tree is attached.
  bool overlay = false;
  const Node* n = this;
  for (; n->parent_; n = n->parent_)
    if (const Element* e = n->asElement(); e && e->className() == kOverlayClass) overlay = true;
  if (n->kind_ != NodeKind::Document) return false;  // detached: not on the page at all
  return sheetOwner || !overlay;
}

bool Node::contains(const Node* other) const {
  // Climbs from other, so the cost is its depth and not the size of this subtree; null gives
  // false.
  for (const Node* n = other; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

// insertBefore() makes none of these checks, so ask here first when the child could be an ancestor
// of this node or this node cannot hold children.
bool Node::canTake(const Node* child) const {
  if (!child || child->kind_ == NodeKind::Document) return false;
  if (child->contains(this)) return false;  // would make a cycle
  if (kind_ == NodeKind::Text || kind_ == NodeKind::Comment || kind_ == NodeKind::Doctype) return false;
  if (kind_ == NodeKind::Document && child->kind_ == NodeKind::Text) return false;
  return true;
}

// Sets pointers and the count only; references and notifications are the caller's. Putting B
// before C in A, C gives B the neighbours A and C, then points A's next and C's previous at B. A
// null before appends after last_.
void Node::link(Node* child, Node* before) {
  child->parent_ = this;
  child->next_ = before;
  child->prev_ = before ? before->prev_ : last_;
  if (child->prev_) child->prev_->next_ = child;
  else first_ = child;
  if (before) before->prev_ = child;
  else last_ = child;
  ++childCount_;
}

// The parent's reference is not released here; the caller must do that afterwards.
void Node::unlink(Node* child) {
  if (child->prev_) child->prev_->next_ = child->next_;
  else first_ = child->next_;
  if (child->next_) child->next_->prev_ = child->prev_;
  else last_ = child->prev_;
  child->parent_ = child->prev_ = child->next_ = nullptr;
  --childCount_;
}

void Node::appendChild(Ref<Node> child) { insertBefore(std::move(child), nullptr); }

void Node::insertBefore(Ref<Node> child, Node* before) {
  // Bad requests are ignored without a report: no child, a before that belongs to another parent,
  // or a node placed before itself.
  if (!child || (before && before->parent_ != this) || before == child.get()) return;
  if (child->parent_) {
    // The old parent may be this same node; before stays valid because it is not the child being
    // unlinked.
    child->parent_->touchStructure(child.get(), false);
    child->parent_->unlink(child.get());
    child->unref();  // the old parent's reference; the caller's keeps it alive
  }
  if (child->document_ != document_) {
    // Adopted from another document: the whole subtree changes owner.
    for (Node* n = child.get(); n; n = n->nextInTree(child.get())) n->document_ = document_;
  }
  // The count taken by the caller's Ref passes to this parent unchanged, so no extra ref() is
  // needed.
  Node* added = child.release();
  link(added, before);  // the parent owns the reference from here on
  touchStructure(added, true);
}

Ref<Node> Node::removeFromParent() {
  // Taken first, since the parent may hold the only other reference. If the caller drops the
  // result and nobody else holds the node, it is freed.
  Ref<Node> self(this);
  if (!parent_) return self;
  Node* p = parent_;
  p->touchStructure(this, false);
  p->unlink(this);
  unref();  // the parent's reference; `self` keeps the node alive
  return self;
}

void Node::removeAllChildren() {
  while (first_) first_->removeFromParent();
}

Node* Node::nextInTree(const Node* root) const {
  if (first_) return first_;
  return nextSkippingChildren(root);
}

// Climbs until some node has a next sibling and stops at root, so root's own siblings are never
// reached. With root holding a and c, and a holding b, the step from b goes up to a and returns c;
// from c it reaches root and returns null.
Node* Node::nextSkippingChildren(const Node* root) const {
  for (const Node* n = this; n && n != root; n = n->parent_)
    if (n->next_) return n->next_;
  return nullptr;
}

Ref<Node> Node::clone(bool deep) const {
  Ref<Node> top = cloneSelf();
  if (!deep) return top;
  // Copy the subtree in pre-order, keeping the copy of each open parent on a stack.
  std::vector<std::pair<const Node*, Node*>> stack{{this, top.get()}};
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    // Children are read last to first and each copy goes to the front, which keeps their order: c,
    // then b before c, then a before b.
    for (const Node* c = src->lastChild(); c; c = c->previousSibling()) {
      Ref<Node> copy = c->cloneSelf();
      // The raw pointer stays good after the move because the copied tree, held by top, owns the
      // node.
      Node* raw = copy.get();
      dst->insertBefore(std::move(copy), dst->first_);
      if (c->first_) stack.push_back({c, raw});
    }
  }
  return top;
}

// ---------------------------------------------------------------------------------------------
// Leaves

Ref<Text> Text::create(Document* doc, std::wstring data) {
  Ref<Text> t(new Text(NodeKind::Text, doc));
  // Written directly instead of through setData(): a new node is in no tree, so there is nothing
  // to report.
  t->data_ = std::move(data);
  return t;
}
Ref<Node> Text::cloneSelf() const { return Text::create(document(), data()); }

Ref<Comment> Comment::create(Document* doc, std::wstring data) {
  Ref<Comment> c(new Comment(NodeKind::Comment, doc));
  c->data_ = std::move(data);
  return c;
}
Ref<Node> Comment::cloneSelf() const { return Comment::create(document(), data()); }

Ref<Doctype> Doctype::create(Document* doc, std::wstring name, std::wstring publicId, std::wstring systemId) {
  Ref<Doctype> d(new Doctype(NodeKind::Doctype, doc));
  d->data_ = std::move(name);
  d->publicId_ = std::move(publicId);
  d->systemId_ = std::move(systemId);
  return d;
}
Ref<Node> Doctype::cloneSelf() const { return Doctype::create(document(), data(), publicId_, systemId_); }

// ---------------------------------------------------------------------------------------------
// Element

Element::Element(Document* doc, std::wstring tag, Namespace ns)
    : Node(NodeKind::Element, doc), tag_(std::move(tag)), ns_(ns) {}

// Defined here, where InlineStyle and StyleCache are complete types, as their unique_ptr members
// need.
Element::~Element() = default;

Ref<Element> Element::create(Document* doc, std::wstring_view tag, Namespace ns) {
  std::wstring name = ns == Namespace::Html ? LowerAscii(tag) : std::wstring(tag);
  return Ref<Element>(new Element(doc, std::move(name), ns));
}

Ref<Node> Element::cloneSelf() const {
  Ref<Element> e(new Element(document(), tag_, ns_));
  // Read through attributes() so that a pending inline style reaches the copy. The parsed style is
  // not copied; the new element builds its own from the attribute on first use.
  e->attrs_ = attributes();
  return e;
}

std::wstring Element::tagNameUpper() const {
  if (ns_ != Namespace::Html) return tag_;
  std::wstring r = tag_;
  for (auto& c : r)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return r;
}

// The pointer leads into attrs_ and holds only until the list changes. Even a later read can
// change it, when an inline style edit is waiting to be written.
const std::wstring* Element::attribute(std::wstring_view name) const {
  syncStyleAttribute();
  for (const auto& a : attrs_)
    if (NameEquals(a.name, name)) return &a.value;
  return nullptr;
}

std::wstring Element::attributeOr(std::wstring_view name, std::wstring_view fallback) const {
  const std::wstring* v = attribute(name);
  return v ? *v : std::wstring(fallback);
}

void Element::setAttribute(std::wstring_view name, std::wstring value) {
  if (name.empty()) return;
  // Writes pending inline style text first; left for later, it would overwrite a style value set
  // here.
  syncStyleAttribute();
  for (auto& a : attrs_) {
    if (!NameEquals(a.name, name)) continue;
    if (a.value == value) return;
    a.value = std::move(value);
    attributeChanged(a.name);
    return;
  }
  attrs_.push_back({ns_ == Namespace::Html ? LowerAscii(name) : std::wstring(name), std::move(value)});
  attributeChanged(attrs_.back().name);
}

bool Element::removeAttribute(std::wstring_view name) {
  syncStyleAttribute();
  auto it = std::find_if(attrs_.begin(), attrs_.end(), [&](const Attribute& a) { return NameEquals(a.name, name); });
  if (it == attrs_.end()) return false;
  // Copied because erase() destroys the string that attributeChanged() still has to compare.
  std::wstring removed = it->name;
  attrs_.erase(it);
  attributeChanged(removed);
  return true;
}

// The name is stored as given and nobody is notified. Class tokens and a parsed inline style are
// not refreshed either, so call this before either is first used.
void Element::appendParsedAttribute(std::wstring name, std::wstring value) {
  syncStyleAttribute();
  attrs_.push_back({std::move(name), std::move(value)});
}

void Element::attributeChanged(std::wstring_view name) {
  if (NameEquals(name, L"class")) classesValid_ = false;
  // An inline style nobody has asked for yet is left alone; inlineStyle() parses the current text
  // when it is needed.
  if (NameEquals(name, L"style") && inlineStyle_) inlineStyle_->parse(attributeOr(L"style"));
  // A class change may make or unmake an overlay box itself, so only where it lies counts.
  touch(NameEquals(name, L"class") ? parent() && parent()->affectsPageLayout() : affectsPageLayout());
  // Any attribute counts here, since those of a style or link element can decide whether and how
  // its sheet applies.
  if (Document* d = document(); d && (is(L"style") || is(L"link"))) d->sheetOwnersChanged();
}

const std::wstring& Element::id() const {
  // A static empty string lets the method return a reference when the attribute is missing.
  static const std::wstring empty;
  const std::wstring* v = attribute(L"id");
  return v ? *v : empty;
}

const std::wstring& Element::className() const {
  static const std::wstring empty;
  const std::wstring* v = attribute(L"class");
  return v ? *v : empty;
}

const std::vector<std::wstring>& Element::classes() const {
  if (classesValid_) return classes_;
  classes_.clear();
  const std::wstring& c = className();
  std::size_t i = 0;
  while (i < c.size()) {
    while (i < c.size() && std::iswspace(c[i])) ++i;
    // For " a  bc" the tokens are 1 to 2 and 4 to 6. Trailing blanks leave j equal to i and add
    // nothing; repeated tokens are kept.
    std::size_t j = i;
    while (j < c.size() && !std::iswspace(c[j])) ++j;
    if (j > i) classes_.emplace_back(c.substr(i, j - i));
    i = j;
  }
  classesValid_ = true;
  return classes_;
}

bool Element::hasClass(std::wstring_view name) const {
  // Compares exactly, so case matters here, unlike in attribute names.
  for (const auto& c : classes())
    if (c == name) return true;
  return false;
}

InlineStyle& Element::inlineStyle() {
  if (!inlineStyle_) {
    inlineStyle_ = std::make_unique<InlineStyle>(this);
    inlineStyle_->parse(attributeOr(L"style"));
  }
  return *inlineStyle_;
}

void Element::inlineStyleChanged() {
  // Set before touch(), so an attribute read made from there on already gets the new text.
  styleAttributeStale_ = true;
  touch(affectsPageLayout());  // the change counts now, whenever the text is written
  if (Document* d = document(); d && (is(L"style") || is(L"link"))) d->sheetOwnersChanged();
}

void Element::writeStyleAttribute() const {
  // Cleared before cssText() runs, so an attribute read from inside it would not come back here.
  styleAttributeStale_ = false;
  // Nothing is announced in this method: inlineStyleChanged() already reported the edit, and
  // reading an attribute must not count as a change.
  if (!inlineStyle_) return;
  const std::wstring& text = inlineStyle_->cssText();
  auto it = std::find_if(attrs_.begin(), attrs_.end(), [](const Attribute& a) { return NameEquals(a.name, L"style"); });
  // A style with no text left has no attribute at all, rather than an empty one.
  if (text.empty()) {
    if (it != attrs_.end()) attrs_.erase(it);
  } else if (it != attrs_.end()) {
    it->value = text;
  } else {
    attrs_.push_back({L"style", text});
  }
}

bool Element::isVoid() const {
  static const wchar_t* const kVoid[] = {L"area",  L"base",  L"basefont", L"bgsound", L"br",    L"col",
                                         L"embed", L"frame", L"hr",       L"img",     L"input", L"keygen",
                                         L"link",  L"meta",  L"param",    L"source",  L"track", L"wbr"};
  // The list holds for HTML only: an SVG element with one of these names can have content.
  if (ns_ != Namespace::Html) return false;
  for (auto* v : kVoid)
    if (tag_ == v) return true;
  return false;
}

bool Element::isRawText() const {
  // noscript is not among them: gumbo reads its content as text in a page but as markup in a
  // fragment, so escaping that text is what keeps innerHTML stable.
  static const wchar_t* const kRaw[] = {L"style", L"script", L"xmp", L"iframe", L"noembed", L"noframes", L"plaintext"};
  // textarea and title are also absent from the list: character references are decoded in them, so
  // their text has to be escaped.
  if (ns_ != Namespace::Html) return false;
  for (auto* v : kRaw)
    if (tag_ == v) return true;
  return false;
}

// Made on first demand, which is why styleCache() can return null until then.
Element::StyleCache& Element::ensureStyleCache() const {
  if (!styleCache_) styleCache_ = std::make_unique<StyleCache>();
  return *styleCache_;
}

}  // namespace vl::html
