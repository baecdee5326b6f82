#include "toolbar/ToolboxEntries.h"

// The toolbar window is written with the toolbar page; until then no toolbar is created.
int CreateOrShowToolbox(int) { return 1; }
void HideToolbox(int) {}
int ReloadToolbox(int, const std::wstring&) { return 1; }
