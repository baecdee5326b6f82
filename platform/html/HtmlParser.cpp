#include "HtmlParser.h"

#include <gumbo.h>

#include <cstring>
#include <memory>

#include "NestingLimit.h"
#include "Utf8.h"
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

bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; }

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (LowerByte(s[at + i]) != word[i]) return false;
  return true;
}

// The charset named by "...; charset=xyz" in a content attribute.
std::string CharsetFromContent(std::string_view content) {
  std::string lower;
  for (char c : content) lower += LowerByte(c);
  std::size_t at = lower.find("charset");
  if (at == std::string::npos) return {};
  at += 7;
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  if (at >= lower.size() || lower[at] != '=') return {};
  ++at;
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  if (at < lower.size() && (lower[at] == '"' || lower[at] == '\'')) {
    char q = lower[at++];
    std::size_t end = lower.find(q, at);
    return end == std::string::npos ? std::string() : lower.substr(at, end - at);
  }
  std::size_t end = at;
  while (end < lower.size() && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t') ++end;
  return lower.substr(at, end - at);
}

// The prescan of the HTML standard, reduced to what matters: <meta charset> and
// <meta http-equiv="content-type" content="...charset=...">, skipping comments.
std::string PrescanCharset(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '<') continue;
    if (s.compare(i, 4, "<!--") == 0) {
      std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return {};
      i = end + 2;
      continue;
    }
    if (!StartsNoCase(s, i + 1, "meta") || i + 5 >= s.size() || !IsSpaceByte(s[i + 5])) continue;
    std::size_t p = i + 5;
    std::string charset, content;
    bool httpEquiv = false;
    while (p < s.size() && s[p] != '>') {
      while (p < s.size() && IsSpaceByte(s[p])) ++p;
      std::size_t nameStart = p;
      while (p < s.size() && s[p] != '=' && s[p] != '>' && !IsSpaceByte(s[p])) ++p;
      std::string name;
      for (std::size_t k = nameStart; k < p; ++k) name += LowerByte(s[k]);
      while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
      std::string value;
      if (p < s.size() && s[p] == '=') {
        ++p;
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
        if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
          char q = s[p++];
          std::size_t end = s.find(q, p);
          if (end == std::string_view::npos) end = s.size();
          value = std::string(s.substr(p, end - p));
          p = end + 1;
        } else {
          std::size_t start = p;
          while (p < s.size() && s[p] != '>' && !IsSpaceByte(s[p])) ++p;
          value = std::string(s.substr(start, p - start));
        }
      }
      if (name.empty() && p < s.size() && s[p] != '>') ++p;
      if (name == "charset" && charset.empty()) charset = value;
      if (name == "content") content = value;
      if (name == "http-equiv") {
        std::string v;
        for (char c : value) v += LowerByte(c);
        httpEquiv = v == "content-type";
      }
    }
    if (!charset.empty()) return charset;
    if (httpEquiv && !content.empty()) {
      std::string c = CharsetFromContent(content);
      if (!c.empty()) return c;
    }
    i = p;
  }
  return {};
}

// The standard prescan reads 1024 bytes; a browser that meets a <meta> charset later in the head
// switches to it and reads the page again. Both come to looking at the head up to the body.
std::string HeadCharset(std::string_view bytes) {
  constexpr std::size_t kPrescan = 1024, kHeadLimit = 64 * 1024;
  if (std::string c = PrescanCharset(bytes.substr(0, std::min(bytes.size(), kPrescan))); !c.empty()) return c;
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kHeadLimit));
  for (std::size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
    if (StartsNoCase(head, at + 1, "body")) {
      head = head.substr(0, at);
      break;
    }
  }
  return head.size() > kPrescan ? PrescanCharset(head) : std::string();
}

unsigned CodePageOfLabel(std::string_view label) {
  std::string trimmed;
  for (char c : label)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') trimmed += LowerByte(c);
  if (trimmed.empty()) return 0;
  if (trimmed == "utf-8" || trimmed == "utf8" || trimmed == "unicode-1-1-utf-8") return 65001;
  if (trimmed == "iso-8859-1" || trimmed == "latin1" || trimmed == "us-ascii" || trimmed == "ascii" ||
      trimmed == "windows-1252" || trimmed == "cp1252")
    return 1252;  // browsers read all of these as windows-1252
  return vl::CodePageFromCharset(trimmed);
}

// windows-1252 is the usual fallback, so it is decoded here without a converter.
void Append1252(std::string_view bytes, std::string* out) {
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::wstring wide;
  wide.reserve(bytes.size());
  for (unsigned char c : bytes) wide.push_back(c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  AppendWideToUtf8(wide, out);
}

// gumbo misses the rule that a 4.01 Transitional or Frameset doctype without a system id is quirks.
bool LegacyQuirks(const GumboDocument& d) {
  if (!d.has_doctype || (d.system_identifier && *d.system_identifier)) return false;
  std::string pub;
  for (const char* p = d.public_identifier; p && *p; ++p) pub += LowerByte(*p);
  return pub.starts_with("-//w3c//dtd html 4.01 transitional//") || pub.starts_with("-//w3c//dtd html 4.01 frameset//");
}

}  // namespace

unsigned DetectCodePage(std::string_view bytes, std::string_view transportCharset) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return 65001;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return 1200;
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) return 1201;
  if (unsigned cp = CodePageOfLabel(transportCharset)) return cp;
  if (unsigned cp = CodePageOfLabel(HeadCharset(bytes))) {
    // A <meta> that claims UTF-16 cannot be right: the prescan just read it as ASCII.
    return cp == 1200 || cp == 1201 ? 65001 : cp;
  }
  return 1252;
}

std::string DecodeToUtf8(std::string_view bytes, unsigned codePage) {
  if (codePage == 65001) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    return std::string(bytes);  // gumbo replaces broken sequences itself
  }
  std::string out;
  if (codePage == 1200 || codePage == 1201) {
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0))
      bytes.remove_prefix(2);
    std::wstring wide;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
      unsigned u = codePage == 1200 ? (hi << 8 | lo) : (lo << 8 | hi);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
        auto lo2 = static_cast<unsigned char>(bytes[i + 2]), hi2 = static_cast<unsigned char>(bytes[i + 3]);
        unsigned u2 = codePage == 1200 ? (hi2 << 8 | lo2) : (lo2 << 8 | hi2);
        if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
          wide.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00)));
          i += 2;
          continue;
        }
      }
      wide.push_back(static_cast<wchar_t>(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u));
    }
    AppendWideToUtf8(wide, &out);
    return out;
  }
  if (codePage != 1252) {
    std::wstring wide;
    if (vl::CodePageToWide(codePage, bytes, &wide)) {
      AppendWideToUtf8(wide, &out);
      return out;
    }
  }
  Append1252(bytes, &out);
  return out;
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
  return ParseDocumentUtf8(DecodeToUtf8(bytes, DetectCodePage(bytes, transportCharset)), std::move(url));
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
