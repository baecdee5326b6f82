/*
 * Hands out numeric ids for shared handle objects and closes whole trees of them. An id leaves the
 * table before its object is shut down, so new lookups already fail while callbacks are being
 * waited for.
 */
#include "HandleTable.h"

namespace vl::inet {
namespace {

void CloseTree(const std::shared_ptr<InternetHandle>& handle) {
  // Marking the parent closed first stops new children from joining while these are closed,
  // deepest first.
  for (auto& child : handle->BeginClose()) {
    HandleTable::Instance().Remove(child->Id());
    CloseTree(child);
  }
  handle->FinishClose();
}

}  // namespace

HandleTable& HandleTable::Instance() {
  static HandleTable table;
  return table;
}

HINTERNET HandleTable::Add(const std::shared_ptr<InternetHandle>& handle) {
  std::lock_guard lock(mutex_);
  // The first id is 0x104, so null is not handed out.
  next_ += 4;
  auto id = reinterpret_cast<HINTERNET>(next_);
  handle->SetId(id);
  handles_.emplace(next_, handle);
  return id;
}

std::shared_ptr<InternetHandle> HandleTable::Find(HINTERNET h) const {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(reinterpret_cast<std::uintptr_t>(h));
  return it == handles_.end() ? nullptr : it->second;
}

std::shared_ptr<InternetHandle> HandleTable::Remove(HINTERNET h) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == handles_.end()) return nullptr;
  auto handle = std::move(it->second);
  handles_.erase(it);
  return handle;
}

bool CloseHandleTree(HINTERNET h) {
  // Of two racing closes, the one that finds the entry does the work.
  auto handle = HandleTable::Instance().Remove(h);
  if (!handle) return false;
  CloseTree(handle);
  return true;
}

}  // namespace vl::inet
