#include "commands/CommandFactories.h"

// The element, text, width and readable-page commands come with their own code; until then none
// is created.
ICommand* NewDeleteCommand() { return nullptr; }
ICommand* NewIsolateCommand() { return nullptr; }
ICommand* NewRemoveImageCommand() { return nullptr; }
ICommand* NewRemoveBackgroundCommand() { return nullptr; }
ICommand* NewRemoveStyleCommand() { return nullptr; }
ICommand* NewChangeWidthCommand(const std::wstring&) { return nullptr; }
ICommand* NewFontTypeCommand(const std::wstring&) { return nullptr; }
ICommand* NewFontSizeCommand(const std::wstring&) { return nullptr; }
ICommand* NewFontWeightCommand(const std::wstring&) { return nullptr; }
ICommand* NewGrabCommand(const std::wstring&) { return nullptr; }
ICommand* NewGrabLinksCommand(const std::vector<std::pair<std::wstring, std::wstring>>&) { return nullptr; }
