/*
 * Counts nested callbacks per thread and postpones work requested while one is running.
 */
#include "host/CallbackScope.h"

#include "vl/apartment.h"

namespace {
thread_local int g_depth = 0;
}

CallbackScope::CallbackScope() { ++g_depth; }
CallbackScope::~CallbackScope() { --g_depth; }
bool CallbackScope::Active() { return g_depth > 0; }

void RunWhenSafe(std::function<void()> fn) {
  if (CallbackScope::Active()) {
    auto apartment = vl::Apartment::CurrentIfAny();
    // fn stays usable here, so a failed post still runs it below.
    if (apartment && apartment->PostTask(fn)) return;
  }
  fn();
}
