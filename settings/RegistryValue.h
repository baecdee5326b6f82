// Typed registry values: a short-lived object for one value, read (and perhaps written back) at each use.
// Settings are never cached; every use constructs one of these (see Settings.h for the values and defaults).
//
// Flag bits (any combination):
//   1 kLoadOnRead  no load at construction; every read loads first; an assignment that changes the value
//                  saves at once.
//   2 kNoSaveOnExit  never saves in the destructor; with bit 4, assignment again stores only a change.
//   4 kAlwaysSave  no load at construction; every read loads first; an assignment always stores and saves
//                  (unless bit 2), and a save writes even a default value that is not yet stored.
// Flags 0: loaded at construction, saved by the destructor. Flags 2: loaded at construction, never written.
// Registry errors are never reported: an unreadable value takes its default, a failed write is ignored.
#pragma once

#include <string>
#include <type_traits>

#include "vl/registry.h"

class registry_value {
 public:
  static constexpr WORD kLoadOnRead = 1;
  static constexpr WORD kNoSaveOnExit = 2;
  static constexpr WORD kAlwaysSave = 4;

  virtual ~registry_value();
  registry_value(const registry_value&) = delete;
  registry_value& operator=(const registry_value&) = delete;

  // True when the value is stored (with any type).
  bool Exists();

  WORD flags() const { return flags_; }
  HKEY rootKey() const { return rootKey_; }
  const std::wstring& keyPath() const { return keyPath_; }
  const std::wstring& valueName() const { return valueName_; }

 protected:
  // The path is split at its last backslash into the key path and the value name.
  registry_value(const std::wstring& path, HKEY root, WORD flags);

  bool LoadsOnRead() const { return flags_ & (kLoadOnRead | kAlwaysSave); }
  bool SavesOnAssign() const { return flags_ & (kLoadOnRead | kAlwaysSave); }
  bool StoresUnchanged() const { return (flags_ & kAlwaysSave) && !(flags_ & kNoSaveOnExit); }
  bool SavesOnDestroy() const { return !(flags_ & (kLoadOnRead | kNoSaveOnExit | kAlwaysSave)); }

  // Raw access, each opening and closing the key. False when the value does not count (missing,
  // another type, unreadable).
  bool ReadDword(LONG* value);
  bool ReadString(std::wstring* value);
  // Writes unless the value equals its default, is not stored yet and bit 4 is clear.
  void WriteDword(LONG value, bool isDefault);
  void WriteString(const std::wstring& value, bool isDefault);

 private:
  bool OpenForReading();
  void OpenForWriting();
  void CloseKey();
  bool StoredNow();
  bool ShouldWrite(bool isDefault);

  WORD flags_;
  HKEY openKey_ = nullptr;
  HKEY rootKey_;
  std::wstring valueName_;
  std::wstring keyPath_;
};

template <class T = long>
class registry_int : public registry_value {
  static_assert(std::is_integral_v<T>, "stored as REG_DWORD");

 public:
  registry_int(const std::wstring& path, HKEY root, T defaultValue, WORD flags = 0)
      : registry_value(path, root, flags), value_(defaultValue), defaultValue_(defaultValue) {
    if (!LoadsOnRead()) Load();
  }
  ~registry_int() override {
    if (SavesOnDestroy()) Save();
  }

  T value() {
    if (LoadsOnRead()) Load();
    return value_;
  }
  operator T() { return value(); }
  T defaultValue() const { return defaultValue_; }

  // A change is judged against the stored value when reads load (bits 1 and 4).
  registry_int& operator=(T v) {
    if (StoresUnchanged() || v != value()) {
      value_ = v;
      if (SavesOnAssign()) Save();
    }
    return *this;
  }

  void Load() {
    LONG stored = 0;
    value_ = ReadDword(&stored) ? static_cast<T>(stored) : defaultValue_;
  }
  void Save() { WriteDword(static_cast<LONG>(value_), value_ == defaultValue_); }

 private:
  T value_;
  T defaultValue_;
};

template <class S = std::wstring>
class registry_string : public registry_value {
 public:
  registry_string(const std::wstring& path, HKEY root, S defaultValue, WORD flags = 0)
      : registry_value(path, root, flags), value_(defaultValue), defaultValue_(std::move(defaultValue)) {
    if (!LoadsOnRead()) Load();
  }
  ~registry_string() override {
    if (SavesOnDestroy()) Save();
  }

  S value() {
    if (LoadsOnRead()) Load();
    return value_;
  }
  operator S() { return value(); }
  const S& defaultValue() const { return defaultValue_; }

  registry_string& operator=(const S& v) {
    if (StoresUnchanged() || v != value()) {
      value_ = v;
      if (SavesOnAssign()) Save();
    }
    return *this;
  }

  void Load() {
    std::wstring stored;
    value_ = ReadString(&stored) ? S(stored) : defaultValue_;
  }
  void Save() { WriteString(value_, value_ == defaultValue_); }

 private:
  S value_;
  S defaultValue_;
};
