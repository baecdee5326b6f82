#include "host/BrowserTable.h"

#include <mutex>
#include <vector>

#include "host/CallbackScope.h"
#include "host/PageContextTable.h"
#include "host/SinkConnection.h"
#include "host/WebBrowserEventHandlerC.h"
#include "toolbar/Toolbox.h"

namespace {

// A parent chain longer than any real page is a loop in the host; stop there.
constexpr int kMaxFrameDepth = 64;

std::mutex g_lock;
BrowserRecord g_records[BrowserTable::kSize];
int g_count = 0;

bool Mine(const BrowserRecord& r) { return r.browser && r.thread == std::this_thread::get_id(); }

// Index of this thread's record with that identity; the lock is held.
int IndexOfLocked(IUnknown* identity) {
  if (!identity) return -1;
  for (int i = 0; i < g_count; ++i)
    if (Mine(g_records[i]) && g_records[i].identity.get() == identity) return i;
  return -1;
}

// Removes the calling thread's records.
void RemoveThreadRecords() {
  std::vector<ComPtr<IWebBrowser2>> mine;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < g_count; ++i)
      if (Mine(g_records[i])) mine.emplace_back(g_records[i].browser.get());
  }
  for (const auto& browser : mine) BrowserTable::RemoveBrowser(browser.get());
}

// The apartments of other threads that still hold records.
std::vector<std::shared_ptr<vl::Apartment>> OtherApartments() {
  std::vector<std::shared_ptr<vl::Apartment>> found;
  std::lock_guard<std::mutex> lock(g_lock);
  for (int i = 0; i < g_count; ++i) {
    auto apartment = g_records[i].apartment.lock();
    if (g_records[i].IsFree() || !apartment || apartment->IsCurrent()) continue;
    bool known = false;
    for (const auto& a : found) known = known || a == apartment;
    if (!known) found.push_back(std::move(apartment));
  }
  return found;
}

// Objects of a thread that has ended may be gone or run code only valid there: what they hold is
// kept here, never released or destroyed.
void Abandon(BrowserRecord&& record) {
  static auto* abandoned = new std::vector<BrowserRecord>();
  abandoned->push_back(std::move(record));
}

}  // namespace

int BrowserTable::FindBrowser(IWebBrowser2* browser) {
  ComPtr<IWebBrowser2> held(browser);
  auto identity = IdentityOf(held.get());
  std::lock_guard<std::mutex> lock(g_lock);
  return IndexOfLocked(identity.get());
}

int BrowserTable::AddBrowser(IWebBrowser2* browser) {
  if (!browser) return -1;
  ComPtr<IWebBrowser2> held(browser);
  ComPtr<IUnknown> identity = IdentityOf(browser);
  if (!identity) return -1;
  int index = -1;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (IndexOfLocked(identity.get()) >= 0) return -1;
    for (int i = 0; i < kSize && index < 0; ++i)
      if (g_records[i].IsFree()) index = i;
    if (index < 0) return -1;
    BrowserRecord& r = g_records[index];
    r.browser = std::move(held);
    r.identity = std::move(identity);
    r.thread = std::this_thread::get_id();
    r.apartment = vl::Apartment::CurrentIfAny();
    if (index + 1 > g_count) g_count = index + 1;
  }
  auto sink = vl::MakeCom<WebBrowserEventHandlerC>();
  DWORD cookie = ConnectSink(browser, DIID_DWebBrowserEvents2, static_cast<IDispatch*>(sink.get()));
  if (cookie != 0) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_records[index].sink = sink.get();
    g_records[index].cookie = cookie;
  }
  return index;
}

