// Rectangles and coordinates, SetWindowPos with the messages the real system sends, visibility.
#include <algorithm>
#include <atomic>

#include "WindowManager.h"
#include "vl/winsystem.h"

using namespace vl::win;

namespace {

// Moves, shows, enables and hit-tests windows, and converts points between their coordinate
// systems. SetWindowPos does the main work: it lets the window procedure adjust the request, asks
// it for the client area, stores both rectangles, restacks and then reports the result. MoveWindow
// and CenterWindow end in it. Window state is read and written under the window manager's mutex,
// which is released before messages are sent, because a handler may call back into these
// functions. The rectangle helpers at the end touch no shared state.
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Both coordinates in one atomic, x in the high half and y in the low, so a reader cannot get x
// from one move and y from another.
std::atomic<long long> g_cursor{0};

// Null gives (0, 0), the screen's origin, which is how the screen conversions below pass the
// screen as a window. An unknown window gives the same.
POINT ClientOriginOf(HWND h) {
  if (!h) return POINT{};
  auto w = WindowManager::Instance().Get(h);
  if (!w) return POINT{};
  std::lock_guard lock(WindowManager::Instance().mutex());
  return WindowManager::Instance().ClientOrigin(*w);
}

void Restack(Window& w, HWND insertAfter) {
  auto& wm = WindowManager::Instance();
  std::lock_guard lock(wm.mutex());
  // A window cannot be placed after itself: once unlinked it would no longer be there to serve as
  // the anchor.
  if (insertAfter == w.handle) return;
  wm.Unlink(w);
  wm.Link(w, w.parent, insertAfter);
}

// The first visible window in list order that holds the point wins, and its later siblings are not
// tried. Children are searched only inside a parent that was hit, so a part of a child sticking
// out of its parent is not found.
HWND DeepestAt(const std::vector<HWND>& list, POINT screen) {
  auto& wm = WindowManager::Instance();
  for (HWND h : list) {
    auto w = wm.Get(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r;
    GetWindowRect(h, &r);
    if (!PtInRect(&r, screen)) continue;
    std::vector<HWND> children;
    {
      // The list is copied, so the recursion neither holds the lock nor walks a list that another
      // thread is changing.
      std::lock_guard lock(wm.mutex());
      children = w->children;
    }
    HWND inner = DeepestAt(children, screen);
    return inner ? inner : h;
  }
  return nullptr;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lock(WindowManager::Instance().mutex());
  // The stored rectangle of a child is relative to its parent, so only its size is used and the
  // position comes from WindowOrigin.
  POINT o = WindowManager::Instance().WindowOrigin(*w);
  *rect = RECT{o.x, o.y, o.x + Width(w->window), o.y + Height(w->window)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  std::lock_guard lock(WindowManager::Instance().mutex());
  *rect = RECT{0, 0, Width(w->client), Height(w->client)};
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  if ((from && !Lookup(from)) || (to && !Lookup(to))) return 0;
  POINT a = ClientOriginOf(from), b = ClientOriginOf(to);
  // With client origins at (100, 50) and (30, 20) the shift is (70, 30), so the point (5, 5)
  // becomes (75, 35).
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The result is also zero when the two origins coincide, so zero alone does not tell failure
  // from success.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  // Checked here because the result of MapWindowPoints cannot serve as a success flag.
  if (!Lookup(hwnd) || !point) return FALSE;
  MapWindowPoints(nullptr, hwnd, point, 1);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!Lookup(hwnd) || !point) return FALSE;
  MapWindowPoints(hwnd, nullptr, point, 1);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto& wm = WindowManager::Instance();
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  if (w->thread != std::this_thread::get_id()) {
    BOOL ok = FALSE;
    // The window procedure has to run on the window's own thread. The lambda captures locals by
    // reference and ok is read straight after, so this relies on Call returning only when the
    // lambda has finished.
    w->apartment->Call([&] { ok = SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); });
    return ok;
  }
  RECT oldWindow, oldClient;
  {
    std::lock_guard lock(wm.mutex());
    oldWindow = w->window;
    oldClient = w->client;
  }
  WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
  // The old values replace the ignored arguments, so the handlers and the comparisons below see a
  // complete rectangle.
  if (flags & SWP_NOMOVE) pos.x = oldWindow.left, pos.y = oldWindow.top;
  if (flags & SWP_NOSIZE) pos.cx = Width(oldWindow), pos.cy = Height(oldWindow);
  // The handler may rewrite pos. From here on the position, size, order and flags are taken from
  // pos and not from the arguments.
  if (!(flags & SWP_NOSENDCHANGING)) CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  RECT newWindow{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
  bool sized = Width(newWindow) != Width(oldWindow) || Height(newWindow) != Height(oldWindow);
  RECT newClient = oldClient;
  if (moved || sized || (pos.flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS params;
    // On the way in these are the proposed window, the old window and the old client area; on
    // return the first one holds the new client area. Without a move, resize or frame change the
    // old client area is kept.
    params.rgrc[0] = newWindow;
    params.rgrc[1] = oldWindow;
    params.rgrc[2] = oldClient;
    params.lppos = &pos;
    CallProc(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    newClient = params.rgrc[0];
  }
  // Either handler may have destroyed the window, so this comes before anything is stored.
  if (!IsWindow(hwnd)) return FALSE;
  {
    std::lock_guard lock(wm.mutex());
    w->window = newWindow;
    w->client = newClient;
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    // Applied second, so hiding wins if both flags are set.
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  }
  if (!(pos.flags & SWP_NOZORDER)) Restack(*w, pos.hwndInsertAfter);
  bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
  bool clientSized = Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient);
  // Tells the receiver what really changed: a move to the place the window already has gains
  // SWP_NOMOVE. A new outer size counts as a resize even when the client area keeps its size.
  if (!clientMoved) pos.flags |= SWP_NOMOVE;
  if (!clientSized && !sized) pos.flags |= SWP_NOSIZE;
  CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter has no effect, because SWP_NOZORDER skips the restacking.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  bool show = cmd != SW_HIDE;
  bool was = false;
  {
    std::lock_guard lock(WindowManager::Instance().mutex());
    was = (w->style & WS_VISIBLE) != 0;
  }
  // The result is the earlier visibility, not success. Showing a visible window or hiding a hidden
  // one sends no message.
  if (was == show) return was;
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard lock(WindowManager::Instance().mutex());
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
  }
  // Focus must not stay inside a hidden window, so it goes to the parent when this window or a
  // descendant has it.
  if (!show && GetFocus() && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))) SetFocus(GetParent(hwnd));
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto& wm = WindowManager::Instance();
  for (HWND h = hwnd; h;) {
    auto w = wm.Get(h);
    if (!w) return FALSE;
    std::lock_guard lock(wm.mutex());
    if (!(w->style & WS_VISIBLE)) return FALSE;
    // Only a child depends on its parent's visibility; for other windows the walk ends here.
    h = (w->style & WS_CHILD) ? w->parent : nullptr;
  }
  return hwnd ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard lock(WindowManager::Instance().mutex());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Equal means no change: disabling (enable 0, so !enable is true) a window that was already
  // disabled returns without WM_ENABLE.
  if (wasDisabled == !enable) return wasDisabled;
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  std::lock_guard lock(WindowManager::Instance().mutex());
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

// Nothing is painted: windows are headless, drawing goes to the screen surface through GDI calls.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) { return hwnd == nullptr || IsWindow(hwnd); }
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

HWND WindowFromPoint(POINT point) { return DeepestAt(WindowManager::Instance().TopLevel(), point); }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return vl::kScreenWidth;
    case SM_CYSCREEN:
      return vl::kScreenHeight;
    case SM_CYFULLSCREEN:
      // The 20 is the caption height reported for SM_CYCAPTION; change both together.
      return vl::kScreenHeight - vl::kTaskbarHeight - 20;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(pvParam) = vl::WorkArea();
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  long long v = g_cursor.load();
  point->x = static_cast<LONG>(v >> 32);
  point->y = static_cast<LONG>(v & 0xffffffff);
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // The cast to unsigned keeps a negative y out of the upper half: for (5, -1) the low half is all
  // ones and the high half is still 5.
  g_cursor = (static_cast<long long>(x) << 32) | static_cast<unsigned int>(y);
  return TRUE;
}

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local, so out may be the same rectangle as a or b. Rectangles that only touch, such
  // as 0..10 and 10..20, give left == right, which counts as empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty rectangle is left out, so its coordinates do not stretch the result.
  if (IsRectEmpty(a)) *out = *b;
  else if (IsRectEmpty(b)) *out = *a;
  else
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(out);
}
BOOL PtInRect(const RECT* r, POINT p) {
  // Right and bottom are outside: a rectangle from (0, 0) to (10, 10) holds (9, 9) but not (10,
  // 10).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

namespace vl {

RECT WorkArea() { return RECT{0, 0, kScreenWidth, kScreenHeight - kTaskbarHeight}; }

BOOL CenterWindow(HWND hwnd, HWND owner) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  RECT work = WorkArea();
  RECT ref = work;
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &ref);
  LONG w = Width(r), h = Height(r);
  LONG x = ref.left + (Width(ref) - w) / 2;
  LONG y = ref.top + (Height(ref) - h) / 2;
  // In a work area 1024 wide, a window 300 wide centred on an owner at 900 with width 200 gets x =
  // 850, which is pulled back to 724. The left and top limits are applied last, so a window larger
  // than the work area keeps its top left corner visible.
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  POINT p{x, y};
  HWND parent = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
  // The sums above are in screen coordinates, while SetWindowPos takes a child's position relative
  // to its parent's client area.
  if (parent) ScreenToClient(parent, &p);
  return SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vl
