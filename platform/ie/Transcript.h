// What the browser itself shows goes into the UI driver's transcript beside boxes and menus:
// status text, prints, previews, its own context menu and shortcuts, browser bars.
#pragma once

#include <string>

namespace vl::ie {

void RecordBrowserEvent(const std::wstring& what, const std::wstring& detail);

}  // namespace vl::ie
