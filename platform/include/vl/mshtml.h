// The browser's HTML document model as the add-on calls it: documents, elements, nodes, styles,
// style sheets, collections, text ranges, the selection, events, the page window, markup services.
// Each interface carries the members the add-on uses. Ids are the platform's own numbers.
#pragma once

#include <string>

#include "vl/com.h"

// Gives a struct its interface id as a compile-time member named kIID, so code that knows only the
// type can still find the id. The first three arguments are the GUID's leading fields and the
// other eight its trailing bytes; the place of use adds the semicolon.
#define VL_MSHTML_IID(d1, d2, d3, a, b, c, d, e, f, g, h) \
  static constexpr IID kIID = {d1, d2, d3, {a, b, c, d, e, f, g, h}}
// Most ids below differ only in their first field, so this fills in the shared rest.
// VL_HTML_IID(0x3050F1FF) yields {3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}.
#define VL_HTML_IID(d1) VL_MSHTML_IID(d1, 0x98B5, 0x11CF, 0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B)

// The interfaces refer to each other in circles (an element returns its style, a style sheet its
// owning element), so the names used before their definitions are declared first. Pointers to an
// incomplete type are enough for the signatures.
struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLDocument2;
struct IHTMLStyle;
struct IHTMLCurrentStyle;
struct IHTMLStyleSheet;
struct IHTMLStyleSheetsCollection;
struct IHTMLSelectionObject;
struct IHTMLWindow2;
struct IHTMLEventObj;
struct IHTMLRect;
struct IHTMLRectCollection;
struct IHTMLTxtRange;
struct IHTMLDOMNode;

// ---------------------------------------------------------------------------------------------
// Nodes
struct IHTMLDOMNode : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F5DA);
  // Callers and implementations share this struct's table of virtual functions. Inserting,
  // removing or reordering members shifts the slots, so both sides must be rebuilt together.
  virtual HRESULT get_nodeType(LONG* type) = 0;  // 1 element, 3 text, 8 comment, 9 document
  virtual HRESULT get_parentNode(IHTMLDOMNode** out) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* out) = 0;
  // Reaching a child takes two queries: this result for IHTMLDOMChildrenCollection, then what its
  // item returns for IHTMLDOMNode. By COM's rules the caller releases each interface pointer it
  // receives.
  virtual HRESULT get_childNodes(IDispatch** out) = 0;  // IHTMLDOMChildrenCollection
  // The reference child travels in a VARIANT while the new child is a plain pointer, so an
  // existing sibling has to be wrapped before the call.
  virtual HRESULT insertBefore(IHTMLDOMNode* child, VARIANT before, IHTMLDOMNode** out) = 0;
  virtual HRESULT removeChild(IHTMLDOMNode* child, IHTMLDOMNode** out) = 0;
  // The new node comes first and the one it replaces second, as in the DOM. Both have the same
  // type, so swapped arguments still compile.
  virtual HRESULT replaceChild(IHTMLDOMNode* child, IHTMLDOMNode* old, IHTMLDOMNode** out) = 0;
  // A VARIANT_BOOL is true as -1, not 1. Pass VARIANT_TRUE or VARIANT_FALSE for deep, and test
  // such results against VARIANT_FALSE rather than against 1.
  virtual HRESULT cloneNode(VARIANT_BOOL deep, IHTMLDOMNode** out) = 0;
  // Takes the node out of the tree; without deep its children stay in its place.
  virtual HRESULT removeNode(VARIANT_BOOL deep, IHTMLDOMNode** out) = 0;
  // Puts replacement where this node is; this node comes out of the tree.
  virtual HRESULT replaceNode(IHTMLDOMNode* replacement, IHTMLDOMNode** out) = 0;
  virtual HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** out) = 0;
  virtual HRESULT get_nodeName(BSTR* out) = 0;
  virtual HRESULT put_nodeValue(VARIANT v) = 0;
  // The result is a VARIANT because not every node has text: in the DOM an element's value is
  // null, so check the type before reading a string from it.
  virtual HRESULT get_nodeValue(VARIANT* out) = 0;
  virtual HRESULT get_firstChild(IHTMLDOMNode** out) = 0;
  virtual HRESULT get_lastChild(IHTMLDOMNode** out) = 0;
  virtual HRESULT get_previousSibling(IHTMLDOMNode** out) = 0;
  virtual HRESULT get_nextSibling(IHTMLDOMNode** out) = 0;
};

