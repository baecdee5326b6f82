// The text and width commands: absolute and relative arguments, the subtree walk of the font
// steps, and Undo giving back exactly the inline values that were there.
#include "commands/ChangeWidthCommand.h"
#include "commands/FontSizeCommand.h"
#include "commands/FontWeightCommand.h"
#include "commands/TextSteps.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

// Every test parses its own copy of this page, so no edit leaks into another. The elements differ
// in where their values come from: "w", "em" and "bold" get theirs only from the sheet, "rel",
// "abs", "ov" and the "n" paragraphs carry them inline, and "plain" has neither. Changing one
// value here shifts the expected numbers of several tests.
const char* kPage =
    "<html><head><style>#em { font-size: 1.1em } #w { width: 80% } .bold { font-weight: bold }</style></head>"
    "<body style=\"font-size: 10pt\"><div id=\"w\"><p id=\"em\">em text</p>"
    "<p id=\"rel\" style=\"font-size: 120%\">relative</p><p id=\"abs\" style=\"font-size: 9pt\">absolute</p></div>"
    "<p id=\"plain\">plain</p><p id=\"bold\" class=\"bold\">bold</p><p id=\"n900\" style=\"font-weight: 900\">x</p>"
    "<p id=\"n100\" style=\"font-weight: 100\">y</p><p id=\"n700\" style=\"font-weight: 700\">z</p>"
    "<div id=\"ov\" class=\"__classClip\" style=\"font-size: 8px\">overlay</div></body></html>";

// Undo is checked against the markup of the whole page, so an inline value left behind on any
// element fails the test, not just one on the target.
std::wstring Markup(IHTMLDocument2* doc) { return StyleNormalized(PageMarkup(doc)); }

ComPtr<IHTMLElement> BodyOf(IHTMLDocument2* doc) {
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  return body;
}

// A signed argument is added to the present width: 80% from the sheet with "+10" gives 90%. An
// unsigned one replaces it. The margin is "0" only for a width of 100% and "auto" for the other
// widths tried.
TEST(WidthCommand, SetsOrStepsTheWidthAndUndoRestoresAllFive) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* target;  // null: nothing selected, the body
    const wchar_t* width;
    const wchar_t* margin;
  } cases[] = {
      {L"100%", nullptr, L"100%", L"0"},
      {L"100%", L"w", L"100%", L"0"},
      {L"+10", L"w", L"90%", L"auto"},
      {L"600px", L"w", L"600px", L"auto"},
  };
  for (const Case& c : cases) {
    auto doc = ParsePage(kPage);
    std::wstring before = Markup(doc.get());
    auto command = Prepare(std::make_unique<ChangeWidthCommand>(c.argument), doc.get());
    // The selection has to be in the context before Execute. With no element there the command
    // falls back to the body.
    if (c.target) command->context.elements.push_back(Get(doc.get(), c.target));
    ComPtr<IHTMLElement> target = c.target ? Get(doc.get(), c.target) : BodyOf(doc.get());
    command->Execute();
    std::string label = U8(c.argument) + (c.target ? " on " + U8(c.target) : " on the body");
    EXPECT_EQ(Inline(target.get(), L"width"), c.width) << label;
    EXPECT_EQ(Inline(target.get(), L"margin"), c.margin) << label;
    EXPECT_EQ(Inline(target.get(), L"maxWidth"), L"10000px") << label;
    EXPECT_EQ(Inline(target.get(), L"minWidth"), L"0px") << label;
    command->Undo();
    EXPECT_EQ(Markup(doc.get()), before) << label;
  }
}

TEST(FontSizeCommand, PlusOneOnThePageStepsTheBodyAndLetsRelativeSizesFollow) {
  auto doc = ParsePage(kPage);
  std::wstring before = Markup(doc.get());
  auto command = Prepare(std::make_unique<FontSizeCommand>(L"+1"), doc.get());
  command->Execute();
  EXPECT_EQ(Inline(BodyOf(doc.get()).get(), L"fontSize"), L"11pt");
  EXPECT_EQ(Inline(Get(doc.get(), L"rel").get(), L"fontSize"), L"undefined");  // 120% follows the body
  // The size comes from the sheet in em and scales with the body, so the walk must write nothing
  // inline here.
  EXPECT_EQ(Inline(Get(doc.get(), L"em").get(), L"fontSize"), L"undefined");
  // An absolute size does not follow the body, so the walk steps it by itself: 9pt + 1 = 10pt.
  EXPECT_EQ(Inline(Get(doc.get(), L"abs").get(), L"fontSize"), L"10pt");
  EXPECT_EQ(Inline(Get(doc.get(), L"ov").get(), L"fontSize"), L"8px");  // overlays are never stepped
  command->Undo();
  EXPECT_EQ(Markup(doc.get()), before);
}

