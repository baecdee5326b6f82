/*
 * Lets scripts read, compare and change text ranges and the selection of an HTML document, and
 * lets the host select text between two points. A range is two boundaries, each a node with an
 * offset that counts characters in a text node and children in an element. Reading a range starts
 * from the deepest node holding both ends. The selection is kept on DocumentObject: select()
 * writes it and createRange() copies it into a new range, so moving a range leaves the selection
 * alone until select() is called again.
 */
#include "ComObjects.h"
#include "HtmlParser.h"
#include "InnerText.h"
#include "Serializer.h"

namespace vl::html {
namespace {

// Position of a boundary in tree order: (node index in pre-order, offset), for comparisons.
std::pair<std::size_t, std::size_t> Order(Document& d, const Boundary& b) {
  std::size_t i = 0;
  for (Node* n = &d; n; n = n->nextInTree(&d), ++i)
    if (n == b.node) return {i, b.offset};
  // A null node, or one outside this tree, gets the same value as the document's own start.
  return {0, 0};
}

// Whether b lies before a in tree order, from their ancestor chains: no walk of the whole document.
bool Precedes(const Boundary& b, const Boundary& a) {
  if (a.node == b.node) return b.offset < a.offset;
  // Both chains end with the root, so the loop below strips shared ancestors from the back. For
  // text in two sibling paragraphs it stops with one paragraph at up[i - 1] and the other at
  // down[j - 1].
  std::vector<Node*> up, down;
  for (Node* n = a.node; n; n = n->parent()) up.push_back(n);
  for (Node* n = b.node; n; n = n->parent()) down.push_back(n);
  std::size_t i = up.size(), j = down.size();
  while (i > 0 && j > 0 && up[i - 1] == down[j - 1]) --i, --j;
  if (i == 0) return false;  // b lies inside a's node: after its start
  if (j == 0) return true;   // a lies inside b's node
  // Meeting a's branch while walking forward from b's means b comes first. Nodes with no shared
  // root end in false.
  for (Node* n = down[j - 1]; n; n = n->nextSibling())
    if (n == up[i - 1]) return true;
  return false;
}

Boundary ElementStart(Element* e) { return {e, 0}; }
Boundary ElementEnd(Element* e) { return {e, e->childCount()}; }

// Each Ref member refers to the same node as its boundary, so the two have to change together;
// set() does that.
class TextRange final : public ComObject<IHTMLTxtRange, IHTMLTextRangeMetrics2> {
 public:
  TextRange(DocumentObject* d, Boundary s, Boundary e)
      : d_(d), start_(s), end_(e), keepStart_(s.node), keepEnd_(e.node) {}

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  void set(Boundary s, Boundary e) {
    start_ = s;
    end_ = e;
    keepStart_ = Ref<Node>(s.node);
    keepEnd_ = Ref<Node>(e.node);
  }
  // Climbs from the start to the deepest node that holds both ends. A text node comes back only
  // when both ends are in it; null means an end is unset or the ends are in different trees.
  Node* common() const {
    if (!start_.node || !end_.node) return nullptr;
    for (Node* n = start_.node; n; n = n->parent())
      if (n->contains(end_.node)) return n;
    return nullptr;
  }

