// The boxes the selection inserts into a page: absolutely positioned DIVs of class "__classClip"
// laid over the content, each known by an id unique in the process.
#pragma once

#include <string>
#include <vector>

#include "document/PageRect.h"
#include "vl/mshtml.h"

struct OverlayRecord {
  int id = -1;
  PageRect rect;  // as last placed, before normalization; all -1 until then
  std::wstring innerHtml;
  std::wstring cssText;
  std::wstring className;
  std::wstring elementId;
  bool visible = false;
  ComPtr<IHTMLElement> element;
};

// The element kinds: their ids and inline styles.
namespace overlay {
inline constexpr const wchar_t* kClass = L"__classClip";
inline constexpr const wchar_t* kElemTrackerId = L"__idDivElemTracker";
inline constexpr const wchar_t* kElemOverlayId = L"__idDivElemOverlay";  // recognised, never created
inline constexpr const wchar_t* kTextTrackerId = L"__idDivTextTracker";  // recognised, never created
inline constexpr const wchar_t* kTextOverlayId = L"__idDivTextOverlay";
inline constexpr const wchar_t* kRectTrackerId = L"__idDivRectTracker";
inline constexpr const wchar_t* kRectOverlayId = L"__idDivRectOverlay";
inline constexpr const wchar_t* kElemTrackerStyle = L"border:#ff9900 3px solid;z-index:2147483647 ;";
inline constexpr const wchar_t* kElemOverlayStyle =
    L"border:#ff9900 2px solid;background-color:#24c136;opacity=0.5;filter:alpha(opacity=50);z-index:2147483647 ;";
inline constexpr const wchar_t* kTextOverlayStyle =
    L"border-bottom:#0000ff 1px dotted;background-color:#ffff00;opacity=0.5;filter:alpha(opacity=50);"
    L"z-index:2147483647 ;";
inline constexpr const wchar_t* kRectTrackerStyle = L"border:#0000ff 2px dotted;z-index:2147483647 ;";
}  // namespace overlay

class OverlayLayer {
 public:
  explicit OverlayLayer(IHTMLDocument2* document = nullptr) : document_(document) {}
  OverlayLayer(const OverlayLayer&) = delete;
  OverlayLayer& operator=(const OverlayLayer&) = delete;

  // Inserted as the body's first child; -1 when the page refuses it.
  int CreateOverlay(const std::wstring& innerHtml, const std::wstring& cssText, const std::wstring& className,
                    const std::wstring& elementId);
  // Moves the box so its content area covers rect; false when nothing was written.
  bool PlaceOverlay(int id, const PageRect& rect);
  bool ShowOverlay(int id, bool visible);
  bool RemoveOverlay(int id);
  // Takes every box out of the page.
  void RemoveAll();

  const std::vector<OverlayRecord>& Records() const { return records_; }
  const OverlayRecord* Find(int id) const;
  void SetDocument(IHTMLDocument2* document) { document_ = document; }

  // The id the next created box will get (ids are never reused).
  static int PeekNextId();

 private:
  OverlayRecord* FindRecord(int id);

  ComPtr<IHTMLDocument2> document_;
  std::vector<OverlayRecord> records_;
};
