/*
 * Keeps the open session handles and the handed-out buffers in two sets behind one mutex, so that
 * Close and FreeBuffer act only on what is still listed.
 */
#include "MapiSessions.h"

#include <cstdlib>

namespace vl::mail {

MapiSessions& MapiSessions::Instance() {
  static MapiSessions* instance = new MapiSessions;  // outlives every caller, also at exit
  return *instance;
}

LHANDLE MapiSessions::Open() {
  std::lock_guard lock(mutex_);
  LHANDLE h = next_++;
  sessions_.insert(h);
  return h;
}

bool MapiSessions::Close(LHANDLE session) {
  std::lock_guard lock(mutex_);
  return sessions_.erase(session) == 1;
}

bool MapiSessions::IsValid(LHANDLE session) const {
  if (session == 0) return true;
  std::lock_guard lock(mutex_);
  return sessions_.count(session) == 1;
}

void* MapiSessions::AllocateBuffer(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) return nullptr;
  std::lock_guard lock(mutex_);
  buffers_.insert(p);
  return p;
}

bool MapiSessions::FreeBuffer(void* buffer) {
  {
    std::lock_guard lock(mutex_);
    if (buffers_.erase(buffer) == 0) return false;
  }
  // Freed only after the erase; otherwise another thread could be given the same address while it
  // was still listed.
  std::free(buffer);
  return true;
}

}  // namespace vl::mail
