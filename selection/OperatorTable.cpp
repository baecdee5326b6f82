/*
 * Finds the operator or command bound to an input event. ReadEventState reduces the event to plain
 * values, and LookupOperator returns the first matching row, so the table's order settles
 * overlaps. OperatorApplies instead asks whether a given operator has any matching row. The lock
 * is released before callers walk the returned table, so it must not be rebuilt, sorted or cleared
 * while a lookup can run.
 */
#include "selection/OperatorTable.h"

#include <mutex>

#include "settings/Settings.h"

namespace {

// A local static is constructed on first use, so it does not depend on the initialization order of
// other files.
std::vector<OperatorBinding>& Table() {
  static std::vector<OperatorBinding> table;
  return table;
}
// Held while the table is built, sorted, cleared or tested for being empty.
std::mutex g_tableLock;

// Matches in any mode, but only with a button value of 0.
OperatorBinding Key(const wchar_t* op, int modifiers, int keyCode) {
  return {op, L"keydown", -1, 0, modifiers, keyCode};
}

OperatorBinding HotKeyRow(const wchar_t* op, const settings::IntSetting& enabled, const settings::IntSetting& code,
                          const settings::IntSetting& modifiers) {
  // A disabled hot key still takes up a row, so the number of rows does not depend on the
  // settings.
  if (Setting(enabled, registry_value::kNoSaveOnExit) == 0) return {op, L"", -1, -1, -1, -1};
  return {op,
          L"keydown",
          -1,
          -1,
          HotKeyToModifiers(Setting(modifiers, registry_value::kNoSaveOnExit)),
          static_cast<int>(Setting(code, registry_value::kNoSaveOnExit))};
}

}  // namespace

// Ctrl and Shift trade places while Alt keeps its bit: 6 (Ctrl and Alt) becomes 5, and 3 stays 3.
int HotKeyToModifiers(int hot) {
  return ((hot & 4) ? kModAlt : 0) | ((hot & 2) ? kModCtrl : 0) | ((hot & 1) ? kModShift : 0);
}

// Counts the restrictions, one point for each modifier bit. Ctrl with a key scores 2, Ctrl+Shift
// with a key 3. Button 0 and modifiers 0 add nothing, although both still restrict the match.
int Specificity(const OperatorBinding& b) {
  int score = b.mode != -1 ? 1 : 0;
  if (b.modifiers != -1) score += ((b.modifiers & 1) != 0) + ((b.modifiers & 2) != 0) + ((b.modifiers & 4) != 0);
  if (b.button == 1 || b.button == 2) ++score;
  if (b.keyCode != -1) ++score;
  return score;
}

// Fields other than -1 must be equal, so a row for Ctrl alone rejects Ctrl+Shift with the same
// key.
bool BindingMatches(const OperatorBinding& b, const EventState& s, bool ignoreEventType) {
  if (!ignoreEventType && b.eventType != s.eventType) return false;
  return (b.mode == -1 || b.mode == s.mode) && (b.button == -1 || b.button == s.button) &&
         (b.modifiers == -1 || b.modifiers == s.modifiers) && (b.keyCode == -1 || b.keyCode == s.keyCode);
}

EventState ReadEventState(IHTMLEventObj* event, int mode) {
  EventState s;
  s.mode = mode;
  if (!event) return s;
  event->get_type(&s.eventType);
  LONG button = 0, key = 0;
  event->get_button(&button);
  event->get_keyCode(&key);
  s.button = button;
  s.keyCode = key;
  // VARIANT_TRUE is -1, so the flags are tested for being nonzero rather than compared with 1.
  VARIANT_BOOL alt = VARIANT_FALSE, ctrl = VARIANT_FALSE, shift = VARIANT_FALSE;
  event->get_altKey(&alt);
  event->get_ctrlKey(&ctrl);
  event->get_shiftKey(&shift);
  s.modifiers = (alt ? kModAlt : 0) | (ctrl ? kModCtrl : 0) | (shift ? kModShift : 0);
  return s;
}

