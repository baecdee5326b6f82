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

struct Removal;

// Flags of the property-saving operations (1, attribute, is kPropertyAttribute).
inline constexpr LONG kVisitReverse = 16;          // a collection's elements last to first
inline constexpr LONG kVisitWithDescendants = 32;  // each element's descendants first, then itself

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
  // The removal log's entry of this run, when the command removes content; the entry forgets the
  // command when the command is deleted.
  Removal* removal = nullptr;

  // Save-and-set keeps each visited element's old inline value in savedValues; the matching
  // restore visits the same elements in the same order and hands each its own value back.
  void ApplyToSelected(const std::wstring& name, const std::wstring& value, LONG flags);
  void RestoreSelected(const std::wstring& name, LONG flags);
  void ApplyToAll(const std::wstring& name, const std::wstring& value, LONG flags);
  void RestoreAll(const std::wstring& name, LONG flags);
  void ApplyToSelectedOrAll(const std::wstring& name, const std::wstring& value, LONG flags);
  void RestoreSelectedOrAll(const std::wstring& name, LONG flags);
  void ApplyToTag(const std::wstring& tag, const std::wstring& name, const std::wstring& value, LONG flags);
  void RestoreTag(const std::wstring& tag, const std::wstring& name, LONG flags);
  // One element alone.
  void SaveAndSet(IHTMLElement* element, const std::wstring& name, const std::wstring& value, LONG flags);
  // Leaves the element as it is when nothing is saved.
  void Restore(IHTMLElement* element, const std::wstring& name, LONG flags);
  // Every style sheet of the document disabled, its old state saved; and given back.
  void DisableStyleSheets();
  void RestoreStyleSheets();

  // A STYLE element appended to the document's first head (none without a head).
  void InsertStyleElement(const std::wstring& id, const std::wstring& media, const std::wstring& cssText);
  void RemoveLastHeadChild();

  // The document's body, null without one.
  ComPtr<IHTMLElement> Body() const;
  // The page's window scrolled to its top left.
  void ScrollToTop() const;

 private:
  using Visit = void (ICommandContext::*)(IHTMLElement*, const std::wstring&, const std::wstring&, LONG);
  void VisitElement(IHTMLElement* element, Visit visit, const std::wstring& name, const std::wstring& value,
                    LONG flags);
  void VisitSelected(Visit visit, const std::wstring& name, const std::wstring& value, LONG flags);
  void VisitAll(Visit visit, const std::wstring& name, const std::wstring& value, LONG flags);
  void VisitTag(const std::wstring& tag, Visit visit, const std::wstring& name, const std::wstring& value, LONG flags);
  void RestoreOne(IHTMLElement* element, const std::wstring& name, const std::wstring& value, LONG flags);
};
