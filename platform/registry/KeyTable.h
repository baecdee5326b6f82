// Open keys of this process. A key is a view over one or two hive keys ("layers"): HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE keys have one; HKEY_CLASSES_ROOT keys have the user's Software\Classes key first
// and the machine's second, so reads find the user's entries before the machine's.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Hive.h"
#include "vl/registry.h"

namespace vl::reg {

enum class HiveKind { User, Machine };

struct Layer {
  std::shared_ptr<Hive> hive;
  HiveKind kind = HiveKind::User;
  KeyId id = 0;
};

struct KeyView {
  std::vector<Layer> layers;
  bool merged = false;       // a view of HKEY_CLASSES_ROOT
  bool classesRoot = false;  // HKEY_CLASSES_ROOT itself
  REGSAM access = KEY_ALL_ACCESS;
};

// Snapshots kept per open key so that enumerating N entries reads the store once, not N times.
// A stamp names the hives read and their generations; a snapshot is reused while its stamp holds.
using Stamp = std::vector<std::pair<const Hive*, std::uint64_t>>;
Stamp StampOf(const KeyView& view);

struct EnumCache {
  Stamp keysStamp;
  std::vector<KeyEntry> keys;
  Stamp valuesStamp;
  std::vector<StoredValue> values;
};

class KeyTable {
 public:
  static KeyTable& Instance();

  // The view behind a handle (predefined or opened); false for an unknown handle.
  LONG Resolve(HKEY key, KeyView* view);
  HKEY Add(KeyView view);
  LONG Close(HKEY key);
  // Runs fn with the handle's enumeration cache held.
  template <class Fn>
  LONG WithCache(HKEY key, Fn fn) {
    std::shared_ptr<Entry> e = Find(key);
    if (!e) return ERROR_INVALID_HANDLE;
    std::lock_guard lock(e->mutex);
    return fn(e->cache);
  }

  // The hive of the current state or machine folder, opened (and on first use set up) on demand.
  LONG GetHive(HiveKind kind, std::shared_ptr<Hive>* hive);
  void CloseAll();

 private:
  struct Entry {
    KeyView view;
    std::mutex mutex;
    EnumCache cache;
  };
  std::shared_ptr<Entry> Find(HKEY key);
  LONG ClassesRootView(KeyView* view);
  std::shared_ptr<Entry>& Predefined(HKEY key);

  std::mutex mutex_;
  std::unordered_map<ULONG_PTR, std::shared_ptr<Entry>> open_;
  std::shared_ptr<Entry> predefined_[3];
  ULONG_PTR next_ = 0x1000;
  std::shared_ptr<Hive> hives_[2];
};

bool IsPredefined(HKEY key);
// The path components of a subkey name ("a\b\" -> a, b). ERROR_BAD_PATHNAME for a leading or doubled
// backslash, ERROR_INVALID_PARAMETER for a component longer than a key name may be.
LONG SplitSubKey(const wchar_t* subKey, std::vector<std::wstring>* parts);

}  // namespace vl::reg
