// The selection of one page: its items, its mode and what it draws into the document. Created by the
// page context when the page is attached; the page context holds one reference, and every event or
// command it is running holds another, so freeing a page from inside one of them is safe.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "selection/ClipItem.h"
#include "vl/mshtml.h"

class ClipSelection {
 public:
  // One reference, held by the caller.
  static ClipSelection* Create(IHTMLDocument2* document);

  void AddRef() { ++refs_; }
  void Release();

  IHTMLDocument2* document() const { return document_.get(); }
  // True when this selection was made for that document (COM identity).
  bool BelongsTo(IHTMLDocument2* document) const;

  const std::vector<ClipItem>& Items() const { return items_; }
  bool HasItems() const { return !items_.empty(); }
  void AddItem(ClipItem item) { items_.push_back(std::move(item)); }
  void SetItems(std::vector<ClipItem> items) { items_ = std::move(items); }
  void ClearItems() { items_.clear(); }
  // The elements of all items, in document order (duplicates kept).
  std::vector<ComPtr<IHTMLElement>> ElementsInDocumentOrder() const;

  SelectMode Mode() const { return mode_; }
  void SetMode(SelectMode mode) { mode_ = mode; }

  // What the selection draws into the page, taken out before a command and put back after it.
  void RemoveOverlays();
  void DrawOverlays();
  // Forgets the element under the pointer and any rectangle being drawn.
  void ForgetTracking();

  // A document or window event of the page. S_OK: consumed; DISP_E_MEMBERNOTFOUND: the page handles it.
  HRESULT HandleEvent(IHTMLEventObj* event);
  HRESULT HandleWindowEvent(IHTMLEventObj* event);
  // The type of the last event that reached the selection ("" before the first).
  const std::wstring& LastEventType() const { return lastEventType_; }

  // A command name for this page. Names it does not handle itself go to the router, unless they came
  // from it. 1 not handled, 2 handled.
  int HandleCommand(const std::wstring& name, bool fromRouter);

  // The page is going away: take out what was inserted and let the document go.
  void Detach();

 private:
  explicit ClipSelection(IHTMLDocument2* document);
  ~ClipSelection() = default;

  std::atomic<long> refs_{1};
  ComPtr<IHTMLDocument2> document_;
  std::vector<ClipItem> items_;
  SelectMode mode_ = SelectModeDefault;
  std::wstring lastEventType_;
};

// Holds a selection for the length of a call.
class SelectionRef {
 public:
  SelectionRef() = default;
  explicit SelectionRef(ClipSelection* s) : s_(s) {
    if (s_) s_->AddRef();
  }
  SelectionRef(const SelectionRef& o) : SelectionRef(o.s_) {}
  SelectionRef& operator=(const SelectionRef& o) {
    SelectionRef copy(o);
    std::swap(s_, copy.s_);
    return *this;
  }
  ~SelectionRef() {
    if (s_) s_->Release();
  }
  ClipSelection* get() const { return s_; }
  ClipSelection* operator->() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  ClipSelection* s_ = nullptr;
};
