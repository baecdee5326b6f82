// Copies of page content that are safe to hand on: hidden parts, scripts, event handlers and the
// add-on's own markers taken out, table parts given a table of their own.
#pragma once

#include "vl/mshtml.h"

// RemoveTags flags, one per tag; processed in the order iframe, script, style, object, embed,
// applet, form, comments.
inline constexpr LONG kRemoveScript = 1;
inline constexpr LONG kRemoveStyle = 2;
inline constexpr LONG kRemoveIframe = 4;
inline constexpr LONG kRemoveObject = 8;
inline constexpr LONG kRemoveEmbed = 16;
inline constexpr LONG kRemoveApplet = 32;
inline constexpr LONG kRemoveForm = 64;
inline constexpr LONG kRemoveComment = 128;

// CleanTree flags.
inline constexpr LONG kCleanHidden = 1;      // walk every descendant: remove hidden ones, apply 4, 8, 16
inline constexpr LONG kCleanStyleLinks = 2;  // remove disabled and non-CSS link elements
inline constexpr LONG kCleanScripting = 4;   // event attributes (with 1); script links and images
inline constexpr LONG kCleanClassMarks = 8;  // class attributes off; item marks kept as _clip_item
inline constexpr LONG kCleanNames = 16;      // name attributes off (an id takes the name's value)

// A detached, cleaned copy of node; a table comes back inside a div. flags: RemoveTags flags.
ComPtr<IHTMLDOMNode> CleanCopy(IHTMLDOMNode* node, LONG flags);
// node, or a new table around it when node is a row, a row group or a cell.
ComPtr<IHTMLDOMNode> WrapTablePart(IHTMLDOMNode* node);
// Removes the chosen tags (with their content) below element; returns element.
IHTMLElement* RemoveTags(IHTMLElement* element, LONG flags);
// -1 when a walk over every descendant was asked for and the element cannot list them.
int CleanTree(IHTMLElement* element, LONG flags);
