/*
 * Turns a command name into an action on one tab. MatchRoute searches a fixed table from the top
 * and yields a row number and an argument, and RouteCommand runs that row's action with the tab's
 * index in BrowserTable. Commands come in through RunBrowserCommand, from a browser, or
 * RunSelectionCommand, from a selection; both find the owning tab first. Actions on the page go to
 * the handlers or to each page's selection in PageContextTable, so they need the pages that
 * ShowToolbar attaches. CloseToolbar detaches those pages and removes the tab's record, after
 * which the index must not be used for that tab.
 */
#include "toolbar/CommandRouter.h"

#include <functional>

#include "commands/EntryHandlers.h"
#include "commands/TabHistory.h"
#include "dialogs/DialogEntries.h"
#include "host/BrowserTable.h"
#include "host/IEWindows.h"
#include "host/FrameContent.h"
#include "host/PageContextTable.h"
#include "host/ProductIds.h"
#include "output/OutputEntries.h"
#include "selection/ClipSelection.h"
#include "selection/SelectionEntries.h"
#include "settings/Settings.h"
#include "toolbar/ToolboxEntries.h"
#include "toolbar/Toolbox.h"
#include "toolbar/WebLinkEntries.h"

namespace {

using PageFn = std::function<bool(ClipSelection&)>;

// Runs fn on the selection of every page of the tab; 2 when some page was handled, else 1.
CommandResult EveryPage(int index, const PageFn& fn) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(index);
  if (!browser) return kNotHandled;
  bool any = false;
  for (int slot : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(slot);
    SelectionRef selection(page ? page->selection : nullptr);
    // The function runs on each page even after an earlier one has succeeded, so a change reaches
    // all frames of the tab. Pages without a selection are passed over and do not count as
    // handled.
    if (selection && fn(*selection.get())) any = true;
  }
  return any ? kHandled : kNotHandled;
}

// The lambda reports success without looking at the old mode, so the result is kNotHandled only
// for an unknown tab or one where no page has a selection.
CommandResult SetModeEverywhere(int index, SelectMode mode) {
  return EveryPage(index, [mode](ClipSelection& s) {
    s.SetMode(mode);
    return true;
  });
}

// Takes the first slot that holds a page and stops there, even if that page has no selection, so
// the result can be null while later pages have one. The pointer is borrowed from the page.
ClipSelection* FirstPageSelection(int index) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(index);
  if (!browser) return nullptr;
  for (int slot : PageContextTable::PagesOf(browser.get()))
    if (ClipSubContext* page = PageContextTable::Slot(slot)) return page->selection;
  return nullptr;
}

// The first page decides for the whole tab: from the default mode all pages go to tracking, from
// any other mode all go back to default. Pages that had drifted into different modes are therefore
// alike afterwards.
CommandResult ModeSwitch(int index) {
  ClipSelection* first = FirstPageSelection(index);
  if (!first) return kNotHandled;
  return SetModeEverywhere(index, first->Mode() == SelectModeDefault ? SelectModeTrack : SelectModeDefault);
}

// Also drops the tracking state, which Cancel does not, and leaves the selection mode as it is.
CommandResult ClearEverywhere(int index) {
  return EveryPage(index, [](ClipSelection& s) {
    s.RemoveOverlays();
    s.ClearItems();
    s.ForgetTracking();
    return true;
  });
}

// Works in two stages. With items selected in default mode it only clears them; with no items
// anywhere, or when the last page cleared was in another mode, the whole tab also returns to
// default mode. In text mode with items, one call does both.
CommandResult Cancel(int index) {
  ClipSelection* lastWithItems = nullptr;
  CommandResult result = EveryPage(index, [&lastWithItems](ClipSelection& s) {
    if (s.HasItems()) {
      s.RemoveOverlays();
      s.ClearItems();
      lastWithItems = &s;
    }
    // Counts as handled even when the page had no items, because the mode may still be reset
    // below.
    return true;
  });
  if (!lastWithItems || lastWithItems->Mode() != SelectModeDefault) SetModeEverywhere(index, SelectModeDefault);
  return result;
}

