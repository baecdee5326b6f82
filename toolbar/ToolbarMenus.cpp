/*
 * Turns clicks on the toolbar page into popup menus, and the chosen entry into a command URL for
 * the tab. A click is resolved to the deepest element under the pointer, then followed outwards to
 * the nearest "menu" attribute, which picks the menu. Page-style and page-defined menus number
 * their entries in list order, so the id that tracking returns leads back to the list and to the
 * command. Navigation comes last, after the menu handle is destroyed, because the command may
 * destroy the toolbar that toolbox_ refers to.
 */
#include "toolbar/ToolbarMenus.h"

#include <algorithm>

#include "commands/PageStyles.h"
#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "host/ToolbarNavigation.h"
#include "selection/ClipSelection.h"
#include "settings/LanguagePack.h"
#include "toolbar/MenuBuilders.h"
#include "toolbar/Toolbox.h"
#include "toolbar/ToolboxMenu.h"

namespace {

// Entry i of a list has the id kFirstEntry + i. Starting above zero keeps the 0 of a dismissed
// menu apart from entry 0.
constexpr UINT kFirstEntry = 10000;
// TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of sending WM_COMMAND to the
// owner window.
constexpr UINT kTrackFlags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL;
// Definitions that name others level after level multiply their entries: the OPTION elements read
// for one menu are limited, as a longer menu is unusable and collecting on would stall the tab.
constexpr std::size_t kMaxOptionsRead = 1000;

ComPtr<IHTMLElement> ParentOf(IHTMLElement* e) {
  ComPtr<IHTMLElement> parent;
  e->get_parentElement(parent.put());
  return parent;
}

// The deepest element under the event's point inside its source element, or null without a source.
ComPtr<IHTMLElement> PointedElement(IHTMLEventObj* event) {
  ComPtr<IHTMLElement> source;
  if (FAILED(event->get_srcElement(source.put())) || !source) return nullptr;
  LONG x = 0, y = 0;
  event->get_clientX(&x);
  event->get_clientY(&y);
  auto e = ElementAtPoint(source.get(), x, y);
  return e ? e : source;
}

// With 3 entries the ids 10000 to 10002 pass; the 0 of a dismissed menu fails, and so does every
// id when the list is empty.
bool InRange(UINT id, std::size_t count) { return id >= kFirstEntry && id < kFirstEntry + count; }

}  // namespace

int ToolbarMenus::OnClick(IHTMLEventObj* event) {
  for (ComPtr<IHTMLElement> e = PointedElement(event); e; e = ParentOf(e.get())) {
    const std::wstring menu = GetProperty(e.get(), L"menu", kPropertyAttribute);
    std::wstring align = GetProperty(e.get(), L"menu_align", kPropertyAttribute);
    // Both an empty value and kUndefined count as no attribute, here and for "menu" below.
    if (align.empty() || align == kUndefined) align = L"right";
    // The two built-in names are tested first, so a page definition with the id "setting" or
    // "pagestyle" is not reached from a click.
    if (menu == L"setting") return ShowSettingMenu(event);
    if (menu == L"pagestyle") return ShowPageStyleMenu(event, align);
    if (!menu.empty() && menu != kUndefined) return ShowPageMenu(event, menu, align);
  }
  return 1;
}

int ToolbarMenus::OnContextMenu(IHTMLEventObj* event) {
  ComPtr<IHTMLElement> pointed = PointedElement(event);
  if (!pointed) return 1;
  // The whole ancestor chain is checked before a menu opens, so a right click on an image inside a
  // link still goes on to the link.
  for (ComPtr<IHTMLElement> e = pointed; e; e = ParentOf(e.get()))
    if (GetTagName(e.get()) == L"a") return 1;
  LONG sx = 0, sy = 0;
  event->get_screenX(&sx);
  event->get_screenY(&sy);
  return ShowToolboxMenu(sx, sy);
}

