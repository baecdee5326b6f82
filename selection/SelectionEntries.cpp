#include "selection/SelectionEntries.h"

#include "selection/ClipSelection.h"

// Growing and shrinking the selection and finding the main content come with the selection model
// and the content finder; until then the selection stays as it is.
int SelectMore(ClipSelection&) { return 1; }
int SelectLess(ClipSelection&) { return 1; }
int AutoSelect(ClipSelection&) { return 1; }
