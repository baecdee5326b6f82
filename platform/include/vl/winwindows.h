// Windows and messages: classes, window procedures, the window tree, geometry, focus, capture,
// message queues and timers. A window belongs to the thread that created it; SendMessage from
// another thread runs the procedure on that thread.
#pragma once

#include <string>

#include "vl/winerror.h"
#include "vl/wintypes.h"

using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPVOID = void*;
using LPDWORD = DWORD*;
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Integer resource names and class atoms travel in a string pointer, as on the real system.
inline LPCWSTR MAKEINTRESOURCEW(ULONG_PTR id) { return reinterpret_cast<LPCWSTR>(id & 0xffff); }
inline LPCWSTR MAKEINTRESOURCE(ULONG_PTR id) { return MAKEINTRESOURCEW(id); }
// An integer name has nothing above its low 16 bits: 0x65 >> 16 is 0, while the address of a real
// string leaves something. Null passes this test too, so check for it first where null has its own
// meaning.
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }
inline LPCWSTR MAKEINTATOM(ATOM a) { return MAKEINTRESOURCEW(a); }

// The cast to SHORT brings the sign back: a low word of 0xFFF6 reads as -10, not 65526. Points
// left of or above the origin depend on it.
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(l))); }
// With the high word treated alike, an lParam of 0x0014FFF6 is the point (-10, 20).
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(l))); }
// Goes through DWORD so that widening to 64 bits fills with zeros: lo 0 and hi 0x8000 give
// 0x80000000, not 0xFFFFFFFF80000000.
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
// The low word comes first: an id of 5 with a code of 3 packs as 0x00030005, zero-extended in the
// same way as MAKELPARAM.
inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}

// Messages
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                      WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                      WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
                      WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018,
                      WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_NEXTDLGCTL = 0x0028, WM_SETFONT = 0x0030,
                      WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
                      WM_NOTIFY = 0x004E, WM_CONTEXTMENU = 0x007B, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
                      WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100,
                      WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104,
                      WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0109, WM_INITDIALOG = 0x0110,
                      WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEFIRST = 0x0200,
                      WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                      WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                      WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_MOUSELAST = 0x020E,
                      WM_PARENTNOTIFY = 0x0210, WM_CAPTURECHANGED = 0x0215, WM_USER = 0x0400, WM_APP = 0x8000;

// Window styles
inline constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                       WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                       WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                       WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                       WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                       WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000, WS_OVERLAPPEDWINDOW = 0x00CF0000,
                       WS_POPUPWINDOW = 0x80880000;
// Extended styles go in their own argument and reuse the bits of the plain ones. Both are DWORDs,
// so a mix-up compiles: 0x00010000 is WS_EX_CONTROLPARENT here but WS_TABSTOP or WS_MAXIMIZEBOX in
// the style word.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_NOPARENTNOTIFY = 0x00000004, WS_EX_TOPMOST = 0x00000008,
                       WS_EX_TOOLWINDOW = 0x00000080, WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200,
                       WS_EX_CONTROLPARENT = 0x00010000;

// The literal is unsigned; the cast turns it into the lowest int, -2147483648, a marker that no
// sensible coordinate collides with.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Get/SetWindowLongPtr indexes
inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_ID = -12, GWL_STYLE = -16,
                     GWL_EXSTYLE = -20, GWLP_USERDATA = -21;
// Unlike the negative indexes above, these are byte offsets into a dialog's extra bytes. The steps
// of 8 assume 64-bit pointers, one per slot.
inline constexpr int DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16;

// SetWindowPos
inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
// These markers are numbers dressed as handles, not windows. They are const rather than constexpr
// because a cast from integer to pointer is not a constant expression, so they cannot serve as
// case labels.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// Meant for the parent argument at creation, to make a message-only window, unlike the z-order
// markers above it, which go into insertAfter.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
// The SWP_NO flags switch things off, so flags of 0 apply position, size and z-order together. To
// move a window and nothing else, pass SWP_NOSIZE | SWP_NOZORDER, which is 0x0005; otherwise the
// cx and cy given take effect.
inline constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                      SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
                      SWP_HIDEWINDOW = 0x0080, SWP_NOCOPYBITS = 0x0100, SWP_NOOWNERZORDER = 0x0200,
                      SWP_NOSENDCHANGING = 0x0400;