int ToolbarMenus::ShowToolboxMenu(int x, int y) { return ToolboxMenu(toolbox_).Show(x, y); }

int ToolbarMenus::ShowSettingMenu(IHTMLEventObj* event) {
  RECT r;
  if (!ClickedRect(event, &r)) return 1;
  return ShowToolboxMenu(r.right, r.bottom);
}

int ToolbarMenus::ShowPageStyleMenu(IHTMLEventObj* event, const std::wstring& align) {
  RECT r;
  if (!ClickedRect(event, &r)) return 1;
  const std::vector<std::wstring> names = PageStyles::Instance().GetStyleNames();
  // Backslashes in a style name make the sub-levels. The index in names, not the visible label,
  // ties an id to its style: id 10002 is names[2].
  HMENU menu = BuildTreeMenu(names, L"", kFirstEntry, L'\\');
  // Without a menu the click still counts as taken, so the element's own action does not run.
  if (!menu) return 0;
  LanguagePack::Instance().LocalizeMenu(menu, L"Menu::PageStyle");
  const UINT id = TrackBelow(menu, r, align);
  DestroyMenu(menu);
  // The full name, separators included, is the style's name.
  if (InRange(id, names.size()))
    NavigateTabToCommand(std::wstring(kToolbarUrlPrefix) + L"format/" + names[id - kFirstEntry]);
  return 0;
}

int ToolbarMenus::ShowPageMenu(IHTMLEventObj* event, const std::wstring& name, const std::wstring& align) {
  RECT r;
  if (!ClickedRect(event, &r)) return 1;
  std::vector<std::wstring> labels, values;
  // The result is not needed: a missing definition leaves both lists empty, and then InRange
  // accepts no id. The lists run in parallel, so a label's index is also its command's index.
  CollectMenuOptions(name, &labels, &values);
  HMENU menu = BuildTreeMenu(labels, L"", kFirstEntry, L'/');
  if (!menu) return 0;
  LanguagePack::Instance().LocalizeMenu(menu, L"Menu::" + name);
  // The current selection mode shows checked and cannot be chosen again, unless it holds a sub-level.
  const std::wstring mode = ModeValue();
  // A mode that no option's value names leaves the menu unmarked.
  auto current = std::find(values.begin(), values.end(), mode);
  if (current != values.end()) {
    const std::size_t k = static_cast<std::size_t>(current - values.begin());
    const bool holder = k + 1 < values.size() && values[k + 1].rfind(values[k] + L"/", 0) == 0;
    SetMenuItemState(menu, kFirstEntry + static_cast<UINT>(k), holder ? MFS_CHECKED : MFS_CHECKED | MFS_GRAYED);
  }
  const UINT id = TrackBelow(menu, r, align);
  DestroyMenu(menu);
  if (InRange(id, values.size())) NavigateTabToCommand(std::wstring(kToolbarUrlPrefix) + values[id - kFirstEntry]);
  return 0;
}

int ToolbarMenus::CollectMenuOptions(const std::wstring& name, std::vector<std::wstring>* labels,
                                     std::vector<std::wstring>* values) {
  Collecting state;
  // One budget serves the definition and the sub-definitions it leads to, so nesting cannot
  // multiply the limit.
  state.budget = kMaxOptionsRead;
  return Collect(name, labels, values, &state);
}

