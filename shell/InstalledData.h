// The names a user can give the add-on, read from what is installed: the toolbar's commands (the
// router's table), the page styles (pagestyles.xml), the toolbar themes and the interface languages
// (the data folder). `vellora list` prints them and the commands check --do names against them.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Whether the add-on can be loaded to be asked; false with a message saying why.
bool AddonReady(std::string* error);

// Without the "command-" prefix; a command that takes an argument ends in "/" ("font-size/").
std::vector<std::string> ToolbarCommandNames();
std::vector<std::string> PageStyleNames();
std::vector<std::string> ThemeNames();
std::vector<std::string> LanguageNames();
// The add-on's data folder as a path of this system.
std::string InstalledDataFolder();

// Whether COMMAND is one the toolbar runs (its argument too, where the names are known: page styles
// for format/, themes for toolbar-reload/); false with a message that lists the names there are.
bool CheckToolbarCommand(const std::string& command, std::string* error);

}  // namespace shell
