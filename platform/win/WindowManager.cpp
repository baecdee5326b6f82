/*
 * Keeps the class table, the handle map and the z-ordered window tree behind one recursive mutex,
 * and hands messages to window procedures. A new window goes through Add, which gives it a handle,
 * and then Link, which places that handle among its siblings; removal runs Unlink and then Remove.
 * Handles are turned back into shared records on each use, so a record stays alive while a caller
 * holds it, even after it has left the map. Parents and children refer to each other by handle,
 * and a handle that no longer resolves simply ends the walk.
 */
#include "WindowManager.h"

#include <algorithm>

#include "vl/text.h"
#include "vl/winsystem.h"

namespace vl::win {

WindowManager& WindowManager::Instance() {
  static WindowManager* manager = new WindowManager();  // never destroyed: windows may outlive statics
  return *manager;
}

static std::wstring ClassKey(const std::wstring& name) { return ToLowerAscii(name); }

ATOM WindowManager::RegisterClass(WindowClass cls, DWORD* error) {
  std::lock_guard lock(mutex_);
  auto key = ClassKey(cls.name);
  // *error is written only on failure, and a refused class uses up no atom.
  if (key.empty() || classes_.count(key)) {
    *error = key.empty() ? ERROR_INVALID_PARAMETER : ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  cls.atom = nextAtom_++;
  auto stored = std::make_shared<WindowClass>(std::move(cls));
  classes_[key] = stored;
  return stored->atom;
}

// Drops only the table's reference: windows of this class keep the record through their own shared
// pointer.
bool WindowManager::UnregisterClass(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  return classes_.erase(ClassKey(name)) > 0;
}

std::shared_ptr<const WindowClass> WindowManager::FindClass(LPCWSTR nameOrAtom) const {
  if (!nameOrAtom) return nullptr;
  std::lock_guard lock(mutex_);
  // The table is keyed by name, so an atom takes a linear scan.
  if (IS_INTRESOURCE(nameOrAtom)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(nameOrAtom));
    for (auto& [key, cls] : classes_)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  auto it = classes_.find(ClassKey(nameOrAtom));
  return it == classes_.end() ? nullptr : it->second;
}

HWND WindowManager::Add(std::shared_ptr<Window> w) {
  std::lock_guard lock(mutex_);
  // The counter is raised before use, so the first handle is 0x10004. The record gets its handle
  // before it enters the map, so Get does not find one without it.
  nextHandle_ += 4;
  w->handle = reinterpret_cast<HWND>(nextHandle_);
  windows_[nextHandle_] = w;
  return w->handle;
}

void WindowManager::Remove(HWND h) {
  std::lock_guard lock(mutex_);
  windows_.erase(reinterpret_cast<std::uintptr_t>(h));
}

std::shared_ptr<Window> WindowManager::Get(HWND h) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(reinterpret_cast<std::uintptr_t>(h));
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<HWND> WindowManager::TopLevel() const {
  std::lock_guard lock(mutex_);
  return topLevel_;
}

std::size_t WindowManager::Count() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

// Returns a pointer into the live list, so the lock must be held for as long as it is used. Null
// means the parent's record is gone.
std::vector<HWND>* WindowManager::SiblingsOf(const Window& w) {
  if (!w.parent) return &topLevel_;
  auto p = Get(w.parent);
  return p ? &p->children : nullptr;
}

void WindowManager::Link(Window& w, HWND parent, HWND insertAfter) {
  // The parent is set first because SiblingsOf picks the list from it.
  w.parent = parent;
  auto* list = SiblingsOf(w);
  if (!list) return;
  auto pos = list->begin();
  if (insertAfter == HWND_BOTTOM) {
    pos = list->end();
  } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
    auto it = std::find(list->begin(), list->end(), insertAfter);
    // With siblings A, B and insertAfter A the order becomes A, new, B. An unknown sibling puts
    // the window on top.
    pos = it == list->end() ? list->begin() : it + 1;
  }
  list->insert(pos, w.handle);
}

// Finds the list through w.parent, so it has to run before the parent is changed.
void WindowManager::Unlink(Window& w) {
  auto* list = SiblingsOf(w);
  if (list) list->erase(std::remove(list->begin(), list->end(), w.handle), list->end());
}

POINT WindowManager::ClientOrigin(const Window& w) const {
  POINT p = WindowOrigin(w);
  p.x += w.client.left - w.window.left;
  p.y += w.client.top - w.window.top;
  return p;
}

// Climbs the tree by alternating with ClientOrigin. A child at (5, 5) in a top-level window at
// (100, 100), whose client area starts at (104, 124), lands at (109, 129).
POINT WindowManager::WindowOrigin(const Window& w) const {
  POINT p{w.window.left, w.window.top};
  if (w.parent) {
    if (auto parent = Get(w.parent)) {
      POINT o = ClientOrigin(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

std::shared_ptr<Window> Lookup(HWND h) {
  auto w = h ? WindowManager::Instance().Get(h) : nullptr;
  if (!w) ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

void RegisterSystemClass(LPCWSTR name, WNDPROC proc, int wndExtra) {
  WindowClass cls;
  cls.name = name;
  cls.style = CS_GLOBALCLASS;
  cls.proc = proc;
  cls.wndExtra = wndExtra;
  DWORD error = 0;
  // The error is dropped, so a name that is already registered keeps its first registration.
  WindowManager::Instance().RegisterClass(std::move(cls), &error);
}

void SetLastErrorCode(DWORD code) { ::SetLastError(code); }

LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    auto w = WindowManager::Instance().Get(h);
    if (!w) return 0;
    std::lock_guard lock(WindowManager::Instance().mutex());
    // Only the pointer is copied under the lock. The inner scope ends before the call, so the
    // procedure may take the lock, replace itself or destroy the window.
    proc = w->proc;
  }
  return proc ? proc(h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(h, msg, wParam, lParam); }

}  // namespace vl::win
