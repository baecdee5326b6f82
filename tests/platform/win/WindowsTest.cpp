// Windows and messages: sub-classing, the tree, geometry with WM_NCCALCSIZE, destruction, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "vl/apartment.h"
#include "vl/win.h"

namespace {

// Checks the windowing calls by making windows whose procedures record what they receive, then
// comparing return values, geometry and the order of messages. Records are kept by window in
// globals behind this mutex, since windows made inside a UiThread run their procedure on that
// thread while the test reads from its own. The fixture registers the common class, empties the
// message log before a test and afterwards destroys the windows it tracks; child windows go with
// their parents. Several tests clear the log just before the step they measure, which removes the
// messages of creation.
std::mutex g_logMutex;
std::map<HWND, std::vector<UINT>> g_log;
// Thread that last ran the window's procedure. ClearLog leaves this map alone.
std::map<HWND, std::thread::id> g_threadOf;

void Log(HWND h, UINT msg) {
  std::lock_guard lock(g_logMutex);
  g_log[h].push_back(msg);
  g_threadOf[h] = std::this_thread::get_id();
}
// Returns a copy, so the caller can walk it without the lock while another thread logs. A window
// with no messages gives an empty list.
std::vector<UINT> LogOf(HWND h) {
  std::lock_guard lock(g_logMutex);
  return g_log[h];
}
void ClearLog() {
  std::lock_guard lock(g_logMutex);
  g_log.clear();
}

// WM_USER + 1 answers with twice wParam, so 10 gives 20 and a sender can tell that the reply came
// from here. The rest goes to DefWindowProcW, which keeps the text, sizing and destruction steps
// working.
LRESULT RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  Log(h, msg);
  if (msg == WM_USER + 1) return static_cast<LRESULT>(w) * 2;
  return DefWindowProcW(h, msg, w, l);
}

// A class outlives the test that registers it, so a second registration fails and is accepted if
// the error says the class exists; another error fails the test. The first registration's
// procedure then stays in force.
void EnsureClass(LPCWSTR name, WNDPROC proc) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  }
}

// The rectangle holds edges while CreateWindowExW takes a size: {100, 100, 500, 400} makes a
// window 400 by 300. For a child the edges are relative to the parent's client area.
HWND Make(LPCWSTR cls, LPCWSTR title, HWND parent, RECT r, DWORD style = WS_VISIBLE) {
  return CreateWindowExW(0, cls, title, (parent ? WS_CHILD : WS_POPUP) | style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

std::wstring TextOf(HWND h) {
  wchar_t buf[256];
  GetWindowTextW(h, buf, 256);
  return buf;
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureClass(L"VlRec", RecordingProc);
    ClearLog();
  }
  void TearDown() override {
    for (HWND h : owned_)
      if (IsWindow(h)) DestroyWindow(h);
  }
  HWND Top(RECT r = {100, 100, 500, 400}, LPCWSTR title = L"top") {
    HWND h = Make(L"VlRec", title, nullptr, r);
    owned_.push_back(h);
    return h;
  }
  std::vector<HWND> owned_;
};

// --- sub-classing ---------------------------------------------------------------------------------

WNDPROC g_previous = nullptr;
std::vector<UINT> g_seenBySubclass;
// Takes one of three paths: the text "blocked" is swallowed by returning without a call onward,
// WM_USER + 1 goes on with wParam raised by one, and the rest goes on unchanged. g_previous must
// be set before a message arrives here.
LRESULT Subclass(HWND h, UINT msg, WPARAM w, LPARAM l) {
  g_seenBySubclass.push_back(msg);
  if (msg == WM_SETTEXT && std::wstring(reinterpret_cast<LPCWSTR>(l)) == L"blocked") return FALSE;
  if (msg == WM_USER + 1) return CallWindowProcW(g_previous, h, msg, w + 1, l);  // hands it on, changed
  return CallWindowProcW(g_previous, h, msg, w, l);
}

TEST_F(WindowsTest, SubclassSeesEveryMessageFirstAndRestoringGivesBackTheOldBehaviour) {
  HWND h = Top();
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 10, 0), 20);
  g_seenBySubclass.clear();
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
  EXPECT_EQ(g_previous, &RecordingProc);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass));

  // The sub-class makes 10 into 11 and the old procedure doubles it.
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 10, 0), 22);  // the sub-class changed what the old procedure saw
  SetWindowTextW(h, L"passed");
  EXPECT_EQ(TextOf(h), L"passed");
  SetWindowTextW(h, L"blocked");
  EXPECT_EQ(TextOf(h), L"passed");  // swallowed before the old procedure
  EXPECT_EQ(g_seenBySubclass.front(), WM_USER + 1u);
  EXPECT_NE(std::find(g_seenBySubclass.begin(), g_seenBySubclass.end(), WM_SETTEXT), g_seenBySubclass.end());

  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  std::size_t seen = g_seenBySubclass.size();
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 10, 0), 20);
  SetWindowTextW(h, L"blocked");
  EXPECT_EQ(TextOf(h), L"blocked");
  EXPECT_EQ(g_seenBySubclass.size(), seen);
}