// Derives from IDispatch and not from IHTMLDOMNode, so a node pointer can't be cast to it; it
// takes QueryInterface. The same holds for the other numbered interfaces, such as IHTMLElement2
// and IHTMLDocument3.
struct IHTMLDOMNode2 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F80B);
  virtual HRESULT get_ownerDocument(IDispatch** out) = 0;
};

// Indexes with a plain LONG and returns the item directly, whereas the style sheet and rectangle
// collections take the index by VARIANT pointer and answer in a VARIANT. Indexes run from 0 to
// length - 1.
struct IHTMLDOMChildrenCollection : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F5AB);
  virtual HRESULT get_length(LONG* out) = 0;
  virtual HRESULT item(LONG index, IDispatch** out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Elements
struct IHTMLElement : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F1FF);
  // "class" and "className" both name the class attribute; "style" is the inline style's text.
  virtual HRESULT setAttribute(const BSTR& name, VARIANT value, LONG flags) = 0;
  // VT_NULL when the attribute is absent.
  virtual HRESULT getAttribute(const BSTR& name, LONG flags, VARIANT* out) = 0;
  // VARIANT_TRUE when something was removed.
  virtual HRESULT removeAttribute(const BSTR& name, LONG flags, VARIANT_BOOL* removed) = 0;
  virtual HRESULT put_className(const BSTR& v) = 0;
  virtual HRESULT get_className(BSTR* out) = 0;
  virtual HRESULT put_id(const BSTR& v) = 0;
  virtual HRESULT get_id(BSTR* out) = 0;
  // Compare with upper case names ("DIV", not "div") or ignore case.
  virtual HRESULT get_tagName(BSTR* out) = 0;  // upper case
  virtual HRESULT get_parentElement(IHTMLElement** out) = 0;
  virtual HRESULT get_style(IHTMLStyle** out) = 0;
  virtual HRESULT get_document(IDispatch** out) = 0;
  virtual HRESULT put_title(const BSTR& v) = 0;
  virtual HRESULT get_title(BSTR* out) = 0;
  virtual HRESULT scrollIntoView(VARIANT alignToTop) = 0;
  virtual HRESULT contains(IHTMLElement* child, VARIANT_BOOL* out) = 0;
  // The element's position in source order, so of two elements in one document the one with the
  // smaller index starts first. Inserting or removing elements earlier in the page changes it.
  virtual HRESULT get_sourceIndex(LONG* out) = 0;
  // Offsets count from the offsetParent, not from the page. For a page position add them up along
  // that chain: 10 inside a parent at 30 gives 40, borders aside.
  virtual HRESULT get_offsetLeft(LONG* out) = 0;
  virtual HRESULT get_offsetTop(LONG* out) = 0;
  virtual HRESULT get_offsetWidth(LONG* out) = 0;
  virtual HRESULT get_offsetHeight(LONG* out) = 0;
  virtual HRESULT get_offsetParent(IHTMLElement** out) = 0;
  // Replaces all the element's children with parsed markup. Pointers the caller still holds to
  // former children then refer to nodes outside the tree.
  virtual HRESULT put_innerHTML(const BSTR& v) = 0;
  virtual HRESULT get_innerHTML(BSTR* out) = 0;
  // Takes its argument as literal text: "<b>" shows up as three characters and makes no element,
  // which put_innerHTML would do.
  virtual HRESULT put_innerText(const BSTR& v) = 0;
  virtual HRESULT get_innerText(BSTR* out) = 0;
  // Replaces the element itself along with its content, so the pointer used for the call no longer
  // stands for what is in the page.
  virtual HRESULT put_outerHTML(const BSTR& v) = 0;
  virtual HRESULT get_outerHTML(BSTR* out) = 0;
  // The position words are those of insertAdjacentElement in IHTMLElement2. Unlike put_innerHTML,
  // this leaves the existing children in place.
  virtual HRESULT insertAdjacentHTML(const BSTR& where, const BSTR& html) = 0;
  virtual HRESULT get_children(IDispatch** out) = 0;  // IHTMLElementCollection of child elements
  virtual HRESULT get_all(IDispatch** out) = 0;       // IHTMLElementCollection of all descendants
};

