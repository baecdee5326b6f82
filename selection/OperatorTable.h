// The bindings from an input event's state to the operator or command that handles it: built at start-up
// from fixed rows and two hot keys of the user's settings, sorted most specific first.
#pragma once

#include <string>
#include <vector>

#include "vl/mshtml.h"

struct OperatorBinding {
  std::wstring op;         // "operator-..." or "command-..."
  std::wstring eventType;  // empty for a disabled hot key, which never matches
  int mode = -1;           // -1 matches any value in the four fields
  int button = -1;
  int modifiers = -1;  // 1 Ctrl, 2 Shift, 4 Alt, compared as a whole
  int keyCode = -1;
};

// What a binding is matched against.
struct EventState {
  std::wstring eventType;
  int mode = 0;
  int button = 0;
  int modifiers = 0;
  int keyCode = 0;
};

inline constexpr int kModCtrl = 1, kModShift = 2, kModAlt = 4;

// The hot-key control's modifier bits (1 Shift, 2 Ctrl, 4 Alt) in the table's form.
int HotKeyToModifiers(int hotKeyModifiers);
int Specificity(const OperatorBinding& b);
bool BindingMatches(const OperatorBinding& b, const EventState& s, bool ignoreEventType);
EventState ReadEventState(IHTMLEventObj* event, int mode);

// The process-wide table. Build and Sort run at start-up, before any page exists, and Clear at
// unload; the first lookup builds and sorts it when it is empty (no start-up, or after a Clear).
int BuildOperatorTable();
void SortOperatorTable();
void ClearOperatorTable();
const std::vector<OperatorBinding>& OperatorTable();

// The rows in build order, reading the hot keys from the settings.
std::vector<OperatorBinding> BuildBindings();
// The exchange sort by Specificity; not stable, and equal rows keep the order it leaves them in.
void SortBindings(std::vector<OperatorBinding>& rows);

std::wstring LookupOperator(const EventState& state);
bool OperatorApplies(const std::wstring& op, const EventState& state, bool ignoreEventType);
