// Input on the page: each document event is matched against the operator table and runs the
// operator or command it names.
#include "document/Geometry.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "selection/ClipSelection.h"
#include "selection/OperatorTable.h"
#include "selection/RectSearch.h"
#include "settings/Settings.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

void CancelEvent(IHTMLEventObj* event) {
  event->put_cancelBubble(VARIANT_TRUE);
  VARIANT v;
  v.vt = VT_I2;
  v.iVal = 0;
  event->put_returnValue(v);
}

bool IsAutoRepeat(IHTMLEventObj* event) {
  auto e2 = ComPtr<IHTMLEventObj>(event).As<IHTMLEventObj2>();
  VARIANT_BOOL repeat = VARIANT_FALSE;
  if (e2) e2->get_repeat(&repeat);
  return repeat != VARIANT_FALSE;
}

ComPtr<IHTMLElement> SourceOf(IHTMLEventObj* event) {
  ComPtr<IHTMLElement> source;
  if (event) event->get_srcElement(source.put());
  return source;
}

// A drag up or left has a negative extent, so the start is moved: x0 100 with dx -30 becomes x 70,
// width 30.
PageRect Normalized(const DragRect& d) {
  return PageRect{d.dx < 0 ? d.x0 + d.dx : d.x0, d.dy < 0 ? d.y0 + d.dy : d.y0, d.dx < 0 ? -d.dx : d.dx,
                  d.dy < 0 ? -d.dy : d.dy};
}

}  // namespace

// Looks at context menus first, then the operator table, then key changes. DISP_E_MEMBERNOTFOUND
// leaves the event to the page, so an event that matches nothing ends there.
HRESULT ClipSelection::HandleEvent(IHTMLEventObj* event) {
  // An operator or command may free the page; this reference keeps the object alive until the call
  // ends.
  SelectionRef self(this);
  lastEventType_.clear();
  if (!event) return DISP_E_MEMBERNOTFOUND;
  event->get_type(&lastEventType_);
  // A copy, since an event arriving while a handler runs would overwrite the member.
  const std::wstring type = lastEventType_;
  // Set by a right-button release that ended in an operation. It holds for one context menu and is
  // then cleared.
  if (type == L"contextmenu" && suppressContextMenu_) {
    suppressContextMenu_ = false;
    CancelEvent(event);
    return S_OK;
  }
  if (type == L"contextmenu") {
    HitCode hit = HitTest(event);
    if ((hit == HitElemOverlay || hit == HitTextOverlay || hit == HitRectOverlay) && ShowHighlightMenu(event) == 2) {
      CancelEvent(event);
      return S_OK;
    }
  }
  const std::wstring op = LookupOperator(ReadEventState(event, mode_));
  if (!op.empty()) {
    int result = 0;
    const bool rectangles = Setting(settings::RightButton, registry_value::kNoSaveOnExit) != 0;
    // Prefixes also match longer names, so operator-track-rect covers operator-track-rects and
    // TrackRect tells them apart. The DWORD difference for select-elem survives the tick counter's
    // wrap: 0x10 after 0xFFFFFFF0 gives 32 ms.
    if (StartsWith(op, L"operator-track-elem")) {
      result = TrackElement(event);
    } else if (StartsWith(op, L"operator-select-elem")) {
      // The browser clicks right after a release that has just added items; that click is dropped.
      if (static_cast<DWORD>(GetTickCount() - lastAddTick_) > 100) result = SelectElement(event);
    } else if (StartsWith(op, L"operator-begin-rect")) {
      if (rectangles) result = BeginRect(event);
    } else if (StartsWith(op, L"operator-track-rect")) {
      if (rectangles) result = TrackRect(event);
    } else if (StartsWith(op, L"operator-select-rect")) {
      if (rectangles) result = SelectRect(event);
    } else if (StartsWith(op, L"operator-select-text")) {
      result = SelectText(event);
    } else if (op == L"operator-mode-switch-quick") {
      result = QuickSwitch();
    }
    if (StartsWith(op, L"command-")) result = HandleCommand(op, false);
    if (result == 2) {
      LONG button = 0;
      event->get_button(&button);
      if (type == L"mouseup" && button == 2) suppressContextMenu_ = true;
      CancelEvent(event);
      return S_OK;
    }
    if (result == 3) return S_OK;
  }
  // A modifier pressed or released while the pointer rests changes what is tracked.
  if ((type == L"keyup" || type == L"keydown") && !IsAutoRepeat(event)) {
    // Both test the operator table themselves, and their results are ignored. TrackRect goes
    // first; TrackElement gives way to a drag that is set.
    TrackRect(event);
    TrackElement(event);
  }
  return DISP_E_MEMBERNOTFOUND;
}

