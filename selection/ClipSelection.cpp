/*
 * Keeps the items selected on one page, draws them through the overlay layer and answers queries
 * about the page's content. In these methods items enter through AddItem, whether from tracking,
 * Auto Select or the native text selection, and leave through RemoveItem, so boxes and list stay
 * in step. SelectMore and SelectLess reshape the last item in place, with the overlays hidden
 * meanwhile. Detach undoes the work while the document is still known, and the last Release
 * deletes the object.
 */
#include "selection/ClipSelection.h"

#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "document/Serialization.h"
#include "host/IEWindows.h"
#include "selection/AutoSelectFinder.h"
#include "selection/ZoomEffect.h"
#include "vl/text.h"
#include "vl/winsystem.h"
#include "vl/winwindows.h"

ClipSelection* ClipSelection::Create(IHTMLDocument2* document) { return new ClipSelection(document); }

ClipSelection::ClipSelection(IHTMLDocument2* document) : overlays_(document), document_(document) {}

ClipSelection::~ClipSelection() { Reset(true); }

void ClipSelection::Release() {
  if (--refs_ == 0) delete this;
}

bool ClipSelection::BelongsTo(IHTMLDocument2* document) const {
  return document_ && document && vl::SameObject(document_.get(), document);
}

// Runs from the newest item to the oldest, so the later one wins where two overlap. A range's
// bounding box also covers blank space beside short lines, so a text item must have the point in
// one of its client rectangles too.
int ClipSelection::ItemAt(POINT p) const {
  for (int i = ItemCount() - 1; i >= 0; --i) {
    const ClipItem& item = items_[i];
    if (!BoundingRect(item).Contains(p.x, p.y)) continue;
    if (item.kind == ItemElements) return i;
    for (const PageRect& r : RangeClientRects(item.textRange.get()))
      if (r.Contains(p.x, p.y)) return i;
  }
  return -1;
}

// A duplicate is dropped, though it still renews lastAddTick_, which HandleEvent uses to ignore
// the click that follows. Items lying within the new bounds are removed, even if they are not
// descendants in the document.
int ClipSelection::AddItem(ClipItem item) {
  lastAddTick_ = GetTickCount();
  for (const ClipItem& existing : items_)
    if (ItemsEqual(existing, item)) return ItemCount();
  const PageRect bounds = BoundingRect(item);
  // Counting down keeps the indexes still to be visited valid after an erase.
  for (int i = ItemCount() - 1; i >= 0; --i)
    if (bounds.Contains(BoundingRect(items_[i]))) RemoveItem(ClipItem(items_[i]));
  DrawItem(item);
  items_.push_back(std::move(item));
  HandleCommand(L"command-toolbar-show2", false);
  return ItemCount();
}

int ClipSelection::RemoveItem(const ClipItem& item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (!ItemsEqual(*it, item)) continue;
    // The boxes go first, because erasing the entry also loses the ids that name them.
    RemoveDrawn(*it);
    items_.erase(it);
    break;
  }
  return ItemCount();
}

void ClipSelection::ClearItems() {
  while (!items_.empty()) RemoveItem(ClipItem(items_.front()));
}

int ClipSelection::CommitTracked() {
  bool same = items_.size() == tracked_.size();
  for (std::size_t i = 0; same && i < items_.size(); ++i) same = ItemsEqual(items_[i], tracked_[i]);
  if (same) return ItemCount();
  const std::vector<ClipItem> tracked = tracked_;  // AddItem may reach code that retracks
  for (const ClipItem& t : tracked) {
    ClipItem copy = t;
    // The ids belong to the tracker's boxes; the new item must not claim them and is drawn afresh
    // by AddItem.
    copy.divIds.clear();
    AddItem(std::move(copy));
  }
  return ItemCount();
}

int ClipSelection::SelectMore() {
  if (items_.empty()) return 2;
  HideTrackers();
  ShowOverlays(false);
  Widen(items_.back());
  const PageRect last = BoundingRect(items_.back());
  for (int i = ItemCount() - 2; i >= 0; --i)
    if (last.Contains(BoundingRect(items_[i]))) RemoveItem(ClipItem(items_[i]));
  ShowOverlays(true);
  return 2;
}

int ClipSelection::SelectLess() {
  if (items_.empty()) return 2;
  HideTrackers();
  ShowOverlays(false);
  // Items that SelectMore swallowed are not brought back; only the last item's own group is.
  Narrow(items_.back());
  ShowOverlays(true);
  return 2;
}

int ClipSelection::Reset(bool resetMode) {
  ClearTracked();
  ClearItems();
  ResetDrag();
  // Set before SetPageCursor, which derives the cursor from mode_ when given an empty name.
  if (resetMode) mode_ = SelectModeDefault;
  SetPageCursor(L"");
  return 0;
}

