// Must be refused by the hosts' scan, written from the checkout's root as well.
#include "host/PageContextTable.h"
int VlBoundaryProbe() { return 0; }
