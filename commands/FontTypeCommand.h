// Sets the font family of the selected elements and everything in them (or of the whole page).
#pragma once

#include "commands/ICommand.h"

class FontTypeCommand : public ICommand {
 public:
  explicit FontTypeCommand(std::wstring argument) : argument_(std::move(argument)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"FontType"; }

 private:
  std::wstring argument_;
};
