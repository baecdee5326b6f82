/*
 * Turns a tab index into work on that tab's page contexts. The common route looks up the browser
 * and gives each page a new command of its own through RunOnEveryPage, while undo and redo walk
 * the same pages and let each processor step its own history. Printing is built from the grab and
 * undo handlers, and the removal handlers work on the lists kept in the pages. Without a browser
 * for the tab, a handler returns kNotHandled.
 */
#include "commands/EntryHandlers.h"

#include <functional>

#include "host/CommandResult.h"
#include "commands/CommandFactories.h"
#include "commands/FormatCommand.h"
#include "commands/GrabLinksEntry.h"
#include "commands/PageStyles.h"
#include "commands/ReadableBody.h"
#include "commands/RememberedRemovals.h"
#include "commands/TabHistory.h"
#include "host/BrowserTable.h"
#include "host/TabContent.h"
#include "host/PageContextTable.h"
#include "settings/Messages.h"
#include "settings/Settings.h"
#include "vl/text.h"
#include "vl/windialogs.h"

namespace {

using Factory = std::function<ICommand*()>;
using PageAction = std::function<void(ClipSubContext&)>;

// An index whose slot is empty is passed over, so the action can rely on a real page.
void ForEveryPage(IWebBrowser2* browser, const PageAction& action) {
  for (int index : PageContextTable::PagesOf(browser))
    if (ClipSubContext* page = PageContextTable::Slot(index)) action(*page);
}

// Null when the page has no browser, the browser gives no document, or the document is not an HTML
// one.
ComPtr<IHTMLDocument2> DocumentOf(const ClipSubContext& page) {
  ComPtr<IDispatch> dispatch;
  if (!page.browser || FAILED(page.browser->get_Document(dispatch.put())) || !dispatch) return nullptr;
  return dispatch.As<IHTMLDocument2>();
}

// One new command per page context of the tab.
int RunOnEveryPage(IWebBrowser2* browser, const Factory& create) {
  bool any = false;
  for (int index : PageContextTable::PagesOf(browser)) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (!page) continue;
    ICommand* command = create();
    // A null command ends the loop at once, and the pages after this one are not visited.
    if (!command) return kNotHandled;  // a command that does not exist yet
    page->RunCommand(command);
    any = true;
  }
  return any ? kHandled : kNotHandled;
}

// The shared route of the handlers that need no more than a browser. With stop set, loading is
// halted before the commands run.
int Simple(int browserIndex, bool stop, const Factory& create) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  if (stop) browser->Stop();
  return RunOnEveryPage(browser.get(), create);
}

int Print(int browserIndex, OLECMDID id) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  // Remembered before the grab, because it also decides whether there is a grab to undo after the
  // request.
  bool had = HasSelection(browserIndex);
  // With a selection, the tab is printed as the readable page made from it, and UndoHandler below
  // then takes that step back.
  if (had) GrabHandler(browserIndex);
  // The Print setting rides with the request; without it the printer keeps its own choice.
  VARIANT furniture = VARIANT::FromBool(true);
  const bool headerFooter = Setting(settings::PrintHeaderFooter, registry_value::kNoSaveOnExit) != 0;
  browser->ExecWB(id, OLECMDEXECOPT_DODEFAULT, headerFooter ? &furniture : nullptr, nullptr);
  if (had) UndoHandler(browserIndex);
  return kHandled;
}

}  // namespace

bool HasSelection(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return false;
  for (int index : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(index);
    if (page && page->selection && page->selection->HasItems()) return true;
  }
  return false;
}

// Handled whenever the tab has a browser, with or without history: the key or link is taken.
int UndoHandler(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  // The tab-wide test comes first, then each page is asked again, since one page may have history
  // where another has none.
  if (TabHistory::CanUndo(browserIndex))
    ForEveryPage(browser.get(), [](ClipSubContext& page) {
      if (page.processor && page.processor->CanUndo()) page.UndoLast();
    });
  return kHandled;
}

int RedoHandler(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  if (TabHistory::CanRedo(browserIndex))
    ForEveryPage(browser.get(), [](ClipSubContext& page) {
      if (page.processor && page.processor->CanRedo()) page.RedoNext();
    });
  return kHandled;
}

