// The selection's boxes on the page: trackers, overlays of the selected items, the drag rectangle,
// and what lies under the pointer.
#include "document/Geometry.h"
#include "selection/ClipSelection.h"
#include "vl/text.h"

namespace {

// Pairs an element id the layer gives its boxes with the code HitTest reports for it.
struct IdCode {
  const wchar_t* id;
  HitCode code;
};
// Boxes of selected elements are drawn by DrawItem under kRectOverlayId, so a hit on one yields
// HitRectOverlay, not HitElemOverlay.
constexpr IdCode kHitIds[] = {
    {overlay::kElemTrackerId, HitElemTracker}, {overlay::kElemOverlayId, HitElemOverlay},
    {overlay::kTextTrackerId, HitTextTracker}, {overlay::kTextOverlayId, HitTextOverlay},
    {overlay::kRectTrackerId, HitRectTracker}, {overlay::kRectOverlayId, HitRectOverlay},
};

// The comparison ignores case, and an id outside the table gives HitNone, which tells HitTest to
// keep climbing.
HitCode CodeOfId(const std::wstring& id) {
  for (const IdCode& c : kHitIds)
    if (vl::EqualsNoCase(id, c.id)) return c.code;
  return HitNone;
}

}  // namespace

// A null event leaves both coordinates at 0, so the result is the page position of the client
// area's corner.
POINT ClipSelection::EventPagePoint(IHTMLEventObj* event) const {
  LONG x = 0, y = 0;
  if (event) {
    event->get_clientX(&x);
    event->get_clientY(&y);
  }
  return ClientToPage(document_.get(), x, y);
}

// The list may hold -1 from a failed CreateOverlay; no record has that id, so removing it does
// nothing.
void ClipSelection::RemoveDrawn(ClipItem& item) {
  for (int id : item.divIds) overlays_.RemoveOverlay(id);
  item.divIds.clear();
}

// Forgets the old ids without taking their boxes out of the page, so call RemoveDrawn first, as
// ShowOverlays does, or those boxes can no longer be removed through the item.
void ClipSelection::DrawItem(ClipItem& item) {
  item.divIds.clear();
  if (item.kind == ItemElements) {
    int id = overlays_.CreateOverlay(L"", overlay::kElemOverlayStyle, overlay::kClass, overlay::kRectOverlayId);
    item.divIds.push_back(id);
    if (id >= 0) {
      overlays_.PlaceOverlay(id, BoundingRect(item));
      overlays_.ShowOverlay(id, true);
    }
    return;
  }
  // One box per client rectangle: a range that yields three rectangles gets three boxes and three
  // ids. A failed create needs no check here because placing or showing id -1 does nothing.
  for (const PageRect& r : RangeClientRects(item.textRange.get())) {
    int id = overlays_.CreateOverlay(L"", overlay::kTextOverlayStyle, overlay::kClass, overlay::kTextOverlayId);
    overlays_.PlaceOverlay(id, r);
    overlays_.ShowOverlay(id, true);
    item.divIds.push_back(id);
  }
}

// At most one item is tracked through this method, since a different item replaces whatever was
// there. Text items are remembered but get no box.
void ClipSelection::Track(ClipItem item, const std::wstring& operatorName) {
  // The same item again keeps its box and the earlier operator name, so repeated mouse events
  // don't rebuild it.
  if (tracked_.size() == 1 && ItemsEqual(tracked_[0], item)) return;
  ClearTracked();
  // Must follow ClearTracked, which empties the name.
  trackOperator_ = operatorName;
  // The copy may carry ids of boxes that belong to the item it was copied from; keeping them would
  // let ClearTracked remove those boxes.
  item.divIds.clear();
  if (item.kind == ItemElements) {
    int id = overlays_.CreateOverlay(L"", overlay::kElemTrackerStyle, overlay::kClass, overlay::kElemTrackerId);
    item.divIds.push_back(id);
    if (id >= 0) {
      overlays_.PlaceOverlay(id, BoundingRect(item));
      overlays_.ShowOverlay(id, true);
    }
  }
  tracked_.push_back(std::move(item));
}

// Boxes go before their item is popped, because the item holds the only list of their ids.
void ClipSelection::ClearTracked() {
  trackOperator_.clear();
  while (!tracked_.empty()) {
    RemoveDrawn(tracked_.back());
    tracked_.pop_back();
  }
}

// Element boxes are only hidden and keep their ids, while boxes of other items are removed. The
// tracked items themselves stay in the list.
void ClipSelection::HideTrackers() {
  for (auto it = tracked_.rbegin(); it != tracked_.rend(); ++it) {
    if (it->kind == ItemElements) {
      for (int id : it->divIds) overlays_.ShowOverlay(id, false);
    } else {
      RemoveDrawn(*it);
    }
  }
  if (rectTrackerId_ >= 0) overlays_.ShowOverlay(rectTrackerId_, false);
}

