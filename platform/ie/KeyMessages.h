// Key input as a tab's message loop hands it on: every key message for the window with the
// keyboard focus goes to the thread's message filters first, then to the accelerators of the
// page's own browser, and only then is it translated and dispatched.
#pragma once

#include "PageInput.h"
#include "vl/shdocvw.h"
#include "vl/winwindows.h"

namespace vl::ie {

// True when a filter or the accelerators used the message. active may be null.
bool DeliverKeyMessage(MSG msg, IOleInPlaceActiveObject* active);
// A key press on target: the held modifiers go down first and up last, as on a keyboard.
void TypeKey(HWND target, LONG keyCode, Modifiers mods, IOleInPlaceActiveObject* active, int repeats = 1);
// The modifiers the calling thread's key messages hold down at the moment.
Modifiers HeldModifiers();

}  // namespace vl::ie
