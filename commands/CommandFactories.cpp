/*
 * Each function allocates one command and returns it as an ICommand, so callers can create
 * commands without including the concrete classes. The caller owns the result until it hands it
 * on; a CommandProcessor that receives it deletes it in the end.
 */
#include "commands/CommandFactories.h"

#include "commands/ChangeWidthCommand.h"
#include "commands/DeleteCommand.h"
#include "commands/FontSizeCommand.h"
#include "commands/FontTypeCommand.h"
#include "commands/FontWeightCommand.h"
#include "commands/GrabCommand.h"
#include "commands/GrabLinksCommand.h"
#include "commands/IsolateCommand.h"
#include "commands/RemoveBackgroundCommand.h"
#include "commands/RemoveImageCommand.h"
#include "commands/RemoveStyleCommand.h"

ICommand* NewDeleteCommand() { return new DeleteCommand(); }
ICommand* NewIsolateCommand() { return new IsolateCommand(); }
ICommand* NewRemoveImageCommand() { return new RemoveImageCommand(); }
ICommand* NewRemoveBackgroundCommand() { return new RemoveBackgroundCommand(); }
ICommand* NewRemoveStyleCommand() { return new RemoveStyleCommand(); }
// The text is handed on unchecked: ChangeWidthCommand tells a step such as "+10" from a plain
// width only when it executes.
ICommand* NewChangeWidthCommand(const std::wstring& width) { return new ChangeWidthCommand(width); }
ICommand* NewFontTypeCommand(const std::wstring& family) { return new FontTypeCommand(family); }
ICommand* NewFontSizeCommand(const std::wstring& size) { return new FontSizeCommand(size); }
ICommand* NewFontWeightCommand(const std::wstring& weight) { return new FontWeightCommand(weight); }
ICommand* NewGrabCommand(const std::wstring& pageStyle) { return new GrabCommand(pageStyle); }
ICommand* NewGrabLinksCommand(const std::vector<std::pair<std::wstring, std::wstring>>& links) {
  return new GrabLinksCommand(links);
}