// What each page of the tab would undo next.
std::vector<ICommand*> NextUndos(int index) {
  // One entry per page, null where there is no processor. The pointers serve only for comparing
  // two moments and are not followed.
  std::vector<ICommand*> next;
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(index);
  if (!browser) return next;
  for (int slot : PageContextTable::PagesOf(browser.get())) {
    ClipSubContext* page = PageContextTable::Slot(slot);
    next.push_back(page && page->processor ? page->processor->PeekUndo() : nullptr);
  }
  return next;
}

// Takes back every edit of the tab, page by page, as long as any page has something to undo. Every
// pass must take something off a page's history: a page whose undo cannot proceed ends the loop.
void UndoEverything(int index) {
  while (TabHistory::CanUndo(index)) {
    // The tops of all histories are compared before and after one undo. If [c2, d1] becomes [c1,
    // d1], something was taken back and the loop goes on; if it is still [c2, d1], another pass
    // would change nothing and CanUndo alone would keep the loop running forever.
    std::vector<ICommand*> before = NextUndos(index);
    UndoHandler(index);
    if (NextUndos(index) == before) break;
  }
}

// Puts the pages back and clears the selection but leaves the toolbar open, unlike CloseWithUndo.
CommandResult Reset(int index) {
  if (!BrowserTable::BrowserAt(index)) return kNotHandled;
  UndoEverything(index);
  return Cancel(index);
}

// The undo has to come first: CloseToolbar detaches the pages and removes the record, and with
// them goes the way to the histories.
CommandResult CloseWithUndo(int index) {
  if (!BrowserTable::BrowserAt(index)) return kNotHandled;
  UndoEverything(index);
  return CloseToolbar(index);
}

CommandResult SideBarSwitch(int index) { return ShowSideBar(index, !IsSideBarShown(index)); }

// The grab is a temporary edit made for the preview and undone afterwards. If it was not handled,
// the function returns at once, since the undo would otherwise take back an earlier edit of the
// user.
CommandResult GrabPreview(int index) {
  CommandResult grabbed = GrabHandler(index);
  if (grabbed != kHandled) return grabbed;
  PrintPreviewHandler(index);
  return UndoHandler(index);
}

using Action = std::function<CommandResult(int index, const std::wstring& tail)>;

// An exact row must equal the whole name and may carry a fixed argument; a prefix row matches the
// start of the name and hands the rest to its action as the tail.
struct Row {
  const wchar_t* name;
  bool prefix;
  Action action;
  const wchar_t* fixedArgument = nullptr;  // what an exact row hands on instead of a tail
};

// Adapts a function that takes only the tab index to the common signature, dropping the tail.
template <class F>
Action NoTail(F f) {
  return [f](int index, const std::wstring&) { return f(index); };
}

