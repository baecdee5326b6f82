// `vellora help [COMMAND]` and `vellora list commands|styles|themes|languages`: what the program and
// the installed add-on offer, one name a line for people and for shell completion.
#include <iostream>

#include "InstalledData.h"
#include "ShellCommand.h"

namespace shell {
namespace {

// Prints the same usage text that the command itself was registered with. A wrong count or an
// unknown name ends with status 2, and the latter also lists the names there are.
int RunHelp(const std::vector<std::string>& args) {
  if (args.empty()) {
    PrintHelp();
    return 0;
  }
  if (args.size() > 1) return Fail("help takes one COMMAND", 2);
  const ShellCommand* command = FindCommand(args[0]);
  if (!command) return Fail("no command '" + args[0] + "'; the commands are: " + CommandNames(), 2);
  std::cout << command->usage;
  return 0;
}

// Ties the word typed after list to the function that fetches its names.
struct Listing {
  const char* what;
  std::vector<std::string> (*names)();
};
// A new row also needs its word in the two messages of RunList and in the usage text below, which
// spell the four words out.
const Listing kListings[] = {{"commands", &ToolbarCommandNames},
                             {"styles", &PageStyleNames},
                             {"themes", &ThemeNames},
                             {"languages", &LanguageNames}};

// Finds the row whose word equals the argument, case included, and prints its names. The last Fail
// is reached only when no row matched.
int RunList(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("list takes one of: commands, styles, themes, languages", 2);
  for (const Listing& l : kListings) {
    if (args[0] != l.what) continue;
    std::string error;
    // Asked before the names are fetched, because the name functions return an empty list when the
    // add-on cannot be loaded. Without this check a load failure would be reported as an empty
    // data folder.
    if (!AddonReady(&error)) return Fail(error);
    const std::vector<std::string> names = l.names();
    // An empty list is an error here, so a script can tell it from a successful listing by the
    // status.
    if (names.empty())
      return Fail(std::string("no ") + l.what + " found in the add-on's data folder '" + InstalledDataFolder() + "'");
    for (const std::string& n : names) std::cout << n << "\n";
    return 0;
  }
  return Fail("cannot list '" + args[0] + "'; list takes one of: commands, styles, themes, languages", 2);
}

}  // namespace

VL_SHELL_COMMAND(help, "help", "print the general help, or a command's",
                 "Usage: vellora help [COMMAND]\n\n"
                 "Prints what 'vellora --help' prints, or with COMMAND what 'vellora COMMAND --help' prints.\n",
                 &RunHelp);

VL_SHELL_COMMAND(list, "list", "list the toolbar's commands, page styles, themes or languages",
                 "Usage: vellora list commands|styles|themes|languages\n\n"
                 "Prints one name a line, as the installed add-on has them:\n"
                 "  commands    the toolbar commands 'vellora open --do' runs; a name ending in '/' takes an\n"
                 "              argument after it (font-size/+1, change-width/600px, format/Novel)\n"
                 "  styles      the page styles of pagestyles.xml, for format/STYLE (a space written %20)\n"
                 "  themes      the toolbar themes of the data folder, for toolbar-reload/THEME\n"
                 "  languages   the interface languages of the data folder\n\n"
                 "Exit status: 0, 1 when the data folder holds none, 2 on bad usage.\n",
                 &RunList);

}  // namespace shell
