// Sets the font size, or steps it ("+1") through whole subtrees.
#pragma once

#include "commands/ICommand.h"

class FontSizeCommand : public ICommand {
 public:
  explicit FontSizeCommand(std::wstring argument) : argument_(std::move(argument)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"FontSize"; }

 private:
  std::wstring argument_;
};
