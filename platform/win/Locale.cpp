// Thread locales: a per-thread LCID, starting as the user default locale.
#include "vl/winsystem.h"

namespace {

constexpr LCID kEnglishUnitedStates = 0x0409;
constexpr LCID kHighestLocale = 0xFFFFF;  // sort id and language id; higher bits are reserved

thread_local LCID t_locale = kEnglishUnitedStates;

}  // namespace

LCID GetUserDefaultLCID() { return kEnglishUnitedStates; }

LCID GetThreadLocale() { return t_locale; }

BOOL SetThreadLocale(LCID locale) {
  if (locale == 0 || locale > kHighestLocale) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_locale = locale;
  return TRUE;
}
