// Selection actions over one page. 1 when the page was left as it was, 2 when it was handled.
#pragma once

class ClipSelection;

int SelectMore(ClipSelection& selection);
int SelectLess(ClipSelection& selection);
// Finds the page's main content and selects it.
int AutoSelect(ClipSelection& selection);
