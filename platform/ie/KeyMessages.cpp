#include "KeyMessages.h"

#include <algorithm>
#include <vector>

namespace vl::ie {
namespace {

constexpr WPARAM kShift = 16, kControl = 17, kMenu = 18;

thread_local std::vector<CMessageFilter*> t_filters;
thread_local Modifiers t_held;

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

void Track(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!down && !up) return;
  if (msg.wParam == kShift) t_held.shift = down;
  if (msg.wParam == kControl) t_held.ctrl = down;
  if (msg.wParam == kMenu) t_held.alt = down;
}

bool Filtered(MSG* msg) {
  // A filter may add or remove filters (a toolbar closed by its own key): walk a copy, and skip
  // the ones that went meanwhile.
  const std::vector<CMessageFilter*> filters = t_filters;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if (std::find(t_filters.begin(), t_filters.end(), *it) == t_filters.end()) continue;
    if ((*it)->PreTranslateMessage(msg)) return true;
  }
  return false;
}

// The character a key down makes, as translating it would (0 for none).
WPARAM CharOf(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
  const WPARAM key = msg.wParam;
  if (key >= 'A' && key <= 'Z') return t_held.shift ? key : key - 'A' + 'a';
  if ((key >= '0' && key <= '9') || key == ' ' || key == 8 || key == 9 || key == 13 || key == 27) return key;
  return 0;
}

MSG KeyMsg(HWND target, UINT message, WPARAM key) {
  MSG m;
  m.hwnd = target;
  m.message = message;
  m.wParam = key;
  m.lParam = message == WM_KEYUP || message == WM_SYSKEYUP ? static_cast<LPARAM>(0xC0000001) : 1;
  if (t_held.alt || key == kMenu) m.lParam |= 1 << 29;  // the context bit of system keys
  return m;
}

}  // namespace

Modifiers HeldModifiers() { return t_held; }

bool DeliverKeyMessage(MSG msg, IOleInPlaceActiveObject* active) {
  Track(msg);
  if (IsKeyMessage(msg.message)) {
    if (Filtered(&msg)) return true;
    if (active && active->TranslateAccelerator(&msg) == S_OK) return true;
  }
  DispatchMessageW(&msg);
  // Translated here rather than through the queue, so the character follows its key at once.
  if (WPARAM ch = CharOf(msg)) {
    MSG c = msg;
    c.message = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = ch;
    DeliverKeyMessage(c, active);
  }
  return false;
}

void TypeKey(HWND target, LONG keyCode, Modifiers mods, IOleInPlaceActiveObject* active, int repeats) {
  // With Alt held, keys are system keys.
  auto down = [&](WPARAM key, bool repeat = false) {
    MSG m = KeyMsg(target, t_held.alt || key == kMenu ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
    if (repeat) m.lParam |= LPARAM{1} << 30;  // the key was already down: auto-repeat
    DeliverKeyMessage(m, active);
  };
  auto up = [&](WPARAM key) {
    DeliverKeyMessage(KeyMsg(target, t_held.alt || key == kMenu ? WM_SYSKEYUP : WM_KEYUP, key), active);
  };
  if (mods.ctrl) down(kControl);
  if (mods.shift) down(kShift);
  if (mods.alt) down(kMenu);
  for (int i = 0; i < std::max(repeats, 1); ++i) down(static_cast<WPARAM>(keyCode), i > 0);
  up(static_cast<WPARAM>(keyCode));
  if (mods.alt) up(kMenu);
  if (mods.shift) up(kShift);
  if (mods.ctrl) up(kControl);
}

}  // namespace vl::ie

BOOL AddMessageFilter(CMessageFilter* filter) {
  auto& filters = vl::ie::t_filters;
  if (!filter || std::find(filters.begin(), filters.end(), filter) != filters.end()) return FALSE;
  filters.push_back(filter);
  return TRUE;
}

BOOL RemoveMessageFilter(CMessageFilter* filter) {
  auto& filters = vl::ie::t_filters;
  auto it = std::find(filters.begin(), filters.end(), filter);
  if (it == filters.end()) return FALSE;
  filters.erase(it);
  return TRUE;
}
