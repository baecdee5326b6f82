/*
 * Turns pointer and key input on a page into the events its documents expect, and carries out the
 * browser's part when no handler cancels them. A pointer call first finds its target down through
 * nested frames, then brings the hover state up to date, and only then fires its own event. Down
 * stores the hit and the pressed button, which Move and Up read to decide on dragging, selecting
 * and clicking, so Up relies on a Down before it. Key events go to the document last pressed on,
 * or to the top document before any press.
 */
#include "PageInput.h"

#include "PageLoader.h"
#include "Transcript.h"
#include "WebBrowser.h"
#include "vl/html.h"
#include "vl/text.h"
#include "vl/winwindows.h"

namespace vl::ie {
namespace {

std::wstring TagOf(IHTMLElement* e) {
  BSTR tag;
  return e && SUCCEEDED(e->get_tagName(&tag)) ? tag : std::wstring();
}

ComPtr<IHTMLElement> ParentOf(IHTMLElement* e) {
  ComPtr<IHTMLElement> p;
  if (e) e->get_parentElement(p.put());
  return p;
}

// The nearest A element with an href at or above e.
ComPtr<IHTMLElement> LinkAt(IHTMLElement* e) {
  // The walk starts at e itself and climbs, so a click on an image or bold text inside a link
  // still finds the link. An A without an href, such as a named anchor, is passed over and the
  // search goes on above it.
  for (ComPtr<IHTMLElement> cur(e); cur; cur = ParentOf(cur.get())) {
    if (TagOf(cur.get()) != L"A") continue;
    VARIANT href;
    if (SUCCEEDED(cur->getAttribute(L"href", 0, &href)) && href.vt == VT_BSTR && !href.bstrVal.empty()) return cur;
  }
  return nullptr;
}

// Gives an empty string for a null element, a failed read and a value that is not a string, so
// callers need no checks of their own.
std::wstring AttributeText(IHTMLElement* e, const wchar_t* name) {
  VARIANT v;
  if (!e || FAILED(e->getAttribute(name, 0, &v)) || v.vt != VT_BSTR) return {};
  return v.bstrVal;
}

}  // namespace

// The order is fixed whatever was pressed first: ctrl and shift held give "ctrl+shift+", ready for
// the key name to be appended.
std::wstring ModifierPrefix(Modifiers m) {
  std::wstring s;
  if (m.ctrl) s += L"ctrl+";
  if (m.alt) s += L"alt+";
  if (m.shift) s += L"shift+";
  return s;
}

HtmlEventInit KeyEventInit(const wchar_t* type, LONG keyCode, Modifiers mods, bool repeat) {
  HtmlEventInit init;
  init.type = type;
  init.keyCode = keyCode;
  init.ctrlKey = mods.ctrl;
  init.shiftKey = mods.shift;
  init.altKey = mods.alt;
  init.repeat = repeat;
  return init;
}

LONG KeyCodeFromName(const std::wstring& raw) {
  const std::wstring name = ToLowerAscii(raw);
  if (name.size() == 1) {
    wchar_t c = name[0];
    // Virtual key codes of letters are the upper-case ASCII codes: "g" gives 103 - 97 + 65 = 71.
    if (c >= L'a' && c <= L'z') return c - L'a' + 'A';
    if (c >= L'0' && c <= L'9') return c;
  }
  // A lone "f" was already answered as a letter above. "f8" gives 111 + 8 = 119 and "f25" gives 0;
  // returning early here is harmless because no name in the table starts with f.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == L'f') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < L'0' || name[i] > L'9') return 0;
      n = n * 10 + (name[i] - L'0');
    }
    return n >= 1 && n <= 24 ? 111 + n : 0;
  }
  static const std::pair<const wchar_t*, LONG> kNames[] = {
      {L"escape", 27}, {L"esc", 27},      {L"enter", 13},    {L"return", 13}, {L"tab", 9},
      {L"space", 32},  {L"backspace", 8}, {L"delete", 46},   {L"insert", 45}, {L"home", 36},
      {L"end", 35},    {L"pageup", 33},   {L"pagedown", 34}, {L"left", 37},   {L"up", 38},
      {L"right", 39},  {L"down", 40},     {L"shift", 16},    {L"ctrl", 17},   {L"control", 17},
      {L"alt", 18},    {L"plus", 187},    {L"minus", 189},   {L"add", 107},   {L"subtract", 109},
  };
  for (const auto& [n, code] : kNames)
    if (name == n) return code;
  return 0;
}

