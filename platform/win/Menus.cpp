// Menus: a table of menus, items by command (searching submenus) or by position, and tracking.
#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>

#include "Errors.h"
#include "ModuleResources.h"
#include "ResourceScript.h"
#include "WindowManager.h"
#include "vl/uidriver.h"
#include "vl/winmenus.h"

using namespace vl::win;

namespace {

// Keeps menus in a table from handle to item list and implements the menu calls on top of it. A
// submenu is an entry of its own in the table, linked from its parent item by handle, so searches,
// destruction and snapshots recurse through those handles with a depth limit. Public calls take
// one shared lock around table access; item calls then use Locate to find the menu and index to
// work on. Tracking a popup flattens the menu into a snapshot, gets an answer from UiDriver,
// checks it against that snapshot and records the outcome.
struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  // A link by handle, null for a plain item. Removing the item does not by itself end the submenu;
  // DeleteMenu and Destroy do that explicitly.
  HMENU sub = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;
};
// Held by shared_ptr, so code that has looked a menu up can go on using its items after the table
// entry is erased, as Destroy does.
struct Menu {
  std::vector<MenuItem> items;
};

// Recursive because locked calls use other locking calls: GetMenuState calls GetMenuItemCount
// while it holds the lock.
std::recursive_mutex g_mutex;
std::map<std::uintptr_t, std::shared_ptr<Menu>>& Menus() {
  // Allocated once and not freed, so the table stays usable for calls made while static objects
  // are being destroyed at exit.
  static auto* menus = new std::map<std::uintptr_t, std::shared_ptr<Menu>>();
  return *menus;
}
std::uintptr_t g_nextMenu = 0x20000;

// The lock must be held by the caller. An unknown handle gives null and sets the last error, which
// some callers then replace with a more specific one.
std::shared_ptr<Menu> Get(HMENU h) {
  auto it = Menus().find(reinterpret_cast<std::uintptr_t>(h));
  if (it == Menus().end()) {
    SetLastError(kErrorInvalidMenuHandle);
    return nullptr;
  }
  return it->second;
}

HMENU NewMenu() {
  std::lock_guard lock(g_mutex);
  // The counter moves forward before use, so the first handle is 0x20004, and a destroyed menu's
  // handle is not handed out again for the next one.
  g_nextMenu += 4;
  Menus()[g_nextMenu] = std::make_shared<Menu>();
  return reinterpret_cast<HMENU>(g_nextMenu);
}

// The menu holding an item and the item's index there (by command the search enters submenus).
bool Locate(HMENU h, UINT item, bool byPosition, std::shared_ptr<Menu>* menu, std::size_t* index, int depth = 0) {
  auto m = Get(h);
  // The depth limit ends the search when submenus form a loop, which linking by handle permits.
  if (!m || depth > 32) return false;
  if (byPosition) {
    if (item >= m->items.size()) return false;
    *menu = m, *index = item;
    return true;
  }
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    // A separator cannot be found by command, whatever its id. An item is tested before its
    // submenu is entered, so with duplicate ids the first in display order wins. The outputs are
    // written only on success.
    if (m->items[i].id == item && !(m->items[i].type & MFT_SEPARATOR)) {
      *menu = m, *index = i;
      return true;
    }
    if (m->items[i].sub && Locate(m->items[i].sub, item, false, menu, index, depth + 1)) return true;
  }
  return false;
}

void Destroy(HMENU h, int depth = 0) {
  auto m = Get(h);
  if (!m || depth > 32) return;
  // Erased before the submenus are visited, so a loop back to this menu finds no entry and stops.
  // The local pointer m keeps the item list alive for the loop.
  Menus().erase(reinterpret_cast<std::uintptr_t>(h));
  for (auto& item : m->items)
    if (item.sub) Destroy(item.sub, depth + 1);
}

// Translates the MF_ flags of the older calls into a stored item. With MF_POPUP the value is a
// submenu handle and the id stays 0; otherwise it is the command id. MF_GRAYED and MF_DISABLED
// both become the one grayed state, and a separator drops its text.
MenuItem FromFlags(UINT flags, UINT_PTR idOrSub, LPCWSTR text) {
  MenuItem item;
  if (flags & MF_SEPARATOR) item.type = MFT_SEPARATOR;
  if (flags & MF_POPUP) item.sub = reinterpret_cast<HMENU>(idOrSub);
  else item.id = static_cast<UINT>(idOrSub);
  if (flags & (MF_GRAYED | MF_DISABLED)) item.state |= MFS_GRAYED;
  if (flags & MF_CHECKED) item.state |= MFS_CHECKED;
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  return item;
}

