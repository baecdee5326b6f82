// The element commands and the property-saving operations under them: what each command does to
// the page, that Undo gives every inline value back exactly (absent stays absent), that stacked
// commands undo to the original page, and that the selection's overlays are never touched.
#include <functional>

#include "commands/ChangeWidthCommand.h"
#include "commands/DeleteCommand.h"
#include "commands/FontSizeCommand.h"
#include "commands/FontTypeCommand.h"
#include "commands/FontWeightCommand.h"
#include "commands/RemoveBackgroundCommand.h"
#include "commands/RemoveImageCommand.h"
#include "commands/RemoveStyleCommand.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

// The elements differ in what they have inline, so that undo is tested both ways: a has a display
// and c a color to give back, while b has no style at all and must end without one. The div ov,
// with the class __classClip, stands for a selection overlay that commands must leave alone.
const char* kPage =
    "<html><head><style>p { color: red; font-size: 1.2em }</style>"
    "<style>div { color: green }</style></head>"
    "<body style=\"font-size: 10pt\">"
    "<div id=\"a\" style=\"display: block; background-color: #eee\"><p id=\"b\">one <b>two</b></p>"
    "<img id=\"i\" src=\"x.png\"><span id=\"c\" style=\"color: blue\">three</span></div>"
    "<object id=\"o\"></object><embed id=\"e\"><p id=\"d\" style=\"font-weight: bold\">four</p>"
    "<div id=\"ov\" class=\"__classClip\" style=\"position: absolute; left: 5px\"><img id=\"ovi\"></div>"
    "</body></html>";

// Compares pages with their style text normalized, so a mere difference in how a style is written
// does not count as a change.
std::wstring Markup(IHTMLDocument2* doc) { return StyleNormalized(PageMarkup(doc)); }

using Make = std::function<std::unique_ptr<ICommand>()>;

// `selected` holds the ids put into the context. When it is empty the command gets no elements,
// and those listed that way must still change the page.
struct Named {
  const char* name;
  Make make;
  std::vector<const wchar_t*> selected;
};

// Only C is named by the caller; the arguments are deduced and captured by copy, so each call of
// the result builds a new command from the same values.
template <class C, class... A>
Make Maker(A... args) {
  return [=] { return std::unique_ptr<ICommand>(new C(args...)); };
}

// Every entry has to change the fixture when run alone, which is why delete has a selection here:
// without one it does nothing. The order is also the order in which the stacked test runs them.
std::vector<Named> AllCommands() {
  return {
      {"delete", Maker<DeleteCommand>(), {L"b", L"d"}},
      {"remove images", Maker<RemoveImageCommand>(), {L"a"}},
      {"remove background", Maker<RemoveBackgroundCommand>(), {}},
      {"remove style", Maker<RemoveStyleCommand>(), {}},
      {"width 100%", Maker<ChangeWidthCommand>(std::wstring(L"100%")), {}},
      {"width +10 selected", Maker<ChangeWidthCommand>(std::wstring(L"+10")), {L"a"}},
      {"font type", Maker<FontTypeCommand>(std::wstring(L"serif")), {}},
      {"font type selected", Maker<FontTypeCommand>(std::wstring(L"serif")), {L"a"}},
      {"font size +1", Maker<FontSizeCommand>(std::wstring(L"+1")), {}},
      {"font size -1 selected", Maker<FontSizeCommand>(std::wstring(L"-1")), {L"a", L"d"}},
      {"font size 14pt", Maker<FontSizeCommand>(std::wstring(L"14pt")), {}},
      {"font weight +100", Maker<FontWeightCommand>(std::wstring(L"+100")), {}},
      {"font weight bolder selected", Maker<FontWeightCommand>(std::wstring(L"bolder")), {L"a"}},
  };
}

// The page with its second sheet switched off, as a user style switcher leaves it.
ComPtr<IHTMLDocument2> Fixture() {
  auto doc = ParsePage(kPage);
  // One sheet on and one off lets a test catch an undo that simply switches all sheets on.
  SheetAt(doc.get(), 1)->put_disabled(VARIANT_TRUE);
  return doc;
}

// Fills the context by hand, as no processor or page context takes part here. The elements go in
// as listed, not sorted into document order.
std::unique_ptr<ICommand> Ready(const Named& n, IHTMLDocument2* doc) {
  std::unique_ptr<ICommand> c = n.make();
  c->context.document = doc;
  for (const wchar_t* id : n.selected) c->context.elements.push_back(Get(doc, id));
  return c;
}

