#include "dialogs/DialogEntries.h"

#include "commands/GrabLinksEntry.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/OptionDialog.h"
#include "dialogs/RemovalsDialog.h"
#include "host/BrowserTable.h"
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
int RunGrabLinksDialog(int browserIndex) { return GrabLinksEntry(browserIndex); }
int RunRemovalsDialog(int browserIndex) { return RunRemovals(browserIndex); }
