// What in a page could run when a copy of it is shown by a browser: script elements, event handler
// attributes, script URLs in attributes a browser follows or loads, refreshes. Every copy we hand on
// (readable pages, fetched content, saved and printed markup, what a layout engine is given) is
// taken through these tests, so that nothing of a page ever runs.
#pragma once

#include <string_view>

#include "Node.h"

namespace vl::html {

// A URL that runs script when followed or loaded: javascript:, vbscript:, livescript: or a data: URL of
// a markup type, with the scheme read as the URL standard reads it (tabs and newlines anywhere
// dropped, leading and trailing controls and spaces trimmed, letter case ignored).
bool IsScriptUrl(std::wstring_view url);
// An attribute whose name (after any namespace prefix) starts with "on", in any letter case.
bool IsEventAttribute(std::wstring_view name);
// An attribute of e that must not reach a copy: an event handler, a script URL where a URL is read.
bool IsActiveAttribute(const Element& e, const Attribute& a);
// An element that must not reach a copy at all: script (any namespace), a refresh, an animation
// that writes a script URL or a handler.
bool IsActiveElement(const Element& e);
// Takes every active element and attribute out of root's subtree, root included (an active root
// loses its attributes and content).
void RemoveActiveContent(Node& root);

}  // namespace vl::html
