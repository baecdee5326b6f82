// An inverting outline drawn on the screen in eleven steps from one rectangle to another, showing
// the user where Auto Select found the content. Each outline is drawn twice, so the screen is left
// as it was. Without a screen (vl::HasScreen) nothing is drawn and no time is spent.
#pragma once

#include "vl/wintypes.h"

void PlayZoomEffect(const RECT& from, const RECT& to, DWORD stepMilliseconds);
// The outline of step i of 0..10.
RECT ZoomStep(const RECT& from, const RECT& to, int i);