TEST(FontSizeCommand, ASelectedElementWithASheetSizeInEmStepsFromAHundredPercent) {
  auto doc = ParsePage(kPage);
  auto command = Prepare(std::make_unique<FontSizeCommand>(L"-1"), doc.get(), {L"em"});
  command->Execute();
  // 100 / 1.1 = 90.909, written with two decimals.
  EXPECT_EQ(Inline(Get(doc.get(), L"em").get(), L"fontSize"), L"90.91%");
  command->Undo();
  // Undo has to remove the inline size altogether; writing back 100% would override the sheet.
  EXPECT_EQ(Inline(Get(doc.get(), L"em").get(), L"fontSize"), L"undefined");
}

// Steps are clamped at both ends: 900 + 100 stays 900 and 100 - 100 stays 100. A keyword is set as
// given.
TEST(FontWeightCommand, StepsWithinOneHundredAndNineHundred) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* id;
    const wchar_t* weight;
  } cases[] = {
      {L"+100", L"plain", L"500"}, {L"+100", L"bold", L"500"},  // no inline weight: counted from normal
      {L"+100", L"n900", L"900"},  {L"-100", L"n100", L"100"},   {L"+100", L"n700", L"800"},
      {L"-300", L"n700", L"400"},  {L"bold", L"plain", L"bold"},
  };
  for (const Case& c : cases) {
    auto doc = ParsePage(kPage);
    std::wstring before = Markup(doc.get());
    auto command = Prepare(std::make_unique<FontWeightCommand>(c.argument), doc.get(), {c.id});
    command->Execute();
    EXPECT_EQ(Inline(Get(doc.get(), c.id).get(), L"fontWeight"), c.weight) << U8(c.argument) << " on " << U8(c.id);
    command->Undo();
    EXPECT_EQ(Markup(doc.get()), before) << U8(c.argument) << " on " << U8(c.id);
  }
}

// With nothing selected the step reaches descendants, and there the sheet counts: "bold" is 700
// and becomes 800, while the same element selected directly goes to 500 in the test above.
TEST(FontWeightCommand, SteppingDescendantsReadsTheirOwnWeight) {
  auto doc = ParsePage(kPage);
  auto command = Prepare(std::make_unique<FontWeightCommand>(L"+100"), doc.get());
  command->Execute();
  EXPECT_EQ(Inline(Get(doc.get(), L"bold").get(), L"fontWeight"), L"800");  // "bold" from the sheet
  EXPECT_EQ(Inline(Get(doc.get(), L"plain").get(), L"fontWeight"), L"500");
  command->Undo();
  EXPECT_EQ(Inline(Get(doc.get(), L"bold").get(), L"fontWeight"), L"undefined");
}

TEST(FontWeightCommand, BolderChangesOnlyTheSelectedElements) {
  auto doc = ParsePage(kPage);
  auto command = Prepare(std::make_unique<FontWeightCommand>(L"Bolder"), doc.get(), {L"w"});
  command->Execute();
  EXPECT_TRUE(vl::EqualsNoCase(Inline(Get(doc.get(), L"w").get(), L"fontWeight"), L"bolder"));
  // "em" lies inside "w" and gets no inline weight of its own, unlike with a numeric step.
  EXPECT_EQ(Inline(Get(doc.get(), L"em").get(), L"fontWeight"), L"undefined");
  command->Undo();
  EXPECT_EQ(Inline(Get(doc.get(), L"w").get(), L"fontWeight"), L"undefined");
}

TEST(TextSteps, ArgumentsAndWeights) {
  EXPECT_EQ(textsteps::RelativeStep(L"+1"), 1);
  EXPECT_EQ(textsteps::RelativeStep(L"-100"), -100);
  EXPECT_EQ(textsteps::RelativeStep(L"+10%"), 10);
  // Without a sign there is no step, which marks the argument as absolute.
  EXPECT_EQ(textsteps::RelativeStep(L"100%"), std::nullopt);
  EXPECT_EQ(textsteps::RelativeStep(L""), std::nullopt);
  EXPECT_EQ(textsteps::RelativeStep(L"+99999999999999999999"), 100000);  // no overflow
  EXPECT_EQ(textsteps::SteppedWeight(L"BOLD", 0), L"700");
  // 400 + 1000 is cut to 900.
  EXPECT_EQ(textsteps::SteppedWeight(L"normal", 1000), L"900");
  EXPECT_EQ(textsteps::SteppedWeight(L"inherit", -1000), L"100");
}

// The spans are never closed, so each one nests in the one before, 3000 deep. A walk that called
// itself once per level could exhaust the stack.
TEST(TextSteps, ADeeplyNestedPageIsWalkedWithoutRecursion) {
  std::string html = "<body style=\"font-size: 10pt\">";
  for (int i = 0; i < 3000; ++i) html += "<span>";
  html += "deep</body>";
  auto doc = ParsePage(html);
  std::wstring before = Markup(doc.get());
  auto command = Prepare(std::make_unique<FontSizeCommand>(L"+2"), doc.get());
  command->Execute();
  EXPECT_EQ(Inline(BodyOf(doc.get()).get(), L"fontSize"), L"12pt");
  command->Undo();
  EXPECT_EQ(Markup(doc.get()), before);
}

}  // namespace
}  // namespace cmdtest
