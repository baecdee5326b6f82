// Browser controls inside control-host windows (the toolbar's page is one).
#pragma once

#include <vector>

#include "vl/winwindows.h"

namespace vl::ie {

class WebBrowser;

// The controls whose host window is a visible descendant of top, oldest first. Tab thread only.
std::vector<WebBrowser*> ControlsUnder(HWND top);

}  // namespace vl::ie