namespace {

ComPtr<IHTMLElement> BodyOf(IHTMLDocument2* document) {
  ComPtr<IHTMLElement> body;
  if (document) document->get_body(body.put());
  return body;
}

ComPtr<IHTMLTxtRange> NativeRange(IHTMLDocument2* document, ComPtr<IHTMLSelectionObject>* selectionOut = nullptr) {
  ComPtr<IHTMLSelectionObject> selection;
  if (!document || FAILED(document->get_selection(selection.put())) || !selection) return nullptr;
  std::wstring type;
  selection->get_type(&type);
  // A caret or a selected control is no text and yields no range.
  if (vl::ToLowerAscii(type) != L"text") return nullptr;
  ComPtr<IDispatch> range;
  if (FAILED(selection->createRange(range.put())) || !range) return nullptr;
  if (selectionOut) *selectionOut = selection;
  return range.As<IHTMLTxtRange>();
}

ComPtr<IWebBrowser2> BrowserOf(IHTMLDocument2* document) {
  ComPtr<IWebBrowser2> browser;
  auto provider = ComPtr<IHTMLDocument2>(document).As<IServiceProvider>();
  if (provider) provider->QueryService(SID_SWebBrowserApp, IWebBrowser2::kIID, browser.put_void());
  return browser;
}

}  // namespace

int ClipSelection::AutoSelect() {
  // An existing element item makes this a success with nothing added; text items do not count.
  if (!CollectElements(true).empty()) return 2;
  ComPtr<IHTMLElement> body = BodyOf(document_.get());
  if (!body) return 1;
  std::vector<ComPtr<IHTMLElement>> found = FindAutoSelectContent(body.get()).elements;
  if (found.empty()) return 1;
  const ComPtr<IHTMLElement>& content = found.front();
  AddItem(found.size() == 1 ? ClipItem(content) : ClipItem::OfElements(found));
  ComPtr<IHTMLElement> root;
  auto doc3 = document_.As<IHTMLDocument3>();
  if (!doc3 || FAILED(doc3->get_documentElement(root.put())) || !root) return 1;
  RECT r = ElementRect(content.get(), 0, 0, 0);
  // Only the upper part is scrolled to: half the height, at most 300. Content 400 tall gives 200,
  // content 1000 tall gives 300.
  r.bottom = r.top + std::min<LONG>((r.bottom - r.top) / 2, 300);
  auto display = document_.As<IDisplayServices>();
  if (!display) return 1;
  display->ScrollRectIntoView(body.get(), r);
  if (ComPtr<IWebBrowser2> browser = BrowserOf(document_.get())) {
    HWND window = FindBrowserWindows(browser.get(), nullptr, nullptr, nullptr);
    RECT from{};
    if (window && GetWindowRect(window, &from)) {
      RECT to = ElementRect(content.get(), 0, 0, 0);
      // Shifts the rectangle by the window's origin into screen coordinates, the ones
      // GetWindowRect gave for the start.
      OffsetRect(&to, from.left, from.top);
      PlayZoomEffect(from, to, 100);
    }
  }
  return 2;
}

int ClipSelection::SelectNativeText() {
  ComPtr<IHTMLSelectionObject> selection;
  ComPtr<IHTMLTxtRange> range = NativeRange(document_.get(), &selection);
  if (!range) return 1;
  AddItem(ClipItem::OfRange(range));
  selection->empty();
  return 2;
}

std::vector<ComPtr<IHTMLElement>> ClipSelection::CollectElements(bool sorted) const {
  std::vector<ComPtr<IHTMLElement>> out;
  for (const ClipItem& item : items_)
    if (item.kind == ItemElements)
      for (const auto& e : item.elements)
        if (e) out.push_back(e);
  // The loops below test i + 1 against the size because size - 1 would wrap round for an empty
  // list.
  if (!sorted) return out;
  // The exchange sort keeps the order the commands have always seen for equal elements.
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    for (std::size_t j = i + 1; j < out.size(); ++j)
      if (CompareDocumentOrder(out[i].get(), out[j].get()) > 0) std::swap(out[i], out[j]);
  return out;
}

std::vector<std::wstring> ClipSelection::CollectFragments(bool sorted) const {
  std::vector<std::wstring> out;
  for (const auto& e : CollectElements(sorted)) out.push_back(GetOuterHTML(e.get()));
  return out;
}

std::wstring ClipSelection::PageUrl() const {
  std::wstring url;
  if (document_) document_->get_URL(&url);
  return url;
}

std::wstring ClipSelection::PageTitle() const {
  std::wstring title;
  if (document_) document_->get_title(&title);
  return title;
}

// Reads the browser's own text selection, not the items held here.
std::wstring ClipSelection::SelectedText() const {
  std::wstring text;
  if (ComPtr<IHTMLTxtRange> range = NativeRange(document_.get())) range->get_text(&text);
  return text;
}

std::wstring ClipSelection::SelectedHtml() const {
  std::wstring html;
  if (ComPtr<IHTMLTxtRange> range = NativeRange(document_.get())) range->get_htmlText(&html);
  return html;
}

std::wstring ClipSelection::PageMarkup(int variant, LONG urlFlags, LONG tagFlags, LONG cleanFlags) const {
  ComPtr<IHTMLElement> root;
  auto doc3 = document_.As<IHTMLDocument3>();
  if (!doc3 || FAILED(doc3->get_documentElement(root.put())) || !root) return {};
  return SerializeMarkup(PageUrl(), GetOuterHTML(root.get()), urlFlags, tagFlags, cleanFlags, variant);
}

std::wstring ClipSelection::PageText() const {
  ComPtr<IHTMLElement> body = BodyOf(document_.get());
  return body ? GetInnerText(body.get()) : std::wstring();
}

void ClipSelection::Detach() {
  // Reset needs document_ to restore the cursor, so the pointer is cleared last. The destructor's
  // later Reset then finds no document to touch.
  Reset(true);
  overlays_.RemoveAll();
  overlays_.SetDocument(nullptr);
  document_ = nullptr;
}
