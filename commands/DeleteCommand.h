// Hides the selected elements.
#pragma once

#include "commands/ICommand.h"

// Leaves the elements in the document and reports that it clears the selection.
class DeleteCommand : public ICommand {
 public:
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Delete"; }
  bool ClearsSelection() override { return true; }
};
