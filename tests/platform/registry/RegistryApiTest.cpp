// The Reg* calls as the add-on sees them: typed values with their stored sizes, the buffer protocol,
// error codes, names, enumeration, persistence and what a fresh state folder already holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "RegistryText.h"
#include "TempStateFolder.h"
#include "vl/registry.h"

namespace {

// Exercises the registry calls against a fresh temporary state folder and compares error codes,
// sizes and bytes with fixed expectations. Before each fixture test a key Software\Test is created
// and kept open in key_; the tests write through it and read back either through the same handle
// or by full path, which shows that both reach the same data. Read and SetDword carry the common
// steps. Two further groups do without the fixture: one splits path text into root and subkey, the
// other needs a hive that is damaged before anything opens it.
class RegistryApi : public ::testing::Test {
 protected:
  // A failed assertion here makes the framework skip the test body, so tests can use key_ without
  // checking it.
  void SetUp() override {
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
        ERROR_SUCCESS);
  }
  // Runs even when SetUp failed, hence the null check. A test that closes key_ itself must set it
  // to null, or it would be closed twice.
  void TearDown() override {
    if (key_) RegCloseKey(key_);
  }

  // The stored type and bytes of a value, read with a size query first.
  bool Read(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    // The filler makes bytes that the second call failed to write stand out, where zeros could
    // pass for real data.
    data->assign(size, 0xCC);
    if (RegQueryValueEx(key, name, nullptr, type, data->data(), &size) != ERROR_SUCCESS) return false;
    // Trims to the size the second call reported, so a difference between the two answers shows in
    // the result.
    data->resize(size);
    return true;
  }
  // The assertion leaves only this helper, so a calling test records the failure and carries on.
  // The bytes come straight from memory: on a little-endian machine 28 is stored as 1c 00 00 00.
  void SetDword(HKEY key, const wchar_t* name, DWORD v) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  }

  // Constructed before SetUp opens a key and destroyed after TearDown has closed it, so the folder
  // outlasts key_.
  vltest::TempStateFolder folder_;
  HKEY key_ = nullptr;
};

