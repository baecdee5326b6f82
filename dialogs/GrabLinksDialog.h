// The Grab Links dialog: the candidate links of a grab as a check list (first the page itself), with a
// proposed choice the user can reorder, check and uncheck. After OK Links() holds the checked rows in
// the order shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vl/windialogs.h"

inline constexpr int kGrabLinksDialogId = 222;
inline constexpr int kGrabLinksListId = 213;
inline constexpr int kGrabLinksUpId = 232;
inline constexpr int kGrabLinksDownId = 233;
inline constexpr int kGrabLinksCheckAllId = 234;
inline constexpr int kGrabLinksUncheckAllId = 235;
inline constexpr int kGrabLinksHideUncheckId = 236;
inline constexpr int kGrabLinksResetId = 237;

class GrabLinksDialog {
 public:
  using Link = std::pair<std::wstring, std::wstring>;  // (title, link)

  // withPageRow: the first row is the page itself, proposed only as the titles suggest; without
  // it every row is a link and proposed.
  explicit GrabLinksDialog(std::vector<Link> links, bool withPageRow = true);

  // IDOK or IDCANCEL.
  INT_PTR DoModal(HWND owner);

  // After OK the checked rows in list order; otherwise the input.
  const std::vector<Link>& Links() const { return links_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void Initialize(HWND dialog);
  void Fill(HWND list) const;
  void MoveSelected(HWND dialog, int step);
  static void UpdateButtons(HWND dialog);
  void CheckFolder(HWND list, int row) const;
  static void SetAllChecks(HWND list, bool checked);
  static void HideUnchecked(HWND dialog);
  void Accept(HWND dialog);
  bool Command(HWND dialog, int id);
  bool Notify(HWND dialog, const NMHDR& header);

  std::vector<Link> links_;
  bool withPageRow_;
};
