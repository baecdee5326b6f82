// Creation of the page-editing commands, one per page context. A command whose class is not written
// yet is not created (null), and its handler then reports that nothing was done.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commands/ICommand.h"

ICommand* NewDeleteCommand();
ICommand* NewIsolateCommand();
ICommand* NewRemoveImageCommand();
ICommand* NewRemoveBackgroundCommand();
ICommand* NewRemoveStyleCommand();
ICommand* NewChangeWidthCommand(const std::wstring& width);
ICommand* NewFontTypeCommand(const std::wstring& family);
ICommand* NewFontSizeCommand(const std::wstring& size);
ICommand* NewFontWeightCommand(const std::wstring& weight);
ICommand* NewGrabCommand(const std::wstring& pageStyle);
ICommand* NewGrabLinksCommand(const std::vector<std::pair<std::wstring, std::wstring>>& links);
