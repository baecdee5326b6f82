/*
 * Builds the Toolbox popup from its menu resource, tracks it and turns the chosen item into one
 * command string for ForwardToolbarCommand. Theme and language names are listed once, at
 * construction, and an item's id is its range's base plus the index in that list, so the lists
 * must not change while the menu is up. Choosing a language also switches the shared LanguagePack
 * and stores the setting before the command is sent.
 */
#include "toolbar/ToolboxMenu.h"

#include "commands/RememberedRemovals.h"
#include "host/ToolbarNavigation.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "settings/LanguagePack.h"
#include "settings/Settings.h"
#include "toolbar/MenuBuilders.h"
#include "toolbar/Toolbox.h"
#include "vl/winsystem.h"

namespace {

constexpr UINT kToolboxMenuId = 209;
constexpr UINT kThemesItem = 32814, kLanguagesItem = 32785, kApplyRememberedItem = 32832;
// The ranges must stay apart: CommandOf tests themes first, so a 3000th theme would get id 12999
// and hide the default language entry.
constexpr UINT kFirstTheme = 10000, kFirstLanguage = 13000, kDefaultLanguage = 12999;
constexpr UINT kTrackRight = TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL | TPM_RIGHTALIGN;

struct FixedItem {
  UINT id;
  const wchar_t* command;
};
// Ids here must match the menu resource, and 32832 must equal kApplyRememberedItem; an id found in
// no range and not in this table gives an empty command.
constexpr FixedItem kFixedItems[] = {{32771, L"toolbar-config"},   {32773, L"toolbar-checkupdate"},
                                     {32775, L"toolbar-help"},     {32776, L"toolbar-about"},
                                     {32777, L"toolbar-home"},     {32830, L"toolbar-removals"},
                                     {32831, L"toolbar-remember"}, {32832, L"toolbar-apply-remembered"}};

// Finds the module by an address inside it, so the menu is loaded from the library holding this
// code and not from the host process's executable. The reference count is left alone, so callers
// must not free the handle.
HMODULE ThisModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &self);
  return self;
}

// An empty folder stays empty; adding a separator would turn it into the root of the current
// drive.
std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const std::wstring& path : ListFolders(folder, false)) names.push_back(FileNameOfPath(path));
  return names;
}

}  // namespace

ToolboxMenu::ToolboxMenu(Toolbox& toolbox)
    : ToolboxMenu(toolbox, WithSeparator(DataFolder(L"resources")) + L"toolbar", DataFolder(L"languages")) {}

// The parameter is moved from, so languages_ reads the member instead. That works because
// languagesFolder_ is declared before languages_ and is therefore initialised first.
ToolboxMenu::ToolboxMenu(Toolbox& toolbox, std::wstring themesFolder, std::wstring languagesFolder)
    : toolbox_(toolbox),
      languagesFolder_(std::move(languagesFolder)),
      themes_(FolderNames(WithSeparator(themesFolder))),
      languages_(ListLanguagesIn(languagesFolder_)) {}

int ToolboxMenu::Show(int x, int y) {
  HMENU resource = LoadMenuW(ThisModule(), MAKEINTRESOURCEW(kToolboxMenuId));
  HMENU popup = resource ? GetSubMenu(resource, 0) : nullptr;
  if (!popup) {
    if (resource) DestroyMenu(resource);
    return 1;
  }
  // Translation runs before the theme and language names are added, so those names are shown as
  // they are on disk.
  LanguagePack::Instance().LocalizeMenu(popup, L"Menu::Toolbox");
  AddThemes(popup);
  AddLanguages(popup);
  GreyApplyRemembered(popup);
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed; 0 becomes
  // an empty command.
  const UINT id = static_cast<UINT>(TrackPopupMenu(popup, kTrackRight, x, y, 0, toolbox_.window(), nullptr));
  // Destroying the resource menu also destroys popup and the submenus attached to it, so none of
  // them is freed separately.
  DestroyMenu(resource);
  // Copies: the command may reload or close the toolbar, and this object with it.
  ForwardToolbarCommand(ComPtr<IWebBrowser2>(toolbox_.ieBrowser()), CommandOf(id));
  return 0;
}

// Without a browser the URL stays empty, and that empty URL is what gets looked up.
void ToolboxMenu::GreyApplyRemembered(HMENU popup) {
  std::wstring url;
  if (IWebBrowser2* browser = toolbox_.ieBrowser()) browser->get_LocationURL(&url);
  const bool kept = remembered::Kept(url);
  EnableMenuItem(popup, kApplyRememberedItem, MF_BYCOMMAND | (kept ? MF_ENABLED : MF_GRAYED));
}

void ToolboxMenu::AddThemes(HMENU popup) {
  // With no menu to attach, the entry is removed rather than left without a submenu.
  if (HMENU themes = BuildNameMenu(themes_, toolbox_.themeName, kFirstTheme))
    SetMenuItemSubmenu(popup, kThemesItem, themes);
  else DeleteMenu(popup, kThemesItem, MF_BYCOMMAND);
}

void ToolboxMenu::AddLanguages(HMENU popup) {
  const LanguagePack& pack = LanguagePack::Instance();
  HMENU languages = BuildNameMenu(languages_, pack.Name(), kFirstLanguage);
  if (!languages) {
    DeleteMenu(popup, kLanguagesItem, MF_BYCOMMAND);
    return;
  }
  // Built after the pack translated the resource's items, so the entry is translated on its own.
  const std::wstring label = pack.Translate(L"Menu::Toolbox", L"Default", L"");
  AppendMenuW(languages, MF_SEPARATOR, 0, nullptr);
  // An empty pack name means the default language is in use, so this entry carries the check mark.
  AppendMenuW(languages, MF_STRING | (pack.Name().empty() ? MF_CHECKED : 0), kDefaultLanguage, label.c_str());
  SetMenuItemSubmenu(popup, kLanguagesItem, languages);
}

std::wstring ToolboxMenu::CommandOf(UINT id) {
  const std::wstring prefix = kToolbarUrlPrefix;
  const std::wstring reload = prefix + L"toolbar-reload/";
  // Id 10002 gives themes_[2]; the upper bound keeps the index inside the list.
  if (id >= kFirstTheme && id < kFirstTheme + themes_.size()) return reload + themes_[id - kFirstTheme];
  const bool isDefault = id == kDefaultLanguage;
  if (isDefault || (id >= kFirstLanguage && id < kFirstLanguage + languages_.size())) {
    // The switch comes before the reload command is returned, so the reloaded page finds the new
    // language in place.
    SwitchLanguage(isDefault ? std::wstring() : languages_[id - kFirstLanguage]);
    // Reloading the theme in use translates the toolbar page anew.
    return reload + toolbox_.themeName;
  }
  for (const FixedItem& item : kFixedItems)
    if (item.id == id) return prefix + item.command;
  return {};
}

void ToolboxMenu::SwitchLanguage(const std::wstring& name) {
  LanguagePack& pack = LanguagePack::Instance();
  // Choosing the language already loaded skips reading its file again, though the setting is still
  // written below.
  if (name.empty()) pack.Reset();
  else if (name != pack.Name()) pack.Load(WithSeparator(languagesFolder_) + name + L".xml");
  // The pack's name after the load: the old one when the file could not be read.
  Setting(settings::Language, registry_value::kAlwaysSave) = pack.Name();
}
