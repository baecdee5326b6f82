// Keyboard focus, the active window and mouse capture belong to a thread, as on the real system.
#pragma once

#include "vl/wintypes.h"

namespace vl::win {
// A window being destroyed stops being the focus, active or capture window of every thread.
void ForgetFocusAndCapture(HWND hwnd);
}  // namespace vl::win
