// Typed registry values: what a setting reads as for each stored form, and when it is written.
#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "settings/RegistryValue.h"
#include "settings/Settings.h"

namespace {

// Store, Stored and Path use this one key, so bytes written directly by a test and a setting
// opened through Path meet at the same value.
const wchar_t* const kKey = L"Software\\Wendro\\Vellora\\Test";

// The helpers call the registry API directly and go around the setting classes. A test can so
// prepare forms that a setting would not write itself, and can check the exact type and bytes a
// setting left behind.
class RegistryValueTest : public ::testing::Test {
 protected:
  // ASSERT_EQ needs a function that returns void. A failed assertion leaves Store but not the test
  // that called it, so the test goes on without the value.
  static void Store(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // Type and bytes as stored; type 99 when the value is not there.
  static std::pair<DWORD, std::vector<BYTE>> Stored(const wchar_t* name) {
    HKEY k = nullptr;
    // ERROR_SUCCESS is 0, so a nonzero result means the key could not be opened. That counts as a
    // missing value.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k)) return {99, {}};
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    // With a null data pointer the call reports just the type and size. The second call then fills
    // a buffer of exactly that size.
    if (RegQueryValueEx(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
      RegQueryValueEx(k, name, nullptr, &type, data.data(), &size);
    } else {
      // Type 0 is REG_NONE, a real registry type, so absence needs a number of its own.
      type = 99;
    }
    RegCloseKey(k);
    return {type, data};
  }
  static std::wstring Path(const wchar_t* name) { return std::wstring(kKey) + L"\\" + name; }
  static std::vector<BYTE> Dword(DWORD v) {
    // Lowest byte first, as REG_DWORD is stored: 7 becomes 7, 0, 0, 0 and 0xFFFFFFFE becomes FE,
    // FF, FF, FF.
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
  }

  vltest::TempStateFolder folder_;
};

TEST_F(RegistryValueTest, ReadsEachStoredFormAsTheSettingExpects) {
  Store(L"dword", REG_DWORD, Dword(7));
  // These are the 32 bits of -2. The value must be read as a signed 32-bit number even where long
  // is wider, or it would come back as 4294967294.
  Store(L"negative", REG_DWORD, Dword(0xFFFFFFFE));
  Store(L"sz", REG_SZ, vl::RegStringData(L"Blue"));
  Store(L"twoLines", REG_SZ, vl::RegStringData(L"first\nsecond"));
  // No bytes at all, not even a terminator. This is a different case from a value that is missing.
  Store(L"zeroSize", REG_SZ, {});
  Store(L"expand", REG_EXPAND_SZ, vl::RegStringData(L"x"));
  Store(L"bigDword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8});

  struct IntCase {
    const wchar_t* name;
    long expected;
  };
  const IntCase ints[] = {
      {L"dword", 7},   {L"negative", -2}, {L"sz", 5},  // a string where a number is expected: the default
      {L"missing", 5}, {L"bigDword", 5},               // does not fit the 4-byte buffer
  };
  for (const auto& c : ints) {
    // The same stored values are read again as strings further down. A destructor that saved could
    // put the number 5 over "sz", and the string pass would then find a number there.
    registry_int<long> v(Path(c.name), HKEY_CURRENT_USER, 5, registry_value::kNoSaveOnExit);
    // The message shows the size of the name in bytes as a hint to the row: (5 + 1) * 2 = 12 for
    // "dword", 6 for "sz".
    EXPECT_EQ(v.value(), c.expected) << vl::RegStringData(c.name).size();
  }

  struct StringCase {
    const wchar_t* name;
    std::wstring expected;
  };
  const StringCase strings[] = {
      {L"sz", L"Blue"},        {L"twoLines", L"first"},  // only the first line counts
      {L"zeroSize", L""},                                // empty, not the default
      {L"dword", L"Orange"},                             // a number where a string is expected: the default
      {L"expand", L"Orange"},                            // only REG_SZ counts
      {L"missing", L"Orange"},
  };
  for (const auto& c : strings) {
    registry_string<> v(Path(c.name), HKEY_CURRENT_USER, L"Orange", registry_value::kNoSaveOnExit);
    EXPECT_EQ(v.value(), c.expected) << vl::RegStringData(c.name).size();
  }

  registry_int<long> missingKey(L"Software\\Nowhere\\At\\All", HKEY_CURRENT_USER, 9, registry_value::kNoSaveOnExit);
  EXPECT_EQ(missingKey.value(), 9);
  // Getting 9 from value() does not mean that anything is stored; Exists tells the two apart.
  EXPECT_FALSE(missingKey.Exists());
  EXPECT_TRUE(registry_string<>(Path(L"dword"), HKEY_CURRENT_USER, L"", 2).Exists());  // any type exists
}

TEST_F(RegistryValueTest, PathSplitsAtTheLastBackslash) {
  // Flag 2 keeps these objects from writing, so the test looks at the split alone. The backslash
  // at the split belongs to neither part.
  registry_string<> nested(L"Software\\Wendro\\Vellora\\Theme\\Name", HKEY_CURRENT_USER, L"", 2);
  EXPECT_EQ(nested.keyPath(), L"Software\\Wendro\\Vellora\\Theme");
  EXPECT_EQ(nested.valueName(), L"Name");
  registry_string<> bare(L"TopLevel", HKEY_CURRENT_USER, L"", 2);
  EXPECT_EQ(bare.keyPath(), L"");
  EXPECT_EQ(bare.valueName(), L"TopLevel");
  // An empty key path is the root itself.
  {
    // Flag 4 stores at the assignment, and the block ends the object before the registry is
    // queried.
    registry_string<> write(L"TopLevel", HKEY_CURRENT_USER, L"", 4);
    write = L"at the root";
  }
  DWORD size = 0;
  // The null subkey makes the call look in the root key itself. RRF_RT_REG_SZ makes it fail for
  // any other type, and without a buffer it reports just the size.
  EXPECT_EQ(RegGetValue(HKEY_CURRENT_USER, nullptr, L"TopLevel", RRF_RT_REG_SZ, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  // "at the root" has 11 characters. With the terminator, at two bytes each, that makes 24 bytes,
  // whatever the size of wchar_t.
  EXPECT_EQ(size, (11u + 1) * 2);
}

// When each combination of flags writes, seen from the registry.
TEST_F(RegistryValueTest, FlagsDecideWhenValuesAreWritten) {
  using S = std::pair<DWORD, std::vector<BYTE>>;
  // Equal to what Stored returns for a missing value, so rows can compare absence like any other
  // state.
  const S absent{99, {}};
  struct Case {
    const char* what;
    // Flags 6 is 4 and 2 together, but does not act like 4 with the final save left out: assigning
    // the default 5 writes nothing, while 8 is stored at the assignment.
    WORD flags;
    bool storedBefore;  // the value holds 3 beforehand
    // -1 can mark "no assignment" because the rows assign only 5 and 8. A row that has to assign a
    // negative number would need another marker.
    long assign;        // -1: no assignment
    S afterAssign;
    S afterDestroy;
  };
  const Case cases[] = {
      {"flags 0: destructor saves the change", 0, false, 8, absent, {REG_DWORD, Dword(8)}},
      {"flags 0: default not stored stays unwritten", 0, false, 5, absent, absent},
      {"flags 0: default already stored is rewritten", 0, true, 5, {REG_DWORD, Dword(3)}, {REG_DWORD, Dword(5)}},
      {"flags 0: unchanged value is saved again", 0, true, -1, {REG_DWORD, Dword(3)}, {REG_DWORD, Dword(3)}},
      {"flags 2: nothing reaches the registry", 2, true, 8, {REG_DWORD, Dword(3)}, {REG_DWORD, Dword(3)}},
      {"flags 1: a change saves at once", 1, false, 8, {REG_DWORD, Dword(8)}, {REG_DWORD, Dword(8)}},
      {"flags 1: no change, no write", 1, false, 5, absent, absent},
      {"flags 4: assignment stores even the default", 4, false, 5, {REG_DWORD, Dword(5)}, {REG_DWORD, Dword(5)}},
      {"flags 6: equality test again, default unchanged", 6, false, 5, absent, absent},
      {"flags 6: a change still stores", 6, true, 8, {REG_DWORD, Dword(8)}, {REG_DWORD, Dword(8)}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each row, v0, v1 and so on, keeps a row from finding what an earlier one
    // stored.
    const std::wstring name = L"v" + std::to_wstring(n++);
    if (c.storedBefore) Store(name.c_str(), REG_DWORD, Dword(3));
    {
      // The default 5, the stored 3 and the changed value 8 all differ, so the bytes in the
      // registry show which of them was written.
      registry_int<long> v(Path(name.c_str()), HKEY_CURRENT_USER, 5, c.flags);
      if (c.assign >= 0) v = c.assign;
      // Checked while v is still alive, so this sees just what the assignment wrote. The check
      // after the block adds what the destructor did.
      EXPECT_EQ(Stored(name.c_str()), c.afterAssign);
      // The 3 is right because the one row without an assignment has 3 stored beforehand. A row
      // with neither would read the default 5.
      EXPECT_EQ(v.value(), c.assign >= 0 ? c.assign : 3);
    }
    EXPECT_EQ(Stored(name.c_str()), c.afterDestroy);
  }
}

TEST_F(RegistryValueTest, StringsAreSavedWithTheirTerminator) {
  {
    registry_string<> v(Path(L"s"), HKEY_CURRENT_USER, L"Orange", 0);
    v = L"Gr\u00fcn";
  }
  // Flags 0 saves in the destructor, so the value can be checked only after the block has ended.
  EXPECT_EQ(Stored(L"s"), (std::pair<DWORD, std::vector<BYTE>>{REG_SZ, vl::RegStringData(L"Gr\u00fcn")}));
  EXPECT_EQ(Stored(L"s").second.size(), (4u + 1) * 2);
  // Reads with flag 1 see another writer's change at once: nothing is cached.
  registry_string<> live(Path(L"s"), HKEY_CURRENT_USER, L"Orange", 1);
  // Stored after live was constructed, so a value remembered by the constructor would still show
  // the old text.
  Store(L"s", REG_SZ, vl::RegStringData(L"Changed"));
  EXPECT_EQ(live.value(), L"Changed");
}

TEST_F(RegistryValueTest, SettingsTableDefaults) {
  // Nothing stored: every setting reads as its default.
  EXPECT_EQ(Setting(settings::ThemeName, 2).value(), L"Orange");
  EXPECT_EQ(Setting(settings::ThemeHeight, 2).value(), 28);
  EXPECT_EQ(Setting(settings::PageStyleGrab, 2).value(), L"Novel");
  EXPECT_EQ(Setting(settings::AutoUpdate, 2).value(), 1);
  EXPECT_EQ(Setting(settings::ToolbarSwitchHotKeyCode, 2).value(), 119);
  EXPECT_EQ(Setting(settings::RequestNumber, 2).value(), 2);
  const std::wstring server = Setting(settings::Server, 2).value();
  EXPECT_EQ(server.back(), L'/');
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(server.rfind(L"http://", 0), 0u);
  // A stored value wins, read where the table says it lives.
  Store(L"unused", REG_DWORD, Dword(0));
  {
    // The block ends the setting before the value is read back, so the check holds whether it is
    // saved at the assignment or by the destructor.
    auto language = Setting(settings::Language);
    language = L"de";
  }
  EXPECT_EQ(Setting(settings::Language, 2).value(), L"de");
  EXPECT_EQ(Setting(settings::BrowserVersion, 2).value(), L"8.0.6001.18702");  // machine hive, first start
  // Path and root come from separate helpers, and the type is found only when the two belong
  // together.
  registry_string<> mime(settings::ContentTypePath(L".css"), settings::RootKey(settings::kContentTypeRoot), L"", 2);
  EXPECT_EQ(mime.value(), L"text/css");
}

}  // namespace
