// HKEY_CLASSES_ROOT: the machine's and the user's Software\Classes seen as one, the user's entries first;
// writes through it go to the user's key when it exists there, else to the machine's.
#include <gtest/gtest.h>

#include "RegistryText.h"
#include "TempStateFolder.h"
#include "vl/registry.h"

namespace {

// Checks the merged view by writing through one root and reading through another. Put and Get take
// the root as a parameter, so a test can fill the user's and the machine's keys directly and look
// at them through HKEY_CLASSES_ROOT, or write through the view and see which side received the
// entry. SubKeys lists the names the view shows. Each test works on a state folder of its own.
class ClassesRoot : public ::testing::Test {
 protected:
  static void Put(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    HKEY k = nullptr;
    // Creates the key if it is missing and opens it otherwise. A failed assertion returns from Put
    // alone, and the calling test goes on.
    ASSERT_EQ(RegCreateKeyEx(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    auto data = vl::RegStringData(text);
    ASSERT_EQ(RegSetValueEx(k, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static std::wstring Get(HKEY root, const std::wstring& key, const wchar_t* name) {
    // A value that does not exist is returned as the text "<missing>", which the tests compare
    // against.
    return vltest::RegText(root, key, name);
  }
  static std::vector<std::wstring> SubKeys(HKEY root, const wchar_t* key) {
    HKEY k = nullptr;
    std::vector<std::wstring> names;
    // Any code other than zero is a failure, and the list then stays empty.
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &k)) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // Must be reset in each round: the call takes the buffer size in n and overwrites it with
      // the length of the name. 256 holds the longest key name, 255 characters, and its
      // terminator.
      DWORD n = 256;
      if (RegEnumKeyEx(k, i, name, &n, nullptr, nullptr, nullptr, nullptr)) break;
      names.emplace_back(name, n);
    }
    RegCloseKey(k);
    return names;
  }

  // The two paths are the same text; the root key passed along with them makes the difference.
  const std::wstring user_ = L"Software\\Classes\\";
  const std::wstring machine_ = L"Software\\Classes\\";
  vltest::TempStateFolder folder_;
};

TEST_F(ClassesRoot, ReadsMergeWithTheUsersEntriesWinning) {
  Put(HKEY_LOCAL_MACHINE, machine_ + L".both", L"Content Type", L"machine/type");
  Put(HKEY_LOCAL_MACHINE, machine_ + L".both", L"Only", L"from machine");
  Put(HKEY_CURRENT_USER, user_ + L".both", L"Content Type", L"user/type");
  Put(HKEY_LOCAL_MACHINE, machine_ + L".machineonly", L"", L"m");
  Put(HKEY_CURRENT_USER, user_ + L".useronly", L"", L"u");

  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, L".both", L"Content Type"), L"user/type");
  // The user's key has no "Only", so the machine's value shows through: merging works by value,
  // not by whole key. The upper-case spelling shows that key names ignore case.
  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, L".BOTH", L"Only"), L"from machine");
  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, L".machineonly", L""), L"m");
  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, L".useronly", L""), L"u");

  // A null key name opens the root itself. This test does not create ".html", so that name has to
  // be there already.
  auto names = SubKeys(HKEY_CLASSES_ROOT, nullptr);
  for (const wchar_t* expected : {L".both", L".machineonly", L".useronly", L".html"})
    EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1) << "each name once: " << expected;
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    // Compares in lower case, because the merged list has to be in order without regard to case,
    // not one side's names followed by the other's.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
  }));

  HKEY both = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L".both", 0, KEY_READ, &both), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKey(both, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  // Three values were stored under the two keys, but they have two different names.
  EXPECT_EQ(values, 2u);  // "Content Type" once
  RegCloseKey(both);
}

TEST_F(ClassesRoot, WritesGoWhereTheKeyLives) {
  Put(HKEY_CURRENT_USER, user_ + L"CLSID\\{user}", L"", L"u");
  Put(HKEY_LOCAL_MACHINE, machine_ + L"CLSID\\{machine}", L"", L"m");

  Put(HKEY_CLASSES_ROOT, L"CLSID\\{user}", L"New", L"to user");
  Put(HKEY_CLASSES_ROOT, L"CLSID\\{machine}", L"New", L"to machine");
  Put(HKEY_CLASSES_ROOT, L"CLSID\\{fresh}\\InprocServer32", L"", L"/lib.so");  // new keys: machine
  // The new subkey follows its parent: {user} exists for the user alone, so Sub is created there,
  // whereas {fresh} has no existing key to follow.
  Put(HKEY_CLASSES_ROOT, L"CLSID\\{user}\\Sub", L"", L"below a user-only key");

  struct Case {
    HKEY root;
    std::wstring key;
    const wchar_t* name;
    std::wstring expected;
  };
  // The first four entries look at both sides of a write, so a value stored twice would be noticed
  // as well as one stored in the wrong place.
  const Case cases[] = {
      {HKEY_CURRENT_USER, user_ + L"CLSID\\{user}", L"New", L"to user"},
      {HKEY_LOCAL_MACHINE, machine_ + L"CLSID\\{user}", L"New", L"<missing>"},
      {HKEY_LOCAL_MACHINE, machine_ + L"CLSID\\{machine}", L"New", L"to machine"},
      {HKEY_CURRENT_USER, user_ + L"CLSID\\{machine}", L"New", L"<missing>"},
      {HKEY_LOCAL_MACHINE, machine_ + L"CLSID\\{fresh}\\InprocServer32", L"", L"/lib.so"},
      {HKEY_CURRENT_USER, user_ + L"CLSID\\{fresh}\\InprocServer32", L"", L"<missing>"},
      {HKEY_CURRENT_USER, user_ + L"CLSID\\{user}\\Sub", L"", L"below a user-only key"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.root, c.key, c.name), c.expected) << vl::RootKeyName(c.root).size();
}

TEST_F(ClassesRoot, DeletingRemovesTheEntryFromTheView) {
  Put(HKEY_LOCAL_MACHINE, machine_ + L".gone", L"Content Type", L"m");
  Put(HKEY_CURRENT_USER, user_ + L".gone", L"Content Type", L"u");
  HKEY gone = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L".gone", 0, KEY_ALL_ACCESS, &gone), ERROR_SUCCESS);
  // One delete through the merged handle has to clear both sides. If it removed just the user's
  // value, the machine's "m" would appear in its place.
  ASSERT_EQ(RegDeleteValue(gone, L"Content Type"), ERROR_SUCCESS);
  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, L".gone", L"Content Type"), L"<missing>");  // the machine's is gone too
  RegCloseKey(gone);

  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L".gone"), ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L".gone", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // The view could hide a key that is still stored, so both underlying roots are checked directly.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (user_ + L".gone").c_str(), 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (machine_ + L".gone").c_str(), 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // An empty name would mean the whole of HKEY_CLASSES_ROOT, so the call is refused.
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L""), ERROR_ACCESS_DENIED);
}

}  // namespace
