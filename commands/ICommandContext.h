// What a command acts on: the page's document and the selection as it was when the command first ran,
// plus what the command keeps to take itself back.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commands/GrabLinksThread.h"
#include "selection/ClipItem.h"
#include "vl/mshtml.h"

class ICommandContext {
 public:
  ICommandContext() = default;
  virtual ~ICommandContext();
  ICommandContext(const ICommandContext&) = delete;
  ICommandContext& operator=(const ICommandContext&) = delete;

  ComPtr<IHTMLDocument2> document;
  std::vector<ComPtr<IHTMLElement>> elements;  // document order; duplicates kept
  std::vector<ClipItem> items;
  std::deque<std::wstring> savedValues;  // first in, first out
  ComPtr<IHTMLDOMNode> savedBody;
  ComPtr<IHTMLDOMNode> builtBody;  // set: Execute is a redo and reuses it
  std::unique_ptr<GrabLinksThread> worker;
  std::wstring styleText;
};
