/*
 * Changes properties across a page's elements and keeps the old values so that a command can undo
 * them. The apply and restore methods share the same walkers and differ in the visit they pass:
 * SaveAndSet appends an old value to savedValues, RestoreOne takes one from the front. The queue
 * does not record which element a value came from, so a restore must walk the same elements in the
 * same order as the apply did, and several applies are restored first to last. Style sheet states
 * go through the same queue.
 */
#include "commands/ICommandContext.h"

#include <algorithm>
#include <unordered_set>

#include "commands/RemovalLog.h"
#include "document/ElementUtils.h"

namespace {

// Only the attribute bit concerns the property reader and writer; the visiting bits are ours.
LONG PropertyFlags(LONG flags) { return flags & kPropertyAttribute; }

// The list keeps the order it was collected in unless kVisitReverse is set.
void InOrder(std::vector<ComPtr<IHTMLElement>>& elements, LONG flags) {
  if (flags & kVisitReverse) std::reverse(elements.begin(), elements.end());
}

// COM promises a stable pointer only for IUnknown, so two references to one element can be
// compared only through it. A null element gives null.
ComPtr<IUnknown> Identity(IHTMLElement* e) {
  ComPtr<IUnknown> id;
  if (e) e->QueryInterface(IID_IUnknown, id.put_void());
  return id;
}

// Leaves out the selection's overlays and whatever they hold: a whole-page change must never
// reach them. Overlays are few and small, so their content is listed once per walk.
class OverlayFilter {
 public:
  explicit OverlayFilter(const std::vector<ComPtr<IHTMLElement>>& list) {
    for (auto& e : list) {
      if (!IsOverlay(e.get())) continue;
      for (auto& inside : dom::AllOf(e.get())) inside_.push_back(Identity(inside.get()));
    }
    for (auto& id : inside_) ids_.insert(id.get());
  }
  // A null element is skipped too. Without overlay content the identity query is avoided, which
  // matters because this runs for every element of a walk.
  bool Skip(IHTMLElement* e) const {
    if (!e || IsOverlay(e)) return true;
    return !ids_.empty() && ids_.count(Identity(e).get()) != 0;
  }

