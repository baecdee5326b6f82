/*
 * Overrides three colour properties across the page; Undo restores them in the order Execute set
 * them, and each run first empties savedValues.
 */
#include "commands/RemoveBackgroundCommand.h"

void RemoveBackgroundCommand::Execute() {
  context.savedValues.clear();
  context.ApplyToAll(L"backgroundImage", L"none", 0);
  context.ApplyToAll(L"backgroundColor", L"white", 0);
  context.ApplyToAll(L"color", L"black", 0);
}

void RemoveBackgroundCommand::Undo() {
  context.RestoreAll(L"backgroundImage", 0);
  context.RestoreAll(L"backgroundColor", 0);
  context.RestoreAll(L"color", 0);
}
