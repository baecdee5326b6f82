// Compiles: the platform's declarations and the add-on's own headers are what the add-on may see.
#include "settings/DataFolder.h"
#include "vl/html.h"
int VlBoundaryProbe() { return 0; }
