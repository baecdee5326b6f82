#include "toolbar/ToolbarMenus.h"

#include <algorithm>

#include "commands/PageStyles.h"
#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "host/BrowserTable.h"
#include "host/PageContextTable.h"
#include "host/ToolbarNavigation.h"
#include "selection/ClipSelection.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/LanguagePack.h"
#include "settings/Settings.h"
#include "toolbar/Toolbox.h"
#include "vl/winsystem.h"

namespace {

constexpr UINT kToolboxMenuId = 209;
constexpr UINT kThemesItem = 32814, kLanguagesItem = 32785;
constexpr UINT kFirstEntry = 10000, kFirstLanguage = 13000, kDefaultLanguage = 12999;
constexpr UINT kTrackFlags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL;
constexpr int kMaxLevels = 10;
constexpr const wchar_t* kSeparator = L"-----";

HMODULE ThisModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &self);
  return self;
}

void Append(HMENU menu, const std::wstring& label, UINT id) {
  if (label == kSeparator) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  else AppendMenuW(menu, MF_STRING, id, label.c_str());
}

void SetState(HMENU menu, UINT id, UINT state) {
  MENUITEMINFOW info;
  info.fMask = MIIM_STATE;
  info.fState = state;
  SetMenuItemInfoW(menu, id, FALSE, &info);
}

void SetSubmenu(HMENU menu, UINT id, HMENU sub) {
  MENUITEMINFOW info;
  info.fMask = MIIM_SUBMENU;
  info.hSubMenu = sub;
  SetMenuItemInfoW(menu, id, FALSE, &info);
}

std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::vector<std::wstring> ThemeNames() {
  std::vector<std::wstring> names;
  for (const std::wstring& path : ListFolders(WithSeparator(DataFolder(L"resources")) + L"toolbar\\", false))
    names.push_back(FileNameOfPath(path));
  return names;
}

std::wstring ModeValue(IWebBrowser2* ieBrowser) {
  int index = BrowserTable::FindBrowser(ieBrowser);
  ComPtr<IWebBrowser2> browser = BrowserTable::BrowserAt(index);
  ClipSubContext* page = browser ? PageContextTable::Slot(PageContextTable::FindPageByBrowser(browser.get())) : nullptr;
  int mode = page && page->selection ? page->selection->Mode() : 0;
  switch (mode) {
    case 1: return L"mode-track";
    case 2: return L"mode-text";
    case 3: return L"mode-rect";
    default: return L"mode-default";
  }
}

}  // namespace

HMENU BuildNameMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first) {
  if (names.empty()) return nullptr;
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < names.size(); ++i) {
    Append(menu, names[i], first + static_cast<UINT>(i));
    if (names[i] != kSeparator && names[i] == current) SetState(menu, first + static_cast<UINT>(i), MFS_CHECKED);
  }
  return menu;
}

HMENU BuildTreeMenu(const std::vector<std::wstring>& names, const std::wstring& current, UINT first, wchar_t sep) {
  auto levelOf = [sep](const std::wstring& n) { return static_cast<int>(std::count(n.begin(), n.end(), sep)); };
  auto labelOf = [sep](const std::wstring& n) {
    std::size_t at = n.rfind(sep);
    std::wstring tail = at == std::wstring::npos ? n : n.substr(at + 1);
    return tail.empty() ? n : tail;
  };
  if (names.empty() || levelOf(names[0]) != 0) return nullptr;
  HMENU menus[kMaxLevels] = {CreatePopupMenu()};
  int previous = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const UINT id = first + static_cast<UINT>(i);
    const int level = levelOf(names[i]);
    if (level >= kMaxLevels || level > previous + 1) continue;
    if (level == previous + 1) {
      menus[level] = CreatePopupMenu();
      SetSubmenu(menus[previous], id - 1, menus[level]);
    }
    Append(menus[level], labelOf(names[i]), id);
    if (names[i] == current) SetState(menus[level], id, MFS_CHECKED);
    previous = level;
  }
  return menus[0];
}