// Each round asks one document for the element at the point; if that element hosts a frame, the
// point is moved into the frame's coordinates and the next round asks there. With a frame at (100,
// 50), the point (120, 80) becomes (20, 30). The screen position is worked out once, from the top
// page window.
PageInput::Hit PageInput::HitTest(WebBrowser& top, POINT p) {
  Hit hit;
  hit.browser = &top;
  hit.local = p;
  hit.screen = p;
  if (HWND page = top.PageWindow()) ClientToScreen(page, &hit.screen);
  WebBrowser* browser = &top;
  for (int depth = 0; depth <= WebBrowser::kMaxFrameDepth; ++depth) {
    hit.browser = browser;
    hit.doc = browser->document();
    // Cleared so that a frame without a document returns a hit with neither document nor element,
    // instead of the outer document's frame element.
    hit.element.reset();
    if (!hit.doc) return hit;
    hit.doc->elementFromPoint(hit.local.x, hit.local.y, hit.element.put());
    WebBrowser* frame = hit.element ? browser->FrameOf(hit.element.get()) : nullptr;
    if (!frame) return hit;
    ComPtr<IHTMLElement2> e2 = hit.element.As<IHTMLElement2>();
    ComPtr<IHTMLRect> rect;
    // Without the rectangle the point cannot be converted, so the frame element in the outer
    // document stays the target.
    if (!e2 || FAILED(e2->getBoundingClientRect(rect.put())) || !rect) return hit;
    LONG left = 0, topEdge = 0;
    rect->get_left(&left);
    rect->get_top(&topEdge);
    hit.local.x -= left;
    hit.local.y -= topEdge;
    browser = frame;
  }
  return hit;
}

HtmlEventOutcome PageInput::Fire(const Hit& hit, const wchar_t* type, LONG button, Modifiers mods, IHTMLElement* from,
                                 IHTMLElement* to) {
  HtmlEventOutcome outcome;
  if (!hit.doc) return outcome;
  HtmlEventInit init;
  init.type = type;
  init.clientX = hit.local.x;
  init.clientY = hit.local.y;
  init.screenX = hit.screen.x;
  init.screenY = hit.screen.y;
  init.button = button;
  init.ctrlKey = mods.ctrl;
  init.shiftKey = mods.shift;
  init.altKey = mods.alt;
  init.fromElement = from;
  init.toElement = to;
  ComPtr<IHTMLDocument2> doc = hit.doc;  // a handler may navigate away meanwhile
  FireHtmlDocumentEvent(doc.get(), hit.element.get(), init, &outcome);
  return outcome;
}

void PageInput::UpdateHover(const Hit& hit, Modifiers mods) {
  if (SameObject(hover_.get(), hit.element.get()) && SameObject(hoverDoc_.get(), hit.doc.get())) return;
  // This reference keeps the element left behind alive after hover_ is overwritten, since
  // mouseover still names it as fromElement.
  ComPtr<IHTMLElement> old = hover_;
  if (old && hoverDoc_) {
    // Only the document and element are swapped, so that mouseout reaches the old element in its
    // own document; the position stays that of the new hit.
    Hit out = hit;
    out.doc = hoverDoc_;
    out.element = old;
    Fire(out, L"mouseout", 0, mods, old.get(), hit.element.get());
  }
  hover_ = hit.element;
  hoverDoc_ = hit.doc;
  if (hit.element) Fire(hit, L"mouseover", 0, mods, old.get(), hit.element.get());
}

void PageInput::Move(WebBrowser& top, POINT p, Modifiers mods) {
  Hit hit = HitTest(top, p);
  UpdateHover(hit, mods);
  Fire(hit, L"mousemove", pressed_, mods);
  // Only the left button, number 1, drags. The page gets its mousemove before the drag acts on it.
  if (pressed_ == 1) DragTo(hit, mods);
}

// The first call after a press settles once what the gesture is; later calls only extend a
// selection. The start event goes to the element that was pressed, not to the one now under the
// pointer.
void PageInput::DragTo(const Hit& hit, Modifiers mods) {
  if (!dragStarted_) {
    dragStarted_ = true;
    // An image or a link starts a drag of itself; anything else starts a text selection.
    const bool draggable = TagOf(down_.element.get()) == L"IMG" || LinkAt(down_.element.get());
    HtmlEventOutcome o = Fire(down_, draggable ? L"dragstart" : L"selectstart", 0, mods);
    selecting_ = !draggable && !o.defaultPrevented && !downCancelled_;
  }
  // Client points of different documents have different origins, so a pointer that has left the
  // pressed document leaves the selection as it was.
  if (selecting_ && hit.doc && SameObject(hit.doc.get(), down_.doc.get()))
    SelectHtmlTextBetween(hit.doc.get(), down_.local, hit.local);
}

