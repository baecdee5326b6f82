// Text at the edges: UTF-8 <-> wide strings, UTF-16 code-unit counts, Windows code pages (iconv).
#pragma once

#include <string>
#include <string_view>

#include "vl/wintypes.h"

namespace vl {

// Invalid UTF-8 sequences become U+FFFD; never throws.
std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
// The one UTF-8 encoder: surrogates and values past U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
void AppendUtf8(std::string& out, std::wstring_view wide);

// The length the add-on counts: UTF-16 code units (characters above U+FFFF count two).
std::size_t Utf16Length(std::wstring_view wide);
// Wide string <-> UTF-16 code units (for byte-exact formats such as REG_SZ data).
std::u16string ToUtf16(std::wstring_view wide);
std::wstring FromUtf16(std::u16string_view utf16);

// Windows code pages (1252, 932, 936, 949, 950, 65001, 28592, 20866, 1200 ...).
// False, and nothing written, when the code page is unknown or the bytes cannot be converted.
bool CodePageToWide(UINT codePage, std::string_view bytes, std::wstring* out);
bool WideToCodePage(UINT codePage, std::wstring_view wide, std::string* out);
// Lenient forms, as the system's own conversion calls behave without their strict flags: bytes that
// do not decode become U+FFFD; characters the code page lacks become fallback (UTF-8 text, "?" by
// default). *replaced tells whether that happened. False only for an unknown code page.
bool CodePageToWideLenient(UINT codePage, std::string_view bytes, std::wstring* out, bool* replaced = nullptr);
bool WideToCodePageLenient(UINT codePage, std::wstring_view wide, std::string* out, std::string_view fallback = "?",
                           bool* replaced = nullptr);
// The iconv name of a Windows code page, or empty when unknown.
std::string CodePageName(UINT codePage);
// Code page number of a charset label as browsers know them ("utf-8", "ISO-8859-1", "shift_jis"...); 0 if unknown.
UINT CodePageFromCharset(std::string_view label);

// ASCII-only case mapping, as the add-on's case-insensitive comparisons of names use.
std::wstring ToLowerAscii(std::wstring_view s);
std::wstring ToUpperAscii(std::wstring_view s);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace vl
