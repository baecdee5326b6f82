// The Grab Links dialog played as a user would: what it proposes, what its buttons and a
// double-click do to the rows, and what the caller gets back.
#include "DialogTab.h"
#include "dialogs/GrabLinksDialog.h"

namespace cmdtest {
namespace {

using vl::DialogAction;
using Link = GrabLinksDialog::Link;
using Links = std::vector<Link>;

// Plays the Grab Links dialog through the UI driver and compares the list, the buttons and the
// returned links with what the input should give. A test passes its links and the user's actions
// to Run, which queues the answers and then calls Show to open the dialog. Show gathers the
// result, the links and the transcript entry in a Shown, with the list as it was at the start and
// at the end. Expected rows are written as indexes into the input, which Pick turns into links and
// Rows into the texts of the list.
constexpr int kList = kGrabLinksListId;

// The page first, then links in folders of two sites; the links' titles are short, so the page
// row starts unchecked.
const Links kSite = {
    {L"Story page", L"http://s.test/a/b/page.html"},  // 0
    {L"b/1", L"http://s.test/a/b/one.html"},          // 1
    {L"a/2", L"http://s.test/a/two.html"},            // 2
    {L"far", L"http://other.test/a/b/three.html"},    // 3
    {L"c/4", L"http://s.test/c/four.html"},           // 4
    {L"x/5", L"http://s.test/a/x/five.html"},         // 5
    {L"odd", L"http://s.testing/a/b/six.html"},       // 6 a look-alike host
};

// Has to match the transcript's form of a list row, the column texts joined by " | ".
std::wstring Row(const Link& l) { return l.first + L" | " + l.second; }
std::vector<std::wstring> Rows(const Links& links) {
  std::vector<std::wstring> out;
  for (const Link& l : links) out.push_back(Row(l));
  return out;
}
// The indexes give both the choice and the order, so {0, 2, 1} is a reordered part of the input.
// They are not range checked.
Links Pick(const Links& links, const std::vector<int>& order) {
  Links out;
  for (int i : order) out.push_back(links[i]);
  return out;
}

class GrabLinksDialogTest : public DialogTabTest {
 protected:
  // What one showing of the dialog left behind, copied so that it can be checked after the dialog
  // object is gone.
  struct Shown {
    INT_PTR result = 0;
    Links links;  // Links() afterwards
    vl::TranscriptEntry entry;
    vl::ControlSnapshot first;  // the list as shown
    vl::ControlSnapshot last;   // the list when the dialog ended
    // Looks at the buttons as they were when the dialog ended. A button that is not found counts
    // as disabled.
    bool Enabled(int button) const {
      const vl::ControlSnapshot* c = Control(entry.final, button);
      return c && c->enabled;
    }
  };

