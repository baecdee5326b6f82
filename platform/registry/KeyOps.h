// Operations on key views. A merged view (HKEY_CLASSES_ROOT) reads the user's layer before the machine's;
// writes go where the system sends them:
// - a value is written to the user's key when the key exists there, else to the machine's;
// - a new key is created in the machine hive, unless its parent exists only in the user's;
// - a deleted key or value is removed from every layer, so it is gone from the merged view.
#pragma once

#include "KeyTable.h"

namespace vl::reg {

LONG OpenPath(const KeyView& from, const std::vector<std::wstring>& parts, KeyView* out);
LONG CreatePath(const KeyView& from, const std::vector<std::wstring>& parts, std::wstring_view keyClass, KeyView* out,
                bool* created);

LONG FindValue(const KeyView& key, std::wstring_view name, StoredValue* out);
LONG WriteValue(const KeyView& key, std::wstring_view name, DWORD type, const BYTE* data, std::size_t size);
LONG RemoveValue(const KeyView& key, std::wstring_view name);

// Subkeys by name (a name in both layers once, the user's entry), values the user's first.
LONG ListChildren(const KeyView& key, std::vector<KeyEntry>* out);
LONG ListValues(const KeyView& key, std::vector<StoredValue>* out);
LONG KeyInfo(const KeyView& key, KeyEntry* out);

// The key itself; with tree false only when it has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RemoveKey(const KeyView& key, bool tree);
LONG EmptyKey(const KeyView& key);

}  // namespace vl::reg
