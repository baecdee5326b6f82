// Links from the toolbar to the product's web pages: the configured server, the page and the
// library's product name and version.
#pragma once

#include <optional>
#include <string>

// server + page + product name + "&version=" + product version, or nothing when the library's
// version block cannot be read. The server is used as stored: a missing "/" is not added.
std::optional<std::wstring> ProductPageUrl(const std::wstring& page);

// Navigates the tab's browser to the page; in a new tab when newTab. Always 2 (handled).
int OpenProductPage(int browserIndex, const std::wstring& page, bool newTab);