int BrowserTable::RemoveBrowser(IWebBrowser2* browser) {
  if (!browser) return -1;
  ComPtr<IWebBrowser2> held(browser);
  PageContextTable::DetachPages(browser);
  auto identity = IdentityOf(browser);
  BrowserRecord taken;
  int index;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    index = IndexOfLocked(identity.get());
    if (index < 0) return -1;
    taken = std::move(g_records[index]);
    g_records[index] = BrowserRecord{};
  }
  if (taken.cookie != 0) DisconnectSink(taken.browser.get(), DIID_DWebBrowserEvents2, taken.cookie);
  // IE's window must not keep calling a procedure of ours once the record is gone.
  if (taken.hookedWindow && taken.savedWindowProc && IsWindow(taken.hookedWindow))
    SetWindowLongPtrW(taken.hookedWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(taken.savedWindowProc));
  DeleteWhenSafe(taken.toolbox);
  return index;
}

void BrowserTable::ReleaseAll() {
  RemoveThreadRecords();
  for (const auto& apartment : OtherApartments())
    if (!apartment->HasEnded()) apartment->Call(&RemoveThreadRecords);  // fails harmlessly when it ends first
  std::lock_guard<std::mutex> lock(g_lock);
  for (BrowserRecord& r : g_records)
    if (!r.IsFree() || r.identity) {
      Abandon(std::move(r));
      r = BrowserRecord{};
    }
}

ComPtr<IWebBrowser2> BrowserTable::FindBrowserBySink(WebBrowserEventHandlerC* sink) {
  IWebBrowser2* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < g_count && !found; ++i)
      if (Mine(g_records[i]) && sink && g_records[i].sink == sink) found = g_records[i].browser.get();
  }
  // Only this thread frees its records, so the pointer is still held by the record.
  return ComPtr<IWebBrowser2>(found);
}

bool BrowserTable::IsToolbarVisible(IWebBrowser2* browser) {
  BrowserRecord* r = RecordAt(FindBrowser(browser));
  return r && r->toolbox && r->toolbox->IsVisible();
}

ComPtr<IWebBrowser2> BrowserTable::BrowserAt(int index) {
  BrowserRecord* r = RecordAt(index);
  return r ? ComPtr<IWebBrowser2>(r->browser.get()) : ComPtr<IWebBrowser2>();
}

BrowserRecord* BrowserTable::RecordAt(int index) {
  if (index < 0 || index >= kSize) return nullptr;
  std::lock_guard<std::mutex> lock(g_lock);
  return Mine(g_records[index]) ? &g_records[index] : nullptr;
}

int BrowserTable::Count() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_count;
}

int BrowserTable::FindOwner(IWebBrowser2* pageBrowser) {
  int direct = FindBrowser(pageBrowser);
  if (direct >= 0 || !pageBrowser) return direct;
  std::vector<std::pair<int, IWebBrowser2*>> mine;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < g_count; ++i)
      if (Mine(g_records[i])) mine.emplace_back(i, g_records[i].browser.get());
  }
  for (auto& [index, browser] : mine)
    if (BrowserOwnsPage(browser, pageBrowser)) return index;
  return -1;
}

bool BrowserTable::BrowserOwnsPage(IWebBrowser2* browser, IWebBrowser2* pageBrowser) {
  if (!browser || !pageBrowser) return false;
  if (vl::SameObject(browser, pageBrowser)) return true;
  ComPtr<IWebBrowser2> current(pageBrowser);
  for (int step = 0; step < kMaxFrameDepth; ++step) {
    ComPtr<IDispatch> parent;
    if (FAILED(current->get_Parent(parent.put())) || !parent) return false;
    if (vl::SameObject(parent.get(), current.get())) return false;
    // A parent that is itself the browser settles it; the browser service of a frame's parent may
    // lead straight to the top and would skip a frame between them.
    if (vl::SameObject(parent.get(), browser)) return true;
    auto provider = parent.As<IServiceProvider>();
    if (!provider) return false;
    ComPtr<IWebBrowser2> next;
    if (FAILED(provider->QueryService(SID_SWebBrowserApp, IWebBrowser2::kIID, next.put_void())) || !next) return false;
    if (vl::SameObject(next.get(), browser)) return true;
    current = next;
  }
  return false;
}
