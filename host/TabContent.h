// What the output commands take from a tab: the first page of the tab (in page-context order) that
// has the value, or the text selection of all its pages. The tab is named by its browser index.
// Tab thread only.
#pragma once

#include <string>

#include "vl/mshtml.h"

std::wstring GetTabUrl(int browserIndex);
std::wstring GetTabTitle(int browserIndex);
// The whole page's markup, serialized with these flags.
std::wstring GetTabMarkup(int browserIndex, LONG urlFlags, LONG tagFlags, LONG cleanFlags);
// The page's marked items (or its body) serialized with these flags.
std::wstring GetTabClipMarkup(int browserIndex, LONG urlFlags, LONG tagFlags, LONG cleanFlags);
std::wstring GetTabText(int browserIndex);
// The browser's own text selection over all the tab's pages, joined in page order.
std::wstring GetTabSelectionMarkup(int browserIndex);
std::wstring GetTabSelectionText(int browserIndex);