struct IHTMLElement2 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F434);
  virtual HRESULT get_currentStyle(IHTMLCurrentStyle** out) = 0;
  // While capture is on, mouse events go to this element even when the pointer is elsewhere. Pair
  // it with releaseCapture here or on IHTMLDocument3, or other elements stay cut off from the
  // mouse.
  virtual HRESULT setCapture(VARIANT_BOOL containerCapture) = 0;
  virtual HRESULT releaseCapture() = 0;
  // "" inside the element, "outside", or the scroll bar part ("scrollbarVThumb" ...).
  virtual HRESULT componentFromPoint(LONG x, LONG y, BSTR* component) = 0;
  // The furthest useful value is scrollHeight - clientHeight: content 1000 high in a 400 high box
  // scrolls to at most 600.
  virtual HRESULT put_scrollTop(LONG v) = 0;
  virtual HRESULT get_scrollTop(LONG* out) = 0;
  virtual HRESULT put_scrollLeft(LONG v) = 0;
  virtual HRESULT get_scrollLeft(LONG* out) = 0;
  virtual HRESULT get_scrollHeight(LONG* out) = 0;
  virtual HRESULT get_scrollWidth(LONG* out) = 0;
  virtual HRESULT get_clientHeight(LONG* out) = 0;
  virtual HRESULT get_clientWidth(LONG* out) = 0;
  // An inline element broken over two lines gives two rectangles here, while getBoundingClientRect
  // gives the one that encloses both. Client coordinates move with scrolling: a top of 50 on a
  // page scrolled down by 200 is at 250 in the page.
  virtual HRESULT getClientRects(IHTMLRectCollection** out) = 0;
  virtual HRESULT getBoundingClientRect(IHTMLRect** out) = 0;  // border box, client coordinates
  virtual HRESULT getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) = 0;
  // where: "beforeBegin", "afterBegin", "beforeEnd", "afterEnd"
  virtual HRESULT insertAdjacentElement(const BSTR& where, IHTMLElement* element, IHTMLElement** out) = 0;
};

// The BODY element: the text range over the whole page starts here.
struct IHTMLBodyElement : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F1D8);
  // The document's get_body returns an IHTMLElement, so it has to be queried for IHTMLBodyElement
  // before a range can be made.
  virtual HRESULT createTextRange(IHTMLTxtRange** out) = 0;
};

// A STYLE element's sheet.
struct IHTMLStyleElement : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F375);
  virtual HRESULT put_type(const BSTR& v) = 0;
  virtual HRESULT get_type(BSTR* out) = 0;
  // The way from the element to its rules: the text is read and written through the sheet's
  // cssText.
  virtual HRESULT get_styleSheet(IHTMLStyleSheet** out) = 0;
  virtual HRESULT put_disabled(VARIANT_BOOL v) = 0;
  virtual HRESULT get_disabled(VARIANT_BOOL* out) = 0;
  virtual HRESULT put_media(const BSTR& v) = 0;
  virtual HRESULT get_media(BSTR* out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Styles
struct IHTMLStyle : IDispatch {
  using Base = IDispatch;
  // Covers the element's own inline declarations. A value that comes from a style sheet does not
  // show here; IHTMLCurrentStyle has the cascaded one.
  VL_HTML_IID(0x3050F25E);
  // Names are scripting names ("backgroundColor"); an unset property reads as an empty string.
  virtual HRESULT setAttribute(const BSTR& name, VARIANT value, LONG flags) = 0;
  virtual HRESULT getAttribute(const BSTR& name, LONG flags, VARIANT* out) = 0;
  virtual HRESULT removeAttribute(const BSTR& name, LONG flags, VARIANT_BOOL* removed) = 0;
  // Replaces the whole inline style, so properties set earlier one by one are lost unless the new
  // text repeats them.
  virtual HRESULT put_cssText(const BSTR& v) = 0;
  virtual HRESULT get_cssText(BSTR* out) = 0;
  virtual HRESULT put_display(const BSTR& v) = 0;
  virtual HRESULT get_display(BSTR* out) = 0;
  virtual HRESULT put_visibility(const BSTR& v) = 0;
  virtual HRESULT get_visibility(BSTR* out) = 0;
  virtual HRESULT put_overflow(const BSTR& v) = 0;
  virtual HRESULT get_overflow(BSTR* out) = 0;
  virtual HRESULT put_cursor(const BSTR& v) = 0;
  virtual HRESULT get_cursor(BSTR* out) = 0;
  // Colours, lengths and zIndex go through VARIANTs because they may be numbers or strings; the
  // properties that take just keywords use BSTR.
  virtual HRESULT put_backgroundColor(VARIANT v) = 0;
  virtual HRESULT get_backgroundColor(VARIANT* out) = 0;
  virtual HRESULT put_color(VARIANT v) = 0;
  virtual HRESULT get_color(VARIANT* out) = 0;
  virtual HRESULT put_width(VARIANT v) = 0;
  virtual HRESULT get_width(VARIANT* out) = 0;
  virtual HRESULT put_height(VARIANT v) = 0;
  virtual HRESULT get_height(VARIANT* out) = 0;
  virtual HRESULT put_left(VARIANT v) = 0;
  virtual HRESULT get_left(VARIANT* out) = 0;
  virtual HRESULT put_top(VARIANT v) = 0;
  virtual HRESULT get_top(VARIANT* out) = 0;
  virtual HRESULT put_zIndex(VARIANT v) = 0;
  virtual HRESULT get_zIndex(VARIANT* out) = 0;
  // Pixel values of left, top, width and height (0 when not a length).
  virtual HRESULT put_pixelLeft(LONG v) = 0;
  virtual HRESULT get_pixelLeft(LONG* out) = 0;
  virtual HRESULT put_pixelTop(LONG v) = 0;
  virtual HRESULT get_pixelTop(LONG* out) = 0;
  virtual HRESULT put_pixelWidth(LONG v) = 0;
  virtual HRESULT get_pixelWidth(LONG* out) = 0;
  virtual HRESULT put_pixelHeight(LONG v) = 0;
  virtual HRESULT get_pixelHeight(LONG* out) = 0;
};

// Position sits apart from left and top, so placing an element takes both interfaces. In CSS, left
// and top have no effect while position is static.
struct IHTMLStyle2 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F4A2);
  virtual HRESULT put_position(const BSTR& v) = 0;
  virtual HRESULT get_position(BSTR* out) = 0;
};

