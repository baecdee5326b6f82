// Turns the whole page into black text on white.
#pragma once

#include "commands/ICommand.h"

class RemoveBackgroundCommand : public ICommand {
 public:
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"RemoveBackground"; }
  bool ClearsSelection() override { return false; }
};