// Removing first makes a second call with true redraw at the current geometry instead of doubling
// the boxes.
void ClipSelection::ShowOverlays(bool show) {
  for (ClipItem& item : items_) RemoveDrawn(item);
  if (show)
    for (ClipItem& item : items_) DrawItem(item);
}

// Tries the cheapest answers first: the page root, then the selection's own boxes, then the
// browser's native text selection. HitElement is the answer for ordinary content.
HitCode ClipSelection::HitTest(IHTMLEventObj* event) const {
  ComPtr<IHTMLElement> source;
  if (!event || FAILED(event->get_srcElement(source.put())) || !source) return HitNone;
  std::wstring tag;
  source->get_tagName(&tag);
  tag = vl::ToLowerAscii(tag);
  if (tag == L"body") return HitBody;
  if (tag == L"html") return HitHtml;
  // Climbs from the source to its ancestors, so the innermost listed id wins; the loop ends when
  // there is no parent.
  for (ComPtr<IHTMLElement> e = source; e;) {
    std::wstring id;
    e->get_id(&id);
    if (!id.empty())
      if (HitCode code = CodeOfId(id); code != HitNone) return code;
    ComPtr<IHTMLElement> parent;
    if (FAILED(e->get_parentElement(parent.put()))) break;
    e = parent;
  }
  ComPtr<IHTMLSelectionObject> selection;
  if (!document_) return HitNone;
  if (FAILED(document_->get_selection(selection.put())) || !selection) return HitElement;
  std::wstring type;
  selection->get_type(&type);
  if (vl::ToLowerAscii(type) != L"text") return HitElement;
  ComPtr<IDispatch> rangeDispatch;
  if (FAILED(selection->createRange(rangeDispatch.put())) || !rangeDispatch) return HitNone;
  auto range = rangeDispatch.As<IHTMLTxtRange>();
  std::wstring text;
  if (!range || FAILED(range->get_text(&text)) || text.empty()) return HitNone;
  const POINT p = EventPagePoint(event);
  // The bounding rectangle rejects distant points quickly. The separate rectangles then decide,
  // because the blank space beside a short last line lies inside the bounds but not in the text.
  if (!RangeBoundingRect(range.get()).Contains(p.x, p.y)) return HitElement;
  for (const PageRect& r : RangeClientRects(range.get()))
    if (r.Contains(p.x, p.y)) return HitNativeText;
  return HitElement;
}

// Drops the drag without touching mouse capture, the cursor or the tracked items, and also clears
// suppressContextMenu_, which EndDrag leaves alone.
int ClipSelection::ResetDrag() {
  if (rectTrackerId_ >= 0) overlays_.RemoveOverlay(rectTrackerId_);
  rectTrackerId_ = -1;
  dragRect_ = DragRect{};
  suppressContextMenu_ = false;
  return 0;
}

// Clears the tracked items, then gives back mouse capture before removing the drag box. The result
// is 3 on both paths.
int ClipSelection::EndDrag() {
  ClearTracked();
  auto doc3 = document_.As<IHTMLDocument3>();
  if (!doc3) return 3;
  doc3->releaseCapture();
  SetPageCursor(L"");
  if (rectTrackerId_ >= 0) overlays_.RemoveOverlay(rectTrackerId_);
  rectTrackerId_ = -1;
  dragRect_ = DragRect{};
  return 3;
}

// The box is created on the first call with a set rectangle and reused until the drag ends; a
// failed create leaves the id at -1, so the next call tries again.
void ClipSelection::ShowDragRect() {
  if (!dragRect_.IsSet()) return;
  if (rectTrackerId_ < 0) {
    rectTrackerId_ = overlays_.CreateOverlay(L"", overlay::kRectTrackerStyle, overlay::kClass, overlay::kRectTrackerId);
    if (rectTrackerId_ < 0) return;
  }
  // dx and dy go in signed, as PlaceOverlay normalizes them: x0 100 with dx -30 covers 70 to 100.
  overlays_.PlaceOverlay(rectTrackerId_, PageRect{dragRect_.x0, dragRect_.y0, dragRect_.dx, dragRect_.dy});
  overlays_.ShowOverlay(rectTrackerId_, true);
}

HRESULT ClipSelection::HandleWindowEvent(IHTMLEventObj* event) {
  SelectionRef self(this);
  lastEventType_.clear();
  if (event) event->get_type(&lastEventType_);
  if (lastEventType_ == L"resize") {
    HideTrackers();
    ShowOverlays(true);
  } else if (lastEventType_ == L"beforeprint") {
    // Boxes leave the page before the print copy is applied, and afterprint reverts that copy
    // before drawing, so the boxes are measured against the restored page.
    ClearTracked();
    ShowOverlays(false);
    printCopy_.Apply(document_.get(), ChosenLinkAddresses());
  } else if (lastEventType_ == L"afterprint") {
    printCopy_.Revert();
    ShowOverlays(true);
  }
  // Returned for every event, including the ones acted on above.
  return DISP_E_MEMBERNOTFOUND;
}