  // The answers must be queued before the dialog opens, because DoModal returns only when the
  // dialog has ended.
  Shown Run(const Links& input, std::vector<DialogAction> actions, int button) {
    driver().QueueDialog(std::move(actions), button);
    return Show(input);
  }
  // Opens the dialog without queuing anything, for tests that queued a script themselves or want
  // no answer at all.
  Shown Show(const Links& input) {
    Shown s;
    On(tab_, [&] {
      SHANDLE_PTR owner = 0;
      // The browser hands out its window handle as an integer, hence the cast at DoModal.
      Top(tab_)->get_HWND(&owner);
      GrabLinksDialog dialog(input);
      s.result = dialog.DoModal(reinterpret_cast<HWND>(owner));
      // Read while the dialog object still exists; it ends with this block.
      s.links = dialog.Links();
    });
    s.entry = LastDialog(kGrabLinksDialogId);
    // If the dialog or its list is missing, the snapshots stay empty and the comparisons fail
    // instead of reading through a null pointer.
    if (const vl::ControlSnapshot* c = Control(s.entry.controls, kList)) s.first = *c;
    if (const vl::ControlSnapshot* c = Control(s.entry.final, kList)) s.last = *c;
    return s;
  }
};

TEST_F(GrabLinksDialogTest, ShowsEveryLinkInTwoHalfWidthColumnsWithoutHeader) {
  Shown s = Run(kSite, {}, IDCANCEL);
  EXPECT_EQ(s.entry.title, L"Grab Links");
  EXPECT_EQ(s.first.entries, Rows(kSite));
  EXPECT_EQ(s.first.columns, (std::vector<std::wstring>{L"Title", L"Link"}));
  ASSERT_GT(s.first.clientWidth, 0);
  // Whole-number halves: a client width of 401 would give two columns of 200.
  EXPECT_EQ(s.first.columnWidths, (std::vector<int>{s.first.clientWidth / 2, s.first.clientWidth / 2}));
  EXPECT_FALSE(s.first.headerShown);
  EXPECT_EQ(s.first.extendedStyle, DWORD(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT));
  EXPECT_EQ(s.first.selection, 0);
  // The first row is selected at the start, so there is nothing above it to move to.
  EXPECT_FALSE(Control(s.entry.controls, kGrabLinksUpId)->enabled);
  EXPECT_TRUE(Control(s.entry.controls, kGrabLinksDownId)->enabled);
  EXPECT_EQ(s.result, IDCANCEL);
}

// The page row starts checked when it is alone or when the other titles average more than five
// characters, in whole-number division. "1", "Next" and "Three" give 10 / 3 = 3, and "abcdef" with
// "vwxyz" gives 11 / 2 = 5, both too short; "Chapter one" and "Chapter two" give 11. The page's
// own long title is not counted, or the short titles would pass as well. Three emoji count as 6
// and are enough.
TEST_F(GrabLinksDialogTest, PageRowIsProposedAloneOrWhenTheLinksCarryRealTitles) {
  const Link page{L"A page with a long title of its own", L"http://s.test/p.html"};
  struct Case {
    const char* what;
    Links links;
    std::vector<int> checks;
  } cases[] = {
      {"only the page", {page}, {1}},
      {"short titles",
       {page, {L"1", L"http://s.test/1"}, {L"Next", L"http://s.test/2"}, {L"Three", L"http://s.test/3"}},
       {0, 1, 1, 1}},
      {"average of exactly five", {page, {L"abcde", L"http://s.test/1"}, {L"vwxyz", L"http://s.test/2"}}, {0, 1, 1}},
      {"five and a half counts as five",
       {page, {L"abcdef", L"http://s.test/1"}, {L"vwxyz", L"http://s.test/2"}},
       {0, 1, 1}},
      {"real titles", {page, {L"Chapter one", L"http://s.test/1"}, {L"Chapter two", L"http://s.test/2"}}, {1, 1, 1}},
      {"characters outside the basic plane count twice",
       {page, {L"\U0001F600\U0001F601\U0001F602", L"http://s.test/1"}},
       {1, 1}},
      {"empty titles", {{L"", L"http://s.test/p.html"}, {L"", L"http://s.test/1"}}, {0, 1}},
  };
  for (const Case& c : cases) {
    Shown s = Run(c.links, {}, IDCANCEL);
    EXPECT_EQ(s.first.rowChecks, c.checks) << c.what;
    EXPECT_EQ(s.first.selection, 0) << c.what;
  }
}

// A press on a disabled button is noted as "refused" in the transcript. The title "Page" is short,
// yet OK returns the row, because a page without links starts checked.
TEST_F(GrabLinksDialogTest, WithOnlyThePageNeitherUpNorDownCanBePressedAndOkReturnsIt) {
  const Links page = {{L"Page", L"http://s.test/p.html"}};
  Shown s = Run(page, {DialogAction::Press(kGrabLinksUpId), DialogAction::Press(kGrabLinksDownId)}, IDOK);
  EXPECT_FALSE(s.Enabled(kGrabLinksUpId));
  EXPECT_FALSE(s.Enabled(kGrabLinksDownId));
  EXPECT_NE(s.entry.actions.at(0).find(L"refused"), std::wstring::npos);
  EXPECT_NE(s.entry.actions.at(1).find(L"refused"), std::wstring::npos);
  EXPECT_EQ(s.result, IDOK);
  EXPECT_EQ(s.links, page);
}

// The selection follows the moved row, and the buttons follow the selection's new position. With
// row 2 unchecked and moved up, the order is 0, 2, 1, 3 and the checks are 0, 0, 1, 1: the second
// 0 travelled with its row. Without a selection Up is disabled, while Down stays enabled, so its
// press is not refused but moves nothing.
TEST_F(GrabLinksDialogTest, UpAndDownMoveTheSelectedRowWithItsCheckAndEnableByPosition) {
  const Links four = Pick(kSite, {0, 1, 2, 3});
  using A = DialogAction;
  struct Case {
    const char* what;
    std::vector<A> actions;
    std::vector<int> order;  // input rows as finally listed
    std::vector<int> checks;
    int selection;
    bool up, down;
    std::vector<bool> refused;  // per action
  } cases[] = {
      {"Up on the first row", {A::Press(kGrabLinksUpId)}, {0, 1, 2, 3}, {0, 1, 1, 1}, 0, false, true, {true}},
      {"Down on the last row",
       {A::SelectRow(kList, 3), A::Press(kGrabLinksDownId)},
       {0, 1, 2, 3},
       {0, 1, 1, 1},
       3,
       true,
       false,
       {false, true}},
      {"an unchecked row keeps its check moving up",
       {A::SelectRow(kList, 2), A::CheckRow(kList, 2, false), A::Press(kGrabLinksUpId)},
       {0, 2, 1, 3},
       {0, 0, 1, 1},
       1,
       true,
       true,
       {false, false, false}},
      {"up to the top disables Up",
       {A::SelectRow(kList, 2), A::Press(kGrabLinksUpId), A::Press(kGrabLinksUpId)},
       {2, 0, 1, 3},
       {1, 0, 1, 1},
       0,
       false,
       true,
       {false, false, false}},
      {"down to the bottom disables Down",
       {A::SelectRow(kList, 1), A::Press(kGrabLinksDownId), A::Press(kGrabLinksDownId)},
       {0, 2, 3, 1},
       {0, 1, 1, 1},
       3,
       true,
       false,
       {false, false, false}},
      {"without a selection Down moves nothing",
       {A::SelectRow(kList, -1), A::Press(kGrabLinksDownId)},
       {0, 1, 2, 3},
       {0, 1, 1, 1},
       -1,
       false,
       true,
       {false, false}},
  };
  for (const Case& c : cases) {
    Shown s = Run(four, c.actions, IDCANCEL);
    EXPECT_EQ(s.last.entries, Rows(Pick(four, c.order))) << c.what;
    EXPECT_EQ(s.last.rowChecks, c.checks) << c.what;
    EXPECT_EQ(s.last.selection, c.selection) << c.what;
    EXPECT_EQ(s.Enabled(kGrabLinksUpId), c.up) << c.what;
    EXPECT_EQ(s.Enabled(kGrabLinksDownId), c.down) << c.what;
    // The transcript also notes the button that ends the dialog, so it may hold more actions than
    // the case lists. Fewer would make the loop below read past the end.
    ASSERT_GE(s.entry.actions.size(), c.refused.size()) << c.what;
    for (std::size_t i = 0; i < c.refused.size(); ++i)
      EXPECT_EQ(s.entry.actions[i].find(L"refused") != std::wstring::npos, c.refused[i]) << c.what << " action " << i;
  }
}

TEST_F(GrabLinksDialogTest, OkReturnsTheCheckedRowsInTheOrderShown) {
  using A = DialogAction;
  // Row numbers mean positions at that moment. Two moves up put link 4 behind link 1, giving 0, 1,
  // 4, 2, 3, 5, 6. Then the page is checked and the last two rows, still links 5 and 6, are
  // unchecked, which leaves 0, 1, 4, 2, 3.
  Shown s = Run(kSite,
                {A::SelectRow(kList, 4), A::Press(kGrabLinksUpId), A::Press(kGrabLinksUpId),
                 A::CheckRow(kList, 0, true), A::CheckRow(kList, 5, false), A::CheckRow(kList, 6, false)},
                IDOK);
  EXPECT_EQ(s.result, IDOK);
  EXPECT_EQ(s.links, Pick(kSite, {0, 1, 4, 2, 3}));
}

// The search starts in the folder of the clicked link and climbs until another link lies under the
// same address prefix; then exactly the links under it are checked. Row 5 is alone in /a/x/, so
// /a/ is tried and finds links 0, 1, 2 and 5. Row 4 climbs from /c/ to the site's root, where
// s.testing does not match because the slash after the host belongs to the prefix. If the root
// finds no other link either, as for row 3, the checks stay as they were.
TEST_F(GrabLinksDialogTest, DoubleClickChecksTheLinksOfTheNearestSharedFolder) {
  struct Case {
    const char* what;
    int row;
    std::vector<int> checks;
  } cases[] = {
      {"another link in /a/b/", 1, {1, 1, 0, 0, 0, 0, 0}},
      {"alone in /a/x/: the search goes on with /a/", 5, {1, 1, 1, 0, 0, 1, 0}},
      {"alone in /c/: the whole site, not the look-alike host", 4, {1, 1, 1, 0, 1, 1, 0}},
      {"alone on its host: nothing changes", 3, {0, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Shown s = Run(kSite, {DialogAction::DoubleClickRow(kList, c.row)}, IDCANCEL);
    // The titles are three characters long, so the page starts unchecked; a 1 in its place at the
    // end comes from the double-click.
    EXPECT_EQ(s.first.rowChecks, (std::vector<int>{0, 1, 1, 1, 1, 1, 1})) << c.what;
    EXPECT_EQ(s.last.rowChecks, c.checks) << c.what;
    EXPECT_EQ(s.last.selection, c.row) << c.what;
  }
}

// Link 1 shares /a/b/ with the page and still counts after it was hidden, so the double-click
// finds a neighbour and checks the page again. Counting the shown rows alone would find none and
// leave the check off.
TEST_F(GrabLinksDialogTest, DoubleClickAfterHideUncheckCountsTheInputButChecksTheRowsShown) {
  using A = DialogAction;
  // Only the page is left in the list; the input still holds its neighbour in /a/b/.
  Shown s = Run(kSite,
                {A::Press(kGrabLinksUncheckAllId), A::CheckRow(kList, 0, true), A::Press(kGrabLinksHideUncheckId),
                 A::CheckRow(kList, 0, false), A::DoubleClickRow(kList, 0)},
                IDOK);
  EXPECT_EQ(s.last.entries, Rows(Pick(kSite, {0})));
  EXPECT_EQ(s.last.rowChecks, std::vector<int>{1});
  EXPECT_EQ(s.links, Pick(kSite, {0}));
}

// Hide Uncheck drops rows from the list, and Reset brings back the rows, order and checks the
// dialog opened with. In the third case the page is hidden too, since it starts unchecked: rows 0,
// 2 and 6 go, and 1, 3, 4 and 5 stay. With an empty list neither Up nor Down is enabled.
TEST_F(GrabLinksDialogTest, CheckButtonsHideUncheckAndReset) {
  using A = DialogAction;
  const std::vector<int> proposed = {0, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    std::vector<A> actions;
    std::vector<int> rows;
    std::vector<int> checks;
    bool up, down;
  } cases[] = {
      {"Check All", {A::Press(kGrabLinksCheckAllId)}, {0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1}, false, true},
      {"Uncheck All", {A::Press(kGrabLinksUncheckAllId)}, {0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}, false, true},
      {"Hide Uncheck",
       {A::CheckRow(kList, 2, false), A::CheckRow(kList, 6, false), A::Press(kGrabLinksHideUncheckId)},
       {1, 3, 4, 5},
       {1, 1, 1, 1},
       false,
       true},
      {"Hide Uncheck of every row",
       {A::Press(kGrabLinksUncheckAllId), A::Press(kGrabLinksHideUncheckId)},
       {},
       {},
       false,
       false},
      {"Hide Uncheck then Reset",
       {A::CheckRow(kList, 3, false), A::Press(kGrabLinksHideUncheckId), A::Press(kGrabLinksResetId)},
       {0, 1, 2, 3, 4, 5, 6},
       proposed,
       false,
       true},
      {"moves and checks then Reset",
       {A::SelectRow(kList, 6), A::Press(kGrabLinksUpId), A::Press(kGrabLinksCheckAllId), A::Press(kGrabLinksResetId)},
       {0, 1, 2, 3, 4, 5, 6},
       proposed,
       false,
       true},
  };
  for (const Case& c : cases) {
    Shown s = Run(kSite, c.actions, IDCANCEL);
    EXPECT_EQ(s.last.entries, Rows(Pick(kSite, c.rows))) << c.what;
    EXPECT_EQ(s.last.rowChecks, c.checks) << c.what;
    EXPECT_EQ(s.Enabled(kGrabLinksUpId), c.up) << c.what;
    EXPECT_EQ(s.Enabled(kGrabLinksDownId), c.down) << c.what;
    for (const auto& a : s.entry.actions)
      EXPECT_EQ(a.find(L"refused"), std::wstring::npos) << c.what << ": " << vl::ToUtf8(a);
    // Cancel gives back the full input, even after rows were hidden or moved.
    EXPECT_EQ(s.links, kSite) << c.what;
  }
}

TEST_F(GrabLinksDialogTest, OkWithNothingCheckedGivesAnEmptyListAndCancelLeavesTheInput) {
  using A = DialogAction;
  // An empty list with IDOK means the user chose nothing, so it is the result, not the list, that
  // tells OK from Cancel.
  Shown ok = Run(kSite, {A::Press(kGrabLinksUncheckAllId)}, IDOK);
  EXPECT_EQ(ok.result, IDOK);
  EXPECT_TRUE(ok.links.empty());

  // Leaves a single row in the list, so that a Cancel which took over any of the changes would
  // show up at once.
  std::vector<A> changes = {A::SelectRow(kList, 2), A::Press(kGrabLinksDownId), A::Press(kGrabLinksUncheckAllId),
                            A::CheckRow(kList, 5, true), A::Press(kGrabLinksHideUncheckId)};
  Shown cancelled = Run(kSite, changes, IDCANCEL);
  EXPECT_EQ(cancelled.result, IDCANCEL);
  EXPECT_EQ(cancelled.links, kSite);

  Shown unanswered = Show(kSite);  // nobody answers: the driver presses Escape
  EXPECT_EQ(unanswered.result, IDCANCEL);
  EXPECT_EQ(unanswered.links, kSite);

  // No links at all is allowed: the dialog opens with an empty list and OK returns an empty one.
  Shown none = Run({}, {}, IDOK);
  EXPECT_TRUE(none.first.entries.empty());
  EXPECT_FALSE(none.Enabled(kGrabLinksUpId));
  EXPECT_FALSE(none.Enabled(kGrabLinksDownId));
  EXPECT_EQ(none.result, IDOK);
  EXPECT_TRUE(none.links.empty());
}

// The rows show at most 1024 characters, but OK hands back the pairs as they were offered: a cut
// link would fetch another address.
TEST_F(GrabLinksDialogTest, LongTextsAreShownCutButReturnedWhole) {
  // The title has 1500 characters and the link 1514, both beyond the 1024 a row shows.
  const std::wstring title(1500, L't'), link = L"http://s.test/" + std::wstring(1500, L'l');
  // The long title lifts the average far above five, so the page row starts checked and all three
  // links are expected back.
  const Links input = {{L"Page", L"http://s.test/p.html"}, {title, link}, {L"Short", L"http://s.test/short"}};
  struct Case {
    const char* what;
    std::vector<DialogAction> actions;
    Links expected;
  } cases[] = {
      {"read back", {}, {input[0], input[1], input[2]}},
      {"moved, then read back",
       {DialogAction::SelectRow(kList, 1), DialogAction::Press(kGrabLinksDownId)},
       {input[0], input[2], input[1]}},
  };
  for (const Case& c : cases) {
    Shown s = Run(input, c.actions, IDOK);
    EXPECT_EQ(s.links, c.expected) << c.what;
  }
  // Moving a row rewrites it through the buffers: the list then shows the cut texts.
  Shown moved = Run(input, {DialogAction::SelectRow(kList, 1), DialogAction::Press(kGrabLinksDownId)}, IDCANCEL);
  ASSERT_EQ(moved.last.entries.size(), 3u);
  // The moved row is now the last one. Title and link are cut separately, each at 1024 characters.
  EXPECT_EQ(moved.last.entries[2], title.substr(0, 1024) + L" | " + link.substr(0, 1024));
}

// The window title and the buttons follow the language, while "Title" and "Link" stay English.
TEST_F(GrabLinksDialogTest, TextsAreTranslatedButTheColumnTitlesAreNot) {
  SelectLanguage(L"Deutsch");
  Shown s = Run(kSite, {}, IDCANCEL);
  EXPECT_EQ(s.entry.title, L"Links erfassen");
  EXPECT_EQ(Control(s.entry.controls, kGrabLinksHideUncheckId)->text, L"Nicht ausgewählte ausblenden");
  EXPECT_EQ(Control(s.entry.controls, IDCANCEL)->text, L"Abbrechen");
  EXPECT_EQ(s.first.columns, (std::vector<std::wstring>{L"Title", L"Link"}));
}

// The same play written as script text, with the control numbers spelled out: 213 is the list and
// 232 the Up button. An edit of the dialog template that renumbers them breaks this test and
// stored scripts alike.
TEST_F(GrabLinksDialogTest, ScriptLinesDriveTheDialog) {
  std::string error;
  ASSERT_TRUE(driver().QueueScript(
      "dialog row 213 2; checkrow 213 1 off; press 232; dblclick 213 6; press 232; end 1\n", &error))
      << error;
  // Show rather than Run, because the script has already queued the answers, including the closing
  // button.
  Shown s = Show(kSite);
  // The closing "end 1" appears in the transcript as a press of button 1, which is OK.
  EXPECT_EQ(s.entry.actions, (std::vector<std::wstring>{L"row 213 2", L"checkrow 213 1 off", L"press 232",
                                                        L"dblclick 213 6", L"press 232", L"press 1"}));
  // Part two moved above the unchecked Part one; the look-alike, alone on its host, changed no check
  // and moved above the link before it.
  EXPECT_EQ(s.links, Pick(kSite, {2, 3, 4, 6, 5}));
  std::string text = driver().TranscriptText();
  EXPECT_NE(text.find("dialog 222 \"Grab Links\""), std::string::npos) << text;
  EXPECT_NE(text.find("(header hidden)"), std::string::npos) << text;
  // The page row as the dialog opened, unchecked and selected; by the end the selection had moved
  // on.
  EXPECT_NE(text.find("    [ ] > Story page | http://s.test/a/b/page.html"), std::string::npos) << text;
}

}  // namespace
}  // namespace cmdtest
