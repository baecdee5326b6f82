// How a browser turns a page's bytes into text, for every page the system reads: tabs, extraction,
// fetched pages. The order is the HTML standard's encoding sniffing: a byte order mark, the
// transport's charset, a <meta> declaration (the prescan of the first 1024 bytes, then the rest of
// the head, as a browser that meets a late declaration decodes the page again), and for pages that
// declare nothing: UTF-8 when the bytes are UTF-8, else a frequency detector's guess, else the
// machine's ANSI code page. Bytes that do not decode become U+FFFD one by one; the rest stays.
#pragma once

#include <string>
#include <string_view>

#include "vl/wintypes.h"

namespace vl {

enum class PageEncodingSource { ByteOrderMark, Transport, Prescan, Head, Utf8Bytes, Detector, Locale };

struct PageEncoding {
  UINT codePage = 1252;
  PageEncodingSource source = PageEncodingSource::Locale;
};

PageEncoding SniffPageEncoding(std::string_view bytes, std::string_view transportCharset = {});
// The page as UTF-8 (always well formed; a byte order mark is dropped).
std::string DecodePageToUtf8(std::string_view bytes, PageEncoding encoding);
std::string DecodePageToUtf8(std::string_view bytes, std::string_view transportCharset = {});
std::wstring DecodePage(std::string_view bytes, std::string_view transportCharset = {});

// The charset a Content-Type value names ("text/html; charset=UTF-8" -> "UTF-8"); empty for none.
std::string CharsetOfContentType(std::string_view contentType);

// Where the ANSI code page comes from for pages nothing else decides (the window layer sets it;
// windows-1252 until then).
void SetAnsiCodePageSource(UINT (*source)());

}  // namespace vl
