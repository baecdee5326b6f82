// One entry of a page's selection. The selection code adds the kinds of items (element, rectangle,
// text) as they are built; the command framework only copies items and reads their element.
#pragma once

#include "vl/mshtml.h"

struct ClipItem {
  ComPtr<IHTMLElement> element;
};

// The user's selection mode on a page.
enum SelectMode : int { SelectModeDefault = 0, SelectModeTrack = 1, SelectModeText = 2, SelectModeRect = 3 };
