// The handlers of the page-editing commands: each checks what its command needs, then runs one
// command per page context of the tab. 1: nothing was done; 2: handled.
#pragma once

#include <string>
#include <vector>

class ClipSubContext;
struct Removal;

// Some page context of the tab has selected items.
bool HasSelection(int browserIndex);

int UndoHandler(int browserIndex);
int RedoHandler(int browserIndex);
int DeleteHandler(int browserIndex);
int IsolateHandler(int browserIndex);
int GrabHandler(int browserIndex);
int GrabLinkHandler(int browserIndex);
int RemoveImagesHandler(int browserIndex);
int RemoveBackgroundHandler(int browserIndex);
int RemoveStyleHandler(int browserIndex);
int ChangeWidthHandler(int browserIndex, const std::wstring& width);
int FontTypeHandler(int browserIndex, const std::wstring& family);
int FontSizeHandler(int browserIndex, const std::wstring& size);
int FontWeightHandler(int browserIndex, const std::wstring& weight);
int FormatHandler(int browserIndex, const std::wstring& pageStyle);
// The tab's removal list as Restore numbers it (from 1): each entry with its page.
struct ListedRemoval {
  ClipSubContext* page;
  Removal* entry;
};
std::vector<ListedRemoval> TabRemovals(int browserIndex);
// Puts back removal N (from 1) of the tab's list as an undoable command.
int RestoreHandler(int browserIndex, const std::wstring& number);
// Keeps the removals made by hand on the tab's page for its site, and says how it went.
int RememberHandler(int browserIndex);
// Hides again on the tab's page what its site's removals keep, and says how many and what was skipped.
int ApplyRememberedHandler(int browserIndex);
int PrintHandler(int browserIndex);
int PrintPreviewHandler(int browserIndex);

inline constexpr const wchar_t* kSelectContentMessage = L"Please select content before execute this operation.";
inline constexpr const wchar_t* kNotReadableMessage = L"Please 'Auto' or 'Isolate' before execute this operation.";