TEST(ElementCommands, EachCommandUndoesToTheExactPageAndNeverTouchesOverlays) {
  for (const Named& n : AllCommands()) {
    auto doc = Fixture();
    std::wstring before = Markup(doc.get());
    std::wstring overlay = Outer(Get(doc.get(), L"ov").get());
    auto command = Ready(n, doc.get());
    command->Execute();
    // Without this check a command that does nothing would pass the undo checks below.
    EXPECT_NE(Markup(doc.get()), before) << n.name << " changed nothing";
    EXPECT_EQ(Outer(Get(doc.get(), L"ov").get()), overlay) << n.name;
    command->Undo();
    EXPECT_EQ(Markup(doc.get()), before) << n.name;
    // Undo must use up all it saved, since the queue holds bare values and a leftover could be
    // handed to the wrong element.
    EXPECT_TRUE(command->context.savedValues.empty()) << n.name;
    // A redo reads the page afresh and undoes as well as the first run.
    command->Execute();
    command->Undo();
    EXPECT_EQ(Markup(doc.get()), before) << n.name << " after redo";
  }
}

TEST(ElementCommands, StackedCommandsUndoInReverseBackToTheOriginalPage) {
  auto doc = Fixture();
  std::wstring before = Markup(doc.get());
  std::vector<std::unique_ptr<ICommand>> done;
  for (const Named& n : AllCommands()) {
    done.push_back(Ready(n, doc.get()));
    done.back()->Execute();
  }
  // Each command saved the values the earlier ones had left, so they must be undone from last to
  // first. In forward order an earlier original could be overwritten by a later command's saved
  // value.
  for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->Undo();
  EXPECT_EQ(Markup(doc.get()), before);
}

TEST(ElementCommands, DeleteHidesTheSelectionAndGivesBackEachOwnInlineDisplay) {
  auto doc = Fixture();
  // a has an inline display of block and d has none, so the undo must write one value back and
  // remove the other. Inline reports a property that is not set as undefined.
  auto del = Prepare(std::make_unique<DeleteCommand>(), doc.get(), {L"a", L"d"});
  del->Execute();
  EXPECT_EQ(Inline(Get(doc.get(), L"a").get(), L"display"), L"none");
  EXPECT_EQ(Inline(Get(doc.get(), L"d").get(), L"display"), L"none");
  EXPECT_EQ(Inline(Get(doc.get(), L"b").get(), L"display"), L"undefined");  // inside, not itself selected
  del->Undo();
  EXPECT_EQ(Inline(Get(doc.get(), L"a").get(), L"display"), L"block");
  EXPECT_EQ(Inline(Get(doc.get(), L"d").get(), L"display"), L"undefined");

  // Without a selection nothing changes.
  std::wstring before = Markup(doc.get());
  auto none = Prepare(std::make_unique<DeleteCommand>(), doc.get());
  none->Execute();
  EXPECT_EQ(Markup(doc.get()), before);
}

TEST(ElementCommands, WholePageCommandsActOnEveryElementWhateverIsSelected) {
  auto doc = Fixture();
  // d is selected but contains no image, so hiding i, o and e, which lie outside it, shows that
  // the selection is ignored.
  auto images = Prepare(std::make_unique<RemoveImageCommand>(), doc.get(), {L"d"});
  images->Execute();
  for (const wchar_t* id : {L"i", L"o", L"e"})
    EXPECT_EQ(Inline(Get(doc.get(), id).get(), L"display"), L"none") << U8(id);
  EXPECT_EQ(Inline(Get(doc.get(), L"ovi").get(), L"display"), L"undefined");  // inside an overlay
  EXPECT_EQ(Inline(Get(doc.get(), L"b").get(), L"backgroundImage"), L"none");
  EXPECT_EQ(Inline(Get(doc.get(), L"d").get(), L"display"), L"undefined");
  images->Undo();

  auto background = Prepare(std::make_unique<RemoveBackgroundCommand>(), doc.get());
  background->Execute();
  // c had its own blue and b had no inline color. After the undo c must be blue again, and b must
  // have no color left, not even an empty or computed one.
  EXPECT_EQ(Inline(Get(doc.get(), L"c").get(), L"color"), L"black");
  EXPECT_EQ(Inline(Get(doc.get(), L"a").get(), L"backgroundColor"), L"white");
  background->Undo();
  EXPECT_EQ(Inline(Get(doc.get(), L"c").get(), L"color"), L"blue");
  EXPECT_EQ(Inline(Get(doc.get(), L"b").get(), L"color"), L"undefined");
}