// The order matters twice. A row's position plus one is the number MatchRoute returns, so
// inserting a row renumbers those after it. The first match also wins, so an exact name such as
// command-font-type/ecofont must stand before the prefix command-font-type/, which would otherwise
// hand on "ecofont" instead of the full font name.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {L"command-toolbar-switch", false, NoTail(ToggleToolbar)},
      {L"command-toolbar-switch-quick", false, NoTail(ToggleToolbar)},
      {L"command-toolbar-close", false, NoTail(CloseWithUndo)},
      {L"command-toolbar-show", false, NoTail([](int i) { return ShowToolbar(i, true); })},
      {L"command-toolbar-show2", false, NoTail([](int i) { return ShowToolbar(i, false); })},
      {L"command-sidebar-show", false, NoTail([](int i) { return ShowSideBar(i, true); })},
      {L"command-sidebar-close", false, NoTail([](int i) { return ShowSideBar(i, false); })},
      {L"command-sidebar-switch", false, NoTail(SideBarSwitch)},
      {L"command-toolbar-reload/", true, ReloadToolbox},
      {L"command-toolbar-help", false, NoTail(OpenHelpPage)},
      {L"command-toolbar-config", false, NoTail(RunOptionsDialog)},
      {L"command-toolbar-checkupdate", false, NoTail(OpenUpdatePage)},
      {L"command-toolbar-home", false, NoTail(OpenHomePage)},
      {L"command-toolbar-about", false, NoTail(RunAboutDialog)},
      {L"command-mode-switch", false, NoTail(ModeSwitch)},
      {L"command-mode-track", false, NoTail([](int i) { return SetModeEverywhere(i, SelectModeTrack); })},
      {L"command-mode-text", false, NoTail([](int i) { return SetModeEverywhere(i, SelectModeText); })},
      {L"command-mode-rect", false, NoTail([](int i) { return SetModeEverywhere(i, SelectModeRect); })},
      {L"command-mode-default", false, NoTail([](int i) { return SetModeEverywhere(i, SelectModeDefault); })},
      {L"command-reset", false, NoTail(Reset)},
      {L"command-cancel", false, NoTail(Cancel)},
      {L"command-undo", false, NoTail(UndoHandler)},
      {L"command-redo", false, NoTail(RedoHandler)},
      {L"command-select-more", false,
       NoTail([](int i) { return EveryPage(i, [](ClipSelection& s) { return SelectMore(s) != kNotHandled; }); })},
      {L"command-select-less", false,
       NoTail([](int i) { return EveryPage(i, [](ClipSelection& s) { return SelectLess(s) != kNotHandled; }); })},
      {L"command-select-clear", false, NoTail(ClearEverywhere)},
      {L"command-select-delete", false, NoTail(DeleteHandler)},
      {L"command-select-isolate", false, NoTail(IsolateHandler)},
      {L"command-select-auto", false,
       NoTail([](int i) { return EveryPage(i, [](ClipSelection& s) { return AutoSelect(s) != kNotHandled; }); })},
      {L"command-select-grab", false, NoTail(GrabHandler)},
      {L"command-select-grab-preview", false, NoTail(GrabPreview)},
      {L"command-select-grab-link", false, NoTail(GrabLinkHandler)},
      {L"command-font-type/ecofont", false, FontTypeHandler, L"Spranq eco sans"},
      {L"command-font-type/", true, FontTypeHandler},
      {L"command-font-size/", true, FontSizeHandler},
      {L"command-font-weight/", true, FontWeightHandler},
      {L"command-remove-images", false, NoTail(RemoveImagesHandler)},
      {L"command-remove-background", false, NoTail(RemoveBackgroundHandler)},
      {L"command-remove-style", false, NoTail(RemoveStyleHandler)},
      {L"command-change-width/", true, ChangeWidthHandler},
      {L"command-format/", true, FormatHandler},
      {L"command-print", false, NoTail(PrintHandler)},
      {L"command-print-preview", false, NoTail(PrintPreviewHandler)},
      {L"command-select-grab-links", false, NoTail(RunGrabLinksDialog)},
      {L"command-save-test", false, NoTail(SaveTestSnapshot)},
      {L"command-send-email", false, NoTail(SendPageByEmail)},
      {L"command-send-onenote", false, SendPageToOneNote, L""},
      {L"command-send-onenote/", true, SendPageToOneNote},
      // Beyond the rows the toolbar pages were written for, so their numbers stay.
      {L"command-restore/", true, RestoreHandler},
      {L"command-toolbar-removals", false, NoTail(RunRemovalsDialog)},
      {L"command-toolbar-remember", false, NoTail(RememberHandler)},
      {L"command-toolbar-apply-remembered", false, NoTail(ApplyRememberedHandler)},
  };
  return rows;
}

// Deeper nesting than this is a page loading itself.
constexpr int kMaxFrameDepth = 50;

// The browsers of a document's frame elements, in document order of their tags.
std::vector<ComPtr<IWebBrowser2>> FrameBrowsers(IWebBrowser2* browser) {
  std::vector<ComPtr<IWebBrowser2>> out;
  ComPtr<IDispatch> dispatch;
  if (FAILED(browser->get_Document(dispatch.put())) || !dispatch) return out;
  auto document = dispatch.As<IHTMLDocument3>();
  if (!document) return out;
  // One pass for each tag, so all FRAME elements come before the IFRAME ones. An element that does
  // not offer IWebBrowser2 is left out, and a failed lookup of one tag does not stop the other.
  for (const wchar_t* tag : {L"FRAME", L"IFRAME"}) {
    ComPtr<IHTMLElementCollection> frames;
    if (FAILED(document->getElementsByTagName(tag, frames.put())) || !frames) continue;
    LONG length = 0;
    frames->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
      ComPtr<IDispatch> element;
      frames->item(VARIANT::FromInt(i), VARIANT(), element.put());
      if (auto frame = element.As<IWebBrowser2>()) out.push_back(frame);
    }
  }
  return out;
}

