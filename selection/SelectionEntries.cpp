/*
 * Forwards each selection action to the ClipSelection passed in and returns its result unchanged.
 */
#include "selection/SelectionEntries.h"

#include "selection/ClipSelection.h"

int SelectMore(ClipSelection& selection) { return selection.SelectMore(); }
int SelectLess(ClipSelection& selection) { return selection.SelectLess(); }
int AutoSelect(ClipSelection& selection) { return selection.AutoSelect(); }
