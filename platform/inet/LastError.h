// Per-thread last error of the Windows stand-in. Declared here until the window library's system
// header carries it; the declarations match, so callers do not change when it moves.
#pragma once

#include "vl/wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
