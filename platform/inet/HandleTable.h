// HINTERNET values to handle objects. Values are never reused, so a stale handle is refused
// instead of reaching a newer object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "InternetHandle.h"

namespace vl::inet {

class HandleTable {
 public:
  static HandleTable& Instance();
  HINTERNET Add(const std::shared_ptr<InternetHandle>& handle);
  std::shared_ptr<InternetHandle> Find(HINTERNET h) const;
  std::shared_ptr<InternetHandle> Remove(HINTERNET h);

 private:
  mutable std::mutex mutex_;
  std::uintptr_t next_ = 0x100;
  std::unordered_map<std::uintptr_t, std::shared_ptr<InternetHandle>> handles_;
};

// Closes a handle and everything below it; false when it was not open.
bool CloseHandleTree(HINTERNET h);

}  // namespace vl::inet
