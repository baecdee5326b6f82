// Everything of the Windows stand-in the add-on calls.
#pragma once

#include "vl/uidriver.h"
#include "vl/windialogs.h"
#include "vl/winfiles.h"
#include "vl/wingdi.h"
#include "vl/winmenus.h"
#include "vl/winsystem.h"
#include "vl/winwindows.h"