// The tab's page and every frame already loaded in it: frames that finished loading before the
// toolbar was opened send no more events to attach them by. Hidden and empty frames are left out,
// with whatever they hold.
void AttachTabPages(IWebBrowser2* browser, int depth = 0) {
  const int both = PageContextTable::kDocumentSink | PageContextTable::kWindowSink;
  // The depth test spares the tab's own page, which is attached even when it is blank.
  if (depth > 0 && IsBlankOrHiddenFrame(browser)) return;
  // A page that cannot be attached ends the descent, so its frames are not tried. At depth 50 the
  // frame itself is still attached but nothing inside it.
  if (PageContextTable::AttachPage(browser, both) < 0 || depth >= kMaxFrameDepth) return;
  for (auto& frame : FrameBrowsers(browser)) AttachTabPages(frame.get(), depth + 1);
}

// Passes over pages that have no selection, document or address yet, and gives an empty string
// when none has one.
std::wstring FirstDocumentUrl(IWebBrowser2* browser) {
  for (int slot : PageContextTable::PagesOf(browser)) {
    ClipSubContext* page = PageContextTable::Slot(slot);
    if (!page || !page->selection || !page->selection->document()) continue;
    std::wstring url;
    page->selection->document()->get_URL(&url);
    if (!url.empty()) return url;
  }
  return {};
}

}  // namespace

RouteMatch MatchRoute(const std::wstring& name) {
  const auto& rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // For a prefix row, rfind with position 0 looks only at the start of the name.
    // "command-font-size/12" gives the argument "12", and "command-font-size/" alone still
    // matches, with an empty argument. Comparison is case-sensitive.
    if (row.prefix ? name.rfind(row.name, 0) == 0 : name == row.name) {
      std::wstring argument =
          row.prefix ? name.substr(std::wcslen(row.name)) : std::wstring(row.fixedArgument ? row.fixedArgument : L"");
      // Numbers start at 1 so that 0, the value of an empty RouteMatch, can mean no match.
      return {static_cast<int>(i) + 1, std::move(argument)};
    }
  }
  return {};
}

std::vector<std::wstring> RouteNames() {
  std::vector<std::wstring> names;
  for (const Row& row : Rows()) names.emplace_back(row.name);
  return names;
}

// The index goes to the action unchecked; an action that needs the tab looks it up itself.
CommandResult RouteCommand(const std::wstring& name, int browserIndex) {
  RouteMatch match = MatchRoute(name);
  if (match.row == 0) return kNotHandled;
  return Rows()[match.row - 1].action(browserIndex, match.argument);
}

// Tries up to three receivers in turn: the browser's own tab record, the tab that owns it when it
// is a frame, and last the selection of the browser's page. Any result other than kNotHandled ends
// the search, including an error from a handler, so one command is not run twice.
CommandResult RunBrowserCommand(const std::wstring& name, IWebBrowser2* browser) {
  if (!browser) return kNotHandled;
  int index = BrowserTable::FindBrowser(browser);
  CommandResult r = kNotHandled;
  if (index >= 0) {
    r = RouteCommand(name, index);
    if (r != kNotHandled) return r;
  }
  ClipSubContext* page = PageContextTable::Slot(PageContextTable::FindPageByBrowser(browser));
  if (!page) return r;
  if (index < 0) {
    // A frame's page acts for the tab that shows it.
    int owner = BrowserTable::FindOwner(browser);
    if (owner >= 0) {
      r = RouteCommand(name, owner);
      if (r != kNotHandled) return r;
    }
  }
  SelectionRef selection(page->selection);
  return selection ? selection->HandleCommand(name, true) : kNotHandled;
}

// Goes back from the selection to its page, from there to the tab, and then into the table. It
// gives kNotHandled when the selection belongs to no attached page or the page to no recorded tab.
CommandResult RunSelectionCommand(const std::wstring& name, ClipSelection* selection) {
  ClipSubContext* page = PageContextTable::Slot(PageContextTable::FindPageBySelection(selection));
  if (!page) return kNotHandled;
  // The owner is looked up instead of the browser itself, because the page may sit in a frame that
  // has no record of its own.
  int index = BrowserTable::FindOwner(page->browser.get());
  if (index < 0) return kNotHandled;
  return RouteCommand(name, index);
}

