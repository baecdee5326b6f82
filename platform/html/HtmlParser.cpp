#include "HtmlParser.h"

#include <gumbo.h>

#include <cstring>
#include <memory>

#include "NestingLimit.h"
#include "Utf8.h"
#include "vl/pageencoding.h"
#include "vl/text.h"

namespace vl::html {
namespace {

// gumbo's allocations go to an arena that is dropped in one piece: gumbo's own tree destruction
// recurses once per level and would overflow the stack on deeply nested pages.
class Arena {
 public:
  ~Arena() {
    for (char* b : blocks_) std::free(b);
  }
  void* allocate(std::size_t n) {
    n = (n + 15) & ~std::size_t(15);
    if (n > kBlock / 4) {
      char* big = static_cast<char*>(std::malloc(n));
      if (!big) std::abort();
      blocks_.push_back(big);
      return big;
    }
    if (used_ + n > kBlock || !current_) {
      current_ = static_cast<char*>(std::malloc(kBlock));
      if (!current_) std::abort();
      blocks_.push_back(current_);
      used_ = 0;
    }
    void* p = current_ + used_;
    used_ += n;
    return p;
  }
  static void* Allocate(void* self, size_t n) { return static_cast<Arena*>(self)->allocate(n); }
  static void Free(void*, void*) {}

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<char*> blocks_;
  char* current_ = nullptr;
  std::size_t used_ = 0;
};

std::wstring TagName(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    const char* name = gumbo_normalized_tagname(el.tag);
    if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
      std::string n(name);
      if (const char* svg = gumbo_normalize_svg_tagname(&el.original_tag)) n = svg;
      return Utf8ToWide(n);
    }
    return Utf8ToWide(name);
  }
  // The name as written in the start tag; gumbo's own helper asserts on tags cut short by the
  // end of the input, and elements it made itself have no text at all.
  GumboStringPiece piece = el.original_tag;
  if (piece.length < 2 || !piece.data || piece.data[0] != '<' || piece.data[1] == '/') return L"unknown";
  std::size_t end = 1;
  while (end < piece.length && !std::strchr(" \t\n\r\f/>", piece.data[end])) ++end;
  piece.data += 1;
  piece.length = end - 1;
  std::wstring name = Utf8ToWide(std::string_view(piece.data, piece.length));
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return Utf8ToWide(svg);
    return name;
  }
  return LowerAscii(name);
}

Namespace NamespaceOf(GumboNamespaceEnum ns) {
  return ns == GUMBO_NAMESPACE_SVG ? Namespace::Svg : ns == GUMBO_NAMESPACE_MATHML ? Namespace::MathMl : Namespace::Html;
}

// Foreign attributes keep their prefix ("xlink:href"), so that they survive serialization.
std::wstring QualifiedName(const GumboAttribute& a) {
  std::wstring name = Utf8ToWide(a.name);
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return L"xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML: return L"xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == L"xmlns" ? name : L"xmlns:" + name;
    default: return name;
  }
}

Ref<Node> MakeNode(const GumboNode* g, Document* doc) {
  switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: return Text::create(doc, Utf8ToWide(g->v.text.text));
    case GUMBO_NODE_COMMENT: return Comment::create(doc, Utf8ToWide(g->v.text.text));
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = g->v.element;
      Ref<Element> e = Element::create(doc, TagName(el), NamespaceOf(el.tag_namespace));
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        e->appendParsedAttribute(QualifiedName(*a), Utf8ToWide(a->value));
      }
      return e;
    }
    case GUMBO_NODE_DOCUMENT: break;
  }
  return nullptr;
}

// Copies gumbo's children of `from` under `to`, depth first with an explicit stack.
void CopyChildren(const GumboNode* from, Node* to, Document* doc) {
  struct Frame {
    const GumboVector* children;
    unsigned next;
    Node* parent;
  };
  auto childrenOf = [](const GumboNode* n) -> const GumboVector* {
    if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
    if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
    return nullptr;
  };
  std::vector<Frame> stack;
  if (const GumboVector* c = childrenOf(from)) stack.push_back({c, 0, to});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.children->length) {
      stack.pop_back();
      continue;
    }
    auto* g = static_cast<const GumboNode*>(f.children->data[f.next++]);
    Ref<Node> n = MakeNode(g, doc);
    if (!n) continue;
    Node* raw = n.get();
    Node* parent = f.parent;
    parent->appendChild(std::move(n));  // `f` may move when the stack grows
    if (const GumboVector* c = childrenOf(g); c && c->length) stack.push_back({c, 0, raw});
  }
}

