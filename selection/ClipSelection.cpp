#include "selection/ClipSelection.h"

#include <algorithm>

#include "toolbar/CommandRouter.h"

ClipSelection* ClipSelection::Create(IHTMLDocument2* document) { return new ClipSelection(document); }

ClipSelection::ClipSelection(IHTMLDocument2* document) : document_(document) {}

void ClipSelection::Release() {
  if (--refs_ == 0) delete this;
}

bool ClipSelection::BelongsTo(IHTMLDocument2* document) const {
  return document_ && document && vl::SameObject(document_.get(), document);
}

std::vector<ComPtr<IHTMLElement>> ClipSelection::ElementsInDocumentOrder() const {
  struct Entry {
    LONG index;
    ComPtr<IHTMLElement> element;
  };
  std::vector<Entry> entries;
  entries.reserve(items_.size());
  for (const ClipItem& item : items_) {
    if (!item.element) continue;
    LONG index = -1;
    item.element->get_sourceIndex(&index);
    entries.push_back({index, item.element});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
  std::vector<ComPtr<IHTMLElement>> out;
  out.reserve(entries.size());
  for (Entry& e : entries) out.push_back(std::move(e.element));
  return out;
}

// The overlay boxes come with the overlay code; until then a selection draws nothing into the page.
void ClipSelection::RemoveOverlays() {}
void ClipSelection::DrawOverlays() {}
void ClipSelection::ForgetTracking() {}

HRESULT ClipSelection::HandleEvent(IHTMLEventObj* event) {
  SelectionRef self(this);
  lastEventType_.clear();
  if (event) event->get_type(&lastEventType_);
  // No operator is bound yet: every event goes on to the page.
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT ClipSelection::HandleWindowEvent(IHTMLEventObj* event) {
  SelectionRef self(this);
  lastEventType_.clear();
  if (event) event->get_type(&lastEventType_);
  return DISP_E_MEMBERNOTFOUND;
}

int ClipSelection::HandleCommand(const std::wstring& name, bool fromRouter) {
  SelectionRef self(this);
  if (fromRouter) return kNotHandled;
  return RunSelectionCommand(name, this);
}

void ClipSelection::Detach() {
  RemoveOverlays();
  items_.clear();
  document_ = nullptr;
}