int ToolbarMenus::OnClick(IHTMLEventObj* event) {
  ComPtr<IHTMLElement> source;
  if (FAILED(event->get_srcElement(source.put())) || !source) return 1;
  LONG x = 0, y = 0;
  event->get_clientX(&x);
  event->get_clientY(&y);
  for (ComPtr<IHTMLElement> e = ElementAtPoint(source.get(), x, y); e;) {
    const std::wstring menu = GetProperty(e.get(), L"menu", kPropertyAttribute);
    std::wstring align = GetProperty(e.get(), L"menu_align", kPropertyAttribute);
    if (align.empty() || align == kUndefined) align = L"right";
    if (menu == L"setting") {
      RECT r;
      if (!ClickedRect(event, &r)) return 1;
      return ShowToolboxMenu(r.right, r.bottom);
    }
    if (menu == L"pagestyle") return ShowPageStyleMenu(event, align);
    if (!menu.empty() && menu != kUndefined) return ShowPageMenu(event, menu, align);
    ComPtr<IHTMLElement> parent;
    e->get_parentElement(parent.put());
    e = parent;
  }
  return 1;
}

int ToolbarMenus::OnContextMenu(IHTMLEventObj* event) {
  ComPtr<IHTMLElement> source;
  if (FAILED(event->get_srcElement(source.put())) || !source) return 1;
  LONG x = 0, y = 0;
  event->get_clientX(&x);
  event->get_clientY(&y);
  for (ComPtr<IHTMLElement> e = ElementAtPoint(source.get(), x, y); e;) {
    if (GetTagName(e.get()) == L"a") return 1;
    ComPtr<IHTMLElement> parent;
    e->get_parentElement(parent.put());
    e = parent;
  }
  LONG sx = 0, sy = 0;
  event->get_screenX(&sx);
  event->get_screenY(&sy);
  return ShowToolboxMenu(sx, sy);
}

int ToolbarMenus::ShowToolboxMenu(int x, int y) {
  HMENU resource = LoadMenuW(ThisModule(), MAKEINTRESOURCEW(kToolboxMenuId));
  HMENU popup = resource ? GetSubMenu(resource, 0) : nullptr;
  if (!popup) {
    if (resource) DestroyMenu(resource);
    return 1;
  }
  LanguagePack& pack = LanguagePack::Instance();
  pack.LocalizeMenu(popup, L"Menu::Toolbox");
  const std::vector<std::wstring> themes = ThemeNames();
  if (HMENU m = BuildNameMenu(themes, toolbox_.themeName, kFirstEntry)) SetSubmenu(popup, kThemesItem, m);
  else DeleteMenu(popup, kThemesItem, MF_BYCOMMAND);
  const std::vector<std::wstring> languages = ListLanguages();
  if (HMENU m = BuildNameMenu(languages, pack.Name(), kFirstLanguage)) {
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING | (pack.Name().empty() ? MF_CHECKED : 0), kDefaultLanguage, L"Default");
    SetSubmenu(popup, kLanguagesItem, m);
  } else {
    DeleteMenu(popup, kLanguagesItem, MF_BYCOMMAND);
  }
  const UINT id = Track(popup, x, y, true);
  DestroyMenu(resource);

  const std::wstring reload = std::wstring(kToolbarUrlPrefix) + L"toolbar-reload/";
  std::wstring url;
  if (id >= kFirstEntry && id < kFirstEntry + themes.size()) {
    url = reload + themes[id - kFirstEntry];
  } else if (id == kDefaultLanguage || (id >= kFirstLanguage && id < kFirstLanguage + languages.size())) {
    const std::wstring name = id == kDefaultLanguage ? L"" : languages[id - kFirstLanguage];
    if (name.empty()) pack.Reset();
    else if (name != pack.Name()) pack.Load(DataFolder(L"languages") + L"\\" + name + L".xml");
    auto stored = Setting(settings::Language, registry_value::kAlwaysSave);
    stored = pack.Name();
    url = reload + toolbox_.themeName;
  } else {
    struct { UINT id; const wchar_t* command; } items[] = {{32771, L"toolbar-config"}, {32773, L"toolbar-checkupdate"},
        {32775, L"toolbar-help"}, {32776, L"toolbar-about"}, {32777, L"toolbar-home"}};
    for (const auto& item : items)
      if (item.id == id) url = std::wstring(kToolbarUrlPrefix) + item.command;
  }
  NavigateTabToCommand(url);
  return 0;
}

int ToolbarMenus::ShowPageStyleMenu(IHTMLEventObj* event, const std::wstring& align) {
  RECT r;
  if (!ClickedRect(event, &r)) return 1;
  const std::vector<std::wstring> names = PageStyles::Instance().GetStyleNames();
  HMENU menu = BuildTreeMenu(names, L"", kFirstEntry, L'\\');
  if (!menu) return 0;
  LanguagePack::Instance().LocalizeMenu(menu, L"Menu::PageStyle");
  const bool left = align == L"left";
  const UINT id = Track(menu, left ? r.left : r.right, r.bottom, !left);
  DestroyMenu(menu);
  if (id >= kFirstEntry && id < kFirstEntry + names.size())
    NavigateTabToCommand(std::wstring(kToolbarUrlPrefix) + L"format/" + names[id - kFirstEntry]);
  return 0;
}

