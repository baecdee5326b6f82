#include "dialogs/DialogEntries.h"

#include "commands/CommandFactories.h"
#include "commands/GrabLinksEntry.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/GrabLinksDialog.h"
#include "dialogs/OptionDialog.h"
#include "host/TabContent.h"
#include "dialogs/RemovalsDialog.h"
#include "host/BrowserTable.h"
#include "host/ClipSubContext.h"
#include "host/CommandResult.h"
#include "toolbar/WebLinkEntries.h"
#include "vl/shdocvw.h"

int RunOptionsDialog(int browserIndex) { return RunOptions(browserIndex); }
int RunAboutDialog(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  SHANDLE_PTR parent = 0;
  if (browser) browser->get_HWND(&parent);
  AboutDialog dialog;
  if (dialog.DoModal(reinterpret_cast<HWND>(parent)) == kAboutCheckUpdateId) return OpenUpdatePage(browserIndex);
  return 2;
}

// One dialog for the tab; the links the user keeps are grabbed into one readable page.
int RunGrabLinksDialog(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  browser->Stop();
  SHANDLE_PTR window = 0;
  browser->get_HWND(&window);
  GrabLinkList list = CandidateLinks(browserIndex, browser.get());
  GrabLinksDialog dialog(list.Links(), IsFetchableUrl(GetTabUrl(browserIndex)));
  if (dialog.DoModal(reinterpret_cast<HWND>(window)) != IDOK) return kHandled;
  list.Replace(dialog.Links());
  // With every link unchecked there is nothing to grab.
  if (list.Links().empty()) return kHandled;
  // The tab may have changed while the dialog ran: the page is looked up afresh.
  if (ClipSubContext* page = GrabLinksTargetPage(browser.get())) page->RunCommand(NewGrabLinksCommand(list.Links()));
  return kHandled;
}
int RunRemovalsDialog(int browserIndex) { return RunRemovals(browserIndex); }
