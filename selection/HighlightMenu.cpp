/*
 * Shows the popup menu for the selection's boxes and runs the command chosen from it. The chosen
 * id becomes a name, and the name goes to HandleCommand. That method handles text selection and
 * cancel itself and offers what is left to one process-wide route function. A result of 1 means
 * the command was not handled here.
 */
#include "selection/HighlightMenu.h"

#include <atomic>

#include "document/Geometry.h"
#include "host/IEWindows.h"
#include "selection/ClipSelection.h"
#include "settings/LanguagePack.h"
#include "vl/winmenus.h"
#include "vl/winsystem.h"

namespace {

// Null until a route is set; until then forwarded commands keep their result of 1.
std::atomic<SelectionCommandRoute> gSelectionRoute{nullptr};

struct MenuCommand {
  UINT id;
  const wchar_t* name;
};
constexpr MenuCommand kCommands[] = {
    {32803, L"command-select-more"},  {32802, L"command-select-less"},    {32799, L"command-select-delete"},
    {32808, L"command-select-clear"}, {32821, L"command-select-isolate"}, {32804, L"command-select-grab"},
    {32820, L"command-send-email"},   {32818, L"command-send-onenote"},   {32816, L"command-select-grab-links"},
};

// The function's own address finds the module that contains this code, which need not be the host
// executable. The reference count is unchanged, so the handle must not be freed.
HMODULE ThisModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &self);
  return self;
}

}  // namespace

std::wstring HighlightCommandName(UINT id) {
  for (const MenuCommand& c : kCommands)
    if (c.id == id) return c.name;
  return {};
}

UINT TrackHighlightMenu(HWND owner, int x, int y) {
  HMENU menu = LoadMenuW(ThisModule(), MAKEINTRESOURCEW(kHighlightMenuId));
  HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
  if (popup) LanguagePack::Instance().LocalizeMenu(popup, L"Menu::Highlight");
  UINT id = popup ? static_cast<UINT>(TrackPopupMenu(popup, kHighlightMenuFlags, x, y, 0, owner, nullptr)) : 0;
  // Destroying the menu also destroys its submenu, so popup needs no call of its own.
  if (menu) DestroyMenu(menu);
  return id;
}

int ClipSelection::ShowHighlightMenu(IHTMLEventObj* event) {
  ComPtr<IWebBrowser2> browser;
  auto provider = document_.As<IServiceProvider>();
  if (!provider || FAILED(provider->QueryService(SID_SWebBrowserApp, IWebBrowser2::kIID, browser.put_void())) ||
      !browser)
    return 1;
  HWND owner = FindBrowserWindows(browser.get(), nullptr, nullptr, nullptr);
  LONG x = 0, y = 0;
  event->get_screenX(&x);
  event->get_screenY(&y);
  const std::wstring name = HighlightCommandName(TrackHighlightMenu(owner, x, y));
  if (!name.empty()) HandleCommand(name, false);
  return 2;
}

int ClipSelection::HandleCommand(const std::wstring& name, bool fromRouter) {
  SelectionRef self(this);
  int result = 1;
  // A prefix test, so longer names that start this way match too.
  if (name.rfind(L"command-select-text", 0) == 0) {
    result = SelectNativeText();
    if (result != 1) HandleCommand(L"command-toolbar-show2", false);
  } else if (name == L"command-cancel") {
    result = CancelDrag();
  }
  // A call that came from the router is not sent back to it, which prevents an endless loop.
  if (!fromRouter && result == 1)
    if (SelectionCommandRoute route = gSelectionRoute.load()) result = route(name, this);
  return result;
}

int ClipSelection::CancelDrag() {
  // Returning 1 with no drag under way lets the cancel command go on to the route.
  if (!dragRect_.IsSet()) return 1;
  EndDrag();
  return 2;
}

void SetSelectionCommandRoute(SelectionCommandRoute route) { gSelectionRoute.store(route); }
