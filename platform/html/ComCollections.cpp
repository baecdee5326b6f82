/*
 * Implements the COM lists and rectangles a caller gets when it asks for elements, child nodes,
 * style sheets or layout boxes. The Make functions at the end build these classes and return them
 * as interface pointers. The element and child lists are live: they cache raw node pointers and
 * walk the tree again once the document's version number has moved. The style sheet list reads the
 * document on each call, while rectangles are copies that do not follow later layout. The live
 * lists also hold the document's wrapper, so a list may outlive the caller's own document pointer.
 */
#include "ComObjects.h"

namespace vl::html {
namespace {

// Holding the wrapper, not just the node, keeps the one DocumentObject of this document alive. If
// it went away, the next lookup would build a new one without the services and window the old one
// had.
ComPtr<IUnknown> DocKeeper(Node* n) {
  return ComPtr<IUnknown>(static_cast<IHTMLDocument2*>(DocumentObject::For(n->document()).get()));
}

// A live list of elements under a root: rebuilt when the document's tree version moves.
class ElementCollection final : public ComObject<IHTMLElementCollection> {
 public:
  // The argument is lower-cased once here, so a tag list asked for as "#COMMENT" still matches the
  // "#comment" test in wanted().
  ElementCollection(Node* root, CollectionKind kind, std::wstring arg)
      : root_(root), kind_(kind), arg_(LowerAscii(arg)), doc_(DocKeeper(root)) {}

  // Late-bound calls find no members here; callers have to use the interface's own methods.
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(items().size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Fetched before the argument is looked at, so positions and names are both resolved against
    // the current tree.
    const auto& list = items();
    if (name.vt == VT_I4 || name.vt == VT_INT || name.vt == VT_I2 || name.vt == VT_UINT) {
      long i = name.vt == VT_I2 ? name.iVal : name.lVal;
      // A position outside the list is not an error: with three elements, index 3 gives S_OK and a
      // null result. ChildrenCollection differs and returns E_INVALIDARG.
      if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return S_OK;
      *out = static_cast<IHTMLDOMNode*>(NodeObject::For(list[i]).detach());
      return S_OK;
    }
    if (name.vt != VT_BSTR) return S_OK;
    // With a name, index picks among the elements whose id or name matches. If it is not a 32-bit
    // integer, it counts as 0, the first match.
    long want = index.vt == VT_I4 || index.vt == VT_INT ? index.lVal : 0;
    for (Node* n : list) {
      Element* e = n->asElement();
      if (!e || (e->id() != name.bstrVal && e->attributeOr(L"name") != name.bstrVal)) continue;
      // want counts down once per match. With index 1 the first match sees 1 and lowers it to 0,
      // and the second match sees 0 and is returned.
      if (want-- == 0) {
        *out = static_cast<IHTMLDOMNode*>(NodeObject::For(n).detach());
        return S_OK;
      }
    }
    return S_OK;
  }
  HRESULT tags(VARIANT tag, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = MakeElementCollection(root_.get(), CollectionKind::Tag, VariantText(tag)).detach();
    return S_OK;
  }

 private:
  bool wanted(const Node& n) const {
    const Element* e = n.asElement();
    switch (kind_) {
      case CollectionKind::All:
        return e;
      case CollectionKind::Children:
        return e && n.parent() == root_.get();
      case CollectionKind::Tag:
        // The one case that lists nodes other than elements, which is why the name lookup in
        // item() has to cope with asElement() giving null.
        if (arg_ == L"#comment") return n.isComment();
        return e && (arg_ == L"*" || NameEquals(e->tag(), arg_));
      case CollectionKind::Links:
        return e && (e->is(L"a") || e->is(L"area")) && e->hasAttribute(L"href");
      case CollectionKind::Images:
        return e && e->is(L"img");
      case CollectionKind::Name:
        return e && e->attributeOr(L"name") == arg_;
    }
    return false;
  }
  // Returns the cached list, walking the tree again first if the version differs. The pointers do
  // not own their nodes, so use them only until the tree changes. The reference is to the member
  // itself, and a later call may refill it.
  const std::vector<Node*>& items() {
    Document* d = root_->document();
    // Lists that depend on attributes follow every edit; the others only nodes coming and going.
    bool attributes = kind_ == CollectionKind::Links || kind_ == CollectionKind::Name;
    std::uint64_t v = d ? (attributes ? d->treeVersion() : d->structureVersion()) : 0;
    if (valid_ && v == version_) return items_;
    items_.clear();
    // Direct children need only the sibling chain, with no descent into the subtree.
    if (kind_ == CollectionKind::Children) {
      for (Node* c = root_->firstChild(); c; c = c->nextSibling())
        if (c->isElement()) items_.push_back(c);
    } else {
      // The walk begins at the first child and is bounded by root_, so the root is never part of
      // its own list.
      for (Node* n = root_->firstChild(); n; n = n->nextInTree(root_.get()))
        if (wanted(*n)) items_.push_back(n);
    }
    version_ = v;
    valid_ = true;
    return items_;
  }

