/*
 * Applies a font size to the selection or the whole page. A relative argument takes the stepping
 * path, and Undo repeats that test so each path meets its own restore.
 */
#include "commands/FontSizeCommand.h"

#include "commands/TextSteps.h"

void FontSizeCommand::Execute() {
  context.savedValues.clear();
  if (std::optional<int> step = textsteps::RelativeStep(argument_)) textsteps::StepFontSizes(context, *step);
  else context.ApplyToSelectedOrAll(L"fontSize", argument_, kVisitWithDescendants);
}

void FontSizeCommand::Undo() {
  if (textsteps::RelativeStep(argument_)) textsteps::RestoreWalk(context, L"fontSize");
  else context.RestoreSelectedOrAll(L"fontSize", kVisitWithDescendants);
}
