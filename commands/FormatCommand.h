// Gives a page that is already readable another page style.
#pragma once

#include "commands/ICommand.h"

class FormatCommand : public ICommand {
 public:
  FormatCommand(std::wstring styleName, std::wstring styleText)
      : styleName_(std::move(styleName)), styleText_(std::move(styleText)) {}
  // False for a page whose body is a frameset: restyling it would put a blank body where its frames were.
  static bool Formats(IHTMLDocument2* document);
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Format"; }
  bool ClearsSelection() override { return true; }

 private:
  ComPtr<IHTMLDOMNode> Build(IHTMLElement* body);

  std::wstring styleName_;
  std::wstring styleText_;
};
