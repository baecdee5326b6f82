// The binding table: its rows, the hot keys from the settings, the order the sort leaves, and which
// operator an event state finds.
#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "selection/OperatorTable.h"
#include "settings/Settings.h"

namespace {

// Settings are read when the rows are built, so a test stores its values before it calls
// BuildBindings.
void Store(const settings::IntSetting& s, long v) { Setting(s, registry_value::kAlwaysSave) = v; }

// A key press with no mouse button held, in mode 0; the last two values are the modifier bits in
// table form and the key code.
EventState Key(int modifiers, int code) { return {L"keydown", 0, 0, modifiers, code}; }

class OperatorTableTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test, so this member is set up before the test body
  // and destroyed after it.
  vltest::TempStateFolder state_;
};

// Hot keys use bit 1 for Shift, 2 for Ctrl and 4 for Alt, and each bit is mapped by itself. Higher
// bits are dropped: 10 is 8 + 2, so only Ctrl is left.
TEST(HotKeyForm, ModifierBitsAreRemapped) {
  struct Case {
    int hot, table;
  } cases[] = {{0, 0}, {1, kModShift}, {2, kModCtrl}, {4, kModAlt}, {3, kModCtrl | kModShift},
               {7, 7}, {8, 0},         {10, kModCtrl}};
  for (const Case& c : cases) EXPECT_EQ(HotKeyToModifiers(c.hot), c.table) << c.hot;
}

// A mode other than -1, a button above 0 and a key code other than -1 add one each, and so does
// each modifier bit. Modifiers of -1 add nothing although all their bits are set, and the event
// type never counts. For example, modifiers 7 with key 5 score 3 + 1 = 4.
TEST(Specificity, CountsModeModifierBitsButtonAndKey) {
  struct Case {
    OperatorBinding b;
    int score;
  } cases[] = {
      {{L"a", L"click", -1, 0, 0, -1}, 0}, {{L"a", L"click", 1, 0, 0, -1}, 1}, {{L"a", L"x", -1, 2, 2, -1}, 2},
      {{L"a", L"x", 3, 1, 2, -1}, 3},      {{L"a", L"x", -1, -1, 7, 5}, 4},    {{L"a", L"x", -1, 0, -1, 27}, 1},
      {{L"a", L"", -1, -1, -1, -1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Specificity(c.b), c.score) << c.score;
}

TEST_F(OperatorTableTest, BuildsFortyRowsInOrderWithTheDefaultHotKeys) {
  std::vector<OperatorBinding> rows = BuildBindings();
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0].op, L"operator-select-elem");
  EXPECT_EQ(rows[15].op, L"operator-select-text");
  EXPECT_EQ(rows[15].modifiers, -1);
  // Quick switch is off by default: added, but it can never match.
  EXPECT_EQ(rows[16].op, L"operator-mode-switch-quick");
  // A switched-off hot key keeps its place with an empty event type, so the row count and the
  // indexes after it don't depend on the settings.
  EXPECT_EQ(rows[16].eventType, L"");
  EXPECT_EQ(rows[16].keyCode, -1);
  // The toolbar switch is Ctrl+F8.
  EXPECT_EQ(rows[17].op, L"command-toolbar-switch-quick");
  EXPECT_EQ(rows[17].eventType, L"keydown");
  EXPECT_EQ(rows[17].modifiers, kModCtrl);
  EXPECT_EQ(rows[17].keyCode, 119);
  EXPECT_EQ(rows[39].op, L"command-send-onenote");
}

TEST_F(OperatorTableTest, HotKeysComeFromTheSettings) {
  Store(settings::QuickSwitch, 1);
  Store(settings::QuickSwitchHotKeyModifiers, 4 | 1);  // Alt+Shift in hot-key form
  Store(settings::ToolbarSwitch, 0);
  std::vector<OperatorBinding> rows = BuildBindings();
  EXPECT_EQ(rows[16].eventType, L"keydown");
  EXPECT_EQ(rows[16].keyCode, 81);
  EXPECT_EQ(rows[16].modifiers, kModAlt | kModShift);
  EXPECT_EQ(rows[17].eventType, L"");
}

// Returns the operator of the first row that matches, so the order of the rows decides between
// several matches; an empty string means that none did.
std::wstring Lookup(const std::vector<OperatorBinding>& rows, const EventState& s) {
  for (const OperatorBinding& b : rows)
    if (BindingMatches(b, s, false)) return b.op;
  return {};
}

TEST_F(OperatorTableTest, SortedLookupFindsTheMostSpecificRow) {
  std::vector<OperatorBinding> rows = BuildBindings();
  SortBindings(rows);
  // Scores may only fall or stay equal down the table, which is what makes the first match also
  // the most specific one.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(Specificity(rows[i - 1]), Specificity(rows[i]));
  struct Case {
    EventState state;
    const wchar_t* op;
  } cases[] = {
      {{L"click", 1, 0, 0, 0}, L"operator-select-elem"},
      {{L"click", 1, 0, kModCtrl, 0}, L""},  // a click with a modifier selects nothing
      {{L"mouseover", 1, 0, 0, 0}, L"operator-track-elem"},
      {{L"mouseover", 1, 1, 0, 0}, L""},  // a button held tracks nothing
      {{L"mouseover", 0, 0, 0, 0}, L""},
      {{L"mousedown", 0, 2, 0, 0}, L"operator-begin-rect"},
      {{L"mousedown", 2, 2, kModShift, 0}, L"operator-begin-rects"},
      {{L"mousedown", 3, 1, 0, 0}, L"operator-begin-rect"},
      {{L"mousedown", 0, 1, 0, 0}, L""},
      {{L"mousemove", 3, 1, kModShift, 0}, L"operator-track-rects"},
      {{L"mouseup", 2, 1, kModCtrl, 0}, L"operator-select-text"},
      {Key(kModCtrl, 90), L"command-undo"},
      {Key(kModCtrl | kModShift, 27), L"command-cancel"},
      {Key(kModCtrl | kModAlt, 71), L"command-select-grab-links"},
      {Key(kModCtrl | kModShift, 71), L"command-select-grab-links"},
      {Key(kModCtrl, 119), L"command-toolbar-switch-quick"},
      {Key(0, 119), L""},
      {Key(kModCtrl, 81), L""},  // quick switch is off
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lookup(rows, c.state), c.op)
        << c.state.eventType << " mode " << c.state.mode << " mods " << c.state.modifiers << " key " << c.state.keyCode;
}

TEST_F(OperatorTableTest, EqualRowsAreDecidedByTheExchangeSort) {
  // A toolbar hot key set to Ctrl+Z ties with Undo; the sort puts the toolbar row first.
  Store(settings::ToolbarSwitchHotKeyCode, 90);
  std::vector<OperatorBinding> rows = BuildBindings();
  // Between rows of equal score, the winner depends on how this sort orders ties, so another
  // sorting algorithm could change which command runs.
  SortBindings(rows);
  EXPECT_EQ(Lookup(rows, Key(kModCtrl, 90)), L"command-toolbar-switch-quick");
}

}  // namespace
