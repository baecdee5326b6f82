// Snapshots of the current page for building the content finders' test material: the cleaned page,
// the raw page and the text the user marked as the expected main content.
#pragma once

#include <string>

#include "output/OutputEntries.h"

inline constexpr const wchar_t* kSnapshotHighlightedMessage =
    L"There are contents highlighted on the page\nyou could continue editing the highlighted contents or save "
    L"after cancle highlight.";
inline constexpr const wchar_t* kSnapshotNoTextMessage = L"Can't get the contents on current page.";

// A fresh base name for one snapshot's files; empty when no GUID can be made.
std::wstring SnapshotBaseName();
// Every content-type declaration's charset made UTF-8, as the files are written.
std::string RewriteContentType(const std::string& markup);
