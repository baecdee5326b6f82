// Builds one readable page out of several web pages: a section per link showing "Loading ...", then
// filled by a background worker as each page arrives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commands/ICommand.h"

class GrabLinksCommand : public ICommand {
 public:
  using Link = std::pair<std::wstring, std::wstring>;  // (title, URL)

  explicit GrabLinksCommand(std::vector<Link> links) : links_(std::move(links)) {}
  void Execute() override;
  void Undo() override;
  std::wstring GetName() override { return L"GrabLinks"; }
  bool ClearsSelection() override { return true; }

  const std::vector<Link>& Links() const { return links_; }

 private:
  ComPtr<IHTMLDOMNode> Build(IHTMLElement* body) const;

  std::vector<Link> links_;
};