// Plain numbers, not bits to combine: SW_SHOWNORMAL | SW_SHOWMINIMIZED is 3, which is
// SW_SHOWMAXIMIZED.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
                     SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;

inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5;
// For GetAncestor, not GetWindow. Both take a UINT, so a swap compiles: GA_ROOT and GW_HWNDNEXT
// are both 2.
inline constexpr UINT GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;

// Typed WPARAM because WM_SIZE carries them there. They do not line up with the SW_ commands:
// maximized is 2 here, but 2 is SW_SHOWMINIMIZED there.
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// PM_NOREMOVE is zero, so it cannot be tested as a bit; test PM_REMOVE instead. A message peeked
// without removal stays queued and is met again by the next call.
inline constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_GLOBALCLASS = 0x4000;

// The member initializers fill in cbSize and clear the rest, so a plain declaration is ready for
// use. Zeroing the struct by hand afterwards would wipe cbSize as well.
struct WNDCLASSEXW {
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  // May hold an integer packed by MAKEINTRESOURCEW instead of text, so ask IS_INTRESOURCE before
  // reading characters through it.
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};
// Has neither cbSize nor hIconSm. Positional initializers therefore do not carry over between the
// two structs: the first value is style here and cbSize in WNDCLASSEXW.
struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};
using WNDCLASSEX = WNDCLASSEXW;
using WNDCLASS = WNDCLASSW;

// Reaches the window procedure through the lParam of WM_NCCREATE and WM_CREATE. lpCreateParams
// carries the last argument of CreateWindowExW, the usual way to hand an object pointer to a new
// window, which then keeps it under GWLP_USERDATA.
struct CREATESTRUCTW {
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  // In the reverse order of CreateWindowExW's x, y, width, height, so assign these by name.
  int cy = 0, cx = 0, y = 0, x = 0;
  // Signed, although the WS_ constants are DWORDs: with WS_POPUP set the value is negative, and it
  // sign-extends when widened. Cast to DWORD before comparing.
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
using CREATESTRUCT = CREATESTRUCTW;

// Mirrors the arguments of SetWindowPos and travels by pointer with WM_WINDOWPOSCHANGING and
// WM_WINDOWPOSCHANGED. Look at flags before using the numbers: under SWP_NOSIZE, cx and cy say
// nothing about the new size.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

// hwnd is null for a message posted to a thread rather than a window. Such a message has no window
// procedure to go to, so the loop must handle it before dispatching.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// Classes
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);

// Creation and the tree
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
// Passes 0 for the extended style and the rest unchanged. For a WS_CHILD window menuOrId is the
// child's numeric id cast to HMENU, not a menu.
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance, param);
}
BOOL DestroyWindow(HWND hwnd);
// The answer can be out of date at once when the window belongs to another thread, which may
// destroy it right after the check.
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
// The two nulls stand for no particular parent and no window to start after, so the search covers
// top-level windows from the first one.
inline HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// The procedure's return value steers the walk: FALSE ends it early. lParam is the caller's own
// value, handy for a pointer to where results are gathered.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Long values
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Returns the value that was there before. When replacing GWLP_WNDPROC, keep it and pass unhandled
// messages to it through CallWindowProcW, or the window loses its former behaviour.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Cuts the value to 32 bits. That is enough for styles and ids, but a pointer under GWLP_USERDATA
// loses its upper half: 0x000001F200401000 comes back as 0x00401000.
inline LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
// The new value is sign-extended on the way in and the old one cut on the way out, so pointers
// must go through SetWindowLongPtrW.
inline LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Procedures
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Text
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// size counts characters, not bytes, and includes the terminator: a text of 5 characters needs a
// buffer of 6, one more than GetWindowTextLengthW reports.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);

// Geometry: window rectangles in screen coordinates, client rectangles from (0, 0).
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// Rewrites the points in place; a null window stands for the screen. A RECT can be converted as
// two points with a count of 2.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
// Takes a width and a height, not a far corner: for a RECT of 100, 50, 300, 200 pass x 100, y 50,
// cx 200, cy 150.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Marks an area for a later WM_PAINT rather than drawing it; a null rect means the whole client
// area. UpdateWindow brings the painting forward.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HWND WindowFromPoint(POINT point);