 private:
  // Holds the references that keep the raw pointers in ids_ valid; if they were released, an
  // address could be reused by another element and match wrongly.
  std::vector<ComPtr<IUnknown>> inside_;
  std::unordered_set<IUnknown*> ids_;
};

ComPtr<IHTMLStyleSheet> SheetAt(IHTMLStyleSheetsCollection* sheets, LONG index) {
  VARIANT at = VARIANT::FromInt(index);
  VARIANT item;
  if (FAILED(sheets->item(&at, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) return nullptr;
  return ComPtr<IDispatch>(item.pdispVal).As<IHTMLStyleSheet>();
}

std::vector<ComPtr<IHTMLStyleSheet>> SheetsOf(IHTMLDocument2* document) {
  std::vector<ComPtr<IHTMLStyleSheet>> result;
  ComPtr<IHTMLStyleSheetsCollection> sheets;
  if (!document || FAILED(document->get_styleSheets(sheets.put())) || !sheets) return result;
  LONG count = 0;
  sheets->get_length(&count);
  // A sheet that cannot be fetched stays in the list as null, so that disabling and restoring both
  // count it and the saved states keep their places.
  for (LONG i = 0; i < count; ++i) result.push_back(SheetAt(sheets.get(), i));
  return result;
}

ComPtr<IHTMLDOMNode> FirstHead(IHTMLDocument2* document) {
  auto doc3 = ComPtr<IHTMLDocument2>(document).As<IHTMLDocument3>();
  ComPtr<IHTMLElementCollection> heads;
  if (!doc3 || FAILED(doc3->getElementsByTagName(L"head", heads.put())) || !heads) return nullptr;
  std::vector<ComPtr<IHTMLElement>> found = dom::Elements(heads.get());
  return found.empty() ? nullptr : found.front().As<IHTMLDOMNode>();
}

}  // namespace

ICommandContext::~ICommandContext() {
  // The worker may still hand results to this context: stop it before anything it uses goes away.
  worker.reset();
  // The log may outlive this context, so its pointer back to the command is cleared.
  if (removal) removal->command = nullptr;
}

// Appends exactly one value per call, even if the write then has no effect, which keeps the queue
// in step with the walk. The old value must be read before the new one is set.
void ICommandContext::SaveAndSet(IHTMLElement* element, const std::wstring& name, const std::wstring& value,
                                 LONG flags) {
  savedValues.push_back(GetProperty(element, name, PropertyFlags(flags) | kPropertyInlineOnly));
  SetProperty(element, name, value, PropertyFlags(flags));
}

// With nothing left in the queue the element is left as it is and not given an empty value.
void ICommandContext::Restore(IHTMLElement* element, const std::wstring& name, LONG flags) {
  if (savedValues.empty()) return;
  SetProperty(element, name, savedValues.front(), PropertyFlags(flags));
  savedValues.pop_front();
}

// Gives Restore the signature of a Visit, so that it can be passed to the walkers; the value is
// not needed.
void ICommandContext::RestoreOne(IHTMLElement* element, const std::wstring& name, const std::wstring&, LONG flags) {
  Restore(element, name, flags);
}

// Visits the descendants first when asked to, then the element itself, which comes last even with
// kVisitReverse. Overlays among the descendants are left out; the element itself is not tested
// here.
void ICommandContext::VisitElement(IHTMLElement* element, Visit visit, const std::wstring& name,
                                   const std::wstring& value, LONG flags) {
  if (!element) return;
  if (flags & kVisitWithDescendants) {
    std::vector<ComPtr<IHTMLElement>> descendants = dom::AllOf(element);
    InOrder(descendants, flags);
    OverlayFilter overlays(descendants);
    for (auto& d : descendants)
      if (!overlays.Skip(d.get())) (this->*visit)(d.get(), name, value, flags);
  }
  (this->*visit)(element, name, value, flags);
}

void ICommandContext::VisitSelected(Visit visit, const std::wstring& name, const std::wstring& value, LONG flags) {
  // A copy: a visit never changes the snapshot, but the walk must not depend on that.
  std::vector<ComPtr<IHTMLElement>> selected = elements;
  for (auto& e : selected) VisitElement(e.get(), visit, name, value, flags);
}

// Without a document or its element list nothing is visited, so nothing is saved or taken from the
// queue either.
void ICommandContext::VisitAll(Visit visit, const std::wstring& name, const std::wstring& value, LONG flags) {
  ComPtr<IHTMLElementCollection> all;
  if (!document || FAILED(document->get_all(all.put())) || !all) return;
  std::vector<ComPtr<IHTMLElement>> list = dom::Elements(all.get());
  InOrder(list, flags);
  OverlayFilter overlays(list);
  for (auto& e : list)
    if (!overlays.Skip(e.get())) (this->*visit)(e.get(), name, value, flags);
}

// Finds elements by tag and may go on into their descendants, since the flags reach VisitElement
// unchanged.
void ICommandContext::VisitTag(const std::wstring& tag, Visit visit, const std::wstring& name,
                               const std::wstring& value, LONG flags) {
  auto doc3 = document.As<IHTMLDocument3>();
  ComPtr<IHTMLElementCollection> tagged;
  if (!doc3 || FAILED(doc3->getElementsByTagName(tag, tagged.put())) || !tagged) return;
  std::vector<ComPtr<IHTMLElement>> list = dom::Elements(tagged.get());
  InOrder(list, flags);
  // A tagged element inside an overlay is found through the overlays of the whole page.
  ComPtr<IHTMLElementCollection> all;
  std::vector<ComPtr<IHTMLElement>> page;
  if (SUCCEEDED(document->get_all(all.put())) && all) page = dom::Elements(all.get());
  // The filter learns overlay content from the overlays in its list. The tagged list may hold an
  // element from inside an overlay without the overlay, so the whole page is given.
  OverlayFilter overlays(page);
  for (auto& e : list)
    if (!overlays.Skip(e.get())) VisitElement(e.get(), visit, name, value, flags);
}

void ICommandContext::ApplyToSelected(const std::wstring& name, const std::wstring& value, LONG flags) {
  VisitSelected(&ICommandContext::SaveAndSet, name, value, flags);
}
void ICommandContext::RestoreSelected(const std::wstring& name, LONG flags) {
  VisitSelected(&ICommandContext::RestoreOne, name, {}, flags);
}
void ICommandContext::ApplyToAll(const std::wstring& name, const std::wstring& value, LONG flags) {
  // The page's list already holds the nested elements. With the descendants flag left on, a p
  // inside a div would be visited for itself and again for the div, saving a second value.
  VisitAll(&ICommandContext::SaveAndSet, name, value, flags & ~kVisitWithDescendants);
}
void ICommandContext::RestoreAll(const std::wstring& name, LONG flags) {
  // Drops the same flag as ApplyToAll, so both walks take the same number of values.
  VisitAll(&ICommandContext::RestoreOne, name, {}, flags & ~kVisitWithDescendants);
}
void ICommandContext::ApplyToSelectedOrAll(const std::wstring& name, const std::wstring& value, LONG flags) {
  if (!elements.empty()) ApplyToSelected(name, value, flags);
  else ApplyToAll(name, value, flags);
}
// Makes its choice from elements again, so that list must be as empty or as filled as it was when
// the change was applied.
void ICommandContext::RestoreSelectedOrAll(const std::wstring& name, LONG flags) {
  if (!elements.empty()) RestoreSelected(name, flags);
  else RestoreAll(name, flags);
}
void ICommandContext::ApplyToTag(const std::wstring& tag, const std::wstring& name, const std::wstring& value,
                                 LONG flags) {
  VisitTag(tag, &ICommandContext::SaveAndSet, name, value, flags);
}
void ICommandContext::RestoreTag(const std::wstring& tag, const std::wstring& name, LONG flags) {
  VisitTag(tag, &ICommandContext::RestoreOne, name, {}, flags);
}

// Saves one state per sheet, so that a sheet already disabled stays so after undo: three sheets
// with the second one off save 0, -1, 0. A null sheet saves 0.
void ICommandContext::DisableStyleSheets() {
  for (auto& sheet : SheetsOf(document.get())) {
    VARIANT_BOOL disabled = VARIANT_FALSE;
    if (sheet) sheet->get_disabled(&disabled);
    savedValues.push_back(disabled != VARIANT_FALSE ? L"-1" : L"0");
    if (sheet) sheet->put_disabled(VARIANT_TRUE);
  }
}

// Pairs the saved states with the sheets by position, so the sheet list must be in the order it
// had when disabled. Values are taken for null sheets too.
void ICommandContext::RestoreStyleSheets() {
  for (auto& sheet : SheetsOf(document.get())) {
    if (savedValues.empty()) break;
    bool disabled = std::wcstol(savedValues.front().c_str(), nullptr, 10) != 0;
    savedValues.pop_front();
    if (sheet) sheet->put_disabled(disabled ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

// Adds the style as the last child of the head, where RemoveLastHeadChild finds it again. If a
// step fails it returns quietly, and before the append that leaves the page unchanged.
void ICommandContext::InsertStyleElement(const std::wstring& id, const std::wstring& media,
                                         const std::wstring& cssText) {
  ComPtr<IHTMLDOMNode> head = FirstHead(document.get());
  ComPtr<IHTMLElement> style;
  if (!head || FAILED(document->createElement(L"STYLE", style.put())) || !style) return;
  if (!id.empty()) style->setAttribute(L"id", VARIANT::FromString(id), 0);
  auto styleElement = style.As<IHTMLStyleElement>();
  if (!styleElement) return;
  styleElement->put_type(L"text/css");
  if (!media.empty()) styleElement->put_media(media);
  // In the head first, so the sheet belongs to the document when its text is set.
  auto node = style.As<IHTMLDOMNode>();
  if (!node || FAILED(head->appendChild(node.get(), nullptr))) return;
  ComPtr<IHTMLStyleSheet> sheet;
  if (SUCCEEDED(styleElement->get_styleSheet(sheet.put())) && sheet) sheet->put_cssText(cssText);
}

// Undoes InsertStyleElement by position and not by id, so elements added to the head after the
// insert must be gone first.
void ICommandContext::RemoveLastHeadChild() {
  ComPtr<IHTMLDOMNode> head = FirstHead(document.get());
  if (!head) return;
  // The last child element: text or comments after it are not what a style insert added.
  ComPtr<IHTMLDOMNode> child;
  head->get_lastChild(child.put());
  while (child && !child.As<IHTMLElement>()) {
    ComPtr<IHTMLDOMNode> previous;
    child->get_previousSibling(previous.put());
    child = previous;
  }
  // VARIANT_TRUE removes the node together with its children.
  if (child) child->removeNode(VARIANT_TRUE, nullptr);
}

// Null when there is no document or it has no body yet, so callers must test the result.
ComPtr<IHTMLElement> ICommandContext::Body() const {
  ComPtr<IHTMLElement> body;
  if (document) document->get_body(body.put());
  return body;
}

void ICommandContext::ScrollToTop() const {
  ComPtr<IHTMLWindow2> window;
  if (document && SUCCEEDED(document->get_parentWindow(window.put())) && window) window->scrollTo(0, 0);
}
