/*
 * Sets display to none on the selection and restores it.
 */
#include "commands/DeleteCommand.h"

void DeleteCommand::Execute() {
  context.savedValues.clear();
  context.ApplyToSelected(L"display", L"none", 0);
}

void DeleteCommand::Undo() { context.RestoreSelected(L"display", 0); }