// IE's cascaded values: the winning declaration as written, inherited or initial.
struct IHTMLCurrentStyle : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F3DB);
  // VT_BSTR for a style property, VT_BOOL for the textDecoration flags, VT_NULL for other names.
  virtual HRESULT getAttribute(const BSTR& name, LONG flags, VARIANT* out) = 0;
  // Every member here reads; changes go through IHTMLStyle or a sheet.
  virtual HRESULT get_display(BSTR* out) = 0;
  virtual HRESULT get_visibility(BSTR* out) = 0;
  virtual HRESULT get_position(BSTR* out) = 0;
  virtual HRESULT get_overflow(BSTR* out) = 0;
  virtual HRESULT get_fontFamily(BSTR* out) = 0;
  virtual HRESULT get_fontSize(VARIANT* out) = 0;
  virtual HRESULT get_fontWeight(VARIANT* out) = 0;
  virtual HRESULT get_color(VARIANT* out) = 0;
  virtual HRESULT get_backgroundColor(VARIANT* out) = 0;
  // Since values are as written, this may be "50%" or "auto". For a size in pixels use the
  // element's offsetWidth or its rectangles.
  virtual HRESULT get_width(VARIANT* out) = 0;
  virtual HRESULT get_height(VARIANT* out) = 0;
};

struct IHTMLStyleSheet : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F2E3);
  virtual HRESULT put_disabled(VARIANT_BOOL v) = 0;
  virtual HRESULT get_disabled(VARIANT_BOOL* out) = 0;
  // Replaces all the sheet's rules at once. To add a rule, read the text, append to it and write
  // it back.
  virtual HRESULT put_cssText(const BSTR& v) = 0;
  virtual HRESULT get_cssText(BSTR* out) = 0;
  virtual HRESULT put_href(const BSTR& v) = 0;
  virtual HRESULT get_href(BSTR* out) = 0;
  virtual HRESULT get_type(BSTR* out) = 0;
  virtual HRESULT put_media(const BSTR& v) = 0;
  virtual HRESULT get_media(BSTR* out) = 0;
  virtual HRESULT get_owningElement(IHTMLElement** out) = 0;
};