int ToolbarMenus::Collect(const std::wstring& name, std::vector<std::wstring>* labels,
                          std::vector<std::wstring>* values, Collecting* state) {
  auto doc = toolbox_.PageDocument();
  auto doc3 = doc ? doc.As<IHTMLDocument3>() : nullptr;
  ComPtr<IHTMLElement> definition;
  if (!doc3 || FAILED(doc3->getElementById(name, definition.put())) || !definition) return -1;
  auto element2 = definition.As<IHTMLElement2>();
  ComPtr<IHTMLElementCollection> options;
  if (!element2 || FAILED(element2->getElementsByTagName(L"option", options.put())) || !options) return 0;
  LONG length = 0;
  options->get_length(&length);
  // Pushed only after the early returns, so each push is matched by the pop at the end and the
  // chain holds just the definitions still open.
  state->chain.push_back(name);
  for (LONG i = 0; i < length && state->budget > 0; ++i) {
    // Counted before the item is looked at, so items that are no elements use up budget too.
    --state->budget;
    ComPtr<IDispatch> item;
    options->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto option = item.As<IHTMLElement>();
    if (!option) continue;
    std::wstring label;
    option->get_innerText(&label);
    labels->push_back(label);
    values->push_back(GetProperty(option.get(), L"value", kPropertyAttribute));
    const std::wstring sub = GetProperty(option.get(), L"menu", kPropertyAttribute);
    // A definition that leads back to one being collected is cut off there; deeper levels than the
    // tree menu holds are never shown.
    if (sub.empty() || state->chain.size() >= static_cast<std::size_t>(kMaxMenuLevels) ||
        std::find(state->chain.begin(), state->chain.end(), sub) != state->chain.end())
      continue;
    std::vector<std::wstring> subLabels, subValues;
    // Skips a sub-definition that is missing (-1) or has no options (0); the entry itself stays in
    // the lists.
    if (Collect(sub, &subLabels, &subValues, state) <= 0) continue;
    for (std::size_t j = 0; j < subLabels.size(); ++j) {
      // Each level adds its own label in front: "Zoom/In" from a sub-definition becomes
      // "View/Zoom/In" under "View". The command is taken over unchanged.
      labels->push_back(label + L"/" + subLabels[j]);
      values->push_back(subValues[j]);
    }
  }
  state->chain.pop_back();
  // Counts this definition's own options, not the entries added, even when the budget ended the
  // loop early.
  return length;
}

void ToolbarMenus::NavigateTabToCommand(const std::wstring& url) {
  // Like a toolbar link: the tab's browser gets the URL; the command may destroy the toolbar.
  ForwardToolbarCommand(ComPtr<IWebBrowser2>(toolbox_.ieBrowser()), url);
}

// Screen minus client coordinates of the same event give the page's origin on the screen: client
// (12, 8) and screen (512, 108) give the offset (500, 100).
bool ToolbarMenus::ClickedRect(IHTMLEventObj* event, RECT* out) {
  ComPtr<IHTMLElement> e = PointedElement(event);
  if (!e) return false;
  LONG cx = 0, cy = 0, sx = 0, sy = 0;
  event->get_clientX(&cx);
  event->get_clientY(&cy);
  event->get_screenX(&sx);
  event->get_screenY(&sy);
  *out = ElementRect(e.get(), sx - cx, sy - cy, 0);
  return true;
}

UINT ToolbarMenus::TrackBelow(HMENU menu, const RECT& r, const std::wstring& align) {
  const bool left = align == L"left";
  // TPM_RIGHTALIGN puts the menu's right edge at the given x, which is why r.right goes with it.
  // Any value but "left" aligns right.
  const UINT flags = kTrackFlags | (left ? 0 : TPM_RIGHTALIGN);
  return static_cast<UINT>(
      TrackPopupMenu(menu, flags, left ? r.left : r.right, r.bottom, 0, toolbox_.window(), nullptr));
}

std::wstring ToolbarMenus::ModeValue() {
  // The first page of the tab tells the mode the toolbar works in.
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(BrowserTable::FindBrowser(toolbox_.ieBrowser()));
  ClipSubContext* page = browser ? PageContextTable::Slot(PageContextTable::FindPageByBrowser(browser.get())) : nullptr;
  // A missing page or selection counts as mode 0 and gives the default. The strings must equal the
  // option values in the page's menu for ShowPageMenu to mark one.
  switch (page && page->selection ? page->selection->Mode() : 0) {
    case 1:
      return L"mode-track";
    case 2:
      return L"mode-text";
    case 3:
      return L"mode-rect";
    default:
      return L"mode-default";
  }
}