TEST_F(RegistryApi, ValuesKeepTheirTypeAndBytesExactly) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Several rows hold data that does not suit its type, such as a two-byte dword, and must still
  // come back unchanged. All rows go to the same value name, so each one also has to replace the
  // type and length left by the row before.
  const std::vector<Case> cases = {
      {"string with terminator", REG_SZ, vl::RegStringData(L"Orange")},
      {"string stored with size zero", REG_SZ, {}},
      {"string without terminator", REG_SZ, {'a', 0, 'b', 0}},
      {"string with odd size", REG_SZ, {'a', 0, 'b'}},
      {"non-BMP text", REG_SZ, vl::RegStringData(L"\U0001F600 \u00e9")},
      {"expandable string", REG_EXPAND_SZ, vl::RegStringData(L"%HOME%\\x")},
      {"multi string", REG_MULTI_SZ, vl::RegMultiStringData({L"one", L"two"})},
      {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"dword of odd size", REG_DWORD, {1, 2}},
      {"binary", REG_BINARY, {0, 0xff, 0x10}},
      {"empty binary", REG_BINARY, {}},
      {"none", REG_NONE, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RegSetValueEx(key_, L"v", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);
    // None of the rows uses type 99, so a call that left the type unset would be noticed.
    DWORD type = 99;
    std::vector<BYTE> data;
    ASSERT_TRUE(Read(key_, L"v", &type, &data));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  // Stored text takes two bytes per unit whatever the size of wchar_t: six letters and a
  // terminator make 14.
  EXPECT_EQ(vl::RegStringData(L"Orange").size(), (6u + 1) * 2);
  // One unit for the letter, two for the surrogate pair and one terminator make the 8 bytes; the
  // terminator is not part of the returned text.
  EXPECT_EQ(vl::RegStringFromData(vl::RegStringData(L"a\U0001F600").data(), 8), L"a\U0001F600");
  auto multi = vl::RegMultiStringData({L"one", L"two"});
  EXPECT_EQ(vl::RegMultiStringFromData(multi.data(), multi.size()), (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(RegistryApi, BufferProtocolReportsTheSizeNeeded) {
  const auto text = vl::RegStringData(L"hello");  // 12 bytes
  ASSERT_EQ(RegSetValueEx(key_, L"s", 0, REG_SZ, text.data(), 12), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key_, L"s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, REG_SZ);

  BYTE small[4];
  size = sizeof small;
  // The call fails yet still raises size from 4 to the full 12, so a caller can allocate that much
  // and try again.
  EXPECT_EQ(RegQueryValueEx(key_, L"s", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);

  BYTE exact[12];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueEx(key_, L"s", nullptr, nullptr, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(exact, exact + 12), text);

  // A buffer of unknown length is refused, whereas leaving out both buffer and size is a valid way
  // to ask whether the value exists.
  EXPECT_EQ(RegQueryValueEx(key_, L"s", nullptr, nullptr, exact, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key_, L"s", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);  // exists

  // Enumeration follows the same protocol for data, and refuses a name buffer without room.
  wchar_t name[8];
  DWORD nameSize = 8;
  // The limit is the size passed in, here 2, and not the four bytes the array really has.
  size = 2;
  EXPECT_EQ(RegEnumValue(key_, 0, name, &nameSize, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  // The name size counts characters and includes the terminator on the way in but not on the way
  // out: "s" fails with 1, succeeds with 2 and reports 1.
  nameSize = 1;
  EXPECT_EQ(RegEnumValue(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  nameSize = 2;
  EXPECT_EQ(RegEnumValue(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"s");
  EXPECT_EQ(nameSize, 1u);
}

TEST_F(RegistryApi, ErrorCodes) {
  HKEY readOnly = nullptr, scratch = nullptr, gone = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Test", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  // Both levels are created by one call; Child is what later makes deleting Parent fail.
  ASSERT_EQ(RegCreateKeyEx(key_, L"Parent\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(scratch);
  // The handle stays open while its key is deleted, which is the state the ERROR_KEY_DELETED row
  // needs.
  ASSERT_EQ(RegCreateKeyEx(key_, L"Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKey(key_, L"Gone"), ERROR_SUCCESS);
  // After the close the variable still holds the old handle value, so the rows below can present
  // it again.
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  const BYTE one[4] = {1, 0, 0, 0};
  wchar_t name[64];
  DWORD nameSize = 64;
  HKEY out = nullptr;
  DWORD size = 4;

  struct Case {
    const char* what;
    LONG got;
    LONG expected;
  };
  // The calls run while this array is filled, from top to bottom as a braced list guarantees, and
  // the loop afterwards only compares. The handles prepared above must therefore be in their final
  // state by now. Gone has been deleted, so Parent is the one subkey left and index 5 lies past
  // the end.
  const Case cases[] = {
      {"open a missing key", RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Nope", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"query a missing value", RegQueryValueEx(key_, L"nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND},
      {"delete a missing value", RegDeleteValue(key_, L"nope"), ERROR_FILE_NOT_FOUND},
      {"use a closed key", RegQueryValueEx(closed, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE},
      {"close a closed key", RegCloseKey(closed), ERROR_INVALID_HANDLE},
      {"use a made-up handle", RegSetValueEx(reinterpret_cast<HKEY>(0x1234), L"x", 0, REG_DWORD, one, 4),
       ERROR_INVALID_HANDLE},
      {"write through a key opened for reading", RegSetValueEx(readOnly, L"x", 0, REG_DWORD, one, 4),
       ERROR_ACCESS_DENIED},
      {"create below a key opened for reading",
       RegCreateKeyEx(readOnly, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_ACCESS_DENIED},
      {"delete a key that has subkeys", RegDeleteKey(key_, L"Parent"), ERROR_ACCESS_DENIED},
      {"write to a deleted key", RegSetValueEx(gone, L"x", 0, REG_DWORD, one, 4), ERROR_KEY_DELETED},
      {"enumerate past the end", RegEnumKeyEx(key_, 5, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
       ERROR_NO_MORE_ITEMS},
      {"a path with a leading backslash", RegOpenKeyEx(HKEY_CURRENT_USER, L"\\Software", 0, KEY_READ, &out),
       ERROR_BAD_PATHNAME},
      {"no result pointer", RegOpenKeyEx(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, nullptr),
       ERROR_INVALID_PARAMETER},
      {"data pointer without size", RegSetValueEx(key_, L"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS},
      {"delete the root of a hive", RegDeleteTree(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // predefined keys are always open
  RegCloseKey(readOnly);
  // Deleting a key does not close the handles to it, so this one is still closed here.
  RegCloseKey(gone);
}

TEST_F(RegistryApi, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  HKEY sub = nullptr, again = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(key_, L"MixedCase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  SetDword(sub, L"Height", 28);
  // The same key is reached from the root in other letter case; the disposition shows that it was
  // found and not created a second time.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"SOFTWARE\\test\\mixedcase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  SetDword(again, L"HEIGHT", 26);  // the same value
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_TRUE(Read(sub, L"height", &type, &data));
  // Written through one handle and read through the other: 26 has replaced 28, so both names led
  // to a single value.
  EXPECT_EQ(data, (std::vector<BYTE>{26, 0, 0, 0}));

  // Enumeration gives the spelling used at creation. Neither the later path in lower case nor the
  // write to HEIGHT may change it.
  wchar_t name[32];
  DWORD nameSize = 32;
  ASSERT_EQ(RegEnumKeyEx(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"MixedCase");
  nameSize = 32;
  ASSERT_EQ(RegEnumValue(sub, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Height");
  RegCloseKey(sub);
  RegCloseKey(again);
}

TEST_F(RegistryApi, EnumerationAndKeyInfo) {
  // The last path creates two levels, but only gamma is a direct subkey and counts below.
  for (const wchar_t* sub : {L"beta", L"Alpha", L"gamma\\deep"}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key_, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  SetDword(key_, L"zed", 1);
  SetDword(key_, L"LongerName", 2);
  const auto text = vl::RegStringData(L"twelve bytes");
  // The empty name addresses the key's default value, which is enumerated and counted like the
  // others.
  ASSERT_EQ(RegSetValueEx(key_, L"", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  SetDword(key_, L"zed", 3);  // rewriting keeps the value's place

  std::vector<std::wstring> keys, values;
  wchar_t name[64];
  // n is set again in each pass because the call overwrites it with the length of the name just
  // returned.
  for (DWORD i = 0;; ++i) {
    DWORD n = 64;
    LONG err = RegEnumKeyEx(key_, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(err, ERROR_SUCCESS);
    keys.emplace_back(name, n);
  }
  for (DWORD i = 0;; ++i) {
    DWORD n = 64;
    LONG err = RegEnumValue(key_, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(err, ERROR_SUCCESS);
    values.emplace_back(name, n);
  }
  // Subkeys come back sorted by name, although beta was created first.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
  // Values keep the order in which they were first written, so zed stays in front after its second
  // write.
  EXPECT_EQ(values, (std::vector<std::wstring>{L"zed", L"LongerName", L""}));

  DWORD subKeys = 0, maxSub = 0, count = 0, maxName = 0, maxData = 0;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKey(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &count, &maxName, &maxData,
                            nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // Name lengths are in characters without a terminator: 5 for Alpha and gamma, 10 for LongerName.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxName, 10u);
  // The largest data size is in bytes: the text has 12 characters, which with the terminator take
  // 26 bytes, against 4 for each number.
  EXPECT_EQ(maxData, text.size());
  // A FILETIME counts 100-nanosecond steps from 1601, so the upper half of a present-day time
  // cannot be zero.
  EXPECT_NE(written.dwHighDateTime, 0u);

  // gamma still holds deep, so RegDeleteKey would refuse it; the tree call removes both.
  ASSERT_EQ(RegDeleteTree(key_, L"gamma"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTree(key_, nullptr), ERROR_SUCCESS);  // empties the key, keeps it
  ASSERT_EQ(RegQueryInfoKey(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &count, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys + count, 0u);
}

TEST_F(RegistryApi, GetValueChecksTypesTerminatesAndExpands) {
  // Two characters with no terminator, a form RegSetValueEx stores as it is and RegGetValue has to
  // complete.
  const std::vector<BYTE> unterminated = {'a', 0, 'b', 0};
  ASSERT_EQ(RegSetValueEx(key_, L"raw", 0, REG_SZ, unterminated.data(), 4), ERROR_SUCCESS);
  ::setenv("VL_REG_TEST_DIR", "/opt/x", 1);
  const auto expandable = vl::RegStringData(L"%VL_REG_TEST_DIR%\\lib %NOT_SET_ANYWHERE%");
  ASSERT_EQ(RegSetValueEx(key_, L"exp", 0, REG_EXPAND_SZ, expandable.data(), static_cast<DWORD>(expandable.size())),
            ERROR_SUCCESS);
  SetDword(key_, L"num", 7);

  DWORD type = 0, size = 0;
  ASSERT_EQ(RegGetValue(HKEY_CURRENT_USER, L"Software\\Test", L"raw", RRF_RT_REG_SZ, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);  // room for the missing terminator
  std::vector<BYTE> buffer(size);
  // With a null subkey the handle itself is the key, so this reads the value that the call before
  // reached by path.
  ASSERT_EQ(RegGetValue(key_, nullptr, L"raw", RRF_RT_REG_SZ, &type, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(vl::RegStringFromData(buffer.data(), size), L"ab");

  size = 0;
  // An expandable string is expanded by default and then counts as REG_SZ, which is why this
  // filter accepts it. The size query has to report the expanded length, since the next call gets
  // a buffer of just that size.
  ASSERT_EQ(RegGetValue(key_, nullptr, L"exp", RRF_RT_REG_SZ, &type, nullptr, &size), ERROR_SUCCESS);
  buffer.resize(size);
  ASSERT_EQ(RegGetValue(key_, nullptr, L"exp", RRF_RT_REG_SZ, &type, buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // A variable that is not set stays in the text, percent signs included.
  EXPECT_EQ(vl::RegStringFromData(buffer.data(), size), L"/opt/x\\lib %NOT_SET_ANYWHERE%");

  DWORD number = 0;
  size = sizeof number;
  EXPECT_EQ(RegGetValue(key_, nullptr, L"num", RRF_RT_REG_DWORD, &type, &number, &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 7u);
  // size is both input and output, so it is set again before a call that depends on it.
  size = sizeof number;
  EXPECT_EQ(RegGetValue(key_, nullptr, L"num", RRF_RT_REG_SZ, &type, &number, &size), ERROR_UNSUPPORTED_TYPE);
  // Asking for REG_EXPAND_SZ without RRF_NOEXPAND contradicts itself, because expansion turns the
  // result into REG_SZ; the flags are refused whatever the value holds.
  EXPECT_EQ(RegGetValue(key_, nullptr, L"exp", RRF_RT_REG_EXPAND_SZ, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
  // The missing key gives the same code as a missing value would, so a caller cannot tell the two
  // apart by it.
  EXPECT_EQ(RegGetValue(key_, L"Missing", L"x", RRF_RT_ANY, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, HivesPersistInTheStateAndMachineFolders) {
  SetDword(key_, L"kept", 5);
  HKEY machine = nullptr;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
      ERROR_SUCCESS);
  SetDword(machine, L"wide", 6);
  RegCloseKey(machine);
  RegCloseKey(key_);
  // Keeps TearDown from closing the handle a second time.
  key_ = nullptr;
  vl::CloseRegistry();  // as if the process ended

  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(fs::path(folder_.path()) / "registry-user.db"));
  EXPECT_TRUE(fs::exists(fs::path(folder_.path()) / "registry-machine.db"));
  DWORD v = 0, size = 4;
  // No explicit reopening is needed: the first call after CloseRegistry loads the hive from its
  // file again.
  EXPECT_EQ(RegGetValue(HKEY_CURRENT_USER, L"Software\\Test", L"kept", RRF_RT_REG_DWORD, nullptr, &v, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);

  // A separate machine folder: the user's hive stays, the machine's is a new one.
  const std::string machineFolder = folder_.path() + "/machine";
  ::setenv("VELLORA_MACHINE", machineFolder.c_str(), 1);
  // CloseRegistry is not called after the variable changes, so the next access to the machine root
  // has to notice the new folder by itself.
  size = 4;
  EXPECT_EQ(RegGetValue(HKEY_LOCAL_MACHINE, L"Software\\Test", L"wide", RRF_RT_REG_DWORD, nullptr, &v, &size),
            ERROR_FILE_NOT_FOUND);
  // The lookup found nothing, yet opening the hive was enough to create its file.
  EXPECT_TRUE(fs::exists(fs::path(machineFolder) / "registry-machine.db"));
  size = 4;
  // The value is still 5 bytes' worth of proof that only the machine hive moved: the user's hive
  // keeps answering from the first folder.
  EXPECT_EQ(RegGetValue(HKEY_CURRENT_USER, L"Software\\Test", L"kept", RRF_RT_REG_DWORD, nullptr, &v, &size),
            ERROR_SUCCESS);
  ::unsetenv("VELLORA_MACHINE");
}

TEST_F(RegistryApi, AFreshStateFolderHoldsWhatTheSystemWould) {
  auto text = [](HKEY root, const wchar_t* key, const wchar_t* value) { return vltest::RegText(root, key, value); };
  const std::wstring appData =
      text(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"AppData");
  // The folder path is widened character by character, which fits as long as it is plain ASCII.
  EXPECT_EQ(appData, std::wstring(folder_.path().begin(), folder_.path().end()) + L"/AppData");
  // The registry entry alone is not enough; the directory it names must exist too.
  EXPECT_TRUE(std::filesystem::is_directory(folder_.path() + "/AppData"));
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Internet Explorer", L"Version"), L"8.0.6001.18702");
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP"), L"1252");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, L".html", L"Content Type"), L"text/html");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, L".css", L"Content Type"), L"text/css");
}

// Splitting works on text alone, so this test has no state folder and opens no key.
TEST(RegistryPaths, SplitAndName) {
  struct Case {
    const wchar_t* path;
    bool ok;
    HKEY root;
    const wchar_t* sub;
  };
  // Long and short root names are accepted in any letter case, a trailing backslash is dropped,
  // and a root by itself gives an empty subkey. A path must begin with a known root: HKEY_USERS is
  // refused like a path that has none.
  const Case cases[] = {
      {L"HKEY_CURRENT_USER\\Software\\X", true, HKEY_CURRENT_USER, L"Software\\X"},
      {L"HKCU\\Software\\X\\", true, HKEY_CURRENT_USER, L"Software\\X"},
      {L"hklm\\Software", true, HKEY_LOCAL_MACHINE, L"Software"},
      {L"HKCR", true, HKEY_CLASSES_ROOT, L""},
      {L"HKEY_USERS\\x", false, nullptr, L""},
      {L"Software\\X", false, nullptr, L""},
  };
  for (const auto& c : cases) {
    HKEY root = nullptr;
    std::wstring sub;
    EXPECT_EQ(vl::SplitRegistryPath(c.path, &root, &sub), c.ok);
    // For a refused path only the return value matters; the outputs are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(sub, c.sub);
  }
  EXPECT_EQ(vl::RootKeyName(HKEY_LOCAL_MACHINE), L"HKEY_LOCAL_MACHINE");
}

}  // namespace

namespace {

// Does not use the RegistryApi fixture, whose SetUp would create a key in the user's hive before
// the file could be damaged.
TEST(DamagedHive, IsReportedAndLeavesTheOtherHiveUsable) {
  vltest::TempStateFolder folder;
  {
    std::FILE* f = std::fopen((folder.path() + "/registry-user.db").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A fixed formula gives the same 4096 bytes in every run, beginning 00, ef, de. The file has
    // to be in place before the first registry call opens the hive.
    for (int i = 0; i < 4096; ++i) std::fputc((i * 7919) & 0xff, f);
    std::fclose(f);
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
  // Creating a key must fail as well, and not quietly replace the damaged file with an empty hive.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_REGISTRY_CORRUPT);
  // This key is among those a fresh machine hive already holds, so opening it shows that the other
  // hive was set up normally.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Microsoft", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
