// Which frames of a tab are pages the user works on. Advertising, tracking and helper frames are
// hidden or empty; giving them page contexts would make every command and dialog run once for each.
#pragma once

#include "vl/shdocvw.h"

// True for a frame's browser whose page shows nothing: its frame element is hidden (display none,
// visibility hidden, no width or height), or its page shows nothing: no text, no picture or
// plug-in (about:blank, an empty frame).
// A tab's top browser is never blank in this sense.
bool IsBlankOrHiddenFrame(IWebBrowser2* browser);
