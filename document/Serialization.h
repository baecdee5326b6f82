// Turning page markup into clean markup through a detached document, and reading an element's
// markup and text.
#pragma once

#include <string>

#include "vl/mshtml.h"

// SerializeMarkup output modes.
inline constexpr int kSerializeDocument = 1;  // the whole document's markup
inline constexpr int kSerializeBody = 2;      // the body's inner markup (also any unknown mode)
inline constexpr int kSerializeClipped = 3;   // the marked items joined by a rule; else as 2

// The separator between marked items in kSerializeClipped output.
inline constexpr const wchar_t* kClipSeparator = L"<HR></HR>\r\n";

// markup parsed into a detached document (no script runs), URLs fixed against baseUrl, tags removed
// and the tree cleaned by the given flags (0 skips a step), then written out in the given mode.
// Empty when the detached document cannot be made.
// A detached document holding the parsed markup (no script runs, nothing is laid out); null on failure.
ComPtr<IHTMLDocument2> ParseDetached(const std::wstring& markup);

std::wstring SerializeMarkup(const std::wstring& baseUrl, const std::wstring& markup, LONG urlFlags, LONG tagFlags,
                             LONG cleanFlags, int mode);
// Carriage returns removed; line feeds outside <pre> blocks become spaces.
std::wstring NormalizeNewlines(const std::wstring& markup);

std::wstring GetInnerHTML(IHTMLElement* element);
std::wstring GetOuterHTML(IHTMLElement* element);
std::wstring GetInnerText(IHTMLElement* element);
// The element's own text: its direct text children, in order.
std::wstring GetOwnText(IHTMLElement* element);
