// Where the product keeps its state on this machine. Every test points VELLORA_HOME at a fresh folder.
#pragma once

#include <string>

namespace vl {

// $VELLORA_HOME, else $XDG_CONFIG_HOME/vellora, else $HOME/.config/vellora. Read anew at each call.
std::string StateFolder();
// $VELLORA_MACHINE when set, else the state folder: machine-wide data (the machine hive) lives there.
std::string MachineFolder();
// Creates the folder and its parents (mode 0700 for new ones); false when that is impossible.
bool EnsureFolder(const std::string& path);

}  // namespace vl
