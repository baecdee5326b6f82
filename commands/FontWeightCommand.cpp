/*
 * Sets or steps the font weight; argument_ alone decides the path and the flag, so Undo works both
 * out again and matches what Execute did.
 */
#include "commands/FontWeightCommand.h"

#include "commands/TextSteps.h"
#include "vl/text.h"

namespace {
// "bolder" and "lighter" are relative to the parent: stepping the descendants too would compound.
LONG AbsoluteFlags(const std::wstring& weight) {
  // With 0 the descendants are not visited: "Bolder", in any letter case, gives 0, while "700"
  // goes through the subtree.
  return vl::EqualsNoCase(weight, L"bolder") || vl::EqualsNoCase(weight, L"lighter") ? 0 : kVisitWithDescendants;
}
}  // namespace

void FontWeightCommand::Execute() {
  context.savedValues.clear();
  if (std::optional<int> step = textsteps::RelativeStep(argument_)) textsteps::StepFontWeights(context, *step);
  else context.ApplyToSelectedOrAll(L"fontWeight", argument_, AbsoluteFlags(argument_));
}

void FontWeightCommand::Undo() {
  if (textsteps::RelativeStep(argument_)) textsteps::RestoreWalk(context, L"fontWeight");
  else context.RestoreSelectedOrAll(L"fontWeight", AbsoluteFlags(argument_));
}
