/*
 * Maps the settings' root names to the predefined registry keys and builds the path of a file
 * extension's MIME type.
 */
#include "settings/Settings.h"

namespace settings {

HKEY RootKey(Root root) {
  switch (root) {
    case Root::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case Root::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case Root::CurrentUser:
      break;
  }
  return HKEY_CURRENT_USER;
}

std::wstring ContentTypePath(std::wstring_view extension) { return std::wstring(extension) + L"\\Content Type"; }

}  // namespace settings