  HRESULT get_htmlText(BSTR* out) override {
    Node* c = common();
    if (!c) return Out(out, L"");
    // Start 2 and end 5 give substr(2, 3). With start 5 and end 3 the min makes the length 3 - 3 =
    // 0, where plain unsigned subtraction would wrap to a huge count.
    if (c->isText())
      return Out(out, c->data().substr(start_.offset, end_.offset - std::min(end_.offset, start_.offset)));
    if (start_.node == c && end_.node == c && start_.offset == 0 && end_.offset == c->childCount())
      return Out(out, InnerHtml(*c));
    // Whole children between the boundaries, partial text at the ends.
    std::wstring html;
    auto [s, so] = Order(d_->doc(), start_);
    auto [e, eo] = Order(d_->doc(), end_);
    for (Node* n = c->firstChild(); n; n = n->nextSibling()) {
      auto [ni, _] = Order(d_->doc(), {n, 0});
      // A child is taken when it holds an end or lies between them in tree order. Only text
      // directly under c is cut at the offsets; an element goes out whole.
      if (n->contains(start_.node) || n->contains(end_.node) || (ni > s && ni < e)) {
        if (n->isText()) {
          std::size_t from = n == start_.node ? start_.offset : 0;
          std::size_t to = n == end_.node ? end_.offset : n->data().size();
          // Clamping keeps substr from throwing when an offset is beyond the text. For "Hello" as
          // the start node with offset 2, from is 2 and to is 5, which gives "llo".
          html += n->data().substr(std::min(from, n->data().size()), to > from ? to - from : 0);
        } else {
          html += OuterHtml(*n);
        }
      }
    }
    return Out(out, html);
  }
  HRESULT put_text(const BSTR& v) override {
    Node* c = common();
    if (!c || !c->isText()) return E_NOTIMPL;
    std::wstring data = c->data();
    data.replace(start_.offset, end_.offset - start_.offset, v);
    c->setData(data);
    // The range goes on to cover the new text: start 2 with four characters put in gives end 6.
    end_.offset = start_.offset + v.size();
    return S_OK;
  }
  HRESULT get_text(BSTR* out) override {
    Node* c = common();
    if (!c) return Out(out, L"");
    if (c->isText())
      return Out(out, c->data().substr(start_.offset, end_.offset - std::min(end_.offset, start_.offset)));
    return Out(out, RangeText(*c, start_, end_));
  }
  HRESULT parentElement(IHTMLElement** out) override {
    Node* c = common();
    while (c && !c->isElement()) c = c->parent();
    return Out(out, NodeObject::ElementFor(c ? c->asElement() : d_->doc().body()));
  }
  HRESULT duplicate(IHTMLTxtRange** out) override { return Out(out, MakeTextRange(d_.get(), start_, end_)); }
  // True when the other range fits inside this one; touching ends count. The cast accepts no
  // implementation but TextRange, because its private boundaries are read directly.
  HRESULT inRange(IHTMLTxtRange* other, VARIANT_BOOL* out) override {
    auto* o = dynamic_cast<TextRange*>(other);
    if (!o || !out) return E_INVALIDARG;
    *out = Bool(Order(d_->doc(), start_) <= Order(d_->doc(), o->start_) &&
                Order(d_->doc(), o->end_) <= Order(d_->doc(), end_));
    return S_OK;
  }
  HRESULT isEqual(IHTMLTxtRange* other, VARIANT_BOOL* out) override {
    auto* o = dynamic_cast<TextRange*>(other);
    if (!o || !out) return E_INVALIDARG;
    *out = Bool(Order(d_->doc(), start_) == Order(d_->doc(), o->start_) &&
                Order(d_->doc(), end_) == Order(d_->doc(), o->end_));
    return S_OK;
  }
  HRESULT collapse(VARIANT_BOOL start) override {
    if (start) set(start_, start_);
    else set(end_, end_);
    return S_OK;
  }
  HRESULT moveToElementText(IHTMLElement* element) override {
    Element* e = NodeObject::ElementOf(element);
    if (!e || e->document() != &d_->doc()) return E_INVALIDARG;
    set(ElementStart(e), ElementEnd(e));
    return S_OK;
  }
  HRESULT setEndPoint(const BSTR& how, IHTMLTxtRange* source) override {
    auto* o = dynamic_cast<TextRange*>(source);
    if (!o) return E_INVALIDARG;
    Boundary from = how.starts_with(L"StartTo") ? o->start_ : o->end_;
    // The first word names the end of this range that moves, the second the end of source it moves
    // to: StartToEnd puts this start at the source's end. Names are case-sensitive.
    if (how.ends_with(L"ToStart") && how.starts_with(L"Start")) set(o->start_, end_);
    else if (how == L"StartToEnd") set(o->end_, end_);
    else if (how == L"EndToStart") set(start_, o->start_);
    else if (how == L"EndToEnd") set(start_, o->end_);
    else return E_INVALIDARG;
    (void)from;
    // A move that would leave the end before the start collapses the range onto its start.
    if (Order(d_->doc(), end_) < Order(d_->doc(), start_)) set(start_, start_);
    return S_OK;
  }
  HRESULT compareEndPoints(const BSTR& how, IHTMLTxtRange* source, LONG* out) override {
    auto* o = dynamic_cast<TextRange*>(source);
    if (!o || !out) return E_INVALIDARG;
    const Boundary& mine = how.starts_with(L"Start") ? start_ : end_;
    const Boundary& theirs = how.ends_with(L"ToStart") ? o->start_ : o->end_;
    auto a = Order(d_->doc(), mine), b = Order(d_->doc(), theirs);
    *out = a < b ? -1 : a == b ? 0 : 1;
    return S_OK;
  }
  HRESULT moveToPoint(LONG x, LONG y) override {
    Geometry* g = d_->doc().geometry();
    if (auto caret = g ? g->TextPointAt(x, y) : std::nullopt) {
      set(*caret, *caret);
      return S_OK;
    }
    // With no text position at the point, the range collapses to the start of the element hit
    // there; without layout or a hit it stays as it was.
    Element* hit = g ? g->HitTest(x, y) : nullptr;
    if (!hit) return E_FAIL;
    set(ElementStart(hit), ElementStart(hit));
    return S_OK;
  }
  HRESULT select() override {
    d_->selection() = DocumentObject::Selection{start_, end_, keepStart_, keepEnd_};
    return S_OK;
  }
  HRESULT pasteHTML(const BSTR& html) override {
    Node* c = common();
    Element* parent = c ? (c->isElement() ? c->asElement() : c->parentElement()) : nullptr;
    if (!parent) return E_FAIL;
    auto nodes = ParseFragment(html, *parent);
    Node* before = start_.node && start_.node->isText() ? start_.node->nextSibling() : nullptr;
    // Inserting each node before the same sibling keeps the parsed order: A then B before X gives
    // A, B, X. The parent test is needed because a range over several elements can have its start
    // text deeper than parent.
    for (auto& n : nodes) parent->insertBefore(std::move(n), before && before->parent() == parent ? before : nullptr);
    return S_OK;
  }
  HRESULT getClientRects(IHTMLRectCollection** out) override {
    Geometry* g = d_->doc().geometry();
    return Out(out, MakeRectCollection(g ? g->TextRects(start_, end_) : std::vector<Rect>{}));
  }
  HRESULT getBoundingClientRect(IHTMLRect** out) override {
    Geometry* g = d_->doc().geometry();
    Rect u;
    bool first = true;
    for (const Rect& r : g ? g->TextRects(start_, end_) : std::vector<Rect>{}) {
      // The first rectangle seeds the union, so the default Rect's own values stay out of it.
      // Rectangles (10, 10, 50, 20) and (5, 20, 30, 30) give (5, 10, 50, 30).
      if (first) u = r;
      u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
      first = false;
    }
    return Out(out, MakeRect(u));
  }

