// Sub-commands of `vellora` register themselves here; main.cpp dispatches and prints help.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct ShellCommand {
  const char* name;     // "reg", "open", ...
  const char* summary;  // one line for `vellora --help`
  const char* usage;    // full text for `vellora NAME --help`
  // argv without the program and command names; returns the exit status
  int (*run)(const std::vector<std::string>& args);
};

// Called from a static initialiser in each command's file.
bool RegisterCommand(const ShellCommand& command);
const std::vector<ShellCommand>& Commands();
// The command of that name, or null; every name, sorted and joined by ", ".
const ShellCommand* FindCommand(const std::string& name);
std::string CommandNames();
// What `vellora --help` prints.
void PrintHelp();

// Prints "vellora: MESSAGE" on standard error and returns 2 (usage) or the given status.
int Fail(const std::string& message, int status = 1);
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace shell

#define VL_SHELL_COMMAND(var, ...) \
  static const bool var##_registered = ::shell::RegisterCommand(::shell::ShellCommand{__VA_ARGS__})
