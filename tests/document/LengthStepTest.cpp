// Font sizes and lengths stepped up and down as the text and width commands step them.
#include <gtest/gtest.h>

#include "Pages.h"
#include "document/LengthStep.h"

namespace {

struct StepCase {
  const wchar_t* value;
  int step;
  const wchar_t* expect;
};

TEST(LengthStep, FontSizes) {
  const StepCase cases[] = {
      {L"", 1, L""},
      {L"undefined", 1, L""},
      {L"12px", 1, L"13px"},
      {L"12PX", -1, L"11px"},
      {L"0px", -1, L"0px"},
      {L"10pt", 1, L"11pt"},
      {L"12.7px", 1, L"13px"},  // whole units step the integer part
      {L"1.5cm", 1, L"1.65cm"},
      {L"1.5cm", -1, L"1.36cm"},
      {L"2in", 1, L"2.20in"},
      {L"10mm", -1, L"9.09mm"},
      {L"1pc", 1, L"1.10pc"},
      {L"100%", 1, L"110.00%"},
      {L"1.2em", 1, L"1.32em"},
      {L"2ex", -1, L"1.82ex"},
      {L"medium", 1, L"large"},
      {L"Small", 1, L"medium"},
      {L"xx-large", 1, L"xx-large"},
      {L"xx-small", -1, L"xx-small"},
      {L"larger", 1, L"larger"},
      {L"INHERIT", -1, L"inherit"},
      {L"99999999999999999999999px", 1, L"2147483647px"},  // a page's absurd value stays a number
      {L"-4px", 1, L"0px"},
  };
  for (const StepCase& c : cases)
    EXPECT_EQ(StepFontSize(c.value, c.step), c.expect) << pages::Narrow(c.value) << " by " << c.step;
}

TEST(LengthStep, Lengths) {
  const StepCase cases[] = {
      {L"", 10, L""},           {L"undefined", 10, L""},    {L"90%", 10, L"100%"},     {L"5%", -10, L"0%"},
      {L"600px", 10, L"610px"}, {L"600PX", -10, L"590px"},  {L"10cm", 10, L"11.00cm"}, {L"10cm", -10, L"9.09cm"},
      {L"2em", 10, L"2.20em"},  {L"medium", 10, L"medium"},  // no keyword steps for lengths
      {L"AUTO", 10, L"auto"},
  };
  for (const StepCase& c : cases)
    EXPECT_EQ(StepLength(c.value, c.step), c.expect) << pages::Narrow(c.value) << " by " << c.step;
}

}  // namespace