GumboOutput* Parse(Arena& arena, std::string_view utf8, GumboTag context = GUMBO_TAG_LAST,
                   GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::Allocate;
  options.deallocator = &Arena::Free;
  options.userdata = &arena;
  options.max_errors = 0;  // we never read the error list; keeping it costs time and memory
  options.fragment_context = context;
  options.fragment_namespace = ns;
  std::string limited;
  if (LimitNesting(utf8, &limited)) {
    // gumbo keeps pointers into its input; the arena holds the copy as long as the output lives.
    char* copy = static_cast<char*>(arena.allocate(limited.size() + 1));
    std::memcpy(copy, limited.data(), limited.size());
    utf8 = std::string_view(copy, limited.size());
  }
  return gumbo_parse_with_options(&options, utf8.data(), utf8.size());
}

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// gumbo misses the rule that a 4.01 Transitional or Frameset doctype without a system id is quirks.
bool LegacyQuirks(const GumboDocument& d) {
  if (!d.has_doctype || (d.system_identifier && *d.system_identifier)) return false;
  std::string pub;
  for (const char* p = d.public_identifier; p && *p; ++p) pub += LowerByte(*p);
  return pub.starts_with("-//w3c//dtd html 4.01 transitional//") || pub.starts_with("-//w3c//dtd html 4.01 frameset//");
}

}  // namespace

unsigned DetectCodePage(std::string_view bytes, std::string_view transportCharset) {
  return vl::SniffPageEncoding(bytes, transportCharset).codePage;
}

std::string DecodeToUtf8(std::string_view bytes, unsigned codePage) {
  return vl::DecodePageToUtf8(bytes, vl::PageEncoding{codePage});
}

Ref<Document> ParseDocumentUtf8(std::string_view utf8, std::wstring url) {
  Arena arena;
  GumboOutput* out = Parse(arena, utf8);
  Ref<Document> doc = Document::create(std::move(url));
  const GumboDocument& gd = out->document->v.document;
  if (gd.has_doctype)
    doc->appendChild(Doctype::create(doc.get(), Utf8ToWide(gd.name), Utf8ToWide(gd.public_identifier),
                                     Utf8ToWide(gd.system_identifier)));
  doc->setQuirksMode(gd.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS || LegacyQuirks(gd));
  CopyChildren(out->document, doc.get(), doc.get());
  return doc;
}

Ref<Document> ParseDocument(std::string_view bytes, std::wstring url, std::string_view transportCharset) {
  return ParseDocumentUtf8(vl::DecodePageToUtf8(bytes, transportCharset), std::move(url));
}

Ref<Document> ParseDocumentText(std::wstring_view text, std::wstring url) {
  return ParseDocumentUtf8(WideToUtf8(text), std::move(url));
}

std::vector<Ref<Node>> ParseFragment(std::wstring_view markup, const Element& context) {
  Document* doc = context.document();
  GumboTag tag = context.ns() == Namespace::Html ? gumbo_tag_enum(WideToUtf8(context.tag()).c_str()) : GUMBO_TAG_LAST;
  if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_HTML) tag = GUMBO_TAG_BODY;
  if (context.ns() != Namespace::Html) tag = GUMBO_TAG_DIV;
  Arena arena;
  const std::string utf8 = WideToUtf8(markup);  // gumbo's output points into it
  GumboOutput* out = Parse(arena, utf8, tag);
  // For a fragment gumbo hands back an html element holding the parsed nodes.
  Ref<Element> holder = Element::create(doc, L"html");
  CopyChildren(out->root, holder.get(), doc);
  std::vector<Ref<Node>> nodes;
  while (Node* c = holder->firstChild()) nodes.push_back(c->removeFromParent());
  return nodes;
}

}  // namespace vl::html