struct IHTMLStyleSheetsCollection : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F37E);
  // Read the length again after adding or removing a sheet, since later sheets may then have a
  // different index.
  virtual HRESULT get_length(LONG* out) = 0;
  // index: a number; result: VT_DISPATCH of the IHTMLStyleSheet
  virtual HRESULT item(VARIANT* index, VARIANT* out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Collections
struct IHTMLElementCollection : IDispatch {
  using Base = IDispatch;
  // Spelled out in full, yet with the same trailing fields that VL_HTML_IID supplies.
  VL_MSHTML_IID(0x3050F21F, 0x98B5, 0x11CF, 0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B);
  virtual HRESULT get_length(LONG* out) = 0;
  // name: a number gives that item; a string the first element with that id or name (or, with
  // index, the index-th of them).
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** out) = 0;
  // Narrows the collection to one tag name. The result is again a collection and must be queried
  // for IHTMLElementCollection.
  virtual HRESULT tags(VARIANT tag, IDispatch** out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Geometry
struct IHTMLRect : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F4A3);
  // Holds four edges, not a size: left 10 and right 60 make a width of 50. LayoutRect, in
  // contrast, stores width and height.
  virtual HRESULT get_left(LONG* out) = 0;
  virtual HRESULT get_top(LONG* out) = 0;
  virtual HRESULT get_right(LONG* out) = 0;
  virtual HRESULT get_bottom(LONG* out) = 0;
};

struct IHTMLRectCollection : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F4A4);
  virtual HRESULT get_length(LONG* out) = 0;
  virtual HRESULT item(VARIANT* index, VARIANT* out) = 0;  // VT_DISPATCH of the IHTMLRect
};

// ---------------------------------------------------------------------------------------------
// Text ranges and the selection
struct IHTMLTxtRange : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F220);
  virtual HRESULT get_htmlText(BSTR* out) = 0;
  virtual HRESULT put_text(const BSTR& v) = 0;
  virtual HRESULT get_text(BSTR* out) = 0;
  virtual HRESULT parentElement(IHTMLElement** out) = 0;
  // The move, collapse and setEndPoint calls change the range they are called on, so duplicate it
  // first when the old extent is still needed.
  virtual HRESULT duplicate(IHTMLTxtRange** out) = 0;
  // Asks whether other lies within this range, not the reverse.
  virtual HRESULT inRange(IHTMLTxtRange* other, VARIANT_BOOL* out) = 0;
  virtual HRESULT isEqual(IHTMLTxtRange* other, VARIANT_BOOL* out) = 0;
  // Leaves an empty range at the start for VARIANT_TRUE and at the end for VARIANT_FALSE.
  virtual HRESULT collapse(VARIANT_BOOL start) = 0;
  virtual HRESULT moveToElementText(IHTMLElement* element) = 0;
  // how: "StartToStart", "StartToEnd", "EndToStart", "EndToEnd"
  virtual HRESULT setEndPoint(const BSTR& how, IHTMLTxtRange* source) = 0;
  // The first word of how names this range's end and the second the source's: "StartToEnd"
  // compares this start with the source's end. The result is -1, 0 or 1 as this point lies before,
  // at or after the other.
  virtual HRESULT compareEndPoints(const BSTR& how, IHTMLTxtRange* source, LONG* out) = 0;
  // Takes client coordinates and leaves the range empty at that point; setEndPoint then stretches
  // it, for instance to follow a drag.
  virtual HRESULT moveToPoint(LONG x, LONG y) = 0;
  // Moving a range does not touch what the user sees selected; this call makes the range the
  // page's selection.
  virtual HRESULT select() = 0;
  virtual HRESULT pasteHTML(const BSTR& html) = 0;
};

// The geometry of a text range, reached by querying the range. Text over several lines has several
// rectangles, as an inline element does.
struct IHTMLTextRangeMetrics2 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F4A6);
  virtual HRESULT getClientRects(IHTMLRectCollection** out) = 0;
  virtual HRESULT getBoundingClientRect(IHTMLRect** out) = 0;
};

struct IHTMLSelectionObject : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F25A);
  virtual HRESULT createRange(IDispatch** out) = 0;  // IHTMLTxtRange
  // Drops the selection but keeps the text, whereas clear deletes the selected content from the
  // page.
  virtual HRESULT empty() = 0;
  virtual HRESULT clear() = 0;
  virtual HRESULT get_type(BSTR* out) = 0;  // "None" or "Text"
};

