// The command history of a tab as a whole: every page context of the tab (its page and its frames).
#pragma once

namespace TabHistory {
// True when some page context of the tab's browser can undo / redo / shows a readable page.
bool CanUndo(int browserIndex);
bool CanRedo(int browserIndex);
bool HasReadablePage(int browserIndex);
}  // namespace TabHistory