int DeleteHandler(int browserIndex) {
  // Tested before any command is created, so a delete without a selection adds nothing to the undo
  // history.
  if (!HasSelection(browserIndex)) return kNotHandled;
  return Simple(browserIndex, false, [] { return NewDeleteCommand(); });
}

int IsolateHandler(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  // Stop comes before the selection test, so loading ends even when the handler then refuses for
  // want of a selection.
  browser->Stop();
  if (!HasSelection(browserIndex)) {
    ShowError(kSelectContentMessage);
    return kNotHandled;
  }
  // Runs on every page of the tab, including those without selected items, as one selection
  // anywhere passes the test above.
  return RunOnEveryPage(browser.get(), [] { return NewIsolateCommand(); });
}

int GrabHandler(int browserIndex) {
  return Simple(browserIndex, true, [] { return NewGrabCommand(L""); });
}

int GrabLinkHandler(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  browser->Stop();
  // The tab's title and URL, as the dialog entry takes them: a page without a title takes its frame's.
  std::vector<std::pair<std::wstring, std::wstring>> links{{GetTabTitle(browserIndex), GetTabUrl(browserIndex)}};
  // The page is fetched once, into the one page the user works on, not once for every frame.
  ClipSubContext* page = GrabLinksTargetPage(browser.get());
  // Without a target page no command is created, so nothing is left unowned.
  if (!page) return kNotHandled;
  page->RunCommand(NewGrabLinksCommand(links));
  return kHandled;
}

int RemoveImagesHandler(int browserIndex) {
  return Simple(browserIndex, false, [] { return NewRemoveImageCommand(); });
}
int RemoveBackgroundHandler(int browserIndex) {
  return Simple(browserIndex, false, [] { return NewRemoveBackgroundCommand(); });
}
int RemoveStyleHandler(int browserIndex) {
  return Simple(browserIndex, false, [] { return NewRemoveStyleCommand(); });
}
// The lambda may capture the argument by reference because Simple calls it before returning, and
// each command stores its own copy of the text.
int ChangeWidthHandler(int browserIndex, const std::wstring& width) {
  return Simple(browserIndex, false, [&width] { return NewChangeWidthCommand(width); });
}
int FontTypeHandler(int browserIndex, const std::wstring& family) {
  return Simple(browserIndex, false, [&family] { return NewFontTypeCommand(family); });
}
int FontSizeHandler(int browserIndex, const std::wstring& size) {
  return Simple(browserIndex, false, [&size] { return NewFontSizeCommand(size); });
}
int FontWeightHandler(int browserIndex, const std::wstring& weight) {
  return Simple(browserIndex, false, [&weight] { return NewFontWeightCommand(weight); });
}

int FormatHandler(int browserIndex, const std::wstring& pageStyle) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  // With content selected the selection becomes a readable page in that style.
  if (HasSelection(browserIndex)) {
    // The result is not passed on: with a selection the request counts as handled whatever the
    // pages did.
    RunOnEveryPage(browser.get(), [&pageStyle] { return NewGrabCommand(pageStyle); });
    return kHandled;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "xql:a" gives 0 and passes, while "a xql:" gives npos. Either an earlier readable command or
  // such an address is enough to go on.
  if (!TabHistory::HasReadablePage(browserIndex) && GetTabUrl(browserIndex).rfind(L"xql:", 0) != 0) {
    ShowError(kNotReadableMessage);
    // Counts as handled once the message is shown, unlike the refusal in IsolateHandler.
    return kHandled;
  }
  // An empty style name is kept empty and not resolved.
  const std::wstring name =
      pageStyle.empty() ? pageStyle : readable::ResolveStyleName(pageStyle, readable::DefaultNameCase::Ignored);
  // Looked up once, so all pages of the tab get the same name and text.
  std::wstring text = PageStyles::Instance().GetStyleText(name);
  // A frameset page gets no command at all, so its history (redo included) stays as it was.
  ForEveryPage(browser.get(), [&name, &text](ClipSubContext& page) {
    if (FormatCommand::Formats(DocumentOf(page).get())) page.RunCommand(new FormatCommand(name, text));
  });
  return kHandled;
}

int PrintHandler(int browserIndex) { return Print(browserIndex, OLECMDID_PRINT); }
int PrintPreviewHandler(int browserIndex) { return Print(browserIndex, OLECMDID_PRINTPREVIEW); }

