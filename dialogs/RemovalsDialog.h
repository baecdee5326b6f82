// The Removed Content dialog: what the removing commands took from the tab's pages (kind, first
// words, size), numbered as Restore counts them, with Restore for the chosen entry. Each Restore is
// an ordinary undoable command; the list shows its effect at once.
#pragma once

#include <string>
#include <vector>

#include "vl/windialogs.h"

inline constexpr int kRemovalsDialogId = 245;
inline constexpr int kRemovalsListId = 246;
inline constexpr int kRemovalsRestoreId = 247;

class RemovalsDialog {
 public:
  explicit RemovalsDialog(int browserIndex) : browserIndex_(browserIndex) {}
  // IDCANCEL when closed.
  INT_PTR DoModal(HWND parent);

  // The rows as the list shows them: kind (", restored" once restored), first words, size.
  struct Row {
    std::wstring kind, firstWords, size;
    bool restorable = false;
  };
  std::vector<Row> Rows() const;

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Initialize(HWND dialog);
  void Fill(HWND dialog);
  void UpdateButtons(HWND dialog) const;
  void RestoreSelected(HWND dialog);

  int browserIndex_;
  std::vector<Row> rows_;
};

// The "command-toolbar-removals" action: the dialog over the tab's browser. Always 2.
int RunRemovals(int browserIndex);