void PageInput::Down(WebBrowser& top, POINT p, Button button, Modifiers mods) {
  Hit hit = HitTest(top, p);
  UpdateHover(hit, mods);
  pressed_ = static_cast<int>(button);
  down_ = hit;
  dragStarted_ = selecting_ = false;
  // Key input moves to the pressed document before mousedown is fired, so a handler that cancels
  // the event does not hold the focus back.
  focusDoc_ = hit.doc;
  top.FocusFrame(hit.browser);
  HtmlEventOutcome o = Fire(hit, L"mousedown", pressed_, mods);
  downCancelled_ = o.defaultPrevented;
  // A left press drops the old selection unless the page cancelled it; a right press keeps it for
  // the context menu.
  if (button == Button::Left && !downCancelled_ && hit.doc) {
    ComPtr<IHTMLSelectionObject> selection;
    if (SUCCEEDED(hit.doc->get_selection(selection.put())) && selection) selection->empty();
  }
}

void PageInput::Up(WebBrowser& top, POINT p, Button button, Modifiers mods) {
  Hit hit = HitTest(top, p);
  UpdateHover(hit, mods);
  const LONG number = static_cast<LONG>(button);
  // A release on another element counts as a drag even if no Move came between, so the selection
  // still reaches the release point.
  if (pressed_ == 1 && button == Button::Left && !SameObject(down_.element.get(), hit.element.get())) DragTo(hit, mods);
  Fire(hit, L"mouseup", number, mods);
  // Must be worked out before pressed_ is cleared: a click needs the same element and the same
  // button for press and release.
  const bool sameTarget = SameObject(down_.element.get(), hit.element.get()) && pressed_ == number;
  pressed_ = 0;
  selecting_ = dragStarted_ = false;
  if (button == Button::Right) {
    HtmlEventOutcome o = Fire(hit, L"contextmenu", 2, mods);
    if (!o.defaultPrevented)
      RecordBrowserEvent(L"browser-menu", L"at " + std::to_wstring(p.x) + L"," + std::to_wstring(p.y) + L" on " +
                                              ToLowerAscii(TagOf(hit.element.get())));
    return;
  }
  if (!sameTarget) return;
  HtmlEventOutcome click = Fire(hit, L"click", 0, mods);
  if (!click.defaultPrevented) FollowLink(hit);
}

void PageInput::Click(WebBrowser& top, POINT p, Button button, Modifiers mods) {
  Down(top, p, button, mods);
  Up(top, p, button, mods);
}

// Going from (10, 10) to (30, 50) passes (20, 30): the first Move starts the drag and the second
// takes it to the end point.
void PageInput::Drag(WebBrowser& top, POINT from, POINT to, Button button, Modifiers mods) {
  Down(top, from, button, mods);
  // Through the middle, as a hand would.
  Move(top, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, mods);
  Move(top, to, mods);
  Up(top, to, button, mods);
}

// The frame that was hit does the navigating, and the href is resolved against that frame's
// document URL, not the top page's. Once a link is found, hit.doc is set too, because HitTest
// finds elements only through a document.
void PageInput::FollowLink(const Hit& hit) {
  ComPtr<IHTMLElement> link = LinkAt(hit.element.get());
  if (!link || !hit.browser) return;
  BSTR base;
  hit.doc->get_URL(&base);
  const std::wstring url = ResolveUrl(base, AttributeText(link.get(), L"href"));
  hit.browser->Navigate(url, 0, AttributeText(link.get(), L"target"));
}

void PageInput::Key(WebBrowser& top, LONG keyCode, const std::wstring& name, Modifiers mods, int repeats) {
  Hit hit;
  hit.browser = &top;
  hit.doc = focusDoc_ ? focusDoc_ : top.document();
  if (!hit.doc) return;
  auto fire = [&](const wchar_t* type, bool repeat) {
    HtmlEventInit init = KeyEventInit(type, keyCode, mods, repeat);
    HtmlEventOutcome outcome;
    ComPtr<IHTMLDocument2> doc = hit.doc;
    FireHtmlDocumentEvent(doc.get(), nullptr, init, &outcome);
    return outcome;
  };
  // With repeats of 3 the page gets three keydowns, the last two marked as repeats, and one keyup.
  // A count below 1 is taken as 1.
  for (int i = 0; i < std::max(repeats, 1); ++i) {
    HtmlEventOutcome o = fire(L"keydown", i > 0);
    // Codes 112 to 135 are F1 to F24 and 27 is Escape. Shift alone makes no shortcut, so typing
    // capitals leaves no record.
    const bool shortcut = mods.ctrl || mods.alt || (keyCode >= 112 && keyCode <= 135) || keyCode == 27;
    if (!o.defaultPrevented && shortcut)
      RecordBrowserEvent(L"browser-shortcut", ModifierPrefix(mods) + ToLowerAscii(name));
  }
  fire(L"keyup", false);
}

void PageInput::Reset() {
  hover_.reset();
  hoverDoc_.reset();
  focusDoc_.reset();
  down_ = Hit{};
  pressed_ = 0;
  dragStarted_ = selecting_ = false;
}

}  // namespace vl::ie