// Updates the element tracker but returns 1 on each path, so the page still gets its mouse moves.
int ClipSelection::TrackElement(IHTMLEventObj* event) {
  if (dragRect_.IsSet()) return 1;
  if (!OperatorApplies(L"operator-track-elem", ReadEventState(event, mode_), true)) return 1;
  if (ItemAt(EventPagePoint(event)) >= 0) {
    ClearTracked();
    return 1;
  }
  switch (HitTest(event)) {
    case HitBody:
    case HitHtml:
      if (StartsWith(trackOperator_, L"operator-track-elem")) ClearTracked();
      return 1;
    case HitElement:
      if (trackOperator_.empty() || trackOperator_ == L"operator-track-elem")
        if (ComPtr<IHTMLElement> source = SourceOf(event)) Track(ClipItem(source), L"operator-track-elem");
      return 1;
    default:
      return 1;
  }
}

// A click toggles: on a selected item it removes it, elsewhere it commits what is tracked. A
// tracked text range is left to SelectText, and a drag to SelectRect.
int ClipSelection::SelectElement(IHTMLEventObj* event) {
  if (dragRect_.IsSet()) return 1;
  if (!tracked_.empty() && tracked_.front().kind == ItemTextRange) return 1;
  int result = 1;
  const int i = ItemAt(EventPagePoint(event));
  if (i < 0) {
    if (!tracked_.empty()) {
      CommitTracked();
      result = 2;
    }
  } else {
    RemoveItem(ClipItem(items_[i]));
    result = 2;
  }
  EndDrag();
  return result;
}

int ClipSelection::BeginRect(IHTMLEventObj* event) {
  LONG x = 0, y = 0;
  event->get_clientX(&x);
  event->get_clientY(&y);
  ComPtr<IHTMLElement> source = SourceOf(event);
  if (!source) return 1;
  std::wstring tag;
  source->get_tagName(&tag);
  if (vl::EqualsNoCase(tag, L"html")) return 1;
  auto source2 = source.As<IHTMLElement2>();
  if (!source2) return 1;
  std::wstring component;
  source2->componentFromPoint(x, y, &component);
  if (StartsWith(component, L"scrollbar")) return 1;  // a press on a scroll bar is the browser's
  // From here mouse events go to this element even when the pointer leaves it, so the refusals
  // above have to come before the capture.
  source2->setCapture(VARIANT_TRUE);
  SetPageCursor(L"crosshair");
  ClearTracked();
  const POINT p = ClientToPage(document_.get(), x, y);
  // The start alone makes IsSet true, which holds off the element and text operators. The extent
  // stays -1, -1 until TrackRect measures it.
  dragRect_.x0 = p.x;
  dragRect_.y0 = p.y;
  return 2;
}

int ClipSelection::TrackRect(IHTMLEventObj* event) {
  const EventState state = ReadEventState(event, mode_);
  const bool single = OperatorApplies(L"operator-track-rect", state, true);
  const bool several = OperatorApplies(L"operator-track-rects", state, true);
  if (!single && !several) return 1;
  if (!trackOperator_.empty() && !StartsWith(trackOperator_, L"operator-track-rect")) {
    if (StartsWith(trackOperator_, L"operator-track-elem")) {
      ClearTracked();
      // Hands tracking over from the element operator. Measuring waits for a later event, when the
      // new name passes the prefix test above.
      trackOperator_ = LookupOperator(state);
    }
  } else {
    if (dragRect_.x0 < 0 || dragRect_.y0 < 0) {
      // Without a start the event begins the drag instead of measuring it; if BeginRect refuses,
      // the next one tries again.
      BeginRect(event);
      return 3;
    }
    LONG x = 0, y = 0;
    event->get_clientX(&x);
    event->get_clientY(&y);
    ComPtr<IHTMLElement> body;
    auto display = document_ ? document_.As<IDisplayServices>() : nullptr;
    if (!document_ || FAILED(document_->get_body(body.put())) || !body || !display) return 3;
    // Dragging to the window's edge scrolls the page.
    display->ScrollRectIntoView(body.get(), RECT{x, y, x + 1, y + 1});
    // Converted after the scroll, since scrolling changes which page point lies under the same
    // client point.
    const POINT p = ClientToPage(document_.get(), x, y);
    dragRect_.dx = p.x - dragRect_.x0;
    dragRect_.dy = p.y - dragRect_.y0;
    const PageRect rect = Normalized(dragRect_);
    // The single form wins when both operators apply. When the rectangle finds nothing, the
    // tracker is cleared so that an earlier find is not committed on release.
    if (single) {
      if (ComPtr<IHTMLElement> e = ElementForRect(document_.get(), rect)) Track(ClipItem(e), L"operator-track-rect");
      else ClearTracked();
    } else {
      std::vector<ComPtr<IHTMLElement>> list = ElementsInRect(document_.get(), rect);
      if (!list.empty()) Track(ClipItem::OfElements(std::move(list)), L"operator-track-rects");
      else ClearTracked();
    }
  }
  if (dragRect_.IsSet()) ShowDragRect();
  return 3;
}

