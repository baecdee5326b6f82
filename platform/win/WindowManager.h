// The headless window manager: window records, the class table and the tree, under one lock.
// Procedures are always called with the lock released, so they may re-enter every call.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vl/apartment.h"
#include "vl/winsystem.h"
#include "vl/winwindows.h"

namespace vl::win {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  HCURSOR cursor = nullptr;
  HICON icon = nullptr;
};

// State kept by a built-in control (dialog, button, list view ...) beside the window.
struct ControlData {
  virtual ~ControlData() = default;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<const WindowClass> wndClass;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;  // child id (GWLP_ID)
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::wstring text;
  HWND parent = nullptr;       // child windows only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // z-order, top first
  RECT window;                 // window rectangle in the parent's client coordinates (screen for top-level)
  RECT client;                 // client rectangle in the same coordinates as `window`
  std::vector<BYTE> extra;
  std::thread::id thread;
  DWORD threadId = 0;  // what GetCurrentThreadId gave on that thread
  std::shared_ptr<Apartment> apartment;
  bool destroying = false;
  std::shared_ptr<ControlData> control;
};

class WindowManager {
 public:
  static WindowManager& Instance();

  std::recursive_mutex& mutex() { return mutex_; }

  // Classes (names compare case-insensitively)
  ATOM RegisterClass(WindowClass cls, DWORD* error);
  bool UnregisterClass(const std::wstring& name);
  std::shared_ptr<const WindowClass> FindClass(LPCWSTR nameOrAtom) const;

  // Windows
  HWND Add(std::shared_ptr<Window> w);
  void Remove(HWND h);
  std::shared_ptr<Window> Get(HWND h) const;
  std::vector<HWND> TopLevel() const;  // z-order, top first
  std::size_t Count() const;

  // Tree edits; callers hold the lock.
  void Link(Window& w, HWND parent, HWND insertAfter);
  void Unlink(Window& w);
  std::vector<HWND>* SiblingsOf(const Window& w);

  // Screen position of a window's client origin.
  POINT ClientOrigin(const Window& w) const;
  POINT WindowOrigin(const Window& w) const;  // screen position of the window rectangle's corner

 private:
  WindowManager() = default;
  mutable std::recursive_mutex mutex_;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes_;  // key: lower-case name
  ATOM nextAtom_ = 0xC000;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows_;
  std::vector<HWND> topLevel_;
  std::uintptr_t nextHandle_ = 0x10000;
};

// The window if it exists, with ERROR_INVALID_WINDOW_HANDLE set when it does not.
std::shared_ptr<Window> Lookup(HWND h);
// Calls the window's current procedure on this thread.
LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Messages sent from inside the window manager (create, size, destroy).
LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

void SetLastErrorCode(DWORD code);
void NoteWindowThread();
void EnsureSystemClasses();
void RegisterSystemClass(LPCWSTR name, WNDPROC proc, int wndExtra = 0);

}  // namespace vl::win
