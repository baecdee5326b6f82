#include "toolbar/WebLinkEntries.h"

// The help, update and home links come with the toolbar's web links; until then nothing opens.
int OpenHelpPage(int) { return 1; }
int OpenUpdatePage(int) { return 1; }
int OpenHomePage(int) { return 1; }