// Hot keys are read from the settings here, so a changed one takes effect only when the table is
// built again. Each rectangle drag needs its begin, track and select rows to agree in mode, button
// and modifiers, or a drag could start without finishing.
std::vector<OperatorBinding> BuildBindings() {
  const int ctrl = kModCtrl, shift = kModShift, ctrlAlt = kModCtrl | kModAlt, ctrlShift = kModCtrl | kModShift;
  return {
      {L"operator-select-elem", L"click", -1, 0, 0, -1},
      {L"operator-track-elem", L"mouseover", 1, 0, 0, -1},
      {L"operator-select-elem", L"click", 1, 0, 0, -1},
      {L"operator-begin-rect", L"mousedown", -1, 2, 0, -1},
      {L"operator-track-rect", L"mousemove", -1, 2, 0, -1},
      {L"operator-select-rect", L"mouseup", -1, 2, 0, -1},
      {L"operator-begin-rects", L"mousedown", -1, 2, shift, -1},
      {L"operator-track-rects", L"mousemove", -1, 2, shift, -1},
      {L"operator-select-rects", L"mouseup", -1, 2, shift, -1},
      {L"operator-begin-rect", L"mousedown", 3, 1, 0, -1},
      {L"operator-track-rect", L"mousemove", 3, 1, 0, -1},
      {L"operator-select-rect", L"mouseup", 3, 1, 0, -1},
      {L"operator-begin-rects", L"mousedown", 3, 1, shift, -1},
      {L"operator-track-rects", L"mousemove", 3, 1, shift, -1},
      {L"operator-select-rects", L"mouseup", 3, 1, shift, -1},
      {L"operator-select-text", L"mouseup", 2, 1, -1, -1},
      HotKeyRow(L"operator-mode-switch-quick", settings::QuickSwitch, settings::QuickSwitchHotKeyCode,
                settings::QuickSwitchHotKeyModifiers),
      HotKeyRow(L"command-toolbar-switch-quick", settings::ToolbarSwitch, settings::ToolbarSwitchHotKeyCode,
                settings::ToolbarSwitchHotKeyModifiers),
      Key(L"command-undo", ctrl, 90),
      Key(L"command-redo", ctrl, 89),
      Key(L"command-cancel", -1, 27),
      Key(L"command-select-more", ctrl, 39),
      Key(L"command-select-less", ctrl, 37),
      Key(L"command-select-auto", ctrl, 13),
      Key(L"command-select-delete", -1, 46),
      Key(L"command-readable", ctrlAlt, 82),
      Key(L"command-select-grab", ctrl, 71),
      Key(L"command-select-grab-links", ctrlAlt, 71),
      Key(L"command-select-grab-links", ctrlShift, 71),
      Key(L"command-remove-background", ctrlAlt, 66),
      Key(L"command-remove-images", ctrlAlt, 77),
      Key(L"command-change-width/100%", ctrlAlt, 87),
      Key(L"command-font-size/+1", ctrl, 38),
      Key(L"command-font-size/-1", ctrl, 40),
      Key(L"command-print", ctrl, 80),
      Key(L"command-print-preview", ctrlShift, 80),
      Key(L"command-save-as/vellora", ctrl, 83),
      Key(L"command-save/vellora", ctrlShift, 83),
      Key(L"command-save-test", ctrlAlt, 83),
      Key(L"command-send-onenote", ctrlAlt, 79),
  };
}

// Only a strictly lower score is swapped, yet equal rows can still change order: scores 0, 0, 1
// swap first and last, which reverses the two zeros. Another sort algorithm could change which of
// two equal rows is found first.
void SortBindings(std::vector<OperatorBinding>& rows) {
  const std::size_t n = rows.size();
  // Written as i + 1 < n because n - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (Specificity(rows[i]) < Specificity(rows[j])) std::swap(rows[i], rows[j]);
}

// Leaves the rows in build order and returns their number; SortOperatorTable has to follow before
// lookups.
int BuildOperatorTable() {
  std::lock_guard<std::mutex> lock(g_tableLock);
  Table() = BuildBindings();
  return static_cast<int>(Table().size());
}

void SortOperatorTable() {
  std::lock_guard<std::mutex> lock(g_tableLock);
  SortBindings(Table());
}

void ClearOperatorTable() {
  std::lock_guard<std::mutex> lock(g_tableLock);
  Table().clear();
}

const std::vector<OperatorBinding>& OperatorTable() {
  std::lock_guard<std::mutex> lock(g_tableLock);
  // Only emptiness is tested, so a table that was built but not sorted is returned as it is.
  if (Table().empty()) {
    Table() = BuildBindings();
    SortBindings(Table());
  }
  return Table();
}

// Returns an empty string when no row matches.
std::wstring LookupOperator(const EventState& state) {
  for (const OperatorBinding& b : OperatorTable())
    if (BindingMatches(b, state, false)) return b.op;
  return {};
}

// Keeps looking after a row of the same name fails, since one command can have several bindings,
// as command-select-grab-links does.
bool OperatorApplies(const std::wstring& op, const EventState& state, bool ignoreEventType) {
  for (const OperatorBinding& b : OperatorTable())
    if (b.op == op && BindingMatches(b, state, ignoreEventType)) return true;
  return false;
}
