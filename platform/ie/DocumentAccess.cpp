// The host reaches into the document engine here, and nowhere else.
#include "DocumentAccess.h"

#include <sys/stat.h>

#include <algorithm>

#include "../html/ComObjects.h"
#include "../html/DocumentLayout.h"
#include "../html/InnerText.h"
#include "../html/PageRule.h"
#include "../html/Selector.h"
#include "../html/Serializer.h"
#include "../html/StyleSheet.h"
#include "ResourceLoader.h"
#include "vl/text.h"
#include "vl/url.h"

namespace vl::ie {
namespace {

// Null when the object is not one of the engine's documents; the functions below turn that into
// their own empty answer, such as no addresses, 0 or false.
html::Document* DocOf(IUnknown* document) {
  auto* d = html::DocumentObject::Of(document);
  return d ? &d->doc() : nullptr;
}

}  // namespace

void SetResourceFetcher(IUnknown* document, ResourceFetcher fetch) {
  if (auto* d = DocOf(document)) d->setResourceLoader(std::move(fetch));
}

// Repeated addresses are kept: two images with the same source give two entries.
std::vector<std::wstring> DocumentResourceUrls(IUnknown* document) {
  std::vector<std::wstring> urls;
  auto* d = DocOf(document);
  if (!d) return urls;
  std::wstring base = d->url();
  const auto& elements = d->allElements();
  // Only the first base element that has an href counts. It is resolved against the document's own
  // address, so it may be relative itself.
  for (const html::Element* e : elements)
    if (e->is(L"base") && e->hasAttribute(L"href")) {
      base = vl::CombineUrl(base, e->attributeOr(L"href"));
      break;
    }
  auto add = [&](const html::Element& e, const wchar_t* attribute) {
    // A data: reference carries its content with it, so there is nothing to fetch.
    const std::wstring ref = e.attributeOr(attribute);
    if (!ref.empty() && !ref.starts_with(L"data:")) urls.push_back(vl::CombineUrl(base, ref));
  };
  for (const html::Element* e : elements) {
    if (e->is(L"img") || e->is(L"iframe") || e->is(L"frame") ||
        (e->is(L"input") && vl::EqualsNoCase(e->attributeOr(L"type"), L"image"))) {
      add(*e, L"src");
    } else if (e->is(L"link")) {
      // rel may hold several words in any case, so "Alternate StyleSheet" counts as well.
      const std::wstring rel = vl::ToLowerAscii(e->attributeOr(L"rel"));
      if (rel.find(L"stylesheet") != std::wstring::npos) add(*e, L"href");
    } else if (e->is(L"style")) {
      for (auto& u : SheetResourceUrls(base, vl::ToUtf8(html::TextContent(*e)))) urls.push_back(std::move(u));
    }
  }
  return urls;
}

std::wstring DocumentMarkup(IUnknown* document) {
  auto* d = DocOf(document);
  return d ? html::PageCopyHtml(*d) : std::wstring();
}

std::wstring DocumentText(IUnknown* document) {
  auto* d = DocOf(document);
  if (!d) return {};
  if (auto* body = d->body()) return html::InnerText(*body);
  return html::InnerText(*d);
}

namespace {
// A picture element counts by being there, whether or not it has loaded, and root itself is
// included. Text is worked out only when there is none, and no-break spaces count as blank.
bool ShowsSomething(const html::Element& root) {
  for (const html::Node* n = &root; n; n = n->nextInTree(&root)) {
    const html::Element* e = n->asElement();
    if (e && (e->is(L"img") || e->is(L"video") || e->is(L"canvas") || e->is(L"object") || e->is(L"embed") ||
              e->tag() == L"svg"))
      return true;
  }
  const std::wstring text = html::InnerText(root);
  return text.find_first_not_of(L" \t\r\n\u00a0") != std::wstring::npos;
}
}  // namespace

bool DocumentHasContent(IUnknown* document) {
  auto* d = DocOf(document);
  if (!d || !d->body()) return false;
  // Once one element has the class, the body no longer counts: if all such parts are blank, the
  // page has no content even when a menu around them shows text.
  bool readable = false;
  for (const html::Element* e : d->allElements()) {
    if (!e->hasClass(L"readable_content")) continue;
    readable = true;
    if (ShowsSomething(*e)) return true;
  }
  return !readable && ShowsSomething(*d->body());
}

long CountMatches(IUnknown* document, const std::wstring& selector) {
  auto* d = DocOf(document);
  // Without a document the answer is 0 before the selector is parsed, so -1 speaks only of the
  // selector.
  if (!d) return 0;
  std::vector<html::Selector> list;
  if (!html::ParseSelectorList(selector, &list) || list.empty()) return -1;
  long n = 0;
  // An element is counted once however many selectors of the list it matches.
  for (const html::Element* e : d->allElements())
    if (std::any_of(list.begin(), list.end(), [&](const html::Selector& s) { return s.matches(*e); })) ++n;
  return n;
}

std::optional<double> DocumentPageMargin(IUnknown* document) {
  auto* d = DocOf(document);
  return d ? html::PageMargin(*d) : std::nullopt;
}

std::optional<std::pair<double, double>> DocumentPageSize(IUnknown* document) {
  auto* d = DocOf(document);
  return d ? html::PageSize(*d) : std::nullopt;
}

bool PaintDocumentPdf(IUnknown* document, const std::string& path, const PdfOptions& options) {
  auto* d = DocOf(document);
  auto* layout = d ? html::DocumentLayout::Of(*d) : nullptr;
  return layout && layout->Engine().PaintPdf(path, options);
}

int PaintDocumentPages(IUnknown* document, const std::string& folder) {
  auto* d = DocOf(document);
  auto* layout = d ? html::DocumentLayout::Of(*d) : nullptr;
  if (!layout) return 0;
  const LayoutEngine& engine = layout->Engine();
  // At least 1, as the page count divides by it.
  const int pageHeight = std::max(1, engine.Viewport().height);
  // A runaway page height must not fill the disk with images.
  const int pages = std::clamp((engine.DocumentSize().height + pageHeight - 1) / pageHeight, 1, 200);
  mkdir(folder.c_str(), 0755);
  for (int i = 0; i < pages; ++i) {
    std::string file = folder + "/page-" + std::to_string(i + 1) + ".png";
    // Stops at the first failure and returns the number of pages painted so far: when page-3.png
    // fails, i is 2.
    if (!engine.PaintPng(file, PaintArea::Viewport, 0, i * pageHeight)) return i;
  }
  return pages;
}

}  // namespace vl::ie