// ---------------------------------------------------------------------------------------------
// Events
struct IHTMLEventObj : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F32D);
  virtual HRESULT get_srcElement(IHTMLElement** out) = 0;
  virtual HRESULT get_altKey(VARIANT_BOOL* out) = 0;
  virtual HRESULT get_ctrlKey(VARIANT_BOOL* out) = 0;
  virtual HRESULT get_shiftKey(VARIANT_BOOL* out) = 0;
  // A VARIANT_BOOL of VARIANT_FALSE cancels the default action, such as following a link. It does
  // not stop the event from travelling up to the parents; cancelBubble does that, and each works
  // without the other.
  virtual HRESULT put_returnValue(VARIANT v) = 0;
  virtual HRESULT get_returnValue(VARIANT* out) = 0;
  virtual HRESULT put_cancelBubble(VARIANT_BOOL v) = 0;
  virtual HRESULT get_cancelBubble(VARIANT_BOOL* out) = 0;
  // These two matter for mouseover and mouseout: the element the pointer left and the one it
  // entered.
  virtual HRESULT get_fromElement(IHTMLElement** out) = 0;
  virtual HRESULT get_toElement(IHTMLElement** out) = 0;
  virtual HRESULT put_keyCode(LONG v) = 0;
  virtual HRESULT get_keyCode(LONG* out) = 0;
  // The values are bits, so left and right held together read as 3. Test with & rather than ==.
  virtual HRESULT get_button(LONG* out) = 0;  // 1 left, 2 right, 4 middle
  virtual HRESULT get_type(BSTR* out) = 0;    // "mousedown", "keydown", ...
  virtual HRESULT get_x(LONG* out) = 0;
  virtual HRESULT get_y(LONG* out) = 0;
  // One point in three systems: client counts from the window's content area, offset from the
  // source element, screen from the display. elementFromPoint and moveToPoint want the client
  // pair.
  virtual HRESULT get_clientX(LONG* out) = 0;
  virtual HRESULT get_clientY(LONG* out) = 0;
  virtual HRESULT get_offsetX(LONG* out) = 0;
  virtual HRESULT get_offsetY(LONG* out) = 0;
  virtual HRESULT get_screenX(LONG* out) = 0;
  virtual HRESULT get_screenY(LONG* out) = 0;
};

// Reached by querying the event object. It repeats get_type and adds the setter that IHTMLEventObj
// lacks, plus repeat, which tells a held key from a fresh press.
struct IHTMLEventObj2 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F48B);
  virtual HRESULT get_repeat(VARIANT_BOOL* out) = 0;
  virtual HRESULT put_type(const BSTR& v) = 0;
  virtual HRESULT get_type(BSTR* out) = 0;
};

