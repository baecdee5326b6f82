// Found by the compiler in a system folder, refused by the scan.
#include <sqlite3.h>
int VlBoundaryProbe() { return 0; }
