#include "output/OutputEntries.h"

// Snapshots, mail and OneNote come with their own code; until then nothing is saved or sent.
int SaveTestSnapshot(int) { return 1; }
int SendPageByEmail(int) { return 1; }
int SendPageToOneNote(int, const std::wstring&) { return 1; }
