// Hides every image, plug-in object and background image of the page, whatever is selected.
#pragma once

#include "commands/ICommand.h"

class RemoveImageCommand : public ICommand {
 public:
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"RemoveImage"; }
  bool ClearsSelection() override { return false; }
};