TEST_F(WindowsTest, UserDataExtraBytesAndClassQueries) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"VlExtra";
  // Sixteen bytes hold two eight-byte values, at offsets 0 and 8; offset 16 is the first one
  // outside.
  wc.cbWndExtra = 16;
  if (!RegisterClassExW(&wc)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  }
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND h = Make(L"vlextra", L"x", nullptr, {0, 0, 10, 10});  // class names ignore case
  owned_.push_back(h);
  ASSERT_TRUE(h);
  SetWindowLongPtrW(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 77);
  // Zero could also be a stored value, so the last error is what shows the failure.
  EXPECT_EQ(GetWindowLongPtrW(h, 16), 0);  // past the extra bytes
  EXPECT_EQ(GetLastError(), 1413u);
  wchar_t name[32];
  EXPECT_EQ(GetClassNameW(h, name, 32), 7);
  EXPECT_STREQ(name, L"VlExtra");
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// --- the tree --------------------------------------------------------------------------------------

TEST_F(WindowsTest, ChildrenKeepCreationOrderAndFindWindowExWalksThem) {
  EnsureClass(L"VlOther", RecordingProc);
  HWND top = Top();
  HWND a1 = Make(L"VlRec", L"first", top, {0, 0, 10, 10}, 0);  // hidden
  HWND b = Make(L"VlOther", L"other", top, {0, 0, 10, 10});
  HWND a2 = Make(L"VlRec", L"second", top, {0, 0, 10, 10});
  EXPECT_EQ(GetWindow(top, GW_CHILD), a1);
  EXPECT_EQ(GetWindow(a1, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(a2, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a2, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetParent(a2), top);

  // The search starts behind the window in after, or at the first child when that is null. A null
  // class or title matches anything, and if both are given both must match: the window titled
  // "other" is not a VlRec.
  struct Case {
    HWND after;
    LPCWSTR cls;
    LPCWSTR title;
    HWND expected;
  } cases[] = {
      {nullptr, L"VlRec", nullptr, a1},
      {a1, L"VlRec", nullptr, a2},
      {a2, L"VlRec", nullptr, nullptr},
      {nullptr, L"vlother", nullptr, b},
      {nullptr, nullptr, L"SECOND", a2},
      {nullptr, L"VlRec", L"other", nullptr},
      {nullptr, L"Unregistered", nullptr, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindWindowExW(top, c.after, c.cls, c.title), c.expected);

  // "First visible" as callers search: go on past hidden windows of the class.
  HWND h = FindWindowExW(top, nullptr, L"VlRec", nullptr);
  while (h && !IsWindowVisible(h)) h = FindWindowExW(top, h, L"VlRec", nullptr);
  EXPECT_EQ(h, a2);

  // From a1, b, a2 the order becomes a2, a1, b, and after HWND_BOTTOM it is a1, b, a2 again.
  SetWindowPos(a2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a2);
  SetWindowPos(a2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a1);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a2);
}

TEST_F(WindowsTest, VisibilityFollowsAncestors) {
  HWND top = Top();
  HWND child = Make(L"VlRec", L"c", top, {0, 0, 10, 10});
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));  // it was visible
  EXPECT_FALSE(IsWindowVisible(child));
  // The child keeps its own visible bit; IsWindowVisible also looks at the ancestors, which is why
  // hiding the top window is enough.
  EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
}

// --- geometry --------------------------------------------------------------------------------------

