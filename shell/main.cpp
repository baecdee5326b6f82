// vellora: the browser people run. Each sub-command is a file of this folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "ShellCommand.h"
#include "vl/layout.h"
#include "vl/wingdi.h"

namespace shell {

static std::vector<ShellCommand>& Registry() {
  static std::vector<ShellCommand> commands;
  return commands;
}

bool RegisterCommand(const ShellCommand& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<ShellCommand>& Commands() { return Registry(); }

int Fail(const std::string& message, int status) {
  std::cerr << "vellora: " << message << "\n";
  return status;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

static void PrintHelp() {
  std::cout << "Usage: vellora COMMAND [ARGS...]\n"
               "       vellora --version\n\n"
               "Makes any web page printer friendly.\n\nCommands:\n";
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const ShellCommand& a, const ShellCommand& b) { return std::string(a.name) < b.name; });
  for (const auto& c : commands) std::printf("  %-10s %s\n", c.name, c.summary);
  std::cout << "\nRun 'vellora COMMAND --help' for the options of a command.\n";
}

}  // namespace shell

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only a session with a person before a screen asks for effects drawn for the eye.
  if (const char* screen = std::getenv("VELLORA_SCREEN"); screen && std::string(screen) == "1") vl::SetHasScreen(true);
  if (args.empty()) {
    shell::PrintHelp();
    return 2;
  }
  const std::string name = args.front();
  if (name == "--version" || name == "-V") {
    std::cout << "Vellora for IE " << VL_PRODUCT_VERSION << "\nLayout: " << vl::LayoutEngineDescription() << "\n";
    return 0;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    shell::PrintHelp();
    return 0;
  }
  for (const auto& c : shell::Commands()) {
    if (name != c.name) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (shell::WantsHelp(rest)) {
      std::cout << c.usage;
      return 0;
    }
    try {
      return c.run(rest);
    } catch (const std::bad_alloc&) {  // a page too large for this machine: say so, never abort
      return shell::Fail("ran out of memory while working on the page (it is too large for this machine)");
    }
  }
  return shell::Fail("unknown command '" + name + "' (see 'vellora --help')", 2);
}
