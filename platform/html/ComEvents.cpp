/*
 * Fires HTML events at the sinks connected to a document or its window and gives those sinks an
 * event object to read and answer. Both firing functions follow the same path: find the document
 * object, turn the type name into a DISPID, wrap the caller's data in an EventObject and pass that
 * to Deliver. Sinks answer by writing returnValue and cancelBubble on the shared object, and
 * Deliver copies both into the caller's outcome once the point has fired. HtmlElementMatches
 * stands apart from this path and tests one element against a selector list.
 */
#include "ComObjects.h"

namespace vl::html {

// Works on its own copy of init, so later changes by a sink never reach the caller's data. A null
// target, as window events pass, leaves target_ empty.
EventObject::EventObject(const HtmlEventInit& init, Element* target)
    : init_(init), target_(NodeObject::ElementFor(target)), from_(init.fromElement), to_(init.toElement) {
  init_.fromElement = init_.toElement = nullptr;  // held by from_ and to_
}

HRESULT EventObject::get_srcElement(IHTMLElement** out) { return Out(out, target_); }
HRESULT EventObject::get_fromElement(IHTMLElement** out) { return Out(out, from_); }
HRESULT EventObject::get_toElement(IHTMLElement** out) { return Out(out, to_); }

static HRESULT OutBool(VARIANT_BOOL* out, bool v) {
  if (!out) return E_POINTER;
  *out = Bool(v);
  return S_OK;
}
static HRESULT OutLong(LONG* out, LONG v) {
  if (!out) return E_POINTER;
  *out = v;
  return S_OK;
}

HRESULT EventObject::get_altKey(VARIANT_BOOL* out) { return OutBool(out, init_.altKey); }
HRESULT EventObject::get_ctrlKey(VARIANT_BOOL* out) { return OutBool(out, init_.ctrlKey); }
HRESULT EventObject::get_shiftKey(VARIANT_BOOL* out) { return OutBool(out, init_.shiftKey); }
HRESULT EventObject::get_repeat(VARIANT_BOOL* out) { return OutBool(out, init_.repeat); }
// Stored as given and judged later by defaultPrevented. The sinks share one event object, so a
// later sink's value replaces an earlier one.
HRESULT EventObject::put_returnValue(VARIANT v) {
  returnValue_ = v;
  return S_OK;
}
HRESULT EventObject::get_returnValue(VARIANT* out) {
  if (!out) return E_POINTER;
  *out = returnValue_;
  return S_OK;
}
// Any value other than VARIANT_FALSE counts as true; reading it back gives VARIANT_TRUE, whatever
// number was set.
HRESULT EventObject::put_cancelBubble(VARIANT_BOOL v) {
  cancelBubble_ = v != VARIANT_FALSE;
  return S_OK;
}
HRESULT EventObject::get_cancelBubble(VARIANT_BOOL* out) { return OutBool(out, cancelBubble_); }
// Changes the event's own copy, so sinks called later read the new code.
HRESULT EventObject::put_keyCode(LONG v) {
  init_.keyCode = v;
  return S_OK;
}
HRESULT EventObject::get_keyCode(LONG* out) { return OutLong(out, init_.keyCode); }
HRESULT EventObject::get_button(LONG* out) { return OutLong(out, init_.button); }
HRESULT EventObject::get_type(BSTR* out) { return Out(out, init_.type); }
// The DISPID was chosen before the event object was made, so a new type here changes what sinks
// read, not which handler is called.
HRESULT EventObject::put_type(const BSTR& v) {
  init_.type = v;
  return S_OK;
}
// x and y answer with the same client coordinates as clientX and clientY.
HRESULT EventObject::get_x(LONG* out) { return OutLong(out, init_.clientX); }
HRESULT EventObject::get_y(LONG* out) { return OutLong(out, init_.clientY); }
HRESULT EventObject::get_clientX(LONG* out) { return OutLong(out, init_.clientX); }
HRESULT EventObject::get_clientY(LONG* out) { return OutLong(out, init_.clientY); }
HRESULT EventObject::get_screenX(LONG* out) { return OutLong(out, init_.screenX); }
HRESULT EventObject::get_screenY(LONG* out) { return OutLong(out, init_.screenY); }

// Gives an empty Rect when there is no target, no document or no geometry, so the offset getters
// still succeed.
static Rect TargetBox(IHTMLElement* target) {
  Element* e = NodeObject::ElementOf(target);
  Geometry* g = e && e->document() ? e->document()->geometry() : nullptr;
  return g ? g->BorderBox(*e) : Rect{};
}
// Measured from the left edge of the target's border box: clientX 120 with a box starting at 100
// gives 20.
HRESULT EventObject::get_offsetX(LONG* out) { return OutLong(out, init_.clientX - TargetBox(target_).left); }
HRESULT EventObject::get_offsetY(LONG* out) { return OutLong(out, init_.clientY - TargetBox(target_).top); }

namespace {

// Type names are stored in lower case and without "on", because HtmlEventDispid brings its input
// to that form before comparing.
struct EventId {
  const wchar_t* type;
  DISPID id;
};
constexpr EventId kDocumentEvents[] = {
    {L"click", DISPID_HTMLDOCUMENTEVENTS2_ONCLICK},
    {L"dblclick", DISPID_HTMLDOCUMENTEVENTS2_ONDBLCLICK},
    {L"keydown", DISPID_HTMLDOCUMENTEVENTS2_ONKEYDOWN},
    {L"keypress", DISPID_HTMLDOCUMENTEVENTS2_ONKEYPRESS},
    {L"keyup", DISPID_HTMLDOCUMENTEVENTS2_ONKEYUP},
    {L"mousedown", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEDOWN},
    {L"mousemove", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEMOVE},
    {L"mouseup", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEUP},
    {L"mouseover", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER},
    {L"mouseout", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT},
    {L"readystatechange", DISPID_HTMLDOCUMENTEVENTS2_ONREADYSTATECHANGE},
    {L"help", DISPID_HTMLDOCUMENTEVENTS2_ONHELP},
    {L"dragstart", DISPID_HTMLDOCUMENTEVENTS2_ONDRAGSTART},
    {L"selectstart", DISPID_HTMLDOCUMENTEVENTS2_ONSELECTSTART},
    {L"contextmenu", DISPID_HTMLDOCUMENTEVENTS2_ONCONTEXTMENU},
    {L"mousewheel", DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEWHEEL},
    {L"selectionchange", DISPID_HTMLDOCUMENTEVENTS2_ONSELECTIONCHANGE},
};
// Kept apart from the document table because a name can occur in both with different ids, as
// "help" does.
constexpr EventId kWindowEvents[] = {
    {L"load", DISPID_HTMLWINDOWEVENTS2_ONLOAD},
    {L"unload", DISPID_HTMLWINDOWEVENTS2_ONUNLOAD},
    {L"help", DISPID_HTMLWINDOWEVENTS2_ONHELP},
    {L"focus", DISPID_HTMLWINDOWEVENTS2_ONFOCUS},
    {L"blur", DISPID_HTMLWINDOWEVENTS2_ONBLUR},
    {L"error", DISPID_HTMLWINDOWEVENTS2_ONERROR},
    {L"scroll", DISPID_HTMLWINDOWEVENTS2_ONSCROLL},
    {L"resize", DISPID_HTMLWINDOWEVENTS2_ONRESIZE},
    {L"beforeunload", DISPID_HTMLWINDOWEVENTS2_ONBEFOREUNLOAD},
    {L"beforeprint", DISPID_HTMLWINDOWEVENTS2_ONBEFOREPRINT},
    {L"afterprint", DISPID_HTMLWINDOWEVENTS2_ONAFTERPRINT},
};

// Delivers one event object to every sink of a point, with window.event set meanwhile.
HRESULT Deliver(DocumentObject& doc, ConnectionPoint* point, DISPID id, EventObject* event, HtmlEventOutcome* out) {
  // A sink may fire another event from inside its handler. Saving the outer event lets the inner
  // call put it back instead of leaving null.
  EventObject* previous = doc.currentEvent();
  // The document stores a bare pointer, so the caller has to hold the event until Deliver returns.
  doc.setCurrentEvent(event);
  // Without a connection point nobody is listening, which counts as success.
  HRESULT hr = point ? point->Fire(id, {VARIANT::FromDispatch(static_cast<IHTMLEventObj*>(event))}) : S_OK;
  doc.setCurrentEvent(previous);
  // Read after the point has fired, and filled in even if Fire reported a failure.
  if (out) {
    out->defaultPrevented = event->defaultPrevented();
    out->bubbleCancelled = event->cancelBubble();
  }
  return hr;
}

}  // namespace

}  // namespace vl::html