TEST_F(WindowsTest, RectanglesAndPointMappingThroughNestedChildren) {
  HWND top = Top({100, 50, 600, 450});
  HWND mid = Make(L"VlRec", L"mid", top, {10, 20, 210, 220});
  HWND leaf = Make(L"VlRec", L"leaf", mid, {5, 6, 55, 36});
  RECT r;
  GetWindowRect(leaf, &r);
  // Offsets add up: 100 + 10 + 5 = 115 across and 50 + 20 + 6 = 76 down. The size stays 50 by 30.
  EXPECT_EQ(r, (RECT{115, 76, 165, 106}));
  GetClientRect(leaf, &r);
  EXPECT_EQ(r, (RECT{0, 0, 50, 30}));
  POINT p{1, 2};
  ClientToScreen(leaf, &p);
  EXPECT_EQ(p, (POINT{116, 78}));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, (POINT{16, 28}));
  POINT pts[2] = {{0, 0}, {3, 3}};
  MapWindowPoints(leaf, top, pts, 2);
  EXPECT_EQ(pts[0], (POINT{15, 26}));
  EXPECT_EQ(pts[1], (POINT{18, 29}));
  // The point is inside all three windows and the innermost is returned; (101, 51) lies outside
  // mid, which starts at (110, 70).
  EXPECT_EQ(WindowFromPoint(POINT{120, 80}), leaf);
  EXPECT_EQ(WindowFromPoint(POINT{101, 51}), top);
}

// A view that gives the top of its client area to a bar above its content, as a toolbar host does.
constexpr int kBar = 28;
WNDPROC g_viewProc = nullptr;
HWND g_bar = nullptr;
// The old procedure runs first, so that the rectangle already holds the client area it worked out;
// then the top kBar rows are taken off and given to the bar. g_viewProc and g_bar must both be set
// before the first sizing.
LRESULT ShrinkingHook(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT r = CallWindowProcW(g_viewProc, h, msg, w, l);
  // lParam points to NCCALCSIZE_PARAMS when wParam is nonzero; otherwise it is a plain RECT and
  // must not be read this way.
  if (msg == WM_NCCALCSIZE && w) {
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
    // Held in the parent's client coordinates, which the sibling bar shares, so the values can be
    // passed to SetWindowPos as they are.
    RECT& c = p->rgrc[0];
    SetWindowPos(g_bar, nullptr, c.left, c.top, c.right - c.left, kBar, 0);  // a sibling, moved re-entrantly
    c.top += kBar;
    return 0;
  }
  return r;
}

TEST_F(WindowsTest, SizingSendsTheMessagesSoASubclassCanShrinkTheClientArea) {
  HWND top = Top({0, 0, 800, 600});
  HWND view = Make(L"VlRec", L"view", top, {0, 40, 800, 600});
  g_bar = Make(L"VlRec", L"bar", top, {0, 0, 10, 10});
  g_viewProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShrinkingHook)));
  ClearLog();

  MoveWindow(view, 0, 40, 700, 500, TRUE);
  auto log = LogOf(view);
  std::vector<UINT> order;
  for (UINT m : log)
    if (m == WM_WINDOWPOSCHANGING || m == WM_NCCALCSIZE || m == WM_WINDOWPOSCHANGED || m == WM_SIZE) order.push_back(m);
  EXPECT_EQ(order, (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
  RECT client, bar, viewRect;
  GetClientRect(view, &client);
  EXPECT_EQ(client, (RECT{0, 0, 700, 500 - kBar}));
  GetWindowRect(g_bar, &bar);
  GetWindowRect(view, &viewRect);
  EXPECT_EQ(bar, (RECT{0, 40, 700, 40 + kBar}));  // the bar followed to the view's top
  POINT origin{0, 0};
  ClientToScreen(view, &origin);
  EXPECT_EQ(origin, (POINT{0, 40 + kBar}));

  // Without the hook the same sizing gives the whole rectangle back.
  SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_viewProc));
  // Going to 499 and back makes a real change of size, so that the client area is worked out again
  // without the hook.
  MoveWindow(view, 0, 40, 700, 499, FALSE);
  MoveWindow(view, 0, 40, 700, 500, TRUE);
  GetClientRect(view, &client);
  EXPECT_EQ(client, (RECT{0, 0, 700, 500}));

  // A pure move changes no size: no WM_SIZE.
  ClearLog();
  SetWindowPos(view, nullptr, 5, 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto moved = LogOf(view);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), static_cast<UINT>(WM_SIZE)), 0);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), static_cast<UINT>(WM_MOVE)), 1);
}

// --- destruction -----------------------------------------------------------------------------------

