/*
 * Tracks the focused, active and capturing window separately for each thread, and one foreground
 * window for the whole process. Setters store the new state before they send notices, so a handler
 * that asks sees the new window. Getters return null for a window that no longer exists.
 * ForgetFocusAndCapture has to run on the window's own thread, because it can clear just the
 * calling thread's variables.
 */
#include "Focus.h"

#include <atomic>

#include "WindowManager.h"
#include "vl/winsystem.h"

using namespace vl::win;

namespace {
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;
thread_local HWND t_capture = nullptr;
std::atomic<HWND> g_foreground{nullptr};

bool OwnedByThisThread(HWND h) {
  auto w = Lookup(h);
  return w && w->thread == std::this_thread::get_id();
}
}  // namespace

namespace vl::win {
void ForgetFocusAndCapture(HWND hwnd) {
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_active == hwnd) t_active = nullptr;
  if (t_capture == hwnd) t_capture = nullptr;
  HWND expected = hwnd;
  // Clears the foreground only if it is still this window, so a choice made meanwhile by another
  // thread is kept.
  g_foreground.compare_exchange_strong(expected, nullptr);
}
}  // namespace vl::win

HWND SetFocus(HWND hwnd) {
  if (hwnd && !OwnedByThisThread(hwnd)) return nullptr;  // focus stays within the thread's windows
  HWND old = t_focus;
  if (old == hwnd) return old;
  t_focus = hwnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus again; this window is then not told that it
  // has it.
  if (hwnd && t_focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return (t_focus && IsWindow(t_focus)) ? t_focus : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !OwnedByThisThread(hwnd)) return nullptr;
  HWND old = t_active;
  // Activation belongs to top-level windows, so a child activates its root.
  t_active = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  return old;
}

HWND GetActiveWindow() { return (t_active && IsWindow(t_active)) ? t_active : nullptr; }

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  g_foreground = GetAncestor(hwnd, GA_ROOT);
  if (OwnedByThisThread(hwnd)) SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  HWND h = g_foreground;
  return IsWindow(h) ? h : nullptr;
}

HWND SetCapture(HWND hwnd) {
  if (hwnd && !OwnedByThisThread(hwnd)) return nullptr;
  HWND old = t_capture;
  t_capture = hwnd;
  if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = t_capture;
  t_capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return (t_capture && IsWindow(t_capture)) ? t_capture : nullptr; }