// Copies only the fields that fMask names, so the same code updates an existing item and fills a
// fresh one. MIIM_TYPE covers both type and text, except that a separator's text is left as it
// was. A null text pointer clears the text.
void Apply(MenuItem& item, const MENUITEMINFOW& info) {
  if (info.fMask & MIIM_STATE) item.state = info.fState;
  if (info.fMask & MIIM_ID) item.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) item.sub = info.hSubMenu;
  if (info.fMask & MIIM_DATA) item.data = info.dwItemData;
  if (info.fMask & (MIIM_FTYPE | MIIM_TYPE)) item.type = info.fType;
  if ((info.fMask & MIIM_STRING) || ((info.fMask & MIIM_TYPE) && !(info.fType & MFT_SEPARATOR)))
    item.text = info.dwTypeData ? info.dwTypeData : L"";
}

HMENU Build(const std::vector<MenuItemTemplate>& items, bool bar) {
  HMENU h = bar ? CreateMenu() : CreatePopupMenu();
  for (const auto& t : items) {
    if (t.separator) {
      AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = ((t.state & MFS_GRAYED) ? MF_GRAYED : 0) | ((t.state & MFS_CHECKED) ? MF_CHECKED : 0);
    // The child menu is built completely before its handle is appended, and children are popups
    // even when the top level is a bar.
    if (t.popup) AppendMenuW(h, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(Build(t.children, false)), t.text.c_str());
    else AppendMenuW(h, flags, t.id, t.text.c_str());
  }
  return h;
}

// Reduces a label to its visible name for comparison: "&Open\tCtrl+O" becomes "Open", and "Save &&
// Exit" becomes "Save & Exit".
std::wstring Plain(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] != L'&') continue;
    if (text[i] == L'&') ++i;     // "&&" shows one ampersand
    if (text[i] == L'\t') break;  // an accelerator hint is not part of the name
    out.push_back(text[i]);
  }
  return out;
}

// Flattens the tree in display order, a submenu's items directly after its title and one level
// deeper. File with Open inside, followed by Edit, gives depths 0, 1, 0; Choosable relies on this
// order to find parents.
void Snapshot(HMENU h, int depth, std::vector<vl::MenuItemSnapshot>* out) {
  auto m = Get(h);
  if (!m || depth > 32) return;
  for (const auto& item : m->items) {
    vl::MenuItemSnapshot s;
    s.depth = depth;
    s.id = item.id;
    s.text = item.text;
    s.separator = (item.type & MFT_SEPARATOR) != 0;
    s.checked = (item.state & MFS_CHECKED) != 0;
    s.grayed = (item.state & MFS_GRAYED) != 0;
    s.submenu = item.sub != nullptr;
    out->push_back(std::move(s));
    if (item.sub) Snapshot(item.sub, depth + 1, out);
  }
}

// The index in the snapshot of the item the answer names, or -1.
int Choose(const std::vector<vl::MenuItemSnapshot>& items, const vl::UiAnswer& answer) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& s = items[i];
    if (s.separator) continue;
    // A nonzero id decides alone and skips submenu titles. Otherwise the names are compared
    // without ampersands and accelerator hints, so an answer of "Open" finds "&Open\tCtrl+O". The
    // first match is taken.
    bool match = answer.id ? (s.id == static_cast<UINT>(answer.id) && !s.submenu) : Plain(s.text) == Plain(answer.text);
    if (match) return static_cast<int>(i);
  }
  return -1;
}