int ToolbarMenus::ShowPageMenu(IHTMLEventObj* event, const std::wstring& name, const std::wstring& align) {
  RECT r;
  if (!ClickedRect(event, &r)) return 1;
  std::vector<std::wstring> labels, values;
  CollectMenuOptions(name, &labels, &values);
  HMENU menu = BuildTreeMenu(labels, L"", kFirstEntry, L'/');
  if (!menu) return 0;
  LanguagePack::Instance().LocalizeMenu(menu, L"Menu::" + name);
  const std::wstring mode = ModeValue(toolbox_.ieBrowser());
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k] != mode) continue;
    const bool holder = k + 1 < values.size() && values[k + 1].rfind(values[k] + L"/", 0) == 0;
    SetState(menu, kFirstEntry + static_cast<UINT>(k), holder ? MFS_CHECKED : MFS_CHECKED | MFS_GRAYED);
    break;
  }
  const bool left = align == L"left";
  const UINT id = Track(menu, left ? r.left : r.right, r.bottom, !left);
  DestroyMenu(menu);
  if (id >= kFirstEntry && id < kFirstEntry + values.size())
    NavigateTabToCommand(std::wstring(kToolbarUrlPrefix) + values[id - kFirstEntry]);
  return 0;
}

int ToolbarMenus::CollectMenuOptions(const std::wstring& name, std::vector<std::wstring>* labels,
                                     std::vector<std::wstring>* values, int depth) {
  auto doc = toolbox_.PageDocument();
  auto doc3 = doc ? doc.As<IHTMLDocument3>() : nullptr;
  ComPtr<IHTMLElement> definition;
  if (!doc3 || FAILED(doc3->getElementById(name, definition.put())) || !definition) return -1;
  auto element2 = definition.As<IHTMLElement2>();
  ComPtr<IHTMLElementCollection> options;
  if (!element2 || FAILED(element2->getElementsByTagName(L"option", options.put())) || !options) return 0;
  LONG length = 0;
  options->get_length(&length);
  for (LONG i = 0; i < length; ++i) {
    ComPtr<IDispatch> item;
    options->item(VARIANT::FromInt(i), VARIANT(), item.put());
    auto option = item.As<IHTMLElement>();
    if (!option) continue;
    std::wstring label;
    option->get_innerText(&label);
    labels->push_back(label);
    values->push_back(GetProperty(option.get(), L"value", kPropertyAttribute));
    const std::wstring sub = GetProperty(option.get(), L"menu", kPropertyAttribute);
    // Definitions that name each other would otherwise recurse without end.
    if (sub.empty() || depth + 1 >= kMaxLevels) continue;
    std::vector<std::wstring> subLabels, subValues;
    if (CollectMenuOptions(sub, &subLabels, &subValues, depth + 1) > 0)
      for (std::size_t j = 0; j < subLabels.size(); ++j) {
        labels->push_back(label + L"/" + subLabels[j]);
        values->push_back(subValues[j]);
      }
  }
  return length;
}

bool ToolbarMenus::ClickedRect(IHTMLEventObj* event, RECT* out) {
  ComPtr<IHTMLElement> source;
  if (FAILED(event->get_srcElement(source.put())) || !source) return false;
  LONG cx = 0, cy = 0, sx = 0, sy = 0;
  event->get_clientX(&cx);
  event->get_clientY(&cy);
  event->get_screenX(&sx);
  event->get_screenY(&sy);
  auto e = ElementAtPoint(source.get(), cx, cy);
  *out = ElementRect(e ? e.get() : source.get(), sx - cx, sy - cy, 0);
  return true;
}

UINT ToolbarMenus::Track(HMENU menu, int x, int y, bool rightAligned) {
  return static_cast<UINT>(
      TrackPopupMenu(menu, kTrackFlags | (rightAligned ? TPM_RIGHTALIGN : 0), x, y, 0, toolbox_.window(), nullptr));
}

void ToolbarMenus::NavigateTabToCommand(const std::wstring& url) {
  // Like a toolbar link: the tab's browser gets the URL; the command may destroy the toolbar.
  ForwardToolbarCommand(ComPtr<IWebBrowser2>(toolbox_.ieBrowser()), url);
}
