// Deleting an object while one of its methods is still running corrupts the stack that returns into
// it. Event sinks, selections and toolbar events mark the time they run; objects freed meanwhile are
// deleted from the tab's message queue instead, after the callback has returned.
#pragma once

#include <functional>

class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  // True while some callback of this thread is on the stack.
  static bool Active();
};

// Runs fn now, or from the thread's message queue when a callback is on the stack.
void RunWhenSafe(std::function<void()> fn);

template <class T>
void DeleteWhenSafe(T* p) {
  if (p) RunWhenSafe([p] { delete p; });
}