// Event sink interfaces: sinks are IDispatch; these ids name the connection points.
struct HTMLDocumentEvents2 {
  // Has no members to call. It exists for its id, which is what a caller passes to look up the
  // connection point before advising its sink.
  static constexpr IID kIID = {0x3050F613, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
};
struct HTMLWindowEvents2 {
  static constexpr IID kIID = {0x3050F625, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
};
// The same ids under their customary names, taken from kIID so that the two spellings can't drift
// apart.
inline constexpr IID DIID_HTMLDocumentEvents2 = HTMLDocumentEvents2::kIID;
inline constexpr IID DIID_HTMLWindowEvents2 = HTMLWindowEvents2::kIID;

// Event DISPIDs of HTMLDocumentEvents2 and HTMLWindowEvents2.
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONCLICK = -600;
// A sink's Invoke gets one of these numbers and picks its handler by it. The run has a gap at
// -608, so ids can't be worked out by counting on.
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONDBLCLICK = -601;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONKEYDOWN = -602;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONKEYPRESS = -603;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONKEYUP = -604;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEDOWN = -605;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEMOVE = -606;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEUP = -607;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONREADYSTATECHANGE = -609;
// As a signed 32-bit number this pattern is negative: 0x80010008 is -2147418104. Compare against
// the constant, not against the unsigned literal widened to 64 bits.
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER = VL_HR(0x80010008);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT = VL_HR(0x80010009);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONHELP = VL_HR(0x8001000A);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONDRAGSTART = VL_HR(0x8001000B);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONSELECTSTART = VL_HR(0x8001000C);
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONCONTEXTMENU = 1023;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEWHEEL = 1033;
inline constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONSELECTIONCHANGE = 1037;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONLOAD = 1003;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONUNLOAD = 1008;
// Equal to the document's ONHELP, so the number alone does not tell which source fired. A sink
// serving both document and window has to tell them apart in another way.
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONHELP = VL_HR(0x8001000A);
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONFOCUS = VL_HR(0x80010001);
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONBLUR = VL_HR(0x80010000);
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONERROR = 1002;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONSCROLL = 1014;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONRESIZE = 1016;
// Comes before ONUNLOAD, while the user can still choose to stay on the page.
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONBEFOREUNLOAD = 1017;
// Comes in a pair with ONAFTERPRINT: what a handler changes for paper here, it can undo there.
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONBEFOREPRINT = 1024;
inline constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONAFTERPRINT = 1025;

// ---------------------------------------------------------------------------------------------
// Window and documents
struct IHTMLWindow2 : IDispatch {
  using Base = IDispatch;
  // Outside the family of ids that VL_HTML_IID covers, so all fields are given.
  VL_MSHTML_IID(0x332C4427, 0x26CB, 0x11D0, 0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19);
  virtual HRESULT get_document(IHTMLDocument2** out) = 0;
  virtual HRESULT get_event(IHTMLEventObj** out) = 0;  // the event being fired, or null
  virtual HRESULT scrollTo(LONG x, LONG y) = 0;
  // Relative, where scrollTo is absolute: from y = 100, scrollBy(0, 50) ends at 150 and
  // scrollTo(0, 50) at 50, given a page tall enough.
  virtual HRESULT scrollBy(LONG x, LONG y) = 0;
};

// The base document interface; threads hand a page around under it.
struct IHTMLDocument : IDispatch {
  using Base = IDispatch;
  // Adds nothing to IDispatch but its id, so whoever receives a page under it queries for
  // IHTMLDocument2 to do any work.
  VL_MSHTML_IID(0x626FC520, 0xA41E, 0x11CF, 0xA7, 0x31, 0x00, 0xA0, 0xC9, 0x08, 0x26, 0x37);
};

// Its Base is another interface of this header, so a pointer to it converts to IHTMLDocument
// without a query.
struct IHTMLDocument2 : IHTMLDocument {
  using Base = IHTMLDocument;
  VL_MSHTML_IID(0x332C4425, 0x26CB, 0x11D0, 0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19);
  virtual HRESULT get_all(IHTMLElementCollection** out) = 0;
  virtual HRESULT get_body(IHTMLElement** out) = 0;
  virtual HRESULT get_links(IHTMLElementCollection** out) = 0;  // A and AREA elements with href
  virtual HRESULT get_images(IHTMLElementCollection** out) = 0;
  virtual HRESULT get_selection(IHTMLSelectionObject** out) = 0;
  // "complete" once the page has finished loading; before that, elements may still be missing.
  virtual HRESULT get_readyState(BSTR* out) = 0;
  virtual HRESULT get_styleSheets(IHTMLStyleSheetsCollection** out) = 0;
  virtual HRESULT put_title(const BSTR& v) = 0;
  virtual HRESULT get_title(BSTR* out) = 0;
  virtual HRESULT put_URL(const BSTR& v) = 0;
  virtual HRESULT get_URL(BSTR* out) = 0;
  virtual HRESULT get_parentWindow(IHTMLWindow2** out) = 0;
  // The new element is not in the page yet. It shows once it is inserted, for instance by querying
  // it for IHTMLDOMNode and passing that to appendChild.
  virtual HRESULT createElement(const BSTR& tag, IHTMLElement** out) = 0;
  virtual HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** out) = 0;
  // The index sets the sheet's place among the others and so its rank in the cascade: at equal
  // specificity the later sheet wins.
  virtual HRESULT createStyleSheet(const BSTR& href, LONG index, IHTMLStyleSheet** out) = 0;
};

struct IHTMLDocument3 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F485);
  virtual HRESULT get_documentElement(IHTMLElement** out) = 0;
  virtual HRESULT getElementById(const BSTR& id, IHTMLElement** out) = 0;
  virtual HRESULT getElementsByTagName(const BSTR& tag, IHTMLElementCollection** out) = 0;
  virtual HRESULT getElementsByName(const BSTR& name, IHTMLElementCollection** out) = 0;
  // Returns a node, not an element: text has no tag or attributes, so querying it for IHTMLElement
  // is no use.
  virtual HRESULT createTextNode(const BSTR& text, IHTMLDOMNode** out) = 0;
  // Brings styles (and, through the layout, geometry) up to date now.
  virtual HRESULT recalc(VARIANT_BOOL force) = 0;
  // Ends whichever element's mouse capture is on.
  virtual HRESULT releaseCapture() = 0;
};

