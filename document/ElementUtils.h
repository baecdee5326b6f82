// Reading and writing an element's style properties and attributes as text, recognising the
// add-on's own overlay boxes and hidden elements, and ordering elements in the document.
#pragma once

#include <string>
#include <vector>

#include "vl/mshtml.h"

// The text that stands for "no value" everywhere a property or attribute is carried as a string.
inline constexpr const wchar_t* kUndefined = L"undefined";
// The class of the selection's overlays and trackers; whole-page walks skip such elements.
inline constexpr const wchar_t* kOverlayClass = L"__classClip";

// Property flags, shared with the element commands.
inline constexpr LONG kPropertyAttribute = 1;   // an element attribute, not a style property
inline constexpr LONG kPropertyInlineOnly = 4;  // the reader does not fall back to the computed style

// The value as text, "undefined" when it is absent.
std::wstring GetProperty(IHTMLElement* element, const std::wstring& name, LONG flags);
// "undefined" removes the property or attribute (or empties it when there was nothing to remove).
void SetProperty(IHTMLElement* element, const std::wstring& name, const std::wstring& value, LONG flags);

bool IsOverlay(IHTMLElement* element);
// Hidden by its own inline style (display none, visibility hidden), or by an ancestor's when asked.
// An element whose inline style cannot be read counts as hidden.
bool IsHidden(IHTMLElement* element, bool withAncestors);
std::wstring GetTagName(IHTMLElement* element);  // lower case

// The style names copied by CopyComputedStyle, in the order they are copied.
const std::vector<std::wstring>& ComputedStyleNames();
// Writes into target's inline style every computed value of source that target does not already have.
void CopyComputedStyle(IHTMLElement* source, IHTMLElement* target);

bool Contains(IHTMLElement* a, IHTMLElement* b);  // a is b or an ancestor of b
// The nearest element that is a or an ancestor of a and also b or an ancestor of b; with one of them
// missing, the other.
ComPtr<IHTMLElement> CommonAncestor(IHTMLElement* a, IHTMLElement* b);
// -1 when a comes first in the document (or contains b), 1 when b does, 0 when equal or unknown.
int CompareDocumentOrder(IHTMLElement* a, IHTMLElement* b);

// Small helpers over the document model shared by this folder.
namespace dom {
// All elements of a collection, taken at once: walking a snapshot stays linear however the tree
// changes meanwhile.
std::vector<ComPtr<IDispatch>> Items(IHTMLElementCollection* collection);
// The same, keeping only elements.
std::vector<ComPtr<IHTMLElement>> Elements(IHTMLElementCollection* collection);
std::vector<ComPtr<IHTMLElement>> AllOf(IHTMLElement* element);
std::vector<ComPtr<IHTMLElement>> ChildrenOf(IHTMLElement* element);
// Null when the element has no such collection.
ComPtr<IHTMLElementCollection> AllCollection(IHTMLElement* element);
ComPtr<IHTMLElementCollection> TagCollection(IHTMLElement* element, const std::wstring& tag);
ComPtr<IHTMLDocument2> DocumentOf(IHTMLElement* element);
// The attribute's string value, "undefined" when it is absent or not a string.
std::wstring Attribute(IHTMLElement* element, const std::wstring& name);
}  // namespace dom