namespace vl {

// Lowers the case first and then strips one leading "on", so "onClick", "ONCLICK" and "click" all
// find the same entry. A name absent from the chosen table gives DISPID_UNKNOWN.
DISPID HtmlEventDispid(const std::wstring& type, bool window) {
  std::wstring t = html::LowerAscii(type);
  if (t.starts_with(L"on")) t = t.substr(2);
  if (window) {
    for (const auto& e : html::kWindowEvents)
      if (t == e.type) return e.id;
    return DISPID_UNKNOWN;
  }
  for (const auto& e : html::kDocumentEvents)
    if (t == e.type) return e.id;
  return DISPID_UNKNOWN;
}

HRESULT FireHtmlDocumentEvent(IUnknown* document, IHTMLElement* target, const HtmlEventInit& init,
                              HtmlEventOutcome* outcome) {
  html::DocumentObject* d = html::DocumentObject::Of(document);
  if (!d) return E_INVALIDARG;
  DISPID id = HtmlEventDispid(init.type, false);
  if (id == DISPID_UNKNOWN) return E_INVALIDARG;
  html::Element* t = html::NodeObject::ElementOf(target);
  // An element of another document is refused. A target that is null or not an element passes this
  // test and is replaced by the body below.
  if (t && t->document() != &d->doc()) return E_INVALIDARG;
  if (!t) t = d->doc().body();
  // While an element holds the capture, mouse events go to it.
  if (d->capture() && init.type.starts_with(L"mouse")) t = d->capture();
  ComPtr<html::EventObject> event = MakeCom<html::EventObject>(init, t);
  // Elements carry no listeners of their own (no script runs), so the event bubbles straight
  // to the document unless it starts cancelled.
  ComPtr<IUnknown> keep(static_cast<IHTMLDocument2*>(d));
  // The extra reference in keep stops a handler that lets go of the document from destroying it
  // while Deliver still has to restore the current event.
  return html::Deliver(*d, d->events(), id, event.get(), outcome);
}

HRESULT FireHtmlWindowEvent(IUnknown* document, const HtmlEventInit& init, HtmlEventOutcome* outcome) {
  html::DocumentObject* d = html::DocumentObject::Of(document);
  if (!d) return E_INVALIDARG;
  DISPID id = HtmlEventDispid(init.type, true);
  if (id == DISPID_UNKNOWN) return E_INVALIDARG;
  // Window events have no target element, so srcElement stays empty.
  ComPtr<html::EventObject> event = MakeCom<html::EventObject>(init, nullptr);
  ComPtr<IUnknown> keep(static_cast<IHTMLDocument2*>(d));
  return html::Deliver(*d, d->window().events(), id, event.get(), outcome);
}

}  // namespace vl

#include "Selector.h"

namespace vl {

HRESULT HtmlElementMatches(IHTMLElement* element, const std::wstring& selector, bool* matches) {
  if (!matches) return E_POINTER;
  *matches = false;
  html::Element* e = html::NodeObject::ElementOf(element);
  if (!e) return E_INVALIDARG;
  std::vector<html::Selector> list;
  // A selector list that does not parse is an argument error, and the result has already been set
  // to false.
  if (!html::ParseSelectorList(selector, &list)) return E_INVALIDARG;
  // One matching selector is enough; later ones that fail do not reset the result.
  for (const auto& s : list)
    if (s.matches(*e)) *matches = true;
  return S_OK;
}

}  // namespace vl
