// Logon sessions and the buffers the library hands out (MAPIResolveName's records).
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_set>

#include "vl/mapi.h"

namespace vl::mail {

class MapiSessions {
 public:
  static MapiSessions& Instance();

  LHANDLE Open();
  bool Close(LHANDLE session);
  // Session 0 stands for an implicit logon, which every call accepts.
  bool IsValid(LHANDLE session) const;

  // A zeroed block of `size` bytes that FreeBuffer releases.
  void* AllocateBuffer(std::size_t size);
  // False for a pointer this library did not hand out (or already freed): nothing is released then.
  bool FreeBuffer(void* buffer);

 private:
  mutable std::mutex mutex_;
  LHANDLE next_ = 1;
  std::unordered_set<LHANDLE> sessions_;
  std::unordered_set<void*> buffers_;
};

}  // namespace vl::mail