struct IHTMLDocument5 : IDispatch {
  using Base = IDispatch;
  VL_HTML_IID(0x3050F80C);
  // Tells which element scrolls the page: in "BackCompat" (quirks) mode the body carries scrollTop
  // and the client size, in "CSS1Compat" mode the document element does.
  virtual HRESULT get_compatMode(BSTR* out) = 0;  // "BackCompat" or "CSS1Compat"
  virtual HRESULT createComment(const BSTR& text, IHTMLDOMNode** out) = 0;
};

// ---------------------------------------------------------------------------------------------
// Markup services: parsing markup into a detached document.
struct IMarkupPointer : IUnknown {
  using Base = IUnknown;
  VL_HTML_IID(0x3050F49F);
  // Uses BOOL, whose true is 1, not the VARIANT_BOOL of the document interfaces. A new pointer has
  // no position until something such as ParseString places it.
  virtual HRESULT IsPositioned(BOOL* out) = 0;
};

struct IMarkupContainer : IUnknown {
  using Base = IUnknown;
  VL_HTML_IID(0x3050F5F9);
  // Leads from a parsed container to its document, where the content can be reached through the
  // usual interfaces.
  virtual HRESULT OwningDoc(IHTMLDocument2** out) = 0;
};

struct IMarkupServices : IUnknown {
  using Base = IUnknown;
  VL_HTML_IID(0x3050F4A0);
  // Called twice before ParseString, which takes both pointers as ready-made objects and merely
  // places them.
  virtual HRESULT CreateMarkupPointer(IMarkupPointer** out) = 0;
  virtual HRESULT CreateMarkupContainer(IMarkupContainer** out) = 0;
  // Parses html into a new container (a document of its own: it answers IHTMLDocument2/3);
  // start and finish are placed around the parsed content. No script runs.
  virtual HRESULT ParseString(const std::wstring& html, DWORD flags, IMarkupContainer** container,
                              IMarkupPointer* start, IMarkupPointer* finish) = 0;
};

struct IPersistStreamInit : IUnknown {
  using Base = IUnknown;
  VL_MSHTML_IID(0x7FD52380, 0x4E07, 0x101B, 0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13);
  virtual HRESULT GetClassID(CLSID* out) = 0;
  // Answers through the HRESULT itself: S_OK for changed, S_FALSE for unchanged. Both count as
  // success, so SUCCEEDED can't tell them apart; compare with S_OK.
  virtual HRESULT IsDirty() = 0;
  // Gives a newly created document its empty initial state; call it before using a document made
  // from CLSID_HTMLDocument.
  virtual HRESULT InitNew() = 0;
};

struct IDisplayServices : IUnknown {
  using Base = IUnknown;
  VL_HTML_IID(0x3050F69D);
  // Scrolls the page so that rect (client coordinates, relative to element's box when given) is shown.
  virtual HRESULT ScrollRectIntoView(IHTMLElement* element, RECT rect) = 0;
};

// The class to create for a document outside any browser window.
inline constexpr CLSID CLSID_HTMLDocument = {
    0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// Customary names for the ids that have one here. Interfaces not listed, such as IHTMLTxtRange,
// are asked for through their kIID.
inline constexpr IID IID_IHTMLDocument = IHTMLDocument::kIID;
inline constexpr IID IID_IHTMLDocument2 = IHTMLDocument2::kIID;
inline constexpr IID IID_IHTMLDocument3 = IHTMLDocument3::kIID;
inline constexpr IID IID_IHTMLDocument5 = IHTMLDocument5::kIID;
inline constexpr IID IID_IHTMLElement = IHTMLElement::kIID;
inline constexpr IID IID_IHTMLElement2 = IHTMLElement2::kIID;
inline constexpr IID IID_IHTMLDOMNode = IHTMLDOMNode::kIID;
inline constexpr IID IID_IHTMLEventObj = IHTMLEventObj::kIID;
inline constexpr IID IID_IMarkupServices = IMarkupServices::kIID;
inline constexpr IID IID_IPersistStreamInit = IPersistStreamInit::kIID;

#undef VL_HTML_IID
#undef VL_MSHTML_IID
