// vellora: the browser people run. Each sub-command is a file of this folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "CommandLine.h"
#include "ShellCommand.h"
#include "vl/layout.h"
#include "vl/wingdi.h"

namespace shell {

// Static initialisers in different files run in no fixed order, so the list is built on first use;
// a plain global could still be unconstructed when the first RegisterCommand runs.
static std::vector<ShellCommand>& Registry() {
  static std::vector<ShellCommand> commands;
  return commands;
}

// The result carries no information: it gives VL_SHELL_COMMAND a value with which to initialise a
// static, and that initialisation is what makes the call.
bool RegisterCommand(const ShellCommand& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<ShellCommand>& Commands() { return Registry(); }

// The pointer leads into the registry's vector, so it holds until the next RegisterCommand; main
// looks commands up after the static initialisers have run.
const ShellCommand* FindCommand(const std::string& name) {
  for (const auto& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

std::string CommandNames() {
  std::vector<std::string> names;
  for (const auto& c : Commands()) names.emplace_back(c.name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

int Fail(const std::string& message, int status) {
  std::cerr << "vellora: " << message << "\n";
  return status;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

void PrintHelp() {
  std::cout << "Usage: vellora COMMAND [ARGS...]\n"
               "       vellora help [COMMAND]\n"
               "       vellora --version\n\n"
               "Makes any web page printer friendly.\n\nCommands:\n";
  // A copy is sorted, so the registry keeps its registration order.
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const ShellCommand& a, const ShellCommand& b) { return std::string(a.name) < b.name; });
  for (const auto& c : commands) std::printf("  %-10s %s\n", c.name, c.summary);
  std::cout << "\nRun 'vellora help COMMAND' or 'vellora COMMAND --help' for the options of a command, and\n"
               "'vellora list commands|styles|themes|languages' for the names the add-on knows.\n"
               "Options take their value as the next argument or after '=' (--print=out.pdf).\n";
}

}  // namespace shell

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only a session with a person before a screen asks for effects drawn for the eye.
  if (const char* screen = std::getenv("VELLORA_SCREEN"); screen && std::string(screen) == "1") vl::SetHasScreen(true);
  // Without arguments the help is printed but the status is 2, a usage error; asking for it with
  // --help gives 0.
  if (args.empty()) {
    shell::PrintHelp();
    return 2;
  }
  const std::string name = args.front();
  if (name == "--version" || name == "-V") {
    std::cout << "Vellora for IE " << VL_PRODUCT_VERSION << "\nLayout: " << vl::LayoutEngineDescription() << "\n";
    return 0;
  }
  if (name == "--help" || name == "-h") {
    shell::PrintHelp();
    return 0;
  }
  // `help` and `list` have no branch of their own here, so they too must be registered commands to
  // be found.
  const shell::ShellCommand* command = shell::FindCommand(name);
  if (!command) return shell::Fail("unknown command '" + name + "'; the commands are: " + shell::CommandNames(), 2);
  const std::vector<std::string> rest = shell::SplitOptionValues({args.begin() + 1, args.end()});
  // Help wins wherever it stands among the arguments: `open x --help` prints the usage and never
  // reaches run.
  if (shell::WantsHelp(rest)) {
    std::cout << command->usage;
    return 0;
  }
  try {
    return command->run(rest);
  } catch (const std::bad_alloc&) {  // a page too large for this machine: say so, never abort
    return shell::Fail("ran out of memory while working on the page (it is too large for this machine)");
  }
}
