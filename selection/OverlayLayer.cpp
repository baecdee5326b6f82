/*
 * Puts absolutely positioned boxes into a page and keeps a record of each, so later calls need
 * only its id. A record is added once the page has accepted the element. Placing and showing
 * compare against the record first and leave the page alone when nothing changes. An unknown id,
 * including the -1 of a failed create, makes these calls return false.
 */
#include "selection/OverlayLayer.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "document/ElementUtils.h"

namespace {

// Pages of several tabs create boxes from their own threads.
std::atomic<int> g_nextId{0};

// Reads "12px" as 12 and "2.5px" as 2; values without the px ending, such as "medium", count as 0.
LONG PixelsOf(const std::wstring& value) {
  if (value.size() < 2 || value.compare(value.size() - 2, 2, L"px") != 0) return 0;
  return static_cast<LONG>(std::wcstol(value.c_str(), nullptr, 10));
}

}  // namespace

int OverlayLayer::PeekNextId() { return g_nextId.load(); }

const OverlayRecord* OverlayLayer::Find(int id) const {
  for (const OverlayRecord& r : records_)
    if (r.id == id) return &r;
  return nullptr;
}

// The pointer leads into the vector, so it must not be kept across creating or removing a box.
OverlayRecord* OverlayLayer::FindRecord(int id) { return const_cast<OverlayRecord*>(Find(id)); }

int OverlayLayer::CreateOverlay(const std::wstring& innerHtml, const std::wstring& cssText,
                                const std::wstring& className, const std::wstring& elementId) {
  ComPtr<IHTMLElement> element, body;
  if (!document_ || FAILED(document_->createElement(L"DIV", element.put())) || !element) return -1;
  if (!elementId.empty()) element->put_id(elementId);
  if (!className.empty()) element->put_className(className);
  if (!innerHtml.empty()) element->put_innerHTML(innerHtml);
  ComPtr<IHTMLStyle> style;
  if (SUCCEEDED(element->get_style(style.put())) && style) {
    // Assigning cssText replaces the whole inline style, so position and overflow must be set
    // after it.
    if (!cssText.empty()) style->put_cssText(cssText);
    if (auto style2 = style.As<IHTMLStyle2>()) style2->put_position(L"absolute");
    style->put_overflow(L"hidden");
  }
  auto body2 = SUCCEEDED(document_->get_body(body.put())) && body ? body.As<IHTMLElement2>() : nullptr;
  ComPtr<IHTMLElement> inserted;
  // A failure returns before an id is drawn, so failed creates use up no ids.
  if (!body2 || FAILED(body2->insertAdjacentElement(L"afterBegin", element.get(), inserted.put()))) return -1;
  OverlayRecord record;
  record.id = g_nextId.fetch_add(1);
  record.innerHtml = innerHtml;
  record.cssText = cssText;
  record.className = className;
  record.elementId = elementId;
  record.element = std::move(element);
  records_.push_back(std::move(record));
  return records_.back().id;
}

bool OverlayLayer::PlaceOverlay(int id, const PageRect& rect) {
  OverlayRecord* record = FindRecord(id);
  // Compares the rectangle as passed in, before negative sizes are turned around.
  if (!record || record->rect == rect) return false;
  record->rect = rect;
  ComPtr<IHTMLStyle> style;
  if (!record->element || FAILED(record->element->get_style(style.put())) || !style) return false;
  // The left and top styles place the outer border edge. With a 3px border and x 100 the box goes
  // to 97, so its content starts at 100.
  LONG borderLeft = PixelsOf(GetProperty(record->element.get(), L"borderLeftWidth", 0));
  LONG borderTop = PixelsOf(GetProperty(record->element.get(), L"borderTopWidth", 0));
  LONG x = rect.x, y = rect.y, width = rect.width, height = rect.height;
  // A negative size extends left or up from the start: x 100 with width -30 becomes x 70 with
  // width 30.
  if (width < 0) x += width, width = -width;
  if (height < 0) y += height, height = -height;
  // An x or y of exactly -1 leaves that coordinate unwritten.
  if (x != -1) style->put_pixelLeft(x - borderLeft);
  if (y != -1) style->put_pixelTop(y - borderTop);
  if (width != -1) style->put_pixelWidth(width);
  if (height != -1) style->put_pixelHeight(height);
  return true;
}

bool OverlayLayer::ShowOverlay(int id, bool visible) {
  OverlayRecord* record = FindRecord(id);
  if (!record || record->visible == visible) return false;
  record->visible = visible;
  ComPtr<IHTMLStyle> style;
  if (record->element && SUCCEEDED(record->element->get_style(style.put())) && style)
    style->put_display(visible ? L"block" : L"none");
  return true;
}

bool OverlayLayer::RemoveOverlay(int id) {
  auto it = std::find_if(records_.begin(), records_.end(), [id](const OverlayRecord& r) { return r.id == id; });
  if (it == records_.end()) return false;
  if (auto node = it->element.As<IHTMLDOMNode>()) {
    ComPtr<IHTMLDOMNode> removed;
    // VARIANT_TRUE takes the box's children out along with it.
    node->removeNode(VARIANT_TRUE, removed.put());  // a page error still forgets the box
  }
  records_.erase(it);
  return true;
}

// Ends even if the page refuses a removal, because RemoveOverlay erases the record regardless.
// Working from the back avoids shifting the remaining records.
void OverlayLayer::RemoveAll() {
  while (!records_.empty()) RemoveOverlay(records_.back().id);
}
