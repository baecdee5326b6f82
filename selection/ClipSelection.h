// The selection of one page: its items, the item under the pointer, the rectangle being drawn, the
// mode and the boxes it draws into the document. Created by the page context when the page is
// attached; the page context holds one reference, and every event or command it is running holds
// another, so freeing a page from inside one of them is safe.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "output/PrintCopy.h"
#include "selection/ClipItem.h"
#include "selection/OverlayLayer.h"
#include "vl/mshtml.h"

// The user's selection mode on a page.
enum SelectMode : int { SelectModeDefault = 0, SelectModeTrack = 1, SelectModeText = 2, SelectModeRect = 3 };

// What lies under the pointer (HitTest).
enum HitCode : int {
  HitNone = 0,
  HitBody = 1,
  HitHtml = 2,
  HitElement = 3,
  HitElemTracker = 4,
  HitElemOverlay = 5,
  HitNativeText = 6,
  HitTextTracker = 7,
  HitTextOverlay = 8,
  HitRectTracker = 10,
  HitRectOverlay = 11,
};

// A rectangle drag: start point in page coordinates and signed extent; all -1 when none.
struct DragRect {
  int x0 = -1, y0 = -1, dx = -1, dy = -1;
  bool IsSet() const { return !(x0 == -1 && y0 == -1 && dx == -1 && dy == -1); }
};

class ClipSelection {
 public:
  // One reference, held by the caller.
  static ClipSelection* Create(IHTMLDocument2* document);

  void AddRef() { ++refs_; }
  void Release();

  IHTMLDocument2* document() const { return document_.get(); }
  // True when this selection was made for that document (COM identity).
  bool BelongsTo(IHTMLDocument2* document) const;

  // Items. Counts are returned after the change.
  const std::vector<ClipItem>& Items() const { return items_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  bool HasItems() const { return !items_.empty(); }
  // The last selected item under the page point, or -1.
  int ItemAt(POINT pagePoint) const;
  int AddItem(ClipItem item);
  int RemoveItem(const ClipItem& item);
  void ClearItems();
  int CommitTracked();
  // The caller hides the overlays before and shows them after.
  void ReplaceItems(std::vector<ClipItem> items) { items_ = std::move(items); }
  void SetItems(std::vector<ClipItem> items) { ReplaceItems(std::move(items)); }
  int SelectMore();
  int SelectLess();
  int Reset(bool resetMode);
  int AutoSelect();
  int SelectNativeText();
  // Elements of the element items, duplicates kept; sorted puts them in document order.
  std::vector<ComPtr<IHTMLElement>> CollectElements(bool sorted) const;
  std::vector<std::wstring> CollectFragments(bool sorted) const;
  std::vector<ComPtr<IHTMLElement>> ElementsInDocumentOrder() const { return CollectElements(true); }

  // Page queries: empty when the document cannot tell.
  std::wstring PageUrl() const;
  std::wstring PageTitle() const;
  std::wstring SelectedText() const;
  std::wstring SelectedHtml() const;
  std::wstring PageMarkup(int variant, LONG urlFlags, LONG tagFlags, LONG cleanFlags) const;
  std::wstring PageText() const;

  // Mode and cursor.
  SelectMode Mode() const { return mode_; }
  SelectMode SetMode(SelectMode mode);                     // the previous mode
  std::wstring SetPageCursor(const std::wstring& cursor);  // the cursor the page had

  // Trackers and overlays.
  void Track(ClipItem item, const std::wstring& operatorName);
  void ClearTracked();
  void HideTrackers();
  void ShowOverlays(bool show);
  HitCode HitTest(IHTMLEventObj* event) const;
  int ResetDrag();
  int EndDrag();
  void ShowDragRect();
  const std::vector<ClipItem>& Tracked() const { return tracked_; }
  const std::wstring& TrackOperator() const { return trackOperator_; }
  const DragRect& Drag() const { return dragRect_; }
  const OverlayLayer& Overlays() const { return overlays_; }
  DWORD LastAddTick() const { return lastAddTick_; }

  // Names the page context used before the overlay calls had these names.
  void RemoveOverlays() { ShowOverlays(false); }
  void DrawOverlays() { ShowOverlays(true); }
  void ForgetTracking() {
    ClearTracked();
    ResetDrag();
  }

  // A document or window event of the page. S_OK: consumed; DISP_E_MEMBERNOTFOUND: the page handles it.
  HRESULT HandleEvent(IHTMLEventObj* event);
  HRESULT HandleWindowEvent(IHTMLEventObj* event);
  // The type of the last event that reached the selection ("" before the first).
  const std::wstring& LastEventType() const { return lastEventType_; }

  // The operators; 1 not handled, 2 handled and the page's reaction cancelled, 3 handled.
  int TrackElement(IHTMLEventObj* event);
  int SelectElement(IHTMLEventObj* event);
  int BeginRect(IHTMLEventObj* event);
  int TrackRect(IHTMLEventObj* event);
  int SelectRect(IHTMLEventObj* event);
  int SelectText(IHTMLEventObj* event);
  int QuickSwitch();

  // A command name for this page. Names it does not handle itself go to the router, unless they came
  // from it. 1 not handled, 2 handled.
  int HandleCommand(const std::wstring& name, bool fromRouter);
  // Ends a rectangle drag under way: 2, else 1.
  int CancelDrag();
  // The context menu of the selection's boxes: 2 when shown, 1 when the page has no browser.
  int ShowHighlightMenu(IHTMLEventObj* event);

  // The page is going away: take out what was inserted and let the document go.
  void Detach();

 private:
  explicit ClipSelection(IHTMLDocument2* document);
  virtual ~ClipSelection();

  POINT EventPagePoint(IHTMLEventObj* event) const;
  void DrawItem(ClipItem& item);
  void RemoveDrawn(ClipItem& item);
  // Every page of this selection's browser; 2, or 1 when the browser has no record.
  int SetModeOfBrowser(SelectMode mode);

  std::atomic<long> refs_{1};
  OverlayLayer overlays_;
  ComPtr<IHTMLDocument2> document_;
  PrintCopy printCopy_;  // what the printed copy carries while printing
  SelectMode mode_ = SelectModeDefault;
  DragRect dragRect_;
  int rectTrackerId_ = -1;
  std::wstring trackOperator_;
  bool suppressContextMenu_ = false;
  DWORD lastAddTick_ = 0;
  std::vector<ClipItem> tracked_;
  std::vector<ClipItem> items_;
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

// Where names a selection does not handle itself go: the toolbar's router, which sits above the
// selection and installs itself here when the library loads. None installed: not handled.
using SelectionCommandRoute = int (*)(const std::wstring& name, ClipSelection* selection);
void SetSelectionCommandRoute(SelectionCommandRoute route);
