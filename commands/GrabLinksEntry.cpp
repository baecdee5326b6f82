#include "commands/GrabLinksEntry.h"

#include "commands/GrabLinksMarkup.h"
#include "document/ElementUtils.h"
#include "host/TabContent.h"
#include "document/Urls.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "selection/ClipSelection.h"
#include "settings/Settings.h"
#include "vl/text.h"

namespace {

// Frames inside frames deeper than this are a page loading itself.
constexpr int kMaxFrameDepth = 50;

// The page's selected elements in document order, or its body when nothing is selected.
std::vector<ComPtr<IHTMLElement>> LinkRoots(ClipSelection& selection) {
  std::vector<ComPtr<IHTMLElement>> roots = selection.ElementsInDocumentOrder();
  if (!roots.empty()) return roots;
  ComPtr<IHTMLElement> body;
  if (IHTMLDocument2* document = selection.document()) document->get_body(body.put());
  if (body) roots.push_back(body);
  return roots;
}

std::wstring DocumentUrl(IHTMLDocument2* document) {
  std::wstring url;
  if (document) document->get_URL(&url);
  return url;
}

ClipSubContext* PageOf(IWebBrowser2* browser) {
  ClipSubContext* page = PageContextTable::Slot(PageContextTable::FindPageByBrowser(browser));
  return page && page->selection && page->selection->document() ? page : nullptr;
}

// The page's anchors and, at the place of each frame that has a page context, that frame's anchors,
// all in document order. Frames without a page context (hidden or blank ones) add nothing.
void AddPageInDocumentOrder(GrabLinkList& list, ClipSubContext& page, int depth) {
  IHTMLDocument2* document = page.selection->document();
  const std::wstring url = DocumentUrl(document);
  ComPtr<IHTMLElement> body;
  document->get_body(body.put());
  if (!body) return;
  for (const auto& element : dom::AllOf(body.get())) {
    const std::wstring tag = GetTagName(element.get());
    if (tag == L"a") {
      list.AddAnchor(element.get(), url);
    } else if ((tag == L"iframe" || tag == L"frame") && depth < kMaxFrameDepth) {
      auto frame = element.As<IWebBrowser2>();
      if (ClipSubContext* inner = frame ? PageOf(frame.get()) : nullptr)
        AddPageInDocumentOrder(list, *inner, depth + 1);
    }
  }
}

bool HasBody(ClipSubContext& page) {
  ComPtr<IHTMLElement> body;
  if (FAILED(page.selection->document()->get_body(body.put())) || !body) return false;
  return GetTagName(body.get()) == L"body";
}

// The tab's page and its frames with page contexts, the frames in document order.
void CollectPages(ClipSubContext& page, int depth, std::vector<ClipSubContext*>* out) {
  out->push_back(&page);
  if (depth >= kMaxFrameDepth) return;
  ComPtr<IHTMLElementCollection> all;
  if (FAILED(page.selection->document()->get_all(all.put())) || !all) return;
  for (const auto& element : dom::Elements(all.get())) {
    const std::wstring tag = GetTagName(element.get());
    if (tag != L"iframe" && tag != L"frame") continue;
    auto frame = element.As<IWebBrowser2>();
    if (ClipSubContext* inner = frame ? PageOf(frame.get()) : nullptr) CollectPages(*inner, depth + 1, out);
  }
}

// The pages of the tab that hold a selection, in table order.
std::vector<ClipSubContext*> SelectedPages(IWebBrowser2* browser) {
  std::vector<ClipSubContext*> pages;
  for (int index : PageContextTable::PagesOf(browser))
    if (ClipSubContext* page = PageContextTable::Slot(index); page && page->selection && page->selection->HasItems())
      pages.push_back(page);
  return pages;
}

}  // namespace

bool IsFetchableUrl(const std::wstring& url) {
  if (url.starts_with(L"http://")) return true;
  return url.starts_with(L"https://") && Setting(settings::RequestHttps, registry_value::kNoSaveOnExit).value() != 0;
}

ClipSubContext* GrabLinksTargetPage(IWebBrowser2* browser) {
  if (!browser) return nullptr;
  if (std::vector<ClipSubContext*> selected = SelectedPages(browser); !selected.empty()) return selected.front();
  ClipSubContext* top = PageOf(browser);
  if (!top) return nullptr;
  std::vector<ClipSubContext*> pages;
  CollectPages(*top, 0, &pages);
  for (ClipSubContext* page : pages)
    if (HasBody(*page)) return page;
  return top;
}

GrabLinkList CandidateLinks(int browserIndex, IWebBrowser2* browser) {
  // A page the worker cannot fetch (a file of this machine) is not offered for fetching.
  const std::wstring url = GetTabUrl(browserIndex);
  GrabLinkList list = IsFetchableUrl(url) ? GrabLinkList(GetTabTitle(browserIndex), url) : GrabLinkList();
  if (std::vector<ClipSubContext*> selected = SelectedPages(browser); !selected.empty()) {
    for (ClipSubContext* page : selected)
      list.AddAnchorsBelow(LinkRoots(*page->selection), DocumentUrl(page->selection->document()));
  } else if (ClipSubContext* top = PageOf(browser)) {
    AddPageInDocumentOrder(list, *top, 0);
  }
  return list;
}

GrabLinkList::GrabLinkList(std::wstring title, std::wstring url) { Add(std::move(title), std::move(url)); }

void GrabLinkList::AddAnchorsBelow(const std::vector<ComPtr<IHTMLElement>>& roots, const std::wstring& pageUrl) {
  for (const auto& root : roots)
    for (const auto& anchor : dom::Elements(dom::TagCollection(root.get(), L"A").get()))
      AddAnchor(anchor.get(), pageUrl);
}

void GrabLinkList::AddAnchor(IHTMLElement* anchor, const std::wstring& pageUrl) {
  std::wstring href = dom::Attribute(anchor, L"href");
  // A name-only anchor leads nowhere; a script link would run instead of loading a page.
  if (href == kUndefined || href.empty() || grablinks::IsScriptUrl(href)) return;
  std::wstring text;
  anchor->get_innerText(&text);
  Add(std::move(text), ResolveUrl(pageUrl, href));
}

void GrabLinkList::Add(std::wstring title, std::wstring url) {
  // The address keeps its own letter case for fetching and showing; only the comparison ignores it.
  if (!seen_.insert(vl::ToLowerAscii(url)).second) return;
  links_.emplace_back(std::move(title), std::move(url));
}

void GrabLinkList::Replace(std::vector<Link> links) {
  links_.clear();
  seen_.clear();
  for (auto& [title, url] : links) Add(std::move(title), std::move(url));
}