// The selection hands the names it does not handle to the router without knowing it.
[[maybe_unused]] const bool kSelectionRouted = (SetSelectionCommandRoute(&RunSelectionCommand), true);

// A toolbox that exists but is hidden counts as closed, so the switch shows it again, and opening
// this way runs the initial operation too.
CommandResult ToggleToolbar(int browserIndex) {
  BrowserRecord* record = BrowserTable::RecordAt(browserIndex);
  if (record && record->toolbox && record->toolbox->IsVisible()) return CloseToolbar(browserIndex);
  return ShowToolbar(browserIndex, true);
}

CommandResult ShowToolbar(int browserIndex, bool runInitialOperation) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  // A tab without the window chain of a known IE version gets its record and nothing else.
  if (CreateOrShowToolbox(browserIndex) != kHandled) return kHandled;
  // The pages must be attached before the initial operation, because the routed commands and the
  // mode change reach the document only through the attached pages.
  AttachTabPages(browser.get());
  if (!runInitialOperation) return kHandled;
  // Pages with an xql: address get the toolbar, but neither the initial operation nor the initial
  // mode.
  if (FirstDocumentUrl(browser.get()).rfind(L"xql:", 0) == 0) return kHandled;
  // 1 selects automatically, 2 grabs, and any other value does nothing. The commands go through
  // the router by name, so they behave just as when clicked.
  long operation = Setting(settings::InitOperation, registry_value::kNoSaveOnExit);
  if (operation == 1) RouteCommand(L"command-select-auto", browserIndex);
  if (operation == 2) RouteCommand(L"command-select-grab", browserIndex);
  long mode = Setting(settings::InitMode, registry_value::kNoSaveOnExit);
  // A stored number outside the known modes is ignored and the pages keep the mode they have. The
  // mode is set after the operation, so it is the one the user starts with.
  if (mode >= SelectModeDefault && mode <= SelectModeRect)
    SetModeEverywhere(browserIndex, static_cast<SelectMode>(mode));
  return kHandled;
}

CommandResult CloseToolbar(int browserIndex) {
  // This reference keeps the browser valid to the end of the function, after its record has been
  // removed.
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  HideToolbox(browserIndex);
  // The selections are cleared while the pages are still attached and the record still exists,
  // since ClearEverywhere finds them through both. Removing the record comes last because the
  // steps before it use the index or the pages.
  ClearEverywhere(browserIndex);
  PageContextTable::DetachPages(browser.get());
  BrowserTable::RemoveBrowser(browser.get());
  return kHandled;
}

CommandResult ShowSideBar(int browserIndex, bool show) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  if (!browser) return kNotHandled;
  VARIANT clsid = VARIANT::FromString(vellora::IdString(vellora::CLSID_SideBar));
  VARIANT visible = VARIANT::FromBool(show);
  VARIANT size;
  size.vt = VT_INT;
  size.intVal = 1;
  // The browser's HRESULT is handed back as the command's result. S_OK is 0 and so differs from
  // kNotHandled, which means RunBrowserCommand takes the command as dealt with and looks no
  // further.
  return browser->ShowBrowserBar(&clsid, &visible, &size);
}

bool IsSideBarShown(int browserIndex) {
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(browserIndex);
  SHANDLE_PTR handle = 0;
  if (!browser || FAILED(browser->get_HWND(&handle)) || !handle) return false;
  HWND bar = FindBrowserBar(reinterpret_cast<HWND>(handle));
  // Each step is guarded because FindWindowExW with a null parent searches the desktop's top-level
  // windows and could return one that has nothing to do with this tab.
  HWND rebar = bar ? FindWindowExW(bar, nullptr, L"ReBarWindow32", nullptr) : nullptr;
  HWND client = rebar ? FindWindowExW(rebar, nullptr, nullptr, L"SideBarClient") : nullptr;
  // The bar's window can outlive being closed, so its existence is not enough; only a visible one
  // counts as shown.
  return client && IsWindowVisible(client);
}
