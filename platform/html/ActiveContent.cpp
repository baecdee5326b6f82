/*
 * Finds the attributes and elements that can run script and strips them from a node tree.
 * RemoveActiveContent walks the tree, asking IsActiveElement which elements go with their whole
 * subtree and IsActiveAttribute what to take off the others. Both rest on names and on
 * IsScriptUrl, which reduces a URL to the form a browser reads before looking at its scheme. The
 * tests only read the tree; elements are detached after the walk, so that it can still follow
 * their links.
 */
#include "ActiveContent.h"

#include <string>
#include <vector>

namespace vl::html {
namespace {

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsSchemeChar(wchar_t c) {
  return IsAsciiAlpha(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

// The URL as a URL parser sees it before reading the scheme.
std::wstring Normalized(std::wstring_view url) {
  // Tabs and line breaks go from the middle too, because URL parsers ignore them: "java", a tab
  // and "script:x" still has the scheme "javascript".
  std::wstring s;
  s.reserve(url.size());
  for (wchar_t c : url)
    if (c != L'\t' && c != L'\n' && c != L'\r') s += c;
  std::size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

// The lower-case scheme, or empty when the URL has none (a relative URL).
std::wstring SchemeOf(const std::wstring& s) {
  if (s.empty() || !IsAsciiAlpha(s[0])) return {};
  std::size_t i = 1;
  while (i < s.size() && IsSchemeChar(s[i])) ++i;
  // The scan must stop exactly at a colon. In "a/b:c" it stops at the slash, so the URL is
  // relative.
  if (i >= s.size() || s[i] != L':') return {};
  return LowerAscii(std::wstring_view(s).substr(0, i));
}

// The media type of a data: URL's rest, lower case, without parameters.
std::wstring DataMediaType(std::wstring_view rest) {
  // Ends at the first parameter or at the data: "text/html;charset=utf-8,x" gives "text/html".
  // With neither, the whole rest is the type.
  const std::size_t end = rest.find_first_of(L";,");
  std::wstring type = LowerAscii(rest.substr(0, end));
  std::size_t b = 0, e = type.size();
  while (b < e && static_cast<unsigned>(type[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned>(type[e - 1]) <= 0x20) --e;
  return type.substr(b, e - b);
}

// Markup that runs its own scripts when a frame, object or embed loads it.
bool IsDocumentDataType(const std::wstring& type) {
  // The HTML types are absent because IsScriptUrl has already reported them for every element by
  // the time this is asked.
  return type == L"image/svg+xml" || type == L"text/xml" || type == L"application/xml";
}

// The kind of URL an attribute's value is read as; after any namespace prefix ("xlink:href").
enum class UrlKind { None, Single, List };

// Cuts at the last colon, so "xlink:href" is judged as "href".
std::wstring_view LocalName(std::wstring_view name) {
  const std::size_t colon = name.rfind(L':');
  return colon == std::wstring_view::npos ? name : name.substr(colon + 1);
}

UrlKind UrlKindOf(std::wstring_view name) {
  static const wchar_t* const kSingle[] = {L"href",    L"src",      L"action",   L"formaction", L"background",
                                           L"poster",  L"data",     L"lowsrc",   L"dynsrc",     L"codebase",
                                           L"cite",    L"longdesc", L"usemap",   L"manifest",   L"icon",
                                           L"profile", L"classid",  L"itemtype", L"ping",       L"archive"};
  const std::wstring_view local = LocalName(name);
  if (NameEquals(local, L"srcset") || NameEquals(local, L"imagesrcset")) return UrlKind::List;
  for (const wchar_t* n : kSingle)
    if (NameEquals(local, n)) return UrlKind::Single;
  return UrlKind::None;
}

// srcset: comma-separated candidates, each a URL and an optional descriptor.
bool ListHasScriptUrl(std::wstring_view value) {
  std::size_t start = 0;
  // The bound includes size() so that an empty value or a trailing comma still gives a last, empty
  // candidate; start then passes the end and the loop stops.
  while (start <= value.size()) {
    // A data: URL is split at its own comma as well, but its first piece, such as
    // "data:text/html", still carries the type that decides.
    std::size_t comma = value.find(L',', start);
    if (comma == std::wstring_view::npos) comma = value.size();
    std::wstring candidate = Normalized(value.substr(start, comma - start));
    // Cuts off a descriptor such as "2x". Without one, find_first_of gives npos and the whole
    // candidate is kept.
    const std::size_t space = candidate.find_first_of(L" \f");
    if (IsScriptUrl(candidate.substr(0, space))) return true;
    start = comma + 1;
  }
  return false;
}

bool LoadsDocuments(const Element& e) { return e.is(L"iframe") || e.is(L"frame") || e.is(L"object") || e.is(L"embed"); }

bool IsAnimation(const Element& e) {
  const std::wstring& t = e.tag();
  return e.ns() == Namespace::Svg &&
         (t == L"animate" || t == L"set" || t == L"animateMotion" || t == L"animateTransform" || t == L"animateColor");
}

// An animation writes its values into another attribute: into a handler, or a URL a script URL.
bool AnimationIsActive(const Element& e) {
  const std::wstring target = e.attributeOr(L"attributeName");
  if (IsEventAttribute(target)) return true;
  // The values are tested whatever attribute is targeted. Only "values" is a list, but splitting
  // the others at semicolons does no harm to the test: the scheme and media type of a data: URL
  // come before its first one.
  for (const wchar_t* name : {L"to", L"from", L"by", L"values"}) {
    const std::wstring* v = e.attribute(name);
    if (!v) continue;
    std::size_t start = 0;
    while (start <= v->size()) {
      std::size_t semi = v->find(L';', start);
      if (semi == std::wstring::npos) semi = v->size();
      if (IsScriptUrl(std::wstring_view(*v).substr(start, semi - start))) return true;
      start = semi + 1;
    }
  }
  return false;
}

}  // namespace

bool IsScriptUrl(std::wstring_view url) {
  const std::wstring s = Normalized(url);
  const std::wstring scheme = SchemeOf(s);
  if (scheme.empty()) return false;
  if (scheme == L"javascript" || scheme == L"vbscript" || scheme == L"livescript") return true;
  if (scheme != L"data") return false;
  // Skips the five characters of "data:"; Normalized has already removed blanks before it.
  const std::wstring type = DataMediaType(std::wstring_view(s).substr(5));
  return type == L"text/html" || type == L"application/xhtml+xml";
}

// Goes by the first two letters, in either case, and not by a list of events, so a handler with an
// unfamiliar name counts too. Some names that are no handlers, such as "once", also match.
bool IsEventAttribute(std::wstring_view name) {
  const std::wstring_view local = LocalName(name);
  return local.size() >= 2 && (local[0] == L'o' || local[0] == L'O') && (local[1] == L'n' || local[1] == L'N');
}

// The name is enough for handlers and srcdoc; the value is read only when the name is one that
// holds URLs.
bool IsActiveAttribute(const Element& e, const Attribute& a) {
  if (IsEventAttribute(a.name)) return true;
  if (NameEquals(LocalName(a.name), L"srcdoc")) return true;  // a whole page of its own
  switch (UrlKindOf(a.name)) {
    case UrlKind::None:
      return false;
    case UrlKind::List:
      return ListHasScriptUrl(a.value);
    case UrlKind::Single:
      break;
  }
  if (IsScriptUrl(a.value)) return true;
  // SVG and XML data count only where they load as a document. The same URL in an img's src is
  // kept.
  if (!LoadsDocuments(e)) return false;
  const std::wstring s = Normalized(a.value);
  return SchemeOf(s) == L"data" && IsDocumentDataType(DataMediaType(std::wstring_view(s).substr(5)));
}

bool IsActiveElement(const Element& e) {
  if (NameEquals(e.tag(), L"script")) return true;
  // A refresh can take the page to another URL without any action by the user, so it is active
  // whatever its content says.
  if (e.is(L"meta") && NameEquals(e.attributeOr(L"http-equiv"), L"refresh")) return true;
  return IsAnimation(e) && AnimationIsActive(e);
}

void RemoveActiveContent(Node& root) {
  std::vector<Element*> doomed;
  std::vector<std::wstring> names;
  for (Node* n = &root; n;) {
    Element* e = n->asElement();
    // The root belongs to the caller and is not detached: it goes on to the attribute step and is
    // dealt with after the loop.
    if (e && IsActiveElement(*e) && n != &root) {
      doomed.push_back(e);
      // The subtree leaves with its element, so its nodes need no test, and no entry in doomed
      // lies inside another.
      n = n->nextSkippingChildren(&root);
      continue;
    }
    if (e) {
      // Names are copied first because removing an attribute would change the list being iterated.
      names.clear();
      for (const Attribute& a : e->attributes())
        if (IsActiveAttribute(*e, a)) names.push_back(a.name);
      for (const auto& name : names) e->removeAttribute(name);
    }
    n = n->nextInTree(&root);
  }
  for (Element* e : doomed) e->removeFromParent();
  // An active root is emptied in place: the caller keeps the node, without attributes or children.
  if (Element* e = root.asElement(); e && IsActiveElement(*e)) {
    std::vector<std::wstring> all;
    for (const Attribute& a : e->attributes()) all.push_back(a.name);
    for (const auto& name : all) e->removeAttribute(name);
    e->removeAllChildren();
  }
}

}  // namespace vl::html
