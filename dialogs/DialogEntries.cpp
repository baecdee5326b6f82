#include "dialogs/DialogEntries.h"

// Options, About and Grab Links dialogs come with their templates; until then none is shown.
int RunOptionsDialog(int) { return 1; }
int RunAboutDialog(int) { return 1; }
int RunGrabLinksDialog(int) { return 1; }
