// The Reg* calls: argument checks, access rights, buffer sizes and error codes as the add-on expects them.
#include <algorithm>
#include <cstring>

#include "KeyOps.h"
#include "RegText.h"
#include "vl/registry.h"

using namespace vl::reg;

namespace {

// A null name and an empty one are the same here: for values both mean the key's default value.
std::wstring_view NameOf(const wchar_t* name) { return name ? std::wstring_view(name) : std::wstring_view(); }

// The WOW64 flags choose a registry view and are not rights, so they are dropped. MAXIMUM_ALLOWED
// turns into full access, whatever else was asked for.
REGSAM Granted(REGSAM requested) {
  requested &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  return (requested & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : requested;
}

LONG ResolveFor(HKEY key, REGSAM needed, KeyView* view) {
  if (LONG e = KeyTable::Instance().Resolve(key, view)) return e;
  // Every bit of needed must be present; having some of them is not enough.
  return (view->access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Copies bytes into a caller's buffer with the size protocol every value read shares:
// no buffer asks the size; a short buffer gets ERROR_MORE_DATA and the size needed.
LONG CopyData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* size) {
  // Callers refuse a buffer without a size, so no size means that the data is not wanted.
  if (!size) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(bytes.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // Empty data skips the copy, because the vector's pointer may then be null.
  if (data && needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a character buffer whose size includes room for the terminator.
LONG CopyName(const std::wstring& name, wchar_t* buffer, DWORD* size) {
  // Equal is too short as well, because the terminator needs a place: a name of 3 characters needs
  // a size of 4, and *size is 3 afterwards. Unlike CopyData, a short buffer leaves *size
  // unchanged.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = L'\0';
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands out a copy made under the cache's lock, so that the caller can walk the list after the
// lock is released.
LONG ChildrenSnapshot(HKEY key, const KeyView& view, std::vector<KeyEntry>* out) {
  return KeyTable::Instance().WithCache(key, [&](EnumCache& cache) -> LONG {
    // Taken before the list is read. A write that lands between the two leaves an older stamp on
    // the newer list, which costs one more read; the other order could mark an old list as
    // current.
    auto stamp = StampOf(view);
    // An empty stamp means that the cache was never filled.
    if (cache.keysStamp.empty() || cache.keysStamp != stamp) {
      if (LONG e = ListChildren(view, &cache.keys)) return e;
      cache.keysStamp = std::move(stamp);
    }
    *out = cache.keys;
    return ERROR_SUCCESS;
  });
}

LONG ValuesSnapshot(HKEY key, const KeyView& view, std::vector<StoredValue>* out) {
  return KeyTable::Instance().WithCache(key, [&](EnumCache& cache) -> LONG {
    auto stamp = StampOf(view);
    if (cache.valuesStamp.empty() || cache.valuesStamp != stamp) {
      if (LONG e = ListValues(view, &cache.values)) return e;
      // Values have a stamp of their own, so loading them neither refreshes nor discards the
      // cached list of subkeys.
      cache.valuesStamp = std::move(stamp);
    }
    *out = cache.values;
    return ERROR_SUCCESS;
  });
}

// Single entries of a snapshot, without copying the whole list for every index.
template <class T>
LONG EntryAt(HKEY key, const KeyView& view, DWORD index, T* out);

template <>
LONG EntryAt(HKEY key, const KeyView& view, DWORD index, KeyEntry* out) {
  return KeyTable::Instance().WithCache(key, [&](EnumCache& cache) -> LONG {
    auto stamp = StampOf(view);
    // Index 0 reads the store even while the stamp holds, so an enumeration begins with a new list
    // and the later indexes reuse it. If the stamp changes on the way, the list is read again and
    // the index counts in the new one, where entries may have moved.
    if (cache.keysStamp.empty() || cache.keysStamp != stamp || index == 0) {
      if (LONG e = ListChildren(view, &cache.keys)) return e;
      cache.keysStamp = std::move(stamp);
    }
    // This is how an enumeration ends: callers count up from 0 until they get this code. A key
    // without subkeys gives it at once.
    if (index >= cache.keys.size()) return ERROR_NO_MORE_ITEMS;
    *out = cache.keys[index];
    return ERROR_SUCCESS;
  });
}

template <>
LONG EntryAt(HKEY key, const KeyView& view, DWORD index, StoredValue* out) {
  return KeyTable::Instance().WithCache(key, [&](EnumCache& cache) -> LONG {
    auto stamp = StampOf(view);
    // Follows the same rule as for subkeys. Asking for value 0 twice, first for its size and then
    // for its data, therefore reads the list twice.
    if (cache.valuesStamp.empty() || cache.valuesStamp != stamp || index == 0) {
      if (LONG e = ListValues(view, &cache.values)) return e;
      cache.valuesStamp = std::move(stamp);
    }
    if (index >= cache.values.size()) return ERROR_NO_MORE_ITEMS;
    *out = cache.values[index];
    return ERROR_SUCCESS;
  });
}

void ToFileTime(std::int64_t ticks, FILETIME* ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffff);
  // Made unsigned before the shift, so that no sign bits are drawn in. Ticks of 0x100000002 give a
  // high part of 1 and a low part of 2.
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, const wchar_t* subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyView view;
  if (LONG e = KeyTable::Instance().Resolve(key, &view)) return e;
  std::vector<std::wstring> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  KeyView opened;
  if (LONG e = OpenPath(view, parts, &opened)) return e;
  // The new handle carries the rights asked for in this call, not those of the handle it was
  // opened through. ResolveFor checks them on later calls.
  opened.access = Granted(access);
  *result = KeyTable::Instance().Add(std::move(opened));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, const wchar_t* subKey, DWORD, const wchar_t* keyClass, DWORD, REGSAM access,
                       const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyView view;
  if (LONG e = KeyTable::Instance().Resolve(key, &view)) return e;
  std::vector<std::wstring> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  KeyView opened;
  bool created = false;
  // Opening is tried first, so a key that exists needs no right to create subkeys. Only
  // ERROR_FILE_NOT_FOUND leads on to creation; other errors go back to the caller.
  LONG err = OpenPath(view, parts, &opened);
  if (err == ERROR_FILE_NOT_FOUND) {
    if (!(view.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    err = CreatePath(view, parts, NameOf(keyClass), &opened, &created);
  }
  if (err) return err;
  opened.access = Granted(access);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = KeyTable::Instance().Add(std::move(opened));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) { return KeyTable::Instance().Close(key); }

// Shared by the three delete calls, which differ in how they treat a null subkey and in the tree
// flag handed to RemoveKey. The target is opened first, so a missing key ends here with OpenPath's
// error.
static LONG DeleteKeyAt(HKEY key, const wchar_t* subKey, bool tree) {
  KeyView view;
  if (LONG e = KeyTable::Instance().Resolve(key, &view)) return e;
  std::vector<std::wstring> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  KeyView target;
  if (LONG e = OpenPath(view, parts, &target)) return e;
  return RemoveKey(target, tree);
}

LSTATUS RegDeleteKey(HKEY key, const wchar_t* subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyAt(key, subKey, false);
}

LSTATUS RegDeleteTree(HKEY key, const wchar_t* subKey) {
  // With a subkey, that key goes together with its tree. With null, the key behind the handle is
  // emptied instead, which needs KEY_SET_VALUE on the handle.
  if (subKey) return DeleteKeyAt(key, subKey, true);
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_SET_VALUE, &view)) return e;
  return EmptyKey(view);
}

LSTATUS SHDeleteKey(HKEY key, const wchar_t* subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return DeleteKeyAt(key, subKey, true);
}

LSTATUS RegQueryValueEx(HKEY key, const wchar_t* valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_QUERY_VALUE, &view)) return e;
  StoredValue value;
  if (LONG e = FindValue(view, NameOf(valueName), &value)) return e;
  // Set before the copy, so the caller learns the type even when the buffer is too short.
  if (type) *type = value.type;
  return CopyData(value.data, data, dataSize);
}

LSTATUS RegSetValueEx(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  // Null data is accepted with a size of zero, which stores an empty value.
  if (!data && dataSize) return ERROR_NOACCESS;
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_SET_VALUE, &view)) return e;
  return WriteValue(view, NameOf(valueName), type, data, dataSize);
}

LSTATUS RegDeleteValue(HKEY key, const wchar_t* valueName) {
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_SET_VALUE, &view)) return e;
  return RemoveValue(view, NameOf(valueName));
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, wchar_t* name, LPDWORD nameSize, LPDWORD, wchar_t* keyClass,
                     LPDWORD classSize, PFILETIME lastWriteTime) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, &view)) return e;
  KeyEntry entry;
  if (LONG e = EntryAt(key, view, index, &entry)) return e;
  // The name is written before the class is tried, so a class buffer that is too short returns
  // ERROR_MORE_DATA with the name already filled in.
  if (LONG e = CopyName(entry.name, name, nameSize)) return e;
  if (keyClass && classSize)
    if (LONG e = CopyName(entry.keyClass, keyClass, classSize)) return e;
  ToFileTime(entry.mtime, lastWriteTime);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, wchar_t* valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type,
                     LPBYTE data, LPDWORD dataSize) {
  // The name buffer is required even when only the data size is wanted, which is why ExportKey
  // passes it in both of its calls.
  if (!valueName || !valueNameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_QUERY_VALUE, &view)) return e;
  StoredValue value;
  if (LONG e = EntryAt(key, view, index, &value)) return e;
  if (LONG e = CopyName(value.name, valueName, valueNameSize)) return e;
  if (type) *type = value.type;
  return CopyData(value.data, data, dataSize);
}

