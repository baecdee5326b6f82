// One hive: a SQLite database of keys (a tree by parent id) and typed values stored as bytes.
// Every write is a transaction of its own (or of the enclosing Write), so a process killed at any point
// leaves the old or the new state; WAL and a busy timeout let several processes write at once.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vl/winerror.h"
#include "vl/wintypes.h"

namespace vl::reg {

using KeyId = std::int64_t;
inline constexpr KeyId kRootKey = 1;

struct StoredValue {
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct KeyEntry {
  std::wstring name;
  std::wstring keyClass;
  std::int64_t mtime = 0;  // FILETIME ticks
};

class Hive {
 public:
  // Called inside the transaction that creates a new hive file, to write what a fresh system holds.
  using SeedFn = std::function<void(Hive&)>;

  // Opens (creating when needed) the database file; null and *error set when that fails.
  static std::shared_ptr<Hive> Open(const std::string& file, const SeedFn& seed, LONG* error);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::string& File() const { return file_; }

  LONG FindChild(KeyId parent, std::wstring_view name, KeyId* child);
  LONG GetValue(KeyId key, std::wstring_view name, StoredValue* out);
  LONG Children(KeyId key, std::vector<KeyEntry>* out);   // in name order
  LONG Values(KeyId key, std::vector<StoredValue>* out);  // in first-written order
  LONG GetKey(KeyId key, KeyEntry* out);                  // ERROR_KEY_DELETED when gone
  LONG HasChildren(KeyId key, bool* any);

  LONG CreateChild(KeyId parent, std::wstring_view name, std::wstring_view keyClass, KeyId* child, bool* created);
  LONG SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, std::size_t size);
  LONG DeleteValue(KeyId key, std::wstring_view name);
  LONG DeleteKey(KeyId key);  // with its subtree; never the root
  LONG ClearKey(KeyId key);   // its values and subkeys, keeping the key

  // Runs body in one write transaction (nested calls join the outer one). Commits when body returns
  // ERROR_SUCCESS, rolls back otherwise.
  LONG Write(const std::function<LONG()>& body);

  // Changes whenever any connection commits a change; lets callers keep snapshots for enumeration.
  std::uint64_t Generation();

 private:
  explicit Hive(std::string file) : file_(std::move(file)) {}
  LONG Setup(const SeedFn& seed);
  sqlite3_stmt* Prepare(const char* sql);
  LONG Exec(const char* sql);
  LONG Touch(KeyId key);
  LONG RequireKey(KeyId key);
  LONG Error(int rc) const;

  std::string file_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  int writeDepth_ = 0;
  std::uint64_t localCommits_ = 0;
};

}  // namespace vl::reg
