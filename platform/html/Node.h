// The document tree behind the COM objects: documents, elements, text, comments and doctypes.
// The COM layer, the cascade and the layout bridge all walk these classes. Everything here runs on
// the document's own thread; only the reference count is atomic (COM releases may come late).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct IUnknown;

namespace vl::html {

class Document;
class Element;
class ComputedStyle;
class InlineStyle;

enum class NodeKind : std::uint8_t { Document, Element, Text, Comment, Doctype };

// The class of the add-on's overlay boxes (absolutely placed outlines laid over the page).
inline constexpr std::wstring_view kOverlayClass = L"__classClip";
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

// Intrusive counted reference to a node.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->ref();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U> o) : p_(o.release()) {}
  ~Ref() { reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->unref();
  }
  T* release() { return std::exchange(p_, nullptr); }  // hands the reference to the caller

 private:
  T* p_ = nullptr;
};

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind() const { return kind_; }
  bool isElement() const { return kind_ == NodeKind::Element; }
  bool isText() const { return kind_ == NodeKind::Text; }
  bool isComment() const { return kind_ == NodeKind::Comment; }
  Element* asElement();
  const Element* asElement() const;

  Document* document() const { return document_; }
  Node* parent() const { return parent_; }
  Element* parentElement() const;
  Node* firstChild() const { return first_; }
  Node* lastChild() const { return last_; }
  Node* nextSibling() const { return next_; }
  Node* previousSibling() const { return prev_; }
  std::size_t childCount() const { return childCount_; }
  bool hasChildren() const { return first_ != nullptr; }

  // Text and comment data; a doctype's name.
  const std::wstring& data() const { return data_; }
  void setData(std::wstring data);

  // "#text", "#comment", "#document", the doctype's name, or the element's tag in upper case.
  std::wstring nodeName() const;

  // Tree changes. Moving a node first takes it out of its old place. Each bumps the document version.
  void appendChild(Ref<Node> child);
  void insertBefore(Ref<Node> child, Node* before);  // before == null appends
  Ref<Node> removeFromParent();
  void removeAllChildren();
  // A node can take this child (no cycles, no second doctype or text at the document level).
  bool canTake(const Node* child) const;
  // Inclusive: a node contains itself.
  bool contains(const Node* other) const;
  // A copy owned by the same document; deep copies the whole subtree without recursion.
  Ref<Node> clone(bool deep) const;

  // Pre-order walk inside root without recursion; null at the end.
  Node* nextInTree(const Node* root) const;
  Node* nextSkippingChildren(const Node* root) const;

  // Whether a change here can move the page's boxes: the node is in its document and not inside an
  // overlay box, an element whose class is exactly "__classClip" (the add-on's absolutely placed
  // outlines). Style sheet owners always can, their rules reach the whole page.
  bool affectsPageLayout() const;

  void ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void unref();

  // The COM object currently standing for this node (so a node asked twice gives the same object).
  IUnknown* wrapper() const { return wrapper_; }
  void setWrapper(IUnknown* w) { wrapper_ = w; }

 protected:
  Node(NodeKind kind, Document* doc) : kind_(kind), document_(doc) {}
  virtual ~Node();
  virtual Ref<Node> cloneSelf() const = 0;
  void touch(bool layout = true);  // an attribute or text under this node changed
  // child was added under this node or is about to leave it
  void touchStructure(Node* child, bool added);
  bool holdsStyleSheet() const;
  bool takesOverlayBox(const Node* child) const;
  friend class Document;
  friend class Element;

 private:
  static void destroy(Node* n);
  void link(Node* child, Node* before);
  void unlink(Node* child);

  NodeKind kind_;
  std::atomic<std::uint32_t> refs_{0};
  Document* document_;
  Node* parent_ = nullptr;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* prev_ = nullptr;
  Node* next_ = nullptr;
  std::size_t childCount_ = 0;
  IUnknown* wrapper_ = nullptr;

 protected:
  std::wstring data_;
};

class Text final : public Node {
 public:
  static Ref<Text> create(Document* doc, std::wstring data);

