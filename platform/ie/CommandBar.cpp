/*
 * Finds the buttons registered under the Extensions keys and runs the command object behind one.
 * Press reads the registry afresh each time but keeps the objects it made by id, so a later press
 * reaches the same object with its state. Release drops those objects, and a press after it would
 * create new ones.
 */
#include "CommandBar.h"

#include <algorithm>

#include "RegistryText.h"
#include "vl/text.h"

namespace vl::ie {
namespace {

constexpr const wchar_t* kExtensions = L"Software\\Microsoft\\Internet Explorer\\Extensions";

std::wstring StringValue(HKEY key, const wchar_t* name) { return ReadRegString(key, nullptr, name); }

void ReadButtons(HKEY root, std::vector<ButtonEntry>* out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, kExtensions, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD size = 256;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    ButtonEntry entry;
    entry.id = name;
    entry.text = StringValue(sub, L"ButtonText");
    const std::wstring clsid = StringValue(sub, L"ClsidExtension");
    RegCloseKey(sub);
    // Ids compare without case, and the machine's keys were read first, so theirs win. A machine
    // key without a usable class id was never added, so the user's key of the same id can still
    // supply the button.
    const bool known =
        std::any_of(out->begin(), out->end(), [&](const ButtonEntry& e) { return EqualsNoCase(e.id, entry.id); });
    if (!known && !clsid.empty() && SUCCEEDED(CLSIDFromString(clsid, &entry.clsid))) out->push_back(entry);
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<ButtonEntry> RegisteredButtons() {
  std::vector<ButtonEntry> out;
  ReadButtons(HKEY_LOCAL_MACHINE, &out);
  ReadButtons(HKEY_CURRENT_USER, &out);
  return out;
}

HRESULT CommandBar::Press(IUnknown* site, const std::wstring& name) {
  const auto buttons = RegisteredButtons();
  auto it = std::find_if(buttons.begin(), buttons.end(), [&](const ButtonEntry& b) {
    return name.empty() || EqualsNoCase(b.text, name) || EqualsNoCase(b.id, name);
  });
  if (it == buttons.end()) return E_FAIL;
  auto made = std::find_if(made_.begin(), made_.end(), [&](const Made& m) { return EqualsNoCase(m.id, it->id); });
  if (made == made_.end()) {
    ComPtr<IOleCommandTarget> target;
    HRESULT hr = CoCreateInstance(it->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleCommandTarget, target.put_void());
    if (FAILED(hr) || !target) return FAILED(hr) ? hr : E_FAIL;
    // The site comes before the first Exec, so the command can already reach the browser. An
    // object without IObjectWithSite is kept all the same.
    if (auto withSite = target.As<IObjectWithSite>()) withSite->SetSite(site);
    made_.push_back({it->id, target});
    made = std::prev(made_.end());
  }
  ComPtr<IOleCommandTarget> target = made->target;  // Exec may close the tab
  return target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
}

void CommandBar::Release() {
  // The list is emptied before any object is called, so one that calls back into this bar while
  // losing its site cannot disturb the loop.
  auto made = std::move(made_);
  made_.clear();
  for (auto& m : made)
    if (auto withSite = m.target.As<IObjectWithSite>()) withSite->SetSite(nullptr);
}

}  // namespace vl::ie
