// Sets the width of the selected elements (or the body), or steps it ("+10").
#pragma once

#include "commands/ICommand.h"

class ChangeWidthCommand : public ICommand {
 public:
  explicit ChangeWidthCommand(std::wstring argument) : argument_(std::move(argument)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"ChangeWidth"; }

 private:
  std::wstring argument_;
};
