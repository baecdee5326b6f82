/*
 * Keeps a fixed, process-wide array of page contexts that tie a browser's page to its event sinks
 * and its selection. AttachPage takes a slot, clears what belonged to an earlier document and
 * connects the requested sinks. Events come back through the Deliver methods, which find the slot
 * by its sink and pass the event to the selection, until DetachPages takes the slots apart. One
 * mutex guards the array, and lookups see only slots taken on the calling thread.
 */
#include "host/PageContextTable.h"

#include <mutex>

#include "host/BrowserTable.h"
#include "host/DocumentEventHandlerC.h"
#include "host/SinkConnection.h"
#include "host/WindowEventHandlerC.h"

namespace {

// Not recursive: the helpers ending in Locked expect it to be held, and code called under it must
// not come back into this table.
std::mutex g_lock;
ClipSubContext g_slots[PageContextTable::kSize];
int g_count = 0;

bool Mine(const ClipSubContext& s) { return s.browser && s.thread == std::this_thread::get_id(); }

template <class Pred>
int FindLocked(Pred pred) {
  for (int i = 0; i < g_count; ++i)
    if (Mine(g_slots[i]) && pred(g_slots[i])) return i;
  return -1;
}

int FindByIdentityLocked(IUnknown* identity) {
  if (!identity) return -1;
  // COM promises one pointer per object only for IUnknown, so browsers are compared by identity
  // and not by their IWebBrowser2 pointers.
  return FindLocked([identity](const ClipSubContext& s) { return s.identity.get() == identity; });
}

// The slot of that browser, taken from the free ones when it has none; -1 when all are used.
int TakeSlot(IWebBrowser2* browser) {
  // Both references are declared before the lock, so when they are not moved into a slot they are
  // released after it is dropped.
  ComPtr<IWebBrowser2> held(browser);
  ComPtr<IUnknown> identity = IdentityOf(browser);
  if (!identity) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  int index = FindByIdentityLocked(identity.get());
  if (index >= 0) return index;
  // Looks past g_count as well and takes the lowest free slot: with 0 and 2 in use, the next
  // browser gets 1.
  for (int i = 0; i < PageContextTable::kSize; ++i) {
    if (g_slots[i].browser) continue;
    g_slots[i].browser = std::move(held);
    g_slots[i].identity = std::move(identity);
    g_slots[i].thread = std::this_thread::get_id();
    // Counted at once: a slot that keeps its browser without a document must still be found.
    if (i + 1 > g_count) g_count = i + 1;
    return i;
  }
  return -1;
}

ComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2* browser) {
  ComPtr<IDispatch> dispatch;
  if (!browser || FAILED(browser->get_Document(dispatch.put())) || !dispatch) return {};
  return dispatch.As<IHTMLDocument2>();
}

// Frees one slot: its content is taken out under the lock and torn down without it.
void FreeSlot(int index, IUnknown* expectedIdentity) {
  ClipSubContext taken;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    ClipSubContext& slot = g_slots[index];
    // The lock was free since the caller chose this index, so the slot may have been emptied or
    // given to another browser; the identity shows whether it is still the same page.
    if (!Mine(slot) || slot.identity.get() != expectedIdentity) return;
    taken.TakeFrom(slot);
  }
  // Teardown that came back into the table while the mutex was held would deadlock.
  taken.Free();
}

