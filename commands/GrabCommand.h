// Turns the page into a readable page: the selected content (or the main content found on the
// page) under a header with the page's title and URL, styled by a page style.
#pragma once

#include "commands/ICommand.h"

class GrabCommand : public ICommand {
 public:
  // "" or "default": the user's chosen page style.
  explicit GrabCommand(std::wstring pageStyle) : pageStyle_(std::move(pageStyle)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"Grab"; }
  bool ClearsSelection() override { return true; }

  // The readable page's inner markup around the items' markup.
  static std::wstring PageMarkup(const std::wstring& title, const std::wstring& url, const std::wstring& items);

 private:
  ComPtr<IHTMLDOMNode> Build(IHTMLElement* body, const std::wstring& styleName);
  std::wstring ItemsMarkup(IHTMLElement* body);

  std::wstring pageStyle_;
};
