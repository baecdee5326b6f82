// What the commands that remove content took from a page: one entry per run, listed for the user
// and put back, on request, by RestoreCommand (an ordinary undoable command). An entry whose
// command was undone leaves the list, and comes back when the command is redone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/ICommand.h"

struct Removal {
  std::wstring kind;        // the command's name: "Delete", "Isolate", "Grab", "RemoveImage"
  std::wstring firstWords;  // the first words of what was taken
  std::size_t characters = 0;
  // The elements hidden; empty where the body was replaced.
  std::vector<ComPtr<IHTMLElement>> elements;
  // Isolate: where the elements it kept stood in the page, as robust selectors (what it hid is
  // everything else); taken before the run, while they are in the page.
  std::vector<std::wstring> keptSelectors;
  bool restored = false;
  bool undone = false;          // its command is undone (or was dropped with the redo history)
  ICommand* command = nullptr;  // the run that removed it; null once the history deleted it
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
// The size column of the list: "120 characters", "3 image(s)".
std::wstring SizeOf(const Removal& entry);
// Shown in the list: its command is in effect.
inline bool Listed(const Removal& entry) { return !entry.undone; }
// Restore can put it back now: listed, not restored, its command kept and, for a replaced body,
// that body still the page's.
bool Restorable(const Removal& entry, IHTMLDocument2* document);
}  // namespace removal_log

// Puts back what an entry's command took, as that command's own Undo would, out of turn: the page
// before it, whatever the kind. Undo removes it again (the command's Execute).
class RestoreCommand : public ICommand {
 public:
  explicit RestoreCommand(Removal* entry) : entry_(entry) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Restore"; }

 private:
  Removal* entry_;  // owned by the page context, which outlives its history
};