std::vector<std::pair<HWND, UINT>> g_destroyOrder;
LRESULT DestroyRecorder(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY || msg == WM_NCDESTROY) g_destroyOrder.emplace_back(h, msg);
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowsTest, DestroySendsDestroyDownAndNcDestroyUpThenForgetsTheHandles) {
  EnsureClass(L"VlDestroy", DestroyRecorder);
  HWND top = Make(L"VlDestroy", L"t", nullptr, {0, 0, 100, 100});
  HWND child = Make(L"VlDestroy", L"c", top, {0, 0, 10, 10});
  HWND grandchild = Make(L"VlDestroy", L"g", child, {0, 0, 5, 5});
  HWND owned = CreateWindowExW(0, L"VlDestroy", L"o", WS_POPUP, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  SetFocus(grandchild);
  g_destroyOrder.clear();
  std::size_t before = vl::WindowCount();
  ASSERT_TRUE(DestroyWindow(top));
  // The owned popup ends completely first. Then WM_DESTROY goes from parent to child, and
  // WM_NCDESTROY comes back from the innermost outwards, so a parent's last message arrives when
  // its children are gone.
  std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(g_destroyOrder, expected);
  for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(vl::WindowCount(), before - 4);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

LRESULT RefusingCreate(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Minus one in answer to WM_CREATE makes CreateWindowExW destroy the window and return null.
  if (msg == WM_CREATE) return -1;
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowsTest, CreateRefusedByTheProcedureLeavesNoWindow) {
  EnsureClass(L"VlRefuse", RefusingCreate);
  std::size_t before = vl::WindowCount();
  EXPECT_EQ(Make(L"VlRefuse", L"", nullptr, {0, 0, 1, 1}), nullptr);
  EXPECT_EQ(vl::WindowCount(), before);
}

// --- focus and capture -----------------------------------------------------------------------------

TEST_F(WindowsTest, FocusAndCaptureBelongToTheThread) {
  HWND a = Top(), b = Top();
  SetFocus(a);
  ClearLog();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(LogOf(a), std::vector<UINT>{WM_KILLFOCUS});
  EXPECT_EQ(LogOf(b), std::vector<UINT>{WM_SETFOCUS});
  EXPECT_EQ(GetFocus(), b);
  // Starts as a, so that the null checked below must come from the other thread's own GetFocus.
  HWND otherThreadFocus = a;
  std::thread([&] { otherThreadFocus = GetFocus(); }).join();
  EXPECT_EQ(otherThreadFocus, nullptr);

  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  ClearLog();
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(LogOf(b), std::vector<UINT>{WM_CAPTURECHANGED});
}

// --- queues, loops, threads ------------------------------------------------------------------------

TEST_F(WindowsTest, PostedMessagesComeThroughTheLoopUntilQuit) {
  HWND a = Top(), b = Top();
  PostMessageW(a, WM_USER + 5, 1, 0);
  PostMessageW(b, WM_USER + 6, 2, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));  // filtered: b's message though a's came first
  EXPECT_EQ(msg.message, WM_USER + 6u);
  // The peek above left b's message queued, and without a filter the older one for a comes first.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  DispatchMessageW(&msg);
  // The quit is seen after the posted messages, so the loop still delivers the one for b and then
  // returns 7.
  PostQuitMessage(7);
  ClearLog();
  EXPECT_EQ(vl::RunMessageLoop(), 7);
  EXPECT_EQ(LogOf(b), std::vector<UINT>{WM_USER + 6u});
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowsTest, WindowBelongsToItsThreadAndSendMessageRunsThere) {
  vl::UiThread ui;
  HWND h = nullptr;
  std::thread::id uiThread;
  DWORD uiThreadId = 0;
  // A window belongs to the thread that creates it, so creation runs through Call, which finishes
  // before h is read below.
  ui.Call([&] {
    h = Make(L"VlRec", L"ui", nullptr, {0, 0, 10, 10});
    uiThread = std::this_thread::get_id();
    uiThreadId = GetCurrentThreadId();
  });
  ASSERT_TRUE(h);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(h, &pid), uiThreadId);
  EXPECT_NE(uiThreadId, GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 21, 0), 42);
  {
    std::lock_guard lock(g_logMutex);
    EXPECT_EQ(g_threadOf[h], uiThread);
  }
  EXPECT_FALSE(DestroyWindow(h));  // not from another thread
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClearLog();
  PostMessageW(h, WM_USER + 9, 0, 0);
  ASSERT_TRUE(ui.WaitIdle());
  EXPECT_EQ(LogOf(h), std::vector<UINT>{WM_USER + 9u});  // through the thread's own loop
  ClearLog();
  EXPECT_TRUE(PostThreadMessageW(uiThreadId, WM_USER + 10, 0, 0));  // no window: nothing dispatched
  ASSERT_TRUE(ui.WaitIdle());
  EXPECT_TRUE(LogOf(h).empty());
  ui.Quit();
}