void ConnectDocumentSink(ClipSubContext& slot, IHTMLDocument2* document) {
  // Cookie 0 means not connected. Attaching a page again therefore adds no second sink, and a
  // failed connection is tried again at the next attach.
  if (slot.documentCookie != 0) return;
  auto sink = vl::MakeCom<DocumentEventHandlerC>();
  // Connected without the lock. An event that arrives before the sink is stored below finds no
  // slot and gets DISP_E_MEMBERNOTFOUND.
  DWORD cookie = ConnectSink(document, DIID_HTMLDocumentEvents2, static_cast<IDispatch*>(sink.get()));
  if (cookie == 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  slot.documentSink = sink.get();
  slot.documentCookie = cookie;
  slot.connectedDocument = document;
}

void ConnectWindowSink(ClipSubContext& slot, IHTMLWindow2* window) {
  if (slot.windowCookie != 0 || !window) return;
  auto sink = vl::MakeCom<WindowEventHandlerC>();
  DWORD cookie = ConnectSink(window, DIID_HTMLWindowEvents2, static_cast<IDispatch*>(sink.get()));
  if (cookie == 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  slot.windowSink = sink.get();
  slot.windowCookie = cookie;
  slot.connectedWindow = window;
}

void EnsureSelection(ClipSubContext& slot, IHTMLDocument2* document) {
  // Both sinks of a page share one selection, so the second request keeps the first one's.
  if (slot.selection) return;
  ClipSelection* created = ClipSelection::Create(document);
  std::lock_guard<std::mutex> lock(g_lock);
  slot.selection = created;
}

}  // namespace

int PageContextTable::AttachPage(IWebBrowser2* browser, int flags) {
  int index = TakeSlot(browser);
  if (index < 0) return -1;
  ClipSubContext& slot = g_slots[index];
  ComPtr<IHTMLDocument2> document = DocumentOf(browser);
  // The slot stays taken although -1 is returned; a later attach of the same browser finds it
  // again, and DetachPages frees it.
  if (!document) return -1;
  // A page attached again after its browser loaded another document starts afresh.
  if (slot.selection && !slot.selection->BelongsTo(document.get())) slot.Reset();
  ComPtr<IHTMLWindow2> window;
  // The result is not checked here because ConnectWindowSink ignores a null window.
  document->get_parentWindow(window.put());
  if (flags & kDocumentSink) {
    ConnectDocumentSink(slot, document.get());
    EnsureSelection(slot, document.get());
  }
  if (flags & kWindowSink) {
    ConnectWindowSink(slot, window.get());
    EnsureSelection(slot, document.get());
  }
  return index;
}

int PageContextTable::DetachPages(IWebBrowser2* browser) {
  // Keeps the browser alive while the slots that refer to it are freed.
  ComPtr<IWebBrowser2> held(browser);
  ComPtr<IUnknown> identity = IdentityOf(browser);
  int own;
  std::vector<std::pair<int, ComPtr<IUnknown>>> frames;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    own = FindByIdentityLocked(identity.get());
    if (own < 0) return -1;
  }
  // PagesOf takes the lock itself, so it must not be held here. The browser's own slot is skipped
  // because it is freed last.
  for (int index : PagesOf(browser)) {
    if (index == own) continue;
    std::lock_guard<std::mutex> lock(g_lock);
    // Holding the identity keeps its address from being reused by a new object, so the check in
    // FreeSlot stays reliable.
    frames.emplace_back(index, g_slots[index].identity);
  }
  for (auto& [index, frameIdentity] : frames) FreeSlot(index, frameIdentity.get());
  FreeSlot(own, identity.get());
  return own;
}

std::vector<int> PageContextTable::PagesOf(IWebBrowser2* browser) {
  std::vector<std::pair<int, IWebBrowser2*>> used;
  {
    // The candidates are copied under the lock and the ownership question is asked after it.
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < g_count; ++i)
      if (Mine(g_slots[i]) && g_slots[i].selection) used.emplace_back(i, g_slots[i].browser.get());
  }
  // Only this thread frees these slots, so their browsers stay alive while we ask them.
  std::vector<int> pages;
  for (auto& [index, pageBrowser] : used)
    if (BrowserTable::BrowserOwnsPage(browser, pageBrowser)) pages.push_back(index);
  return pages;
}

int PageContextTable::FindPageByBrowser(IWebBrowser2* browser) {
  ComPtr<IWebBrowser2> held(browser);
  ComPtr<IUnknown> identity = IdentityOf(browser);
  std::lock_guard<std::mutex> lock(g_lock);
  return FindByIdentityLocked(identity.get());
}

int PageContextTable::FindPageBySelection(const ClipSelection* selection) {
  // Null would match a page attached without sinks, whose selection is still null.
  if (!selection) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  return FindLocked([selection](const ClipSubContext& s) { return s.selection == selection; });
}

int PageContextTable::FindPageByDocumentSink(const DocumentEventHandlerC* sink) {
  if (!sink) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  return FindLocked([sink](const ClipSubContext& s) { return s.documentSink == sink; });
}

int PageContextTable::FindPageByWindowSink(const WindowEventHandlerC* sink) {
  if (!sink) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  return FindLocked([sink](const ClipSubContext& s) { return s.windowSink == sink; });
}

HRESULT PageContextTable::DeliverDocumentEvent(const DocumentEventHandlerC* sink, IHTMLEventObj* event) {
  SelectionRef selection;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    int index = sink ? FindLocked([sink](const ClipSubContext& s) { return s.documentSink == sink; }) : -1;
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    ClipSubContext& slot = g_slots[index];
    // The command processor is made at the page's first document event; window events do not
    // create one.
    if (!slot.processor) slot.processor = new CommandProcessor();
    selection = SelectionRef(slot.selection);
  }
  // Handled without the lock, so the handler may attach, detach or look up pages.
  return selection ? selection->HandleEvent(event) : DISP_E_MEMBERNOTFOUND;
}

HRESULT PageContextTable::DeliverWindowEvent(const WindowEventHandlerC* sink, IHTMLEventObj* event) {
  SelectionRef selection;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    int index = sink ? FindLocked([sink](const ClipSubContext& s) { return s.windowSink == sink; }) : -1;
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    selection = SelectionRef(g_slots[index].selection);
  }
  return selection ? selection->HandleWindowEvent(event) : DISP_E_MEMBERNOTFOUND;
}

ClipSubContext* PageContextTable::Slot(int index) {
  if (index < 0 || index >= kSize) return nullptr;
  std::lock_guard<std::mutex> lock(g_lock);
  // The pointer is used after the lock is dropped. That works because the array is static and only
  // the owning thread frees the slot, so its content holds until that thread detaches or
  // reattaches the page.
  return Mine(g_slots[index]) ? &g_slots[index] : nullptr;
}

int PageContextTable::Count() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_count;
}
