// Must not compile with the add-on's flags: the platform's libraries keep their headers to themselves.
#include <cairo.h>
int VlBoundaryProbe() { return 0; }
