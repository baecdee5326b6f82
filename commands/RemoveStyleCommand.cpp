/*
 * Disables the style sheets before blanking the style attributes; Undo brings both back in that
 * same order.
 */
#include "commands/RemoveStyleCommand.h"

#include "document/ElementUtils.h"

void RemoveStyleCommand::Execute() {
  context.savedValues.clear();
  context.DisableStyleSheets();
  context.ApplyToAll(L"style", L"", kPropertyAttribute);
}

void RemoveStyleCommand::Undo() {
  context.RestoreStyleSheets();
  context.RestoreAll(L"style", kPropertyAttribute);
}