int ClipSelection::SelectRect(IHTMLEventObj*) {
  if (!dragRect_.IsSet()) {
    EndDrag();
    return 1;
  }
  // 12 across and 7 up sum to 19 and are a click; 12 and 8 make 20 and commit. Returning 1 leaves
  // suppressContextMenu_ unset, so a plain right click still opens its menu.
  if (std::abs(dragRect_.dx) + std::abs(dragRect_.dy) < 20) {  // a short drag is a click
    EndDrag();
    return 1;
  }
  CommitTracked();
  if (rectTrackerId_ >= 0) overlays_.ShowOverlay(rectTrackerId_, false);
  EndDrag();
  return 2;
}

// Returns 1 over element items and element trackers, which SelectElement handles. Away from any
// item a tracked range is committed first, and the browser's own selection is used only when
// nothing is tracked.
int ClipSelection::SelectText(IHTMLEventObj* event) {
  if (dragRect_.IsSet()) return 1;
  const int i = ItemAt(EventPagePoint(event));
  if (i >= 0 && items_[i].kind == ItemElements) return 1;
  if (!tracked_.empty() && tracked_.front().kind == ItemElements) return 1;
  int result = 2;
  if (i < 0) {
    if (!tracked_.empty()) CommitTracked();
    else result = SelectNativeText();
  } else {
    RemoveItem(ClipItem(items_[i]));
  }
  EndDrag();
  return result;
}

int ClipSelection::QuickSwitch() {
  // Text and rectangle mode also go to track mode; only track mode goes back to the default.
  return SetModeOfBrowser(mode_ == SelectModeTrack ? SelectModeDefault : SelectModeTrack);
}

int ClipSelection::SetModeOfBrowser(SelectMode mode) {
  ClipSubContext* page = PageContextTable::Slot(PageContextTable::FindPageBySelection(this));
  if (!page) return 1;
  ComPtr<IWebBrowser2> owner = BrowserTable::BrowserAt(BrowserTable::FindOwner(page->browser.get()));
  if (!owner) return 1;
  for (int slot : PageContextTable::PagesOf(owner.get())) {
    ClipSubContext* other = PageContextTable::Slot(slot);
    SelectionRef s(other ? other->selection : nullptr);
    if (s) s->SetMode(mode);
  }
  return 2;
}

SelectMode ClipSelection::SetMode(SelectMode mode) {
  if (mode == SelectModeDefault) ClearTracked();
  const SelectMode previous = mode_;
  mode_ = mode;
  SetPageCursor(L"");
  return previous;
}

// An empty name stands for the cursor of the current mode. Returns the cursor found before the
// change, or an empty string when there is no body or style to ask.
std::wstring ClipSelection::SetPageCursor(const std::wstring& cursor) {
  std::wstring value = cursor;
  if (value.empty()) {
    value = mode_ == SelectModeTrack  ? L"pointer"
            : mode_ == SelectModeText ? L"text"
            : mode_ == SelectModeRect ? L"crosshair"
                                      : L"auto";
  }
  ComPtr<IHTMLElement> top;
  if (!document_ || FAILED(document_->get_body(top.put())) || !top) return {};
  // Climbs from the body to the outermost element, normally html, so the cursor is set for the
  // whole page rather than the body alone.
  for (ComPtr<IHTMLElement> parent; SUCCEEDED(top->get_parentElement(parent.put())) && parent;) top = parent;
  ComPtr<IHTMLStyle> style;
  if (FAILED(top->get_style(style.put())) || !style) return {};
  std::wstring before;
  style->get_cursor(&before);
  if (before != value) style->put_cursor(value);  // an unchanged cursor is not written again
  return before;
}
