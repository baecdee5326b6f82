/*
 * Answers a question about a tab by asking the command processor of one page context after
 * another, stopping at the first yes. The public queries differ only in the lambda they hand to
 * AnyPage.
 */
#include "commands/TabHistory.h"

#include "host/BrowserTable.h"
#include "host/PageContextTable.h"

namespace {

template <class Query>
bool AnyPage(int browserIndex, Query query) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return false;
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    // A slot that is empty or has no processor counts as a no.
    if (page && page->processor && query(*page->processor)) return true;
  }
  return false;
}

}  // namespace

bool TabHistory::CanUndo(int browserIndex) {
  return AnyPage(browserIndex, [](CommandProcessor& p) { return p.CanUndo(); });
}
bool TabHistory::CanRedo(int browserIndex) {
  return AnyPage(browserIndex, [](CommandProcessor& p) { return p.CanRedo(); });
}
bool TabHistory::HasReadablePage(int browserIndex) {
  return AnyPage(browserIndex, [](CommandProcessor& p) { return p.HasReadablePage(); });
}
