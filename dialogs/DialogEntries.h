// The dialogs the toolbar opens. 1 when no dialog ran, 2 when one did.
#pragma once

int RunOptionsDialog(int browserIndex);
int RunAboutDialog(int browserIndex);
int RunGrabLinksDialog(int browserIndex);
int RunRemovalsDialog(int browserIndex);
