// Must be refused by the hosts' scan: a program that hosts the add-on includes none of its headers.
#include "../../../toolbar/CommandRouter.h"
int VlBoundaryProbe() { return 0; }