// Focus and capture (per thread, as on the real system)
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Messages
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns without waiting for the procedure, so lParam must not point to a local variable of the
// caller; SendMessageW may be given one because it waits.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// The BOOL has three outcomes: 0 for WM_QUIT, -1 for an error, otherwise a message. A loop that
// only tests for non-zero would take -1 for a message. Both filters at 0 let every message
// through.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Turns key presses into character messages, so call it before DispatchMessageW in the loop;
// without it WM_CHAR does not follow WM_KEYDOWN.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
DWORD GetCurrentThreadId();

// Timers: WM_TIMER arrives through the owner thread's queue, never more than one pending per timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Takes the same window and id that identify the timer in SetTimer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Metrics of the fixed virtual screen
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CXEDGE = 45,
                     SM_CYEDGE = 46, SM_CMONITORS = 80;
int GetSystemMetrics(int index);
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
// pvParam is untyped and its meaning depends on action: for SPI_GETWORKAREA it must point to a
// RECT. The compiler cannot catch a wrong type here.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

// Rectangle helpers
BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL OffsetRect(LPRECT r, int dx, int dy);
// Moves every side outwards, so a width of 100 with dx 5 becomes 110, not 105. Negative values
// shrink.
BOOL InflateRect(LPRECT r, int dx, int dy);
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
// The right and bottom edges are outside: a rectangle of 0, 0, 10, 10 holds (9, 9) but not (10,
// 10), so adjoining rectangles never share a point.
BOOL PtInRect(const RECT* r, POINT p);
BOOL IsRectEmpty(const RECT* r);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL EqualRect(const RECT* a, const RECT* b);

// Unsuffixed names, as the add-on writes them.
inline constexpr auto& RegisterClassEx = RegisterClassExW;
// References to functions instead of macros, so these names obey scope and leave members of the
// same name alone. They still convert to a function pointer where one is expected.
inline constexpr auto& RegisterClass = RegisterClassW;
inline constexpr auto& UnregisterClass = UnregisterClassW;
inline constexpr auto& GetClassInfoEx = GetClassInfoExW;
inline constexpr auto& GetClassName = GetClassNameW;
inline constexpr auto& CreateWindowEx = CreateWindowExW;
inline constexpr auto& CreateWindow = CreateWindowW;
inline constexpr auto& FindWindowEx = FindWindowExW;
inline constexpr auto& FindWindow = FindWindowW;
inline constexpr auto& GetWindowLongPtr = GetWindowLongPtrW;
inline constexpr auto& SetWindowLongPtr = SetWindowLongPtrW;
inline constexpr auto& GetWindowLong = GetWindowLongW;
inline constexpr auto& SetWindowLong = SetWindowLongW;
inline constexpr auto& CallWindowProc = CallWindowProcW;
inline constexpr auto& DefWindowProc = DefWindowProcW;
inline constexpr auto& SetWindowText = SetWindowTextW;
inline constexpr auto& GetWindowText = GetWindowTextW;
inline constexpr auto& GetWindowTextLength = GetWindowTextLengthW;
inline constexpr auto& SendMessage = SendMessageW;
inline constexpr auto& PostMessage = PostMessageW;
inline constexpr auto& PostThreadMessage = PostThreadMessageW;
inline constexpr auto& GetMessage = GetMessageW;
inline constexpr auto& PeekMessage = PeekMessageW;
inline constexpr auto& DispatchMessage = DispatchMessageW;
inline constexpr auto& SystemParametersInfo = SystemParametersInfoW;

namespace vl {

// The virtual screen every window lives on, and its work area (the screen less a task bar).
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;
// Takes 40 of the 1024 rows, which leaves 984 for the work area.
inline constexpr int kTaskbarHeight = 40;
RECT WorkArea();

// Centres hwnd over owner (its window rectangle), or over the work area when owner is null or hidden;
// the result is kept inside the work area.
BOOL CenterWindow(HWND hwnd, HWND owner);

// Runs the calling thread's message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Number of windows alive (all threads); for leak checks in tests and the shell.
std::size_t WindowCount();

}  // namespace vl
