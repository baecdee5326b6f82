// The menus built from lists of names: which entries are placed at which level, their ids, marks
// and separators, and that nothing built is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbar/MenuBuilders.h"
#include "vl/text.h"

namespace {

// "id text" lines indented by depth; [x] checked, [-] greyed, > holds a submenu; "-----" a separator.
void Walk(HMENU menu, int depth, std::vector<std::string>* out) {
  // GetMenuItemCount answers -1 for a handle it cannot read, so the loop then runs zero times and
  // adds no lines.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    if (state & MF_SEPARATOR) {
      out->push_back(line + "-----");
      continue;
    }
    // Room for 127 characters and the terminator; GetMenuStringW cuts a longer text, so the labels
    // in the cases stay well below that.
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    MENUITEMINFOW info;
    info.fMask = MIIM_ID;  // a submenu title keeps its id, which GetMenuItemID does not tell
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    line += std::to_string(info.wID) + " " + vl::ToUtf8(text);
    if (state & MF_CHECKED) line += " [x]";
    if ((state & MF_GRAYED) == MF_GRAYED) line += " [-]";
    if (sub) line += " >";
    out->push_back(line);
    // The submenu's lines follow its title at once, two spaces further in, so the flat list of
    // strings shows order and nesting together: "100 a >", then "  101 b".
    if (sub) Walk(sub, depth + 1, out);
  }
}

std::vector<std::string> Built(HMENU menu) {
  std::vector<std::string> lines;
  // A null handle gives an empty list, which is how a case that expects no menu is written.
  if (menu) Walk(menu, 0, &lines);
  return lines;
}

std::vector<std::wstring> Wide(const std::vector<std::string>& names) {
  std::vector<std::wstring> out;
  for (const auto& n : names) out.push_back(vl::FromUtf8(n));
  return out;
}

struct TreeCase {
  const char* what;
  std::vector<std::string> names;
  std::string current;
  std::vector<std::string> built;  // empty: no menu
};

TEST(TreeMenu, LevelsLabelsAndWhatIsNotPlaced) {
  // Submenus are only ever held by real entries; ids hold the entry's position in the list.
  std::vector<std::string> eleven;  // levels 0 to 10
  std::string name = "L0";
  // Each round appends one part, so level 2 is stored as "L0/L1/L2" and the last name, level 10,
  // has ten separators.
  for (int level = 0; level <= 10; ++level) {
    eleven.push_back(name);
    name += "/L" + std::to_string(level + 1);
  }
  // What should come of those names: ids 100 to 109 and labels cut to the last part, for example "
  // 102 L2 >". Level 9 has no ">" because its only child, level 10, is not placed.
  std::vector<std::string> tenBuilt;
  for (int level = 0; level <= 9; ++level)
    tenBuilt.push_back(std::string(static_cast<std::size_t>(level) * 2, ' ') + std::to_string(100 + level) + " L" +
                       std::to_string(level) + (level < 9 ? " >" : ""));

  // Ids are 100 plus the index in the names, counting entries that were skipped and separators
  // too. In the two-levels-deeper case "a/b/c" uses up 101 without appearing, so "a/d" is 102. A
  // parent is found by level and not by name: "e/f" has one separator, so it hangs below "a"
  // though no "e" came before it.
  const TreeCase cases[] = {
      {"nothing", {}, "", {}},
      {"a first name below the top level", {"a/b", "c"}, "", {}},
      {"flat", {"a", "b"}, "", {"100 a", "101 b"}},
      {"nested and back up", {"a", "a/b", "a/b/c", "d"}, "", {"100 a >", "  101 b >", "    102 c", "103 d"}},
      {"back up two levels at once",
       {"a", "a/b", "a/b/c", "a/b/c/d", "e/f", "g"},
       "",
       {"100 a >", "  101 b >", "    102 c >", "      103 d", "  104 f", "105 g"}},
      {"an entry two levels deeper is skipped; the next hangs below the last placed",
       {"a", "a/b/c", "a/d", "e"},
       "",
       {"100 a >", "  102 d", "103 e"}},
      {"levels count separators only; the label is the last part",
       {"x", "x/", "y/z"},
       "",
       {"100 x >", "  101 x/", "  102 z"}},
      {"separators anywhere; nothing hangs below one",
       {"a", "-----", "-----/b", "a/c", "-----", "d"},
       "",
       {"100 a", "-----", "-----", "105 d"}},
      {"a separator inside a submenu", {"a", "a/-----", "a/b"}, "", {"100 a >", "  -----", "  102 b"}},
      {"deeper than level 9 is not placed", eleven, "", tenBuilt},
  };
  for (const TreeCase& c : cases) {
    // Taken before the build so that the check at the end of the round also covers submenus
    // created and then dropped. DestroyMenu frees the attached submenus along with the top menu,
    // so one call must bring the count back.
    const std::size_t before = vl::MenuCount();
    HMENU menu = BuildTreeMenu(Wide(c.names), vl::FromUtf8(c.current), 100, L'/');
    EXPECT_EQ(Built(menu), c.built) << c.what;
    // Built() cannot tell a null handle from a menu without items; this check can, and it demands
    // null when nothing was placed.
    EXPECT_EQ(menu == nullptr, c.built.empty()) << c.what;
    if (menu) DestroyMenu(menu);
    EXPECT_EQ(vl::MenuCount(), before) << c.what << ": a menu was left behind";
  }
}

