// Copying the page, or the highlighted parts of it, into the notes application as page XML.
#pragma once

#include <string>
#include <vector>

#include "output/OutputEntries.h"

inline constexpr const wchar_t* kOneNoteMissingMessage = L"Please install Micorosft Office OneNote 2007";
inline constexpr const wchar_t* kOneNoteGetPageMessage = L"Can't get page content from OneNote.";
inline constexpr const wchar_t* kOneNoteNewPageMessage = L"Can't create new page in OneNote.";
inline constexpr const wchar_t* kOneNoteUpdateMessage = L"Can't update page content to OneNote.";

// The page XML: with newPage the page settings and the title, then one outline per HTML block.
std::wstring OneNotePageXml(const std::wstring& pageId, bool newPage, const std::wstring& title,
                            const std::vector<std::wstring>& blocks);
