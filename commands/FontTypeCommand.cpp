/*
 * Writes one font family over whole subtrees; Undo passes the same property and flag as Execute.
 */
#include "commands/FontTypeCommand.h"

void FontTypeCommand::Execute() {
  context.savedValues.clear();
  context.ApplyToSelectedOrAll(L"fontFamily", argument_, kVisitWithDescendants);
}

void FontTypeCommand::Undo() { context.RestoreSelectedOrAll(L"fontFamily", kVisitWithDescendants); }