TEST(TreeMenu, TheCurrentNameAndTheEntriesAboveItAreMarked) {
  const std::vector<std::string> styles = {"Basic", "Basic\\Large", "Novel"};
  // The current plain entry is checked and greyed, while titles are checked only: the title above
  // the current entry, and also a title that is itself the current name. Greying a title would
  // close the way to the entries below it.
  const TreeCase cases[] = {
      {"no current name", styles, "", {"10 Basic >", "  11 Large", "12 Novel"}},
      {"a plain entry", styles, "Novel", {"10 Basic >", "  11 Large", "12 Novel [x] [-]"}},
      {"an entry below a title, and the title above it",
       styles,
       "Basic\\Large",
       {"10 Basic [x] >", "  11 Large [x] [-]", "12 Novel"}},
      {"a submenu title", styles, "Basic", {"10 Basic [x] >", "  11 Large", "12 Novel"}},
      {"a name that is no entry", styles, "Other", {"10 Basic >", "  11 Large", "12 Novel"}},
  };
  for (const TreeCase& c : cases) {
    HMENU menu = BuildTreeMenu(Wide(c.names), vl::FromUtf8(c.current), 10, L'\\');
    EXPECT_EQ(Built(menu), c.built) << c.what;
    // No null check is needed here, because each case uses the same list, which starts with a
    // top-level name.
    DestroyMenu(menu);
  }
}

TEST(NameMenu, NamesInOrderSeparatorsAndTheCurrentOneChecked) {
  // Unlike the tree menu, this one takes no separator character: "b/c" stays whole on the top
  // level, and the current name is checked but not greyed. A separator uses up id 13001 and stays
  // unmarked even when the current name equals it.
  const TreeCase cases[] = {
      {"nothing", {}, "x", {}},
      {"the current name", {"Orange", "Slate"}, "Slate", {"13000 Orange", "13001 Slate [x]"}},
      {"separators keep their place in the ids", {"a", "-----", "b/c"}, "-----", {"13000 a", "-----", "13002 b/c"}},
      {"no name is current", {"a"}, "", {"13000 a"}},
  };
  for (const TreeCase& c : cases) {
    HMENU menu = BuildNameMenu(Wide(c.names), vl::FromUtf8(c.current), 13000);
    EXPECT_EQ(Built(menu), c.built) << c.what;
    if (menu) DestroyMenu(menu);
  }
}

}  // namespace
