// Sets the font weight, or steps it ("+100") through whole subtrees.
#pragma once

#include "commands/ICommand.h"

class FontWeightCommand : public ICommand {
 public:
  explicit FontWeightCommand(std::wstring argument) : argument_(std::move(argument)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"FontWeight"; }

 private:
  std::wstring argument_;
};
