// What the commands that remove content took from a page: one entry per run, listed for the user
// and put back, on request, by RestoreCommand (an ordinary undoable command).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/ICommand.h"

struct Removal {
  std::wstring kind;        // the command's name: "Delete", "Isolate", "Grab", "RemoveImage"
  std::wstring firstWords;  // the first words of what was taken
  std::size_t characters = 0;
  // The elements hidden, with their inline display before; empty where the body was replaced.
  std::vector<ComPtr<IHTMLElement>> elements;
  std::vector<std::wstring> displays;
  bool restored = false;
};

namespace removal_log {
// True for the commands whose runs are recorded.
bool Removes(ICommand& command);
// What command is about to take (called before it runs, with its context filled in).
Removal Before(ICommand& command);
// Completes the entry once the command ran: the size of what a replaced body lost.
void After(IHTMLDocument2* document, Removal& entry);
// "Delete: 'Breaking news from ...' (120 characters)".
std::wstring Describe(const Removal& entry);
}  // namespace removal_log

// Shows again what a Delete or Remove Images took; Undo hides it again.
class RestoreCommand : public ICommand {
 public:
  explicit RestoreCommand(Removal* entry) : entry_(entry) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Restore"; }

 private:
  Removal* entry_;  // owned by the page context, which outlives its history
  std::vector<std::wstring> hidden_;
};