 private:
  using Node::Node;
  Ref<Node> cloneSelf() const override;
};

class Comment final : public Node {
 public:
  static Ref<Comment> create(Document* doc, std::wstring data);

 private:
  using Node::Node;
  Ref<Node> cloneSelf() const override;
};

class Doctype final : public Node {
 public:
  static Ref<Doctype> create(Document* doc, std::wstring name, std::wstring publicId, std::wstring systemId);
  const std::wstring& publicId() const { return publicId_; }
  const std::wstring& systemId() const { return systemId_; }

 private:
  using Node::Node;
  Ref<Node> cloneSelf() const override;
  std::wstring publicId_, systemId_;
};

struct Attribute {
  std::wstring name;  // lower case for HTML elements
  std::wstring value;
};

class Element final : public Node {
 public:
  static Ref<Element> create(Document* doc, std::wstring_view tag, Namespace ns = Namespace::Html);

  // Lower-case local name ("div"); foreign elements keep their own case ("linearGradient").
  const std::wstring& tag() const { return tag_; }
  std::wstring tagNameUpper() const;
  Namespace ns() const { return ns_; }
  bool is(std::wstring_view lowerTag) const { return ns_ == Namespace::Html && tag_ == lowerTag; }

  // Attributes: names compare without regard to case, values as written.
  const std::vector<Attribute>& attributes() const {
    syncStyleAttribute();
    return attrs_;
  }
  const std::wstring* attribute(std::wstring_view name) const;
  bool hasAttribute(std::wstring_view name) const { return attribute(name) != nullptr; }
  std::wstring attributeOr(std::wstring_view name, std::wstring_view fallback = {}) const;
  void setAttribute(std::wstring_view name, std::wstring value);
  bool removeAttribute(std::wstring_view name);  // true when there was one
  // Parser entry: appends without looking for duplicates (the parser already dropped them).
  void appendParsedAttribute(std::wstring name, std::wstring value);

  const std::wstring& id() const;
  const std::wstring& className() const;
  // Class tokens, split on white space; cached until the attribute changes.
  const std::vector<std::wstring>& classes() const;
  bool hasClass(std::wstring_view name) const;

  // The inline style, parsed from the style attribute on first use and kept in step with it.
  InlineStyle& inlineStyle();
  // Called by InlineStyle after it changed: the style attribute is rewritten when next read, so a
  // box restyled several times in a row is serialized once.
  void inlineStyleChanged();

  // Void elements have no end tag; raw-text elements are serialized without escaping.
  bool isVoid() const;
  bool isRawText() const;

  // The cascade's per-element cache (see StyleResolver).
  struct StyleCache;
  StyleCache* styleCache() const { return styleCache_.get(); }
  StyleCache& ensureStyleCache() const;

  ~Element() override;

 private:
  Element(Document* doc, std::wstring tag, Namespace ns);
  Ref<Node> cloneSelf() const override;
  void attributeChanged(std::wstring_view name);
  void syncStyleAttribute() const {
    if (styleAttributeStale_) writeStyleAttribute();
  }
  void writeStyleAttribute() const;

  std::wstring tag_;
  Namespace ns_;
  mutable std::vector<Attribute> attrs_;  // the style attribute is brought in step on every access
  mutable bool styleAttributeStale_ = false;
  mutable std::vector<std::wstring> classes_;
  mutable bool classesValid_ = false;
  std::unique_ptr<InlineStyle> inlineStyle_;
  mutable std::unique_ptr<StyleCache> styleCache_;
};

inline Element* Node::asElement() { return isElement() ? static_cast<Element*>(this) : nullptr; }
inline const Element* Node::asElement() const { return isElement() ? static_cast<const Element*>(this) : nullptr; }
inline Element* Node::parentElement() const { return parent_ ? parent_->asElement() : nullptr; }

// Case-insensitive ASCII comparison of names.
bool NameEquals(std::wstring_view a, std::wstring_view b);
std::wstring LowerAscii(std::wstring_view s);

}  // namespace vl::html