 private:
  ComPtr<DocumentObject> d_;
  Boundary start_, end_;
  Ref<Node> keepStart_, keepEnd_;
};

class SelectionObject final : public ComObject<IHTMLSelectionObject> {
 public:
  explicit SelectionObject(DocumentObject* d) : d_(d) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT createRange(IDispatch** out) override {
    if (!out) return E_POINTER;
    auto& sel = d_->selection();
    Element* body = d_->doc().body();
    // With no selection the range sits collapsed at the start of the body; with no body either,
    // the call fails below.
    Boundary s = sel ? sel->start : Boundary{body, 0};
    Boundary e = sel ? sel->end : Boundary{body, 0};
    if (!s.node) return E_FAIL;
    *out = static_cast<IHTMLTxtRange*>(MakeTextRange(d_.get(), s, e).detach());
    return S_OK;
  }
  HRESULT empty() override {
    d_->selection().reset();
    return S_OK;
  }
  HRESULT clear() override { return empty(); }
  HRESULT get_type(BSTR* out) override {
    auto& sel = d_->selection();
    // Text needs two different boundaries and a start node that still belongs to this document,
    // since the stored selection can outlast changes to the tree.
    bool text = sel && sel->start.node && sel->start.node->document() == &d_->doc() &&
                !(sel->start.node == sel->end.node && sel->start.offset == sel->end.offset);
    return Out(out, text ? L"Text" : L"None");
  }

 private:
  ComPtr<DocumentObject> d_;
};

}  // namespace

ComPtr<IHTMLTxtRange> MakeTextRange(DocumentObject* doc, Boundary start, Boundary end) {
  return ComPtr<IHTMLTxtRange>(static_cast<IHTMLTxtRange*>(vl::MakeCom<TextRange>(doc, start, end).get()));
}

ComPtr<IHTMLSelectionObject> MakeSelectionObject(DocumentObject* doc) {
  return ComPtr<IHTMLSelectionObject>(vl::MakeCom<SelectionObject>(doc).get());
}

}  // namespace vl::html

namespace vl {

HRESULT SelectHtmlTextBetween(IUnknown* document, POINT from, POINT to) {
  html::DocumentObject* d = html::DocumentObject::Of(document);
  if (!d) return E_INVALIDARG;
  html::Geometry* g = d->doc().geometry();
  // Character by character where layout can tell, in document order whichever way the drag went.
  auto caretFrom = g ? g->TextPointAt(from.x, from.y) : std::nullopt;
  auto caretTo = g ? g->TextPointAt(to.x, to.y) : std::nullopt;
  if (caretFrom && caretTo) {
    if (html::Precedes(*caretTo, *caretFrom)) std::swap(caretFrom, caretTo);
    d->selection() = html::DocumentObject::Selection{*caretFrom, *caretTo, html::Ref<html::Node>(caretFrom->node),
                                                     html::Ref<html::Node>(caretTo->node)};
    return S_OK;
  }
  html::Element* a = g ? g->HitTest(from.x, from.y) : nullptr;
  html::Element* b = g ? g->HitTest(to.x, to.y) : nullptr;
  // A point with no element under it clears the previous selection, and S_FALSE tells the caller
  // so.
  if (!a || !b) {
    d->selection().reset();
    return S_FALSE;
  }
  d->selection() =
      html::DocumentObject::Selection{{a, 0}, {b, b->childCount()}, html::Ref<html::Node>(a), html::Ref<html::Node>(b)};
  return S_OK;
}

}  // namespace vl
