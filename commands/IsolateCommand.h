// Replaces the page body by clean copies of the selected elements, each keeping its look.
#pragma once

#include "commands/ICommand.h"

class IsolateCommand : public ICommand {
 public:
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Isolate"; }
  bool ClearsSelection() override { return true; }

 private:
  // The isolated body, not yet in the document; null when the body cannot be copied.
  ComPtr<IHTMLDOMNode> Build(IHTMLDOMNode* body);
  // One selected element's copy, given the selected element's computed look, into newBody.
  void AddCopy(IHTMLElement* selected, IHTMLDOMNode* body, IHTMLDOMNode* newBody);
};
