// Must not compile with the add-on's flags: the document tree is the platform's own.
#include "platform/html/Node.h"
int VlBoundaryProbe() { return 0; }
