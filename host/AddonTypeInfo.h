// The descriptions the add-on's dual interfaces give of themselves, from the library's own type
// library (the same one registration registers).
#pragma once

#include "vl/com.h"

// One description for each of the add-on's dual interfaces.
HRESULT AddonTypeInfoCount(UINT* count);
// The description of `iid` for index 0; DISP_E_BADINDEX for any other, TYPE_E_CANTLOADLIBRARY when the
// type library cannot be read.
HRESULT AddonTypeInfo(REFIID iid, UINT index, ITypeInfo** out);
