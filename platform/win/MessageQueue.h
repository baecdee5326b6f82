// The calling thread's message queue, as GetMessage, PeekMessage and the modal loops read it.
#pragma once

#include <memory>

#include "vl/apartment.h"
#include "vl/winwindows.h"

namespace vl::win {
// Next message for hwnd (and its children) within [lo, hi] (0, 0: any), running posted tasks meanwhile.
// False on time-out or when the apartment has ended.
bool NextMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, Apartment::Clock::time_point deadline);
void RegisterThread(DWORD id, std::shared_ptr<Apartment> apartment);
}  // namespace vl::win