// A grayed item, a submenu title, or an item under a grayed submenu cannot be clicked.
bool Choosable(const std::vector<vl::MenuItemSnapshot>& items, int index) {
  const auto& s = items[index];
  if (s.grayed || s.submenu || s.separator) return false;
  int depth = s.depth;
  // Walks back through the ancestors: the nearest earlier entry with a smaller depth is the
  // parent, then the search goes on from its depth. From an item at depth 2 it checks one title at
  // depth 1 and one at depth 0; siblings are passed over.
  for (int i = index - 1; i >= 0 && depth > 0; --i)
    if (items[i].depth < depth) {
      if (items[i].grayed) return false;
      depth = items[i].depth;
    }
  return true;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(g_mutex);
  // Separates an unknown handle, which fails with the error set by Get, from a real one, whose
  // submenus are destroyed with it.
  if (!Get(menu)) return FALSE;
  Destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(g_mutex);
  // Looks in the table directly instead of through Get, so a mere test leaves the last error
  // unchanged.
  return Menus().count(reinterpret_cast<std::uintptr_t>(menu)) ? TRUE : FALSE;
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  if (!name) return nullptr;
  const Resource* r = FindModuleResource(module, ResourceName{4, L""}, ResourceName::FromPointer(name));
  std::vector<MenuItemTemplate> items;
  // A resource that is absent and one that cannot be parsed give the same error. No menu has been
  // created at this point, so there is nothing to undo.
  if (!r || !ParseMenuTemplate(r->bytes, &items)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Build(items, true);
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(g_mutex);
  auto m = Get(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(g_mutex);
  auto m = Get(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const auto& item = m->items[position];
  // An item that opens a submenu has no command to report, so it gives -1 like a bad position.
  return item.sub ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(g_mutex);
  auto m = Get(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  return m->items[position].sub;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!info || !Locate(menu, item, byPosition, &m, &i)) {
    // Replaces the invalid-handle error that Get may have set, so a bad menu and a missing item
    // look the same to the caller.
    SetLastError(kErrorMenuItemNotFound);
    return FALSE;
  }
  const auto& it = m->items[i];
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    // On input cch is the buffer size with the final zero, on output the length without it. "Open"
    // with cch 3 yields "Op" and cch 2. Without a buffer, or with cch 0, the full length is
    // returned so the caller can allocate one more than that.
    if (info->dwTypeData && info->cch > 0) {
      std::size_t n = std::min<std::size_t>(it.text.size(), info->cch - 1);
      std::wmemcpy(info->dwTypeData, it.text.data(), n);
      info->dwTypeData[n] = 0;
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!info || !Locate(menu, item, byPosition, &m, &i)) {
    SetLastError(kErrorMenuItemNotFound);
    return FALSE;
  }
  Apply(m->items[i], *info);
  return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard lock(g_mutex);
  auto target = Get(menu);
  if (!info || !target) return FALSE;
  std::shared_ptr<Menu> m = target;
  std::size_t at = target->items.size();
  if (byPosition) {
    // A position past the end is clamped, so 0xFFFFFFFF appends. In the by-command case m may
    // become a submenu, and the new item goes in front of the command found there.
    at = std::min<std::size_t>(item, target->items.size());
  } else if (!Locate(menu, item, false, &m, &at)) {
    m = target, at = target->items.size();  // no such command: the item goes at the end
  }
  MenuItem fresh;
  Apply(fresh, *info);
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  std::lock_guard lock(g_mutex);
  auto m = Get(menu);
  if (!m) return FALSE;
  m->items.push_back(FromFlags(flags, idOrSubmenu, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  std::lock_guard lock(g_mutex);
  auto target = Get(menu);
  if (!target) return FALSE;
  std::shared_ptr<Menu> m = target;
  std::size_t at = target->items.size();
  // Same placement rule as InsertMenuItemW: a position is clamped to the end, and a command is
  // searched for in submenus too, with the end of the given menu as the fallback.
  if (flags & MF_BYPOSITION) at = std::min<std::size_t>(position, target->items.size());
  else if (!Locate(menu, position, false, &m, &at)) m = target, at = target->items.size();
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), FromFlags(flags, idOrSubmenu, text));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, position, (flags & MF_BYPOSITION) != 0, &m, &i)) return FALSE;
  // The whole item is replaced, not merged: a check mark or grayed state survives only if flags
  // repeats it, and the item data returns to 0.
  m->items[i] = FromFlags(flags, idOrSubmenu, text);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, position, (flags & MF_BYPOSITION) != 0, &m, &i)) {
    SetLastError(kErrorMenuItemNotFound);
    return FALSE;
  }
  // Read before the erase, which destroys the item holding the handle. Unlike RemoveMenu, this
  // call also destroys the submenu and those below it.
  HMENU sub = m->items[i].sub;
  m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(i));
  if (sub) Destroy(sub);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, position, (flags & MF_BYPOSITION) != 0, &m, &i)) {
    SetLastError(kErrorMenuItemNotFound);
    return FALSE;
  }
  // Only the item goes. Its submenu stays in the table and its handle remains valid, so the caller
  // can attach it elsewhere or must destroy it.
  m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(i));
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &m, &i)) return static_cast<DWORD>(-1);
  auto& it = m->items[i];
  // The previous state is taken before the change because it is the return value; -1 is kept for
  // an item that was not found.
  DWORD old = (it.state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  it.state = (flags & MF_CHECKED) ? (it.state | MFS_CHECKED) : (it.state & ~MFS_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &m, &i)) return -1;
  auto& it = m->items[i];
  // Nonzero if the item was grayed before, 0 if it was enabled; the -1 above tells a missing item
  // from both.
  BOOL old = static_cast<BOOL>(it.state & MFS_GRAYED);
  it.state = (flags & (MF_GRAYED | MF_DISABLED)) ? (it.state | MFS_GRAYED) : (it.state & ~MFS_GRAYED);
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &m, &i)) return static_cast<UINT>(-1);
  const auto& it = m->items[i];
  UINT state = (it.state & (MFS_CHECKED | MFS_GRAYED)) | (it.type & MFT_SEPARATOR);
  // For a submenu the item count goes above the low byte of flags: five items add 5 << 8 = 0x500
  // to MF_POPUP and the state bits.
  if (it.sub) state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it.sub)) << 8);
  return state;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
  std::lock_guard lock(g_mutex);
  std::shared_ptr<Menu> m;
  std::size_t i = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &m, &i)) return 0;
  const auto& text = m->items[i].text;
  // Without a usable buffer the full length is returned, so a caller can measure first. With one,
  // at most size - 1 characters are copied and counted.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  if (!IsMenu(menu)) {
    SetLastError(kErrorInvalidMenuHandle);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent before the snapshot and without the lock, so the owner can check, gray or add items in
  // its handler and the snapshot shows the result.
  if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  vl::TranscriptEntry entry;
  entry.kind = vl::TranscriptEntry::Kind::Menu;
  entry.style = flags;
  entry.at = POINT{x, y};
  {
    // The lock covers just the copy. Waiting for an answer below happens without it, so other
    // threads can use menus meanwhile.
    std::lock_guard lock(g_mutex);
    Snapshot(menu, 0, &entry.items);
  }
  UINT chosen = 0;
  // A prepared answer is taken first; the person is asked only when there is none. With no answer
  // from either, chosen stays 0 and the menu counts as dismissed.
  auto answer = vl::UiDriver::Instance().TakeAnswer(vl::UiAnswer::Kind::Menu, &entry.note);
  if (!answer) answer = vl::UiDriver::Instance().AskPerson(vl::UiAnswer::Kind::Menu, entry);
  entry.scripted = answer.has_value();
  if (answer) {
    // Matching and the final id both use the snapshot, so a change to the menu while waiting
    // cannot alter what was chosen. An unmatched or unclickable answer leaves chosen at 0 and says
    // why in the note.
    int index = Choose(entry.items, *answer);
    std::wstring named = answer->id ? std::to_wstring(answer->id) : L"\"" + answer->text + L"\"";
    if (index < 0) entry.note = L"no item " + named + L"; menu dismissed";
    else if (!Choosable(entry.items, index)) entry.note = L"item " + named + L" cannot be chosen; menu dismissed";
    else chosen = entry.items[index].id;
  }
  entry.result = chosen;
  vl::UiDriver::Instance().Record(std::move(entry));
  // With TPM_RETURNCMD the caller gets the id itself and no WM_COMMAND is sent. Otherwise the
  // command is posted, so the owner handles it after this call has returned, and the result only
  // tells whether something was chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

namespace vl {
// Counts submenus as well, since each has its own table entry.
std::size_t MenuCount() {
  std::lock_guard lock(g_mutex);
  return Menus().size();
}
}  // namespace vl
