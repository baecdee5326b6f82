// Switches off every style sheet and inline style of the page.
#pragma once

#include "commands/ICommand.h"

class RemoveStyleCommand : public ICommand {
 public:
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"RemoveStyle"; }
  bool ClearsSelection() override { return false; }
};