TEST(ElementCommands, RemoveStyleSwitchesSheetsOffAndGivesEachItsOwnStateBack) {
  auto doc = Fixture();
  // True means switched off: the fixture disables the second sheet, hence false, true.
  ASSERT_EQ(SheetStates(doc.get()), (std::vector<bool>{false, true}));
  auto remove = Prepare(std::make_unique<RemoveStyleCommand>(), doc.get());
  remove->Execute();
  EXPECT_EQ(SheetStates(doc.get()), (std::vector<bool>{true, true}));
  EXPECT_EQ(dom::Attribute(Get(doc.get(), L"c").get(), L"style"), L"");
  // The overlay is placed by its inline style, so it must keep it while the page's own elements
  // lose theirs.
  EXPECT_NE(dom::Attribute(Get(doc.get(), L"ov").get(), L"style"), L"");
  remove->Undo();
  EXPECT_EQ(SheetStates(doc.get()), (std::vector<bool>{false, true}));
  EXPECT_EQ(Outer(Get(doc.get(), L"b").get()), L"<p id=\"b\">one <b>two</b></p>");  // had none: none again
  EXPECT_EQ(Inline(Get(doc.get(), L"c").get(), L"color"), L"blue");
}

TEST(CommandContext, ARestoreWithNothingSavedLeavesTheElementAsItIs) {
  auto doc = Fixture();
  ICommandContext context;
  context.document = doc;
  ComPtr<IHTMLElement> a = Get(doc.get(), L"a");
  // With the queue empty there is no old value to write, and the inline block must stay, not be
  // cleared as though absent had been saved.
  context.Restore(a.get(), L"display", 0);
  context.RestoreStyleSheets();
  EXPECT_EQ(Inline(a.get(), L"display"), L"block");
  EXPECT_EQ(SheetStates(doc.get()), (std::vector<bool>{false, true}));

  // An undo without its run (the queue empty) changes nothing either.
  std::wstring before = Markup(doc.get());
  for (const Named& n : AllCommands()) Ready(n, doc.get())->Undo();
  EXPECT_EQ(Markup(doc.get()), before);
}

TEST(CommandContext, ExecuteStartsFromAnEmptyQueue) {
  auto doc = Fixture();
  auto del = Prepare(std::make_unique<DeleteCommand>(), doc.get(), {L"a"});
  // If Execute kept this entry, the queue would hold inline before the real block, and the undo
  // would give a the wrong display.
  del->context.savedValues.push_back(L"inline");  // left over from an interrupted run
  del->Execute();
  del->Undo();
  EXPECT_EQ(Inline(Get(doc.get(), L"a").get(), L"display"), L"block");
}

TEST(CommandContext, VisitOrderFollowsTheFlags) {
  struct Case {
    LONG flags;
    std::vector<std::wstring> saved;  // old inline colors in visiting order
  } cases[] = {
      {0, {L"undefined"}},
      {kVisitWithDescendants, {L"undefined", L"undefined", L"undefined", L"blue", L"undefined"}},
      {kVisitWithDescendants | kVisitReverse, {L"blue", L"undefined", L"undefined", L"undefined", L"undefined"}},
  };
  // With flags 0 only a is visited, so one value is saved. With descendants, b, its bold child, i
  // and c come in document order and a itself last, which puts c's blue fourth of five. Reverse
  // turns the descendants round, c, i, bold child, b, but a still comes last, so blue is first.
  for (const Case& c : cases) {
    auto doc = Fixture();
    ICommandContext context;
    context.document = doc;
    context.elements.push_back(Get(doc.get(), L"a"));
    context.ApplyToSelected(L"color", L"gray", c.flags);
    EXPECT_EQ(std::vector<std::wstring>(context.savedValues.begin(), context.savedValues.end()), c.saved) << c.flags;
    // Needs the same flags as the apply: the saved values carry no element, and only the same
    // visiting order pairs each with its owner. Restoring the second case in reverse would give c
    // the first undefined and lose its blue.
    context.RestoreSelected(L"color", c.flags);
    EXPECT_EQ(Inline(Get(doc.get(), L"c").get(), L"color"), L"blue");
    EXPECT_TRUE(context.savedValues.empty());
  }
}

}  // namespace
}  // namespace cmdtest
