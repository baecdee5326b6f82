// Registration scripts: a tree of keys under HKCR/HKCU/HKLM with default values ("= s 'text'") and
// named values ("val Name = s 'text'" or "= d 5"). "ForceRemove" keys are replaced on registration
// and removed with their subtree on unregistration; "NoRemove" keys are never removed; other keys
// are removed on unregistration once nothing else is left in them. "%NAME%" expands from the
// replacement table; "%%" is a percent sign.
#pragma once

#include <map>
#include <string>

#include "vl/com.h"
#include "vl/registry.h"

class Registrar {
 public:
  void AddReplacement(const std::wstring& name, const std::wstring& value) { replacements_[name] = value; }
  // HKEY_CLASSES_ROOT entries go below this key instead (per-user registration: HKCU\Software\Classes).
  void SetClassesRoot(HKEY root, const std::wstring& subKey) {
    classesRoot_ = root;
    classesSubKey_ = subKey;
  }
  // S_OK, or the first failure (a malformed script: E_FAIL; a registry error as its HRESULT).
  HRESULT Register(const std::wstring& script);
  HRESULT Unregister(const std::wstring& script);

  // One entry of a script: a key with its subkeys, or a named value.
  struct Node;

 private:
  HRESULT Run(const std::wstring& script, bool registering);

  std::map<std::wstring, std::wstring> replacements_;
  HKEY classesRoot_ = HKEY_CLASSES_ROOT;
  std::wstring classesSubKey_;
};
