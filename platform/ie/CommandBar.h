// The command-bar buttons of a tab, as the IE extension keys in the registry describe them:
// each button's object is created on its first press, given the browser as its site, and its
// Exec runs on every press.
#pragma once

#include <string>
#include <vector>

#include "vl/shdocvw.h"

namespace vl::ie {

struct ButtonEntry {
  std::wstring id;    // the extension key name, "{...}"
  std::wstring text;  // "ButtonText"
  CLSID clsid{};      // "ClsidExtension"
};

// Extension keys with a ClsidExtension, machine first, then the user's (same ids once).
std::vector<ButtonEntry> RegisteredButtons();

class CommandBar {
 public:
  // Presses the button whose text or id is name, or the first one when name is empty.
  // E_FAIL when there is no such button or its object cannot be made.
  HRESULT Press(IUnknown* site, const std::wstring& name);
  // Takes the site away from every button and lets them go.
  void Release();

 private:
  struct Made {
    std::wstring id;
    ComPtr<IOleCommandTarget> target;
  };
  std::vector<Made> made_;
};

}  // namespace vl::ie