  Ref<Node> root_;
  CollectionKind kind_;
  std::wstring arg_;
  ComPtr<IUnknown> doc_;
  std::vector<Node*> items_;
  std::uint64_t version_ = 0;
  bool valid_ = false;
};

// The live list of a node's direct children, with text and comments included. The length comes
// straight from the parent, while item() uses a cached array so that a loop over the indexes does
// not follow the sibling chain from the start for every call.
class ChildrenCollection final : public ComObject<IHTMLDOMChildrenCollection> {
 public:
  explicit ChildrenCollection(Node* parent) : parent_(parent), doc_(DocKeeper(parent)) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(parent_->childCount());
    return S_OK;
  }
  HRESULT item(LONG index, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Tested against the live child count, not the cached array, which may be stale at this point.
    // The rebuild below then brings the array to that same length.
    if (index < 0 || static_cast<std::size_t>(index) >= parent_->childCount()) return E_INVALIDARG;
    Document* d = parent_->document();
    if (!valid_ || version_ != d->structureVersion()) {
      items_.clear();
      for (Node* c = parent_->firstChild(); c; c = c->nextSibling()) items_.push_back(c);
      version_ = d->structureVersion();
      valid_ = true;
    }
    *out = NodeObject::ForNode(items_[index]).detach();
    return S_OK;
  }

 private:
  Ref<Node> parent_;
  ComPtr<IUnknown> doc_;
  std::vector<Node*> items_;
  std::uint64_t version_ = 0;
  bool valid_ = false;
};

// Keeps no copy of the sheet list: length and item read the document's current sheets, so an index
// is good only until sheets are added or removed.
class StyleSheetsCollection final : public ComObject<IHTMLStyleSheetsCollection> {
 public:
  explicit StyleSheetsCollection(DocumentObject* d) : d_(d) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(d_->doc().styleSheets().sheets().size());
    return S_OK;
  }
  HRESULT item(VARIANT* index, VARIANT* out) override {
    if (!index || !out) return E_POINTER;
    *out = VARIANT();
    long i = index->vt == VT_I2 ? index->iVal : index->lVal;
    if (index->vt != VT_I4 && index->vt != VT_INT && index->vt != VT_I2) return E_INVALIDARG;
    const auto& sheets = d_->doc().styleSheets().sheets();
    if (i < 0 || static_cast<std::size_t>(i) >= sheets.size()) return E_INVALIDARG;
    auto s = StyleSheetObjectFor(sheets[i], d_.get());
    *out = VARIANT::FromDispatch(s.get());
    return S_OK;
  }

 private:
  ComPtr<DocumentObject> d_;
};

// A fixed copy of one rectangle, its edges passed on unchanged.
class RectObject final : public ComObject<IHTMLRect> {
 public:
  explicit RectObject(const Rect& r) : r_(r) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_left(LONG* out) override { return put(out, r_.left); }
  HRESULT get_top(LONG* out) override { return put(out, r_.top); }
  HRESULT get_right(LONG* out) override { return put(out, r_.right); }
  HRESULT get_bottom(LONG* out) override { return put(out, r_.bottom); }

 private:
  static HRESULT put(LONG* out, long v) {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(v);
    return S_OK;
  }
  Rect r_;
};

// Owns the rectangles it was given, and item() wraps the chosen one in a new object, so asking
// twice for the same index gives two distinct objects.
class RectCollection final : public ComObject<IHTMLRectCollection> {
 public:
  explicit RectCollection(std::vector<Rect> r) : rects_(std::move(r)) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(rects_.size());
    return S_OK;
  }
  HRESULT item(VARIANT* index, VARIANT* out) override {
    if (!index || !out) return E_POINTER;
    *out = VARIANT();
    long i = index->vt == VT_I2 ? index->iVal : index->lVal;
    if (i < 0 || static_cast<std::size_t>(i) >= rects_.size()) return E_INVALIDARG;
    *out = VARIANT::FromDispatch(MakeRect(rects_[i]).get());
    return S_OK;
  }

 private:
  std::vector<Rect> rects_;
};

}  // namespace

// A null root gives a null pointer, not an empty list, so callers that may have no root must test
// the result.
ComPtr<IHTMLElementCollection> MakeElementCollection(Node* root, CollectionKind kind, std::wstring arg) {
  if (!root) return nullptr;
  return ComPtr<IHTMLElementCollection>(vl::MakeCom<ElementCollection>(root, kind, std::move(arg)).get());
}
ComPtr<IHTMLDOMChildrenCollection> MakeChildrenCollection(Node* parent) {
  return ComPtr<IHTMLDOMChildrenCollection>(vl::MakeCom<ChildrenCollection>(parent).get());
}
ComPtr<IHTMLStyleSheetsCollection> MakeStyleSheetsCollection(DocumentObject* doc) {
  return ComPtr<IHTMLStyleSheetsCollection>(vl::MakeCom<StyleSheetsCollection>(doc).get());
}
ComPtr<IHTMLRect> MakeRect(const Rect& r) { return ComPtr<IHTMLRect>(vl::MakeCom<RectObject>(r).get()); }
ComPtr<IHTMLRectCollection> MakeRectCollection(std::vector<Rect> rects) {
  return ComPtr<IHTMLRectCollection>(vl::MakeCom<RectCollection>(std::move(rects)).get());
}

}  // namespace vl::html
