#include "commands/GrabLinksEntry.h"

#include "host/CommandResult.h"
#include "commands/CommandFactories.h"
#include "commands/GrabLinksMarkup.h"
#include "dialogs/GrabLinksDialog.h"
#include "document/ElementUtils.h"
#include "document/TabContent.h"
#include "document/Urls.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "selection/ClipSelection.h"
#include "vl/text.h"

namespace {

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

}  // namespace

GrabLinkList::GrabLinkList(std::wstring title, std::wstring url) { Add(std::move(title), std::move(url)); }

void GrabLinkList::AddAnchorsBelow(const std::vector<ComPtr<IHTMLElement>>& roots, const std::wstring& pageUrl) {
  for (const auto& root : roots) {
    for (const auto& anchor : dom::Elements(dom::TagCollection(root.get(), L"A").get())) {
      std::wstring href = dom::Attribute(anchor.get(), L"href");
      // A name-only anchor leads nowhere; a script link would run instead of loading a page.
      if (href == kUndefined || href.empty() || grablinks::IsScriptUrl(href)) continue;
      std::wstring text;
      anchor->get_innerText(&text);
      Add(std::move(text), ResolveUrl(pageUrl, href));
    }
  }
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

int GrabLinksEntry(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  browser->Stop();
  SHANDLE_PTR window = 0;
  browser->get_HWND(&window);
  GrabLinkList list(GetTabTitle(browserIndex), GetTabUrl(browserIndex));
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (!page || !page->selection) continue;
    list.AddAnchorsBelow(LinkRoots(*page->selection), DocumentUrl(page->selection->document()));
    GrabLinksDialog dialog(list.Links());
    if (dialog.DoModal(reinterpret_cast<HWND>(window)) != IDOK) continue;
    list.Replace(dialog.Links());
    // With every link unchecked there is nothing to grab.
    if (list.Links().empty()) continue;
    // The table may have changed while the dialog ran: the page is looked up again.
    if (ClipSubContext* still = PageContextTable::Slot(index); still && still->selection)
      still->RunCommand(NewGrabLinksCommand(list.Links()));
  }
  return kHandled;
}
