// Sets the calling thread's locale for as long as the scope lives and puts the previous one back,
// also when the work inside returns early.
#pragma once

#include "vl/winsystem.h"

class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(LCID locale) : previous_(GetThreadLocale()) { SetThreadLocale(locale); }
  ~ThreadLocaleScope() { SetThreadLocale(previous_); }
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

 private:
  LCID previous_;
};
