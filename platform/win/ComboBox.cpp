// The drop-down list: entries with item data, one selection; its window text is the selected entry.
#include <algorithm>
#include <cwchar>

#include "Controls.h"
#include "vl/text.h"

namespace vl::win {
namespace {

// The two lowest style bits hold the combo type as a number, not as separate flags. CBS_DROPDOWN
// is 2 and CBS_DROPDOWNLIST is 3, so testing a single bit would mix them up; both bits are masked
// and compared.
bool IsList(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST; }

bool StartsNoCase(const std::wstring& s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(std::wstring_view(s).substr(0, prefix.size()), prefix);
}

// Searches in a circle, beginning after start and trying start itself last. With three entries and
// start 1, the order is 2, 0, 1. A start of -1 or one past the list begins at entry 0. An empty
// list skips the loop, so the modulo never divides by zero.
LRESULT Find(const ComboData& d, WPARAM start, LPCWSTR text, bool exact) {
  if (!text) return CB_ERR;
  int n = static_cast<int>(d.entries.size());
  int first = static_cast<int>(static_cast<INT_PTR>(start));
  first = (first < 0 || first >= n) ? 0 : first + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const auto& t = d.entries[i].text;
    if (exact ? EqualsNoCase(t, text) : StartsNoCase(t, text)) return i;
  }
  return CB_ERR;
}

// Returns the index where the entry ended up. With sorted set, at is ignored and the entry goes
// before the first one that compares greater, so equal texts keep their order of arrival.
// Otherwise an index outside the list, such as the -1 from CB_ADDSTRING, means append.
int Insert(ComboData& d, int at, LPCWSTR text, bool sorted) {
  std::wstring s = text ? text : L"";
  if (sorted) {
    auto lower = ToLowerAscii(s);
    auto it = std::find_if(d.entries.begin(), d.entries.end(),
                           [&](const ComboData::Entry& e) { return ToLowerAscii(e.text) > lower; });
    at = static_cast<int>(it - d.entries.begin());
  } else if (at < 0 || at > static_cast<int>(d.entries.size())) {
    at = static_cast<int>(d.entries.size());
  }
  d.entries.insert(d.entries.begin() + at, ComboData::Entry{std::move(s), 0});
  // Keeps the same entry selected when its index moves: with selection 2, an insert at 1 makes it
  // 3. A selection of -1 stays, because at is not negative here.
  if (d.selection >= at) ++d.selection;
  return at;
}

// Takes no buffer size, so out must have room for the text plus the terminator; CB_GETLBTEXTLEN
// gives the length without it.
int CopyText(const std::wstring& t, LPWSTR out) {
  if (out) {
    std::wmemcpy(out, t.data(), t.size());
    out[t.size()] = 0;
  }
  return static_cast<int>(t.size());
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The state must exist before the lookup on the next line. Messages that arrive before
  // WM_NCCREATE find none and get default handling.
  if (msg == WM_NCCREATE) EnsureData<ComboData>(h);
  auto d = DataOf<ComboData>(h);
  if (!d) return DefWindowProcW(h, msg, wParam, lParam);
  int n = static_cast<int>(d->entries.size());
  int i = static_cast<int>(static_cast<INT_PTR>(wParam));
  bool sorted = (GetWindowLongPtrW(h, GWL_STYLE) & CBS_SORT) != 0;
  switch (msg) {
    case CB_ADDSTRING:
      return Insert(*d, -1, reinterpret_cast<LPCWSTR>(lParam), sorted);
    case CB_INSERTSTRING:
      // An explicit position wins over CBS_SORT, hence false rather than sorted.
      return Insert(*d, i, reinterpret_cast<LPCWSTR>(lParam), false);
    case CB_DELETESTRING:
      if (i < 0 || i >= n) return CB_ERR;
      d->entries.erase(d->entries.begin() + i);
      // Deleting the selected entry clears the selection; deleting one before it moves the index
      // down so that it still names the same entry.
      if (d->selection == i) d->selection = -1;
      else if (d->selection > i) --d->selection;
      return n - 1;
    case CB_RESETCONTENT:
      d->entries.clear();
      d->selection = -1;
      return 0;
    case CB_GETCOUNT:
      return n;
    case CB_GETCURSEL:
      return d->selection;
    case CB_SETCURSEL:
      // Passing -1 is the way to clear the selection; the result is CB_ERR even though the
      // clearing took effect.
      if (i < 0 || i >= n) {
        d->selection = -1;
        return CB_ERR;
      }
      d->selection = i;
      return i;
    case CB_GETLBTEXT:
      return (i < 0 || i >= n) ? CB_ERR : CopyText(d->entries[i].text, reinterpret_cast<LPWSTR>(lParam));
    case CB_GETLBTEXTLEN:
      return (i < 0 || i >= n) ? CB_ERR : static_cast<LRESULT>(d->entries[i].text.size());
    case CB_FINDSTRING:
      return Find(*d, wParam, reinterpret_cast<LPCWSTR>(lParam), false);
    case CB_FINDSTRINGEXACT:
      return Find(*d, wParam, reinterpret_cast<LPCWSTR>(lParam), true);
    case CB_SELECTSTRING: {
      LRESULT found = Find(*d, wParam, reinterpret_cast<LPCWSTR>(lParam), false);
      if (found != CB_ERR) d->selection = static_cast<int>(found);
      return found;
    }
    case CB_GETITEMDATA:
      return (i < 0 || i >= n) ? CB_ERR : d->entries[i].data;
    case CB_SETITEMDATA:
      if (i < 0 || i >= n) return CB_ERR;
      d->entries[i].data = lParam;
      return TRUE;
    case CB_SHOWDROPDOWN:
      return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (IsList(h)) {
        std::wstring t = d->selection >= 0 ? d->entries[d->selection].text : L"";
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out || wParam == 0) return 0;
        // wParam counts the terminator too: for "Hello" and wParam 4, three characters and the
        // zero are written. The check above rules out 0, which would wrap around in the
        // subtraction.
        std::size_t len = std::min<std::size_t>(t.size(), wParam - 1);
        std::wmemcpy(out, t.data(), len);
        out[len] = 0;
        return static_cast<LRESULT>(len);
      }
      break;
    case WM_SETTEXT:
      if (IsList(h)) {
        // Setting the text picks the entry that equals it apart from case; the -1 begins the
        // search at the first entry. Without a match the selection stays as it was.
        LRESULT found = Find(*d, static_cast<WPARAM>(-1), reinterpret_cast<LPCWSTR>(lParam), true);
        if (found == CB_ERR) return CB_ERR;
        d->selection = static_cast<int>(found);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

void RegisterComboBoxClass() { RegisterSystemClass(L"ComboBox", ComboProc); }

}  // namespace vl::win
