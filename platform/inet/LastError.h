// The thread's last error, as the window library's system services keep it.
#pragma once

#include "vl/winsystem.h"