// The entries point into the pages' own lists, so use the result at once, as RestoreHandler does,
// and do not keep it. An entry that is not listed takes no number, so numbers can shift between
// calls.
std::vector<ListedRemoval> TabRemovals(int browserIndex) {
  std::vector<ListedRemoval> out;
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return out;
  // Numbered across the tab's pages, page after page, oldest first.
  for (int index : PageContextTable::PagesOf(browser.get()))
    if (ClipSubContext* page = PageContextTable::Slot(index))
      for (Removal& entry : page->removals)
        if (removal_log::Listed(entry)) out.push_back({page, &entry});
  return out;
}

int RestoreHandler(int browserIndex, const std::wstring& number) {
  wchar_t* end = nullptr;
  const long n = std::wcstol(number.c_str(), &end, 10);
  // The whole text must be a number from 1: "3" passes, "3a" stops at the "a", and "0" and "-1"
  // fall below the range. A number too large for long becomes the largest long, which the size
  // test below turns away.
  if (number.empty() || *end || n < 1) return kNotHandled;
  std::vector<ListedRemoval> listed = TabRemovals(browserIndex);
  if (static_cast<std::size_t>(n) > listed.size()) return kNotHandled;
  // The list is numbered from 1 and the vector from 0, so "1" picks listed[0].
  auto [page, entry] = listed[static_cast<std::size_t>(n - 1)];
  // Checked against the page's current document before the command exists, so a refused restore
  // leaves the history as it was.
  if (!removal_log::Restorable(*entry, DocumentOf(*page).get())) return kNotHandled;
  page->RunCommand(new RestoreCommand(entry));
  return kHandled;
}

namespace {

// The tab's own page (not its frames) and its address.
ClipSubContext* TopPageOf(int browserIndex, std::wstring* url) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return nullptr;
  std::vector<int> pages = PageContextTable::PagesOf(browser.get());
  // The first page context stands for the tab's own page. The address is filled in only when that
  // page exists, so callers test the result before they read it.
  ClipSubContext* page = pages.empty() ? nullptr : PageContextTable::Slot(pages.front());
  if (page) browser->get_LocationURL(url);
  return page;
}

void Inform(const std::wstring& text) { ShowMessage(nullptr, L"", text, MB_OK | MB_ICONINFORMATION); }

// The site the page belongs to; empty, after saying so, for a page without one.
std::wstring SiteOf(const std::wstring& url) {
  std::wstring host = remembered::HostOf(url);
  if (host.empty()) Inform(L"Removals are remembered for a web site: this page has no http or https address.");
  return host;
}

}  // namespace

int RememberHandler(int browserIndex) {
  std::wstring url;
  ClipSubContext* page = TopPageOf(browserIndex, &url);
  if (!page) return kNotHandled;
  const std::wstring host = SiteOf(url);
  // SiteOf has already told the user why, so the request counts as handled.
  if (host.empty()) return kHandled;
  const int kept = remembered::Remember(*page, url);
  // A negative count means the write failed; zero or more is the number of removals kept, and zero
  // is reported like the rest.
  if (kept < 0) ShowError(L"The removals could not be written to " + remembered::FileOf(host) + L".");
  else
    ShowMessage(nullptr, L"",
                L"Remembered " + std::to_wstring(kept) + L" removal(s) for " + host + L", to apply on its next pages.",
                MB_OK | MB_ICONINFORMATION);
  return kHandled;
}

int ApplyRememberedHandler(int browserIndex) {
  std::wstring url;
  ClipSubContext* page = TopPageOf(browserIndex, &url);
  if (!page) return kNotHandled;
  const std::wstring host = SiteOf(url);
  if (host.empty()) return kHandled;
  // Tested first, so that a site with nothing kept gets its own message and not a count of zero.
  if (!remembered::Kept(url)) {
    Inform(L"Nothing is remembered for " + host + L".");
    return kHandled;
  }
  std::vector<std::wstring> skipped;
  // Apply returns how many removals it hid and fills the list with those it skipped. Two applied
  // and one skipped give a message of three lines: the count, the heading and the skipped entry.
  const int applied = remembered::Apply(*page, url, &skipped);
  std::wstring text = L"Applied " + std::to_wstring(applied) + L" remembered removal(s) for " + host + L".";
  if (!skipped.empty()) text += L"\nSkipped, as they match nothing on this page:";
  for (const auto& s : skipped) text += L"\n" + s;
  Inform(text);
  return kHandled;
}
