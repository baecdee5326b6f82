#include "HtmlParser.h"

#include <gumbo.h>

#include <array>
#include <cstring>
#include <memory>
#include <unordered_set>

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
  char* copy(std::string_view s) {
    char* c = static_cast<char*>(allocate(s.size() + 1));
    std::memcpy(c, s.data(), s.size());
    c[s.size()] = '\0';
    return c;
  }

  bool shieldedControls = false;  // the input's control characters stand in the private-use plane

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
      // gumbo's own lookup wants the bare name, not the tag as written ("<foreignObject ...>").
      GumboStringPiece bare = {name, std::strlen(name)};
      if (const char* svg = gumbo_normalize_svg_tagname(&bare)) return Utf8ToWide(svg);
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
  return ns == GUMBO_NAMESPACE_SVG      ? Namespace::Svg
         : ns == GUMBO_NAMESPACE_MATHML ? Namespace::MathMl
                                        : Namespace::Html;
}

// Foreign attributes keep their prefix ("xlink:href"), so that they survive serialization.
std::wstring QualifiedName(const GumboAttribute& a) {
  std::wstring name = Utf8ToWide(a.name);
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return L"xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML:
      return L"xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return name == L"xmlns" ? name : L"xmlns:" + name;
    default:
      return name;
  }
}

// gumbo turns control characters into U+FFFD, where browsers keep them (so that ids such as "a\x01"
// and "a\x02" stay apart). They pass through gumbo as private-use characters and come back here.
constexpr char32_t kShieldBase = 0x10FF00;

bool IsShielded(unsigned c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

void AppendShield(std::string* out, unsigned c) {
  const char32_t u = kShieldBase + c;
  out->push_back(static_cast<char>(0xF0 | (u >> 18)));
  out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
}

// False, and nothing written, when the input has no control characters.
bool ShieldControls(std::string_view in, std::string* out) {
  // Bytes that may start a control character: C0 ones, DEL, and 0xC2 (the lead of U+0080..U+009F).
  static const auto kSuspect = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 0x80; ++c) t[c] = IsShielded(c);
    t[0xC2] = true;
    return t;
  }();
  std::size_t i = 0;
  auto next = [&] {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (; i < in.size(); ++i) {
      if (!kSuspect[p[i]]) continue;
      if (p[i] != 0xC2) return true;
      if (i + 1 < in.size() && IsShielded(p[i + 1])) return true;
    }
    return false;
  };
  if (!next()) return false;
  out->reserve(in.size() + 64);
  std::size_t copied = 0;
  do {
    out->append(in.substr(copied, i - copied));
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      AppendShield(out, b);
      i += 1;
    } else {
      AppendShield(out, static_cast<unsigned char>(in[i + 1]));
      i += 2;
    }
    copied = i;
  } while (next());
  out->append(in.substr(copied));
  return true;
}

std::wstring Unshielded(const char* utf8, bool shielded) {
  std::wstring w = Utf8ToWide(utf8);
  if (shielded)
    for (wchar_t& c : w)
      if (static_cast<char32_t>(c) >= kShieldBase && static_cast<char32_t>(c) <= kShieldBase + 0x9F)
        c = static_cast<wchar_t>(c - kShieldBase);
  return w;
}

Ref<Node> MakeNode(const GumboNode* g, Document* doc, bool shielded) {
  switch (g->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      return Text::create(doc, Unshielded(g->v.text.text, shielded));
    case GUMBO_NODE_COMMENT:
      return Comment::create(doc, Unshielded(g->v.text.text, shielded));
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = g->v.element;
      Ref<Element> e = Element::create(doc, TagName(el), NamespaceOf(el.tag_namespace));
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        e->appendParsedAttribute(QualifiedName(*a), Unshielded(a->value, shielded));
      }
      return e;
    }
    case GUMBO_NODE_DOCUMENT:
      break;
  }
  return nullptr;
}

bool IsSpecial(const Element& e) {
  static const std::unordered_set<std::wstring> kSpecial = {
      L"address",    L"applet",   L"area",   L"article", L"aside",     L"base",     L"basefont", L"bgsound",
      L"blockquote", L"body",     L"br",     L"button",  L"caption",   L"center",   L"col",      L"colgroup",
      L"dd",         L"details",  L"dir",    L"div",     L"dl",        L"dt",       L"embed",    L"fieldset",
      L"figcaption", L"figure",   L"footer", L"form",    L"frame",     L"frameset", L"h1",       L"h2",
      L"h3",         L"h4",       L"h5",     L"h6",      L"head",      L"header",   L"hgroup",   L"hr",
      L"html",       L"iframe",   L"img",    L"input",   L"keygen",    L"li",       L"link",     L"listing",
      L"main",       L"marquee",  L"menu",   L"meta",    L"nav",       L"noembed",  L"noframes", L"noscript",
      L"object",     L"ol",       L"p",      L"param",   L"plaintext", L"pre",      L"script",   L"search",
      L"section",    L"select",   L"source", L"style",   L"summary",   L"table",    L"tbody",    L"td",
      L"template",   L"textarea", L"tfoot",  L"th",      L"thead",     L"title",    L"tr",       L"track",
      L"ul",         L"wbr",      L"xmp"};
  if (e.ns() == Namespace::Svg) return e.tag() == L"foreignObject" || e.tag() == L"desc" || e.tag() == L"title";
  if (e.ns() == Namespace::MathMl)
    return e.tag() == L"mi" || e.tag() == L"mo" || e.tag() == L"mn" || e.tag() == L"ms" || e.tag() == L"mtext" ||
           e.tag() == L"annotation-xml";
  return kSpecial.count(e.tag()) > 0;
}