TEST_F(WindowsTest, SeveralUiThreadsSendToEachOtherAtOnce) {
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::unique_ptr<vl::UiThread>> threads;
  std::vector<HWND> windows(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<vl::UiThread>());
    threads[i]->Call([&, i] { windows[i] = Make(L"VlRec", L"w", nullptr, {0, 0, 10, 10}); });
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kThreads; ++i) {
    // PostTask does not wait as Call does, so the four threads send at the same time. While one
    // waits for a reply it must still serve messages sent to it, or two threads sending to each
    // other would block for good. The index is copied because the loop moves on.
    threads[i]->apartment()->PostTask([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        HWND target = windows[(i + 1 + r) % kThreads];
        if (SendMessageW(target, WM_USER + 1, r, 0) != 2 * r) ++wrong;
      }
    });
  }
  for (auto& t : threads) ASSERT_TRUE(t->WaitIdle(std::chrono::seconds(60)));
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 0; i < kThreads; ++i) {
    std::lock_guard lock(g_logMutex);
    EXPECT_EQ(g_threadOf[windows[i]], threads[i]->apartment()->ThreadId());
  }
}

std::atomic<int> g_timerProcCalls{0};
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcCalls; }

TEST_F(WindowsTest, TimersArriveThroughTheOwnersQueueUntilKilled) {
  vl::UiThread ui;
  HWND h = nullptr;
  ui.Call([&] {
    h = Make(L"VlRec", L"t", nullptr, {0, 0, 10, 10});
    SetTimer(h, 5, 10, nullptr);
  });
  auto timers = [&] {
    auto log = LogOf(h);
    return std::count(log.begin(), log.end(), static_cast<UINT>(WM_TIMER));
  };
  // 500 sleeps of 10 ms allow about five seconds on a slow machine; the loop ends early at three
  // ticks.
  for (int i = 0; i < 500 && timers() < 3; ++i) Sleep(10);
  EXPECT_GE(timers(), 3);
  ui.Call([&] { EXPECT_TRUE(KillTimer(h, 5)); });
  ui.WaitIdle();
  // Counted after the idle wait, so a tick queued before the kill is already in it. The 60 ms
  // sleep then covers several periods.
  auto after = timers();
  Sleep(60);
  ui.WaitIdle();
  EXPECT_EQ(timers(), after);
  ui.Call([&] { EXPECT_FALSE(KillTimer(h, 5)); });

  // A thread timer with a procedure, served by a loop on this thread.
  g_timerProcCalls = 0;
  // Without a window the passed id is ignored, and the returned one must be used to kill the
  // timer.
  UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
  ASSERT_NE(id, 0u);
  MSG msg;
  while (g_timerProcCalls < 2 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  EXPECT_TRUE(KillTimer(nullptr, id));
  // One dispatch makes one call and the count is tested before the next message is fetched, so it
  // stops at exactly two.
  EXPECT_EQ(g_timerProcCalls.load(), 2);
}

}  // namespace

namespace {

TEST(WindowThreads, WindowsEndWithTheThreadThatMadeThem) {
  EnsureClass(L"VlRec", RecordingProc);
  HWND h = nullptr;
  {
    vl::UiThread ui;
    ui.Call(
        [&] { h = CreateWindowExW(0, L"VlRec", L"tab", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(IsWindow(h));
  }
  EXPECT_FALSE(IsWindow(h));
  std::lock_guard lock(g_logMutex);
  // The log outlives the window. It is read directly, since LogOf would lock the mutex this thread
  // already holds.
  auto& log = g_log[h];
  EXPECT_NE(std::find(log.begin(), log.end(), static_cast<UINT>(WM_NCDESTROY)), log.end());
}

}  // namespace

namespace {

TEST(WindowThreads, AFilteredPeekLeavesOtherMessagesForTheThreadsLoop) {
  EnsureClass(L"VlRec", RecordingProc);
  vl::UiThread ui;
  HWND a = nullptr, b = nullptr;
  ui.Call([&] {
    a = CreateWindowExW(0, L"VlRec", L"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    b = CreateWindowExW(0, L"VlRec", L"b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  });
  bool gotB = false;
  // Both posts and the peek run in one call on the UI thread, so its loop cannot take a message in
  // between.
  ui.Call([&] {
    PostMessageW(a, WM_USER + 20, 0, 0);
    PostMessageW(b, WM_USER + 21, 0, 0);
    MSG msg;
    gotB = PeekMessageW(&msg, b, 0, 0, PM_REMOVE) && msg.message == WM_USER + 21u;
  });
  EXPECT_TRUE(gotB);
  // Once the call is over, the thread's loop runs on and dispatches the message for a that the
  // filter left queued.
  ASSERT_TRUE(ui.WaitIdle());
  std::lock_guard lock(g_logMutex);
  EXPECT_NE(std::find(g_log[a].begin(), g_log[a].end(), WM_USER + 20u), g_log[a].end());
}

}  // namespace
