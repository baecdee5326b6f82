// A thread owned by an object of the derived class T, which supplies DWORD Run(). The object keeps
// the thread's handle and id; Run may delete the object when it is done.
#pragma once

#include "vl/winsystem.h"

template <class T>
class CThreadImpl {
 public:
  CThreadImpl() = default;
  CThreadImpl(const CThreadImpl&) = delete;
  CThreadImpl& operator=(const CThreadImpl&) = delete;
  virtual ~CThreadImpl() {
    if (thread_) CloseHandle(thread_);
  }

  // False when no thread could be made (the object is then still the caller's). Once it returns
  // true the object belongs to the thread and must not be touched: it may already be gone.
  bool Start() {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Entry, static_cast<T*>(this), CREATE_SUSPENDED, &id);
    if (!thread) return false;
    thread_ = thread;
    threadId_ = id;
    ResumeThread(thread);  // only locals from here on
    return true;
  }

  HANDLE ThreadHandle() const { return thread_; }
  DWORD ThreadId() const { return threadId_; }

 private:
  static DWORD Entry(LPVOID self) { return static_cast<T*>(self)->Run(); }

  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};
