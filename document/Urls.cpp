/*
 * Turns relative URLs in a markup tree into absolute ones. FixUrls walks a table of passes and
 * hands each flagged one to RunPass, which collects the elements of one tag and calls that tag's
 * rewrite function on them. The rewrite functions strip the "about:" a detached document puts
 * before relative URLs, then ask ResolveUrl for the result. ResolveUrl is plain string work and
 * touches no document.
 */
#include "document/Urls.h"

#include <vector>

#include "document/ElementUtils.h"

namespace {

constexpr std::size_t kMaxSchemeLength = 11;
constexpr std::wstring_view kAbout = L"about:";

// A document parsed from a string reports relative URLs as "about:" followed by the URL.
std::wstring WithoutAbout(const std::wstring& url) { return url.starts_with(kAbout) ? url.substr(kAbout.size()) : url; }

// The base without its query and fragment: a "/" in them is not part of the path.
std::wstring_view PathPart(std::wstring_view base) { return base.substr(0, base.find_first_of(L"?#")); }

using Rewrite = void (*)(IHTMLElement*, const std::wstring& base);

// Writes src back even when ResolveUrl changed nothing, so the "about:" prefix goes in that case
// too.
void FixImage(IHTMLElement* img, const std::wstring& base) {
  std::wstring src = dom::Attribute(img, L"src");
  if (src == kUndefined || src.empty() || src.starts_with(L"about:blank")) return;
  img->setAttribute(L"src", VARIANT::FromString(ResolveUrl(base, WithoutAbout(src))), 0);
}

// Here url has already lost its "about:" prefix, so an address that resolves to itself leaves the
// attribute untouched.
void WriteIfChanged(IHTMLElement* e, const wchar_t* name, const std::wstring& base, const std::wstring& url) {
  std::wstring resolved = ResolveUrl(base, url);
  if (resolved != url) e->setAttribute(name, VARIANT::FromString(resolved), 0);
}

void FixAnchor(IHTMLElement* a, const std::wstring& base) {
  std::wstring href = dom::Attribute(a, L"href");
  // An anchor without href is a target, not a link: it stays one.
  if (href == kUndefined || href.empty() || href.starts_with(L"about:blank") || href.starts_with(L"#")) return;
  WriteIfChanged(a, L"href", base, WithoutAbout(href));
}

void FixLink(IHTMLElement* link, const std::wstring& base) {
  std::wstring href = dom::Attribute(link, L"href");
  if (href == kUndefined || href.empty()) return;
  WriteIfChanged(link, L"href", base, WithoutAbout(href));
}

// The address belongs to the sheet object, not to an attribute of the element. A sheet without an
// address, such as inline rules, is left alone.
void FixStyleSheet(IHTMLElement* style, const std::wstring& base) {
  auto element = ComPtr<IHTMLElement>(style).As<IHTMLStyleElement>();
  ComPtr<IHTMLStyleSheet> sheet;
  BSTR href;
  if (!element || FAILED(element->get_styleSheet(sheet.put())) || !sheet || FAILED(sheet->get_href(&href)) ||
      href.empty())
    return;
  std::wstring url = WithoutAbout(href);
  std::wstring resolved = ResolveUrl(base, url);
  if (resolved != href) sheet->put_href(resolved);
}

int RunPass(IHTMLElement* element, const wchar_t* tag, const std::wstring& base, Rewrite rewrite) {
  ComPtr<IHTMLElementCollection> found = dom::TagCollection(element, tag);
  if (!found) return -1;
  // The elements are gathered before the first rewrite, so the loop does not depend on the live
  // collection.
  auto elements = dom::Elements(found.get());
  for (const auto& e : elements) rewrite(e.get(), base);
  return static_cast<int>(elements.size());
}

}  // namespace

std::wstring ResolveUrl(const std::wstring& base, const std::wstring& url) {
  std::size_t colon = url.find(L':');
  // A colon at index 1 to 11 is taken as the end of a scheme. In "page.html?t=1:2" it sits at 13,
  // so that URL still counts as relative.
  if (colon != std::wstring::npos && colon > 0 && colon <= kMaxSchemeLength) return url;
  std::size_t sep = base.find(L"://");
  if (sep == std::wstring::npos || sep == 0) return url;
  std::wstring_view prefix(base.data(), sep);
  if (url.starts_with(L"//")) return std::wstring(prefix) + L":" + url;  // protocol-relative: same scheme
  std::wstring_view path = PathPart(base);
  std::size_t hostStart = sep + 3;
  if (url.starts_with(L"/")) {
    std::size_t hostEnd = std::min(path.size(), std::max(hostStart, path.find(L'/', hostStart)));
    return std::wstring(base.substr(0, hostEnd)) + url;
  }
  if (path.ends_with(L'/')) return std::wstring(path) + url;
  std::size_t lastSlash = path.rfind(L'/');
  if (lastSlash != std::wstring_view::npos && lastSlash >= hostStart)
    return std::wstring(path.substr(0, lastSlash + 1)) + url;
  return std::wstring(path) + L"/" + url;
}

int FixUrls(IHTMLElement* element, const std::wstring& baseUrl, LONG flags) {
  struct Pass {
    LONG bit;
    const wchar_t* tag;
    Rewrite rewrite;
  };
  static const Pass kPasses[] = {{kFixImages, L"IMG", &FixImage},
                                 {kFixAnchors, L"A", &FixAnchor},
                                 {kFixLinks, L"LINK", &FixLink},
                                 {kFixStyleSheets, L"STYLE", &FixStyleSheet}};
  // A pass that could not run adds -1: five images and a failed anchor pass give 4.
  int total = 0;
  for (const Pass& pass : kPasses)
    if (flags & pass.bit) total += RunPass(element, pass.tag, baseUrl, pass.rewrite);
  return total;
}