// gumbo tells elements it does not know apart by name nowhere: an end tag of one of them closes
// the innermost unknown element, whatever its name ("<x-a><x-b></x-a>" closes x-b only). Such an
// element remembers the end tag that closed it.
struct MisclosedElement {
  Element* element;
  std::wstring endTag;  // lower case
};

std::wstring EndTagName(const GumboStringPiece& piece) {
  if (piece.length < 3 || !piece.data || piece.data[0] != '<' || piece.data[1] != '/') return {};
  std::size_t end = 2;
  while (end < piece.length && !std::strchr(" \t\n\r\f/>", piece.data[end])) ++end;
  return LowerAscii(Utf8ToWide(std::string_view(piece.data + 2, end - 2)));
}

// The tree as the standard's "any other end tag" builds it: the end tag closes the nearest open
// element of its name, unless a special element comes first, when it closes nothing.
void Reclose(const MisclosedElement& m) {
  Element* e = m.element;
  Node* target = nullptr;
  for (Node* n = e->parent(); n && n->isElement(); n = n->parent()) {
    auto* a = static_cast<Element*>(n);
    if (a->ns() == Namespace::Html && a->tag() == m.endTag) {
      target = a;
      break;
    }
    if (IsSpecial(*a)) break;
  }
  if (!target) {
    // Nothing closed: what followed belongs inside the element.
    while (Node* next = e->nextSibling()) e->appendChild(next->removeFromParent());
    return;
  }
  // Everything that followed, up to the target's end, follows the target.
  Node* after = target;
  Node* parentOfTarget = target->parent();
  if (!parentOfTarget) return;
  for (Node* level = e; level != target; level = level->parent()) {
    while (Node* next = level->nextSibling()) {
      Ref<Node> moved = next->removeFromParent();
      Node* raw = moved.get();
      parentOfTarget->insertBefore(std::move(moved), after->nextSibling());
      after = raw;
    }
  }
}

// A <template shadowrootmode> becomes its parent's shadow root in a browser and leaves the tree the
// page shows; this document has no shadow trees, so it is left out.
bool IsDeclarativeShadowRoot(const GumboNode* g, const Node* parent) {
  if (g->type != GUMBO_NODE_TEMPLATE || !parent || !parent->isElement()) return false;
  const GumboAttribute* mode = gumbo_get_attribute(&g->v.element.attributes, "shadowrootmode");
  if (!mode) return false;
  const std::wstring value = LowerAscii(Utf8ToWide(mode->value));
  return value == L"open" || value == L"closed";
}

// Copies gumbo's children of `from` under `to`, depth first with an explicit stack.
void CopyChildren(const GumboNode* from, Node* to, Document* doc, bool shielded) {
  std::vector<MisclosedElement> misclosed;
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
    if (IsDeclarativeShadowRoot(g, f.parent)) continue;
    Ref<Node> n = MakeNode(g, doc, shielded);
    if (!n) continue;
    Node* raw = n.get();
    if (g->type == GUMBO_NODE_ELEMENT && g->v.element.tag == GUMBO_TAG_UNKNOWN &&
        !(g->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG)) {
      std::wstring endTag = EndTagName(g->v.element.original_end_tag);
      auto* element = static_cast<Element*>(raw);
      if (!endTag.empty() && endTag != LowerAscii(element->tag())) misclosed.push_back({element, std::move(endTag)});
    }
    Node* parent = f.parent;
    parent->appendChild(std::move(n));  // `f` may move when the stack grows
    if (const GumboVector* c = childrenOf(g); c && c->length) stack.push_back({c, 0, raw});
  }
  for (const MisclosedElement& m : misclosed) Reclose(m);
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
  // gumbo keeps pointers into its input; the arena holds any copy as long as the output lives.
  std::string limited, shielded;
  if (LimitNesting(utf8, &limited)) utf8 = std::string_view(arena.copy(limited), limited.size());
  if (ShieldControls(utf8, &shielded)) {
    utf8 = std::string_view(arena.copy(shielded), shielded.size());
    arena.shieldedControls = true;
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
  CopyChildren(out->document, doc.get(), doc.get(), arena.shieldedControls);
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
  CopyChildren(out->root, holder.get(), doc, arena.shieldedControls);
  std::vector<Ref<Node>> nodes;
  while (Node* c = holder->firstChild()) nodes.push_back(c->removeFromParent());
  return nodes;
}

}  // namespace vl::html