LSTATUS RegQueryInfoKey(HKEY key, wchar_t* keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                        LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                        LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
  KeyView view;
  if (LONG e = ResolveFor(key, KEY_QUERY_VALUE, &view)) return e;
  KeyEntry self;
  if (LONG e = KeyInfo(view, &self)) return e;
  std::vector<KeyEntry> children;
  std::vector<StoredValue> vals;
  if (LONG e = ChildrenSnapshot(key, view, &children)) return e;
  if (LONG e = ValuesSnapshot(key, view, &vals)) return e;
  // A class buffer that is too short ends the call here, before any of the counts below is
  // written.
  if (keyClass && classSize)
    if (LONG e = CopyName(self.keyClass, keyClass, classSize)) return e;
  // Name and class lengths are in characters without the terminator, data lengths in bytes. A
  // longest name of 5 therefore needs a size of 6 in RegEnumKeyEx. All four stay 0 for an empty
  // key.
  std::size_t maxName = 0, maxClass = 0, maxValueName = 0, maxData = 0;
  for (const auto& c : children) {
    maxName = std::max(maxName, c.name.size());
    maxClass = std::max(maxClass, c.keyClass.size());
  }
  for (const auto& v : vals) {
    maxValueName = std::max(maxValueName, v.name.size());
    maxData = std::max(maxData, v.data.size());
  }
  if (subKeys) *subKeys = static_cast<DWORD>(children.size());
  if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(maxName);
  if (maxClassLen) *maxClassLen = static_cast<DWORD>(maxClass);
  if (values) *values = static_cast<DWORD>(vals.size());
  if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(maxValueName);
  if (maxValueLen) *maxValueLen = static_cast<DWORD>(maxData);
  if (securityDescriptorSize) *securityDescriptorSize = 0;
  ToFileTime(self.mtime, lastWriteTime);
  return ERROR_SUCCESS;
}
