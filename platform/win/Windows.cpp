// Classes, creation and destruction, the tree, long values, text and the default procedure.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "Errors.h"
#include "Focus.h"
#include "TimerService.h"
#include "WindowManager.h"
#include "vl/text.h"
#include "vl/winsystem.h"

using namespace vl::win;

namespace {

// Cuts the text to fit and returns the characters copied without the terminator: "hello" into a
// buffer of 4 gives "hel" and 3.
int CopyOut(const std::wstring& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

// Non-client borders as the default procedure computes them.
RECT DefaultClient(const Window& w, RECT r) {
  // A thick frame wins over a thin one, and the caption counts only when both bits of WS_CAPTION
  // are set. A 200 by 100 window at the origin with thick frame and caption gets the client area
  // (4, 24, 196, 96).
  int border = (w.style & WS_THICKFRAME) ? 4 : (w.style & (WS_BORDER | WS_DLGFRAME)) ? 1 : 0;
  if (w.exStyle & WS_EX_CLIENTEDGE) border += 2;
  int caption = ((w.style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
  r.left += border;
  r.right -= border;
  r.top += border + caption;
  r.bottom -= border;
  // A window smaller than its borders gets an empty client area instead of an inverted one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void DestroyTree(HWND h);

// Last step of destruction. Unlink needs the record to find the sibling list, so it comes before
// Remove, after which the handle no longer resolves.
void FinishDestroy(HWND h) {
  auto& wm = WindowManager::Instance();
  TimerService::Instance().KillAll(h);
  ForgetFocusAndCapture(h);
  std::lock_guard lock(wm.mutex());
  if (auto w = wm.Get(h)) wm.Unlink(*w);
  wm.Remove(h);
}

// Tears down a window in a fixed order: owned windows, WM_DESTROY, children, WM_NCDESTROY, then
// the record. A parent thus hears WM_DESTROY while its children still exist and WM_NCDESTROY once
// they have been taken down.
void DestroyTree(HWND h) {
  auto& wm = WindowManager::Instance();
  auto w = wm.Get(h);
  if (!w) return;
  std::vector<HWND> children, owned;
  {
    std::lock_guard lock(wm.mutex());
    // A procedure may call DestroyWindow on its own window while handling WM_DESTROY; the flag
    // makes that nested call return at once, so the messages are not sent twice.
    if (w->destroying) return;
    w->destroying = true;
  }
  for (HWND top : wm.TopLevel()) {
    auto t = wm.Get(top);
    if (t && t->owner == h) owned.push_back(top);
  }
  // Goes through DestroyWindow and so through its thread check: an owned window of another thread
  // is left standing.
  for (HWND o : owned) DestroyWindow(o);
  if (w->style & WS_VISIBLE) {
    std::lock_guard lock(wm.mutex());
    w->style &= ~WS_VISIBLE;
  }
  CallProc(h, WM_DESTROY, 0, 0);
  {
    std::lock_guard lock(wm.mutex());
    // Read only after WM_DESTROY, whose handler may have added or removed children. A copy is
    // needed because each child unlinks itself from the live list.
    children = w->children;
  }
  for (HWND c : children) DestroyTree(c);
  CallProc(h, WM_NCDESTROY, 0, 0);
  FinishDestroy(h);
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureSystemClasses();
  WindowClass cls;
  cls.name = wc->lpszClassName;
  cls.style = wc->style;
  cls.proc = wc->lpfnWndProc;
  // A negative count becomes zero, since CreateWindowExW converts this value to an unsigned size
  // for the extra bytes.
  cls.wndExtra = std::max(0, wc->cbWndExtra);
  cls.instance = wc->hInstance;
  cls.background = wc->hbrBackground;
  cls.cursor = wc->hCursor;
  cls.icon = wc->hIcon;
  DWORD error = 0;
  ATOM atom = WindowManager::Instance().RegisterClass(std::move(cls), &error);
  if (!atom) SetLastError(error);
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // The null is passed on so that both entry points report it with the same error.
  if (!wc) return RegisterClassExW(nullptr);
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  // The caller may pass an atom, but UnregisterClass takes only names, so the class is resolved
  // first and removed by its stored name.
  auto cls = WindowManager::Instance().FindClass(className);
  if (!cls || !WindowManager::Instance().UnregisterClass(cls->name)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
  EnsureSystemClasses();
  auto cls = WindowManager::Instance().FindClass(className);
  if (!cls || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = WNDCLASSEXW{};
  out->style = cls->style;
  out->lpfnWndProc = cls->proc;
  out->cbWndExtra = cls->wndExtra;
  out->hInstance = cls->instance;
  out->hbrBackground = cls->background;
  out->hCursor = cls->cursor;
  out->hIcon = cls->icon;
  out->lpszClassName = cls->name.c_str();  // the class record lives as long as the class
  // The atom doubles as the nonzero success result.
  return cls->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  auto w = Lookup(hwnd);
  return w ? CopyOut(w->wndClass->name, buffer, size) : 0;
}

// Checks the arguments, registers and links the record, then sends WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, WM_SIZE and WM_MOVE, plus WM_SHOWWINDOW for a visible style. The handle works from
// the first message on, so procedures may use it before this function returns.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  EnsureSystemClasses();
  auto& wm = WindowManager::Instance();
  auto cls = wm.FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  // A message-only window is kept as an ordinary top-level window without an owner.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (parent && !wm.Get(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A default x also overrides y, and a default width also overrides the height, whatever the
  // caller passed for them.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  NoteWindowThread();
  auto w = std::make_shared<Window>();
  w->wndClass = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  w->instance = instance;
  // The zeroed extra bytes also set the limit for the offsets that GetWindowLongPtrW and
  // SetWindowLongPtrW accept.
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  w->thread = std::this_thread::get_id();
  w->threadId = GetCurrentThreadId();
  w->apartment = vl::Apartment::Current();
  w->window = RECT{x, y, x + width, y + height};
  // Until WM_NCCALCSIZE has been answered the client area equals the window rectangle.
  w->client = w->window;
  HWND h = wm.Add(w);
  {
    std::lock_guard lock(wm.mutex());
    if (style & WS_CHILD) {
      // For a child the menu argument carries its id.
      w->id = reinterpret_cast<LONG_PTR>(menuOrId);
      wm.Link(*w, parent, HWND_BOTTOM);  // children keep creation order (the tab order)
    } else {
      // An owner is raised to its top-level window: passing a button as parent makes the window
      // that contains it the owner. GetAncestor locks again, which the recursive mutex allows.
      w->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
      wm.Link(*w, nullptr, HWND_TOP);
    }
  }
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  auto fail = [&] {
    // Even a window refused at WM_NCCREATE goes through the full teardown, so its procedure still
    // receives WM_DESTROY and WM_NCDESTROY.
    DestroyTree(h);
    return static_cast<HWND>(nullptr);
  };
  if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  // The procedure edits this local copy without the lock, and the result is stored afterwards. One
  // that leaves it alone gets a client area as large as the window.
  RECT client = w->window;
  CallProc(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  {
    std::lock_guard lock(wm.mutex());
    w->client = client;
  }
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  // The WM_CREATE handler may have destroyed the window and still reported success, so the handle
  // is checked before more messages are sent.
  if (!IsWindow(h)) return nullptr;
  CallProc(h, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
  CallProc(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
  if (style & WS_VISIBLE) CallProc(h, WM_SHOWWINDOW, TRUE, 0);
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  // Only the creating thread may destroy a window, which keeps its teardown messages on that
  // thread.
  if (w->thread != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return hwnd && WindowManager::Instance().Get(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) {
  for (HWND p = GetParent(hwnd); p; p = GetParent(p))
    if (p == parent) return TRUE;
  return FALSE;
}

// WS_CHILD decides which link is returned, so the style and the tree links have to change
// together, as SetParent does.
HWND GetParent(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(WindowManager::Instance().mutex());
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  auto& wm = WindowManager::Instance();
  auto w = Lookup(hwnd);
  if (!w || (newParent && !wm.Get(newParent))) return nullptr;
  std::lock_guard lock(wm.mutex());
  HWND old = w->parent;
  // Unlink reads the old parent and Link overwrites it, so this order is what removes the handle
  // from the old list.
  wm.Unlink(*w);
  wm.Link(*w, newParent, HWND_TOP);
  if (newParent) {
    // The style follows the new place in the tree. Without this GetParent would go on returning
    // the owner for a window that has become a child.
    w->style = (w->style | WS_CHILD) & ~WS_POPUP;
  } else {
    w->style &= ~WS_CHILD;
  }
  return old;
}

// GA_PARENT takes one step; the other flags climb to the top. For a button in a dialog owned by a
// main window, GA_ROOT gives the dialog and GA_ROOTOWNER goes on through the owner to the main
// window.
HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) {
    std::lock_guard lock(WindowManager::Instance().mutex());
    return w->parent;
  }
  HWND h = hwnd;
  for (;;) {
    auto cur = WindowManager::Instance().Get(h);
    HWND up = nullptr;
    {
      std::lock_guard lock(WindowManager::Instance().mutex());
      up = cur ? cur->parent : nullptr;
      if (!up && flags == GA_ROOTOWNER && cur) up = cur->owner;
    }
    // A window that vanished during the climb has no link upward, so its handle is returned as the
    // end of the chain.
    if (!up) return h;
    h = up;
  }
}

// Child and owner are answered from the record itself; the other commands need the sibling list.
// That list runs from top to bottom, so GW_HWNDNEXT is the window just below and GW_HWNDPREV the
// one just above.
HWND GetWindow(HWND hwnd, UINT cmd) {
  auto& wm = WindowManager::Instance();
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(wm.mutex());
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  auto* list = wm.SiblingsOf(*w);
  if (!list || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == list->begin() || it == list->end()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto top = WindowManager::Instance().TopLevel();
    return top.empty() ? nullptr : top.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// Null stands for the desktop, and GetTopWindow and FindWindowExW in turn read a null window as
// the top level.
HWND GetDesktopWindow() { return nullptr; }

// Searches one level only, on a copy of the list, and a null class or title matches every window.
// The search starts behind childAfter: with A, B, C and childAfter A, B is tried first. A
// childAfter outside the list finds nothing.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  auto& wm = WindowManager::Instance();
  std::vector<HWND> list;
  if (parent && parent != HWND_MESSAGE) {
    auto p = Lookup(parent);
    if (!p) return nullptr;
    std::lock_guard lock(wm.mutex());
    list = p->children;
  } else {
    list = wm.TopLevel();
  }
  auto start = list.begin();
  if (childAfter) {
    start = std::find(list.begin(), list.end(), childAfter);
    if (start == list.end()) return nullptr;
    ++start;
  }
  std::shared_ptr<const WindowClass> cls;
  if (className) {
    EnsureSystemClasses();
    cls = wm.FindClass(className);
    if (!cls) return nullptr;
  }
  for (auto it = start; it != list.end(); ++it) {
    auto w = wm.Get(*it);
    if (!w) continue;
    std::lock_guard lock(wm.mutex());
    // Compares class records, not names, so windows made before a class was unregistered and
    // registered again do not match the new one.
    if (cls && w->wndClass != cls) continue;
    if (windowName && !vl::EqualsNoCase(w->text, windowName)) continue;
    return *it;
  }
  return nullptr;
}

// Visits each child before its own children: A with child a1, then B, gives A, a1, B. The callback
// runs without the lock on a copied list, so it may destroy windows, and those already gone are
// skipped. One FALSE from it ends the whole walk through all levels.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  auto& wm = WindowManager::Instance();
  if (auto p = Lookup(parent)) {
    std::lock_guard lock(wm.mutex());
    list = p->children;
  }
  for (HWND c : list) {
    if (!IsWindow(c)) continue;
    if (!proc(c, lParam)) return FALSE;
    if (!EnumChildWindows(c, proc, lParam)) return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

// The negative indexes name fixed fields; from zero upward the index is a byte offset into the
// extra bytes.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  std::lock_guard lock(WindowManager::Instance().mutex());
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA:
      return w->userData;
    case GWL_STYLE:
      // Going through LONG extends the sign: with a 64-bit LONG_PTR, a style of 0x80000000 comes
      // back as 0xFFFFFFFF80000000.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_ID:
      return w->id;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default:
      break;
  }
  // The whole value has to fit: with 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
  // one accepted.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  LONG_PTR v = 0;
  // Copied bytewise because the offset need not be aligned for a LONG_PTR.
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  // The old value may itself be zero, so the last error is cleared first to let callers tell that
  // from a failure.
  SetLastError(0);
  std::lock_guard lock(WindowManager::Instance().mutex());
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Takes effect with the next CallProc. The old procedure is returned so that the new one can
      // pass messages on through CallWindowProcW.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    default:
      break;
  }
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Lookup(hwnd)) return FALSE;
  // The text reaches the record only if the procedure lets WM_SETTEXT through to DefWindowProcW.
  // Null is sent as an empty string.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  auto w = Lookup(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // On the window's own thread the procedure answers, so a control may supply text other than the
  // stored one.
  if (w->thread == std::this_thread::get_id())
    return static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  std::lock_guard lock(WindowManager::Instance().mutex());  // another thread's window: its stored text
  return CopyOut(w->text, buffer, size);
}

int GetWindowTextLengthW(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  // Splits by thread as GetWindowTextW does, so length and text come from the same source.
  if (w->thread == std::this_thread::get_id()) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::lock_guard lock(WindowManager::Instance().mutex());
  return static_cast<int>(w->text.size());
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& wm = WindowManager::Instance();
  auto w = wm.Get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      std::lock_guard lock(wm.mutex());
      // The title is stored here, so a procedure that handles WM_NCCREATE without passing it on
      // starts with empty text. A resource id in place of a string is ignored.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (!lParam) return 0;
      std::lock_guard lock(wm.mutex());
      // The message has two forms: a nonzero wParam brings a parameter block whose first rectangle
      // is adjusted, while zero, as CreateWindowExW sends it, brings a bare RECT.
      if (wParam) {
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        p->rgrc[0] = DefaultClient(*w, p->rgrc[0]);
      } else {
        auto* r = reinterpret_cast<RECT*>(lParam);
        *r = DefaultClient(*w, *r);
      }
      return 0;
    }
    // WM_MOVE and WM_SIZE are derived here, so a procedure that keeps this message to itself
    // receives neither from it. The client rectangle is copied first because the procedure must be
    // called without the lock.
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      RECT c;
      {
        std::lock_guard lock(wm.mutex());
        c = w->client;
      }
      if (pos && !(pos->flags & SWP_NOMOVE))
        CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(c.left), static_cast<WORD>(c.top)));
      if (pos && !(pos->flags & SWP_NOSIZE))
        CallProc(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
      return 0;
    }
    case WM_SETTEXT: {
      std::lock_guard lock(wm.mutex());
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text ? text : L"";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(wm.mutex());
      return CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(wm.mutex());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_CLOSE:
      // Closing destroys the window by default, so a procedure can refuse by not passing WM_CLOSE
      // on.
      DestroyWindow(hwnd);
      return 0;
    case WM_NCHITTEST:
      return 1;  // HTCLIENT
    case WM_CONTEXTMENU: {
      // An unhandled request climbs from child to parent until a procedure answers it or a
      // top-level window ends the climb with 0.
      HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
      return parent ? SendMessageW(parent, msg, wParam, lParam) : 0;
    }
    default:
      return 0;
  }
}

namespace vl {
// Counts child windows too, and a window being destroyed until FinishDestroy removes its record.
std::size_t WindowCount() { return win::WindowManager::Instance().Count(); }
}  // namespace vl
