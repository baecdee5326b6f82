// Type libraries: loading a module's description, what registering writes machine-wide and per user,
// and what unregistering removes and keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RegistryText.h"
#include "TempStateFolder.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/typelib.h"

namespace {

// The path reaches the test from the build as UTF-8 and is widened once here. Cases add a
// backslash and a number to it to pick another resource of the same file.
const std::wstring kFixture = vl::FromUtf8(VL_TYPELIB_FIXTURE);
const std::wstring kLibId = L"{11111111-2222-3333-4444-000000000000}";
const std::wstring kDual = L"{11111111-2222-3333-4444-000000000001}";
const std::wstring kAutomation = L"{11111111-2222-3333-4444-000000000002}";
const std::wstring kCustom = L"{11111111-2222-3333-4444-000000000003}";
const std::wstring kClass = L"{11111111-2222-3333-4444-000000000004}";
// Expected as the default value of both ProxyStubClsid and ProxyStubClsid32 below the dual
// interface.
const std::wstring kProxy = L"{00020424-0000-0000-C000-000000000046}";

// Expects well-formed text in braces, like the constants above.
GUID Guid(const std::wstring& text) {
  GUID g;
  vl::GuidFromString(text, &g);
  return g;
}

// With no name given the key's default value is read, which is where registering puts
// descriptions, paths and interface names.
std::wstring Text(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
  return vltest::RegText(root, path, name);
}

using vltest::KeyExists;

// Plants a value by hand, creating missing parent keys on the way; a null name sets the default
// value. It returns void because ASSERT_EQ needs that, and a failure there leaves only this
// helper, not the calling test.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  // RegSetValueEx counts bytes, not characters, so the size is taken from the encoded data and not
  // from the text.
  auto data = vl::RegStringData(text);
  RegSetValueEx(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

// REGKIND_NONE loads without writing to the registry. The check is an EXPECT because a function
// that returns a value cannot use ASSERT, so callers must test the pointer themselves before using
// it.
ComPtr<ITypeLib> Load(const std::wstring& path) {
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put()), S_OK) << vl::ToUtf8(path);
  return lib;
}

TEST(TypeLibraryLoadTest, DescribesTheLibraryAndEachType) {
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, Guid(kLibId));
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 2);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  EXPECT_EQ(attr->lcid, 0u);
  // The attributes are on loan from the library and must go back to the same object; nothing may
  // read attr after this.
  lib->ReleaseTLibAttr(attr);
  BSTR name, help;
  // Index -1 asks for the library's own name and help text, while 0 and up ask for its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(name, L"FixtureLib");
  EXPECT_EQ(help, L"Fixture 1.2 Type Library");

  // The position of a row is the index the type must have in the library, so reordering rows
  // breaks the index checks below.
  struct Case {
    std::wstring guid, name;
    TYPEKIND kind;
    WORD flags;
  } cases[] = {
      {kDual, L"IFixtureDual", TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE},
      {kAutomation, L"IFixtureAutomation", TKIND_INTERFACE, TYPEFLAG_FOLEAUTOMATION},
      {kCustom, L"IFixtureCustom", TKIND_INTERFACE, 0},
      {kClass, L"FixtureThing", TKIND_COCLASS, TYPEFLAG_FCANCREATE},
  };
  // Checked before the loop because the loop takes the table's length as the number of types; an
  // extra type would otherwise go unseen.
  ASSERT_EQ(lib->GetTypeInfoCount(), std::size(cases));
  for (UINT i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(vl::ToUtf8(c.name));
    TYPEKIND kind{};
    EXPECT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, c.kind);
    ComPtr<ITypeInfo> byIndex, byGuid;
    ASSERT_EQ(lib->GetTypeInfo(i, byIndex.put()), S_OK);
    ASSERT_EQ(lib->GetTypeInfoOfGuid(Guid(c.guid), byGuid.put()), S_OK);
    // Both ways of finding a type, by index and by id, must lead to the same description, so one
    // set of checks runs on each pointer.
    for (ITypeInfo* info : {byIndex.get(), byGuid.get()}) {
      TYPEATTR* type = nullptr;
      ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
      EXPECT_EQ(type->guid, Guid(c.guid));
      EXPECT_EQ(type->typekind, c.kind);
      EXPECT_EQ(type->wTypeFlags, c.flags);
      // Each GetTypeAttr is paired with a release on the same type object, after the last read of
      // the fields.
      info->ReleaseTypeAttr(type);
      BSTR typeName;
      EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
      EXPECT_EQ(typeName, c.name);
      ComPtr<ITypeLib> container;
      // Starts at 99, which no row has, so an index that was never written cannot pass for 0.
      UINT index = 99;
      ASSERT_EQ(info->GetContainingTypeLib(container.put(), &index), S_OK);
      // Compares object identity, so a second copy of the library, loaded afresh for the type,
      // would not do.
      EXPECT_TRUE(vl::SameObject(container.get(), lib.get()));
      EXPECT_EQ(index, i);
    }
    BSTR docName;
    EXPECT_EQ(lib->GetDocumentation(static_cast<INT>(i), &docName, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(docName, c.name);
  }
  ComPtr<ITypeInfo> none;
  // The valid indexes are 0 to 3, so 4 is the first one past the end. The library's own id names
  // no type and is refused with the same code.
  EXPECT_EQ(lib->GetTypeInfo(4, none.put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfoOfGuid(Guid(kLibId), none.put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetDocumentation(4, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

// The inner scope gives up the test's only reference to the library. What follows works only if
// the type holds a reference of its own.
TEST(TypeLibraryLoadTest, ATypeKeepsItsLibraryAlive) {
  ComPtr<ITypeInfo> info;
  {
    ComPtr<ITypeLib> lib = Load(kFixture);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->GetTypeInfo(3, info.put()), S_OK);
  }
  ComPtr<ITypeLib> container;
  // The index pointer may be null when the caller wants just the library.
  ASSERT_EQ(info->GetContainingTypeLib(container.put(), nullptr), S_OK);
  EXPECT_EQ(container->GetTypeInfoCount(), 4u);
}

// Refusals fall into three groups: a file or resource that cannot be reached gives
// TYPE_E_CANTLOADLIBRARY, a description that is there but malformed gives TYPE_E_UNSUPFORMAT, and
// an empty path gives E_INVALIDARG. The first row succeeds, which shows that the number after the
// path does select a resource and that the later rows fail for their content.
TEST(TypeLibraryLoadTest, RefusesFilesWithoutAWellFormedDescription) {
  struct Case {
    const char* what;
    std::wstring path;
    HRESULT result;
  } cases[] = {
      {"another resource of the file", kFixture + L"\\2", S_OK},
      {"no such file", kFixture + L".missing", TYPE_E_CANTLOADLIBRARY},
      {"no such resource", kFixture + L"\\99", TYPE_E_CANTLOADLIBRARY},
      {"a library without resources", vl::FromUtf8(VL_NO_RESOURCES_LIBRARY), TYPE_E_CANTLOADLIBRARY},
      {"a folder", vl::FromUtf8(VL_SOURCE_DIR), TYPE_E_CANTLOADLIBRARY},
      {"an unknown kind of entry", kFixture + L"\\20", TYPE_E_UNSUPFORMAT},
      {"a malformed id", kFixture + L"\\21", TYPE_E_UNSUPFORMAT},
      {"no library line", kFixture + L"\\22", TYPE_E_UNSUPFORMAT},
      {"two library lines", kFixture + L"\\23", TYPE_E_UNSUPFORMAT},
      {"a malformed version", kFixture + L"\\24", TYPE_E_UNSUPFORMAT},
      {"an id used twice", kFixture + L"\\25", TYPE_E_UNSUPFORMAT},
      {"an unknown interface attribute", kFixture + L"\\26", TYPE_E_UNSUPFORMAT},
      {"a name that is no identifier", kFixture + L"\\27", TYPE_E_UNSUPFORMAT},
      {"a class with attributes", kFixture + L"\\28", TYPE_E_UNSUPFORMAT},
      {"a zero byte in the text", kFixture + L"\\29", TYPE_E_UNSUPFORMAT},
      {"an empty path", L"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLibEx(c.path.c_str(), REGKIND_NONE, lib.put()), c.result) << c.what;
    // The out pointer must be set exactly when the call succeeds, so callers may test either one.
    EXPECT_EQ(static_cast<bool>(lib), SUCCEEDED(c.result)) << c.what;
    ComPtr<ITypeLib> plain;
    // LoadTypeLib has to agree with LoadTypeLibEx on every row.
    EXPECT_EQ(LoadTypeLib(c.path.c_str(), plain.put()), c.result) << c.what;
  }
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLibEx(nullptr, REGKIND_NONE, lib.put()), E_INVALIDARG);
  EXPECT_EQ(LoadTypeLibEx(kFixture.c_str(), REGKIND_NONE, nullptr), E_INVALIDARG);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own state folder, and
// with it its own registry, before its body runs. Keys left behind by one test are therefore not
// seen by the next.
class TypeLibraryRegistrationTest : public ::testing::Test {
 protected:
  vltest::TempStateFolder state_;
};

// Prefix for reading one hive directly. HKEY_CLASSES_ROOT shows this branch of both hives merged,
// so paths used with it go without the prefix.
const std::wstring kMachineClasses = L"Software\\Classes\\";
const std::wstring kVersionKey = L"TypeLib\\" + kLibId + L"\\1.2";

// The same checks run for the machine-wide and the per-user pair of functions, with the two hives
// swapped. The second pass relies on the first having unregistered everything.
TEST_F(TypeLibraryRegistrationTest, WritesTheLibraryAndItsAutomationInterfacesMachineWideOrPerUser) {
  struct Mode {
    const char* name;
    HRESULT (*reg)(ITypeLib*, LPCWSTR, LPCWSTR);
    HRESULT (*unreg)(REFGUID, WORD, WORD, LCID, SYSKIND);
    // The hive that must receive the keys, and the one that must stay without them.
    HKEY written, untouched;
  } modes[] = {
      {"machine", RegisterTypeLib, UnRegisterTypeLib, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
      {"user", RegisterTypeLibForUser, UnRegisterTypeLibForUser, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
  };
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(m.reg(lib.get(), L"C:\\Vellora\\fixture.dll", L"C:\\Vellora"), S_OK);
    const std::wstring at = kMachineClasses;
    // A null value name stands for the key's default value. In the path 0\win32 the 0 is the
    // library's locale and win32 its platform, the same pair that unregistering is given below.
    struct Case {
      std::wstring key;
      const wchar_t* value;
      std::wstring text;
    } cases[] = {
        {kVersionKey, nullptr, L"Fixture 1.2 Type Library"},
        {kVersionKey + L"\\0\\win32", nullptr, L"C:\\Vellora\\fixture.dll"},
        {kVersionKey + L"\\FLAGS", nullptr, L"0"},
        {kVersionKey + L"\\HELPDIR", nullptr, L"C:\\Vellora"},
        {L"Interface\\" + kDual, nullptr, L"IFixtureDual"},
        {L"Interface\\" + kDual + L"\\ProxyStubClsid", nullptr, kProxy},
        {L"Interface\\" + kDual + L"\\ProxyStubClsid32", nullptr, kProxy},
        {L"Interface\\" + kDual + L"\\TypeLib", nullptr, kLibId},
        {L"Interface\\" + kDual + L"\\TypeLib", L"Version", L"1.2"},
        {L"Interface\\" + kAutomation, nullptr, L"IFixtureAutomation"},
        {L"Interface\\" + kAutomation + L"\\TypeLib", nullptr, kLibId},
    };
    // Each value is read from the hive itself and again through the merged view, which is where
    // readers of class data look.
    for (const Case& c : cases) {
      EXPECT_EQ(Text(m.written, at + c.key, c.value), c.text) << vl::ToUtf8(c.key);
      EXPECT_EQ(Text(HKEY_CLASSES_ROOT, c.key, c.value), c.text) << vl::ToUtf8(c.key);
    }
    // The merged view cannot tell which hive a key came from, so the other hive is looked at
    // directly.
    EXPECT_FALSE(KeyExists(m.untouched, at + L"TypeLib\\" + kLibId));
    EXPECT_FALSE(KeyExists(m.untouched, at + L"Interface\\" + kDual));
    // Neither the plain interface nor the class is registered.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kCustom));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kClass));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kClass));

    // Id, version 1.2, locale 0 and platform together name the registration to remove.
    EXPECT_EQ(m.unreg(Guid(kLibId), 1, 2, 0, SYS_WIN32), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kDual));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kAutomation));
    // Removal stops below the parents that all libraries share.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Interface"));
    // A second call finds nothing to remove and must say so, not report success again.
    EXPECT_EQ(m.unreg(Guid(kLibId), 1, 2, 0, SYS_WIN32), TYPE_E_LIBNOTREGISTERED);
  }
}

// Resource 2 describes version 2.10, and the minor number 10 becomes "a" in the key, giving 2.a.
TEST_F(TypeLibraryRegistrationTest, VersionKeysAreHexadecimalAndANullHelpFolderIsEmpty) {
  ComPtr<ITypeLib> lib = Load(kFixture + L"\\2");
  ASSERT_TRUE(lib);
  ASSERT_EQ(RegisterTypeLib(lib.get(), L"C:\\second.dll", nullptr), S_OK);
  const std::wstring key = L"TypeLib\\{22222222-2222-3333-4444-000000000000}\\2.a";
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key), L"Second Library");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + L"\\HELPDIR"), L"");
  // The interface's link back to its library spells the version in the same hexadecimal form, so
  // the two can be matched as text.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"Interface\\{22222222-2222-3333-4444-000000000001}\\TypeLib", L"Version"), L"2.a");
  // Callers pass the version as numbers, 2 and 10, not in the form of the key.
  EXPECT_EQ(UnRegisterTypeLib(Guid(L"{22222222-2222-3333-4444-000000000000}"), 2, 10, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\{22222222-2222-3333-4444-000000000001}"));
}

TEST_F(TypeLibraryRegistrationTest, RegisteringTwiceLeavesOneRegistration) {
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  ASSERT_EQ(RegisterTypeLib(lib.get(), L"C:\\old\\fixture.dll", L"C:\\old"), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib.get(), L"C:\\new\\fixture.dll", L"C:\\new"), S_OK);
  // The whole subtree is exported as text, so a leftover of the first path is found in any value,
  // HELPDIR included, and not just in the one read below.
  std::string text;
  ASSERT_EQ(vl::ExportRegText(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId, &text), ERROR_SUCCESS);
  EXPECT_EQ(text.find("old"), std::string::npos) << text;
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kVersionKey + L"\\0\\win32"), L"C:\\new\\fixture.dll");
}

// Surrounds the registration with keys that look related but belong elsewhere, then unregisters
// version 1.2. Both passes must end alike, whether or not the registered file can still be loaded.
TEST_F(TypeLibraryRegistrationTest, UnregisteringLeavesWhatIsNotTheLibrarysOwn) {
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  const std::wstring other = L"{33333333-2222-3333-4444-000000000001}";
  struct Case {
    const char* what;
    std::wstring registeredPath;  // a path that no longer loads: the interfaces are found by their TypeLib keys
  } cases[] = {{"file still there", kFixture}, {"file gone", L"C:\\gone\\fixture.dll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RegisterTypeLib(lib.get(), c.registeredPath.c_str(), L""), S_OK);
    // Another version of the library, an interface of another library and one of another version.
    SetText(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\9.0", nullptr, L"Fixture 9.0");
    SetText(HKEY_CLASSES_ROOT, L"Interface\\" + other + L"\\TypeLib", nullptr,
            L"{33333333-2222-3333-4444-000000000000}");
    // Same library id but version 9.0: matching on the id alone would wrongly delete this
    // interface.
    SetText(HKEY_CLASSES_ROOT, L"Interface\\" + kCustom + L"\\TypeLib", nullptr, kLibId);
    SetText(HKEY_CLASSES_ROOT, L"Interface\\" + kCustom + L"\\TypeLib", L"Version", L"9.0");
    // The automation interface now belongs to another library.
    SetText(HKEY_CLASSES_ROOT, L"Interface\\" + kAutomation + L"\\TypeLib", nullptr,
            L"{33333333-2222-3333-4444-000000000000}");

    EXPECT_EQ(UnRegisterTypeLib(Guid(kLibId), 1, 2, 0, SYS_WIN32), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kVersionKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kDual));
    // The library's key has to stay because version 9.0 still lives below it.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\9.0"), L"Fixture 9.0");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + other));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kCustom));
    // Registering wrote this key, but its TypeLib link was changed since, so the current link
    // decides and the name survives.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"Interface\\" + kAutomation), L"IFixtureAutomation");
    // Clears what was meant to survive, so the second pass does not start with keys of the first.
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L"Interface"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L"TypeLib"), ERROR_SUCCESS);
  }
}

// One version holds two platforms: win32 from registering, win64 added by hand. Removing win32
// takes only its own key, and the interfaces stay as long as a platform is left.
TEST_F(TypeLibraryRegistrationTest, ARegistrationForAnotherPlatformKeepsTheVersion) {
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  ASSERT_EQ(RegisterTypeLib(lib.get(), kFixture.c_str(), L""), S_OK);
  SetText(HKEY_CLASSES_ROOT, kVersionKey + L"\\0\\win64", nullptr, L"C:\\x64\\fixture.dll");
  EXPECT_EQ(UnRegisterTypeLib(Guid(kLibId), 1, 2, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kVersionKey + L"\\0\\win32"));
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kVersionKey + L"\\0\\win64"), L"C:\\x64\\fixture.dll");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"Interface\\" + kDual), L"IFixtureDual");
  // win64 is now the last platform, so this call takes the version, the emptied library key and
  // the interfaces.
  EXPECT_EQ(UnRegisterTypeLib(Guid(kLibId), 1, 2, 0, SYS_WIN64), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + kDual));
}

TEST_F(TypeLibraryRegistrationTest, LoadingWithRegisterKindRegistersTheFile) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(kFixture.c_str(), REGKIND_REGISTER, lib.put()), S_OK);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kVersionKey + L"\\0\\win32"), kFixture);
  ComPtr<ITypeLib> plain;
  // Deleted first, so that a library key found after the next load could only have been written by
  // that load.
  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, L"TypeLib"), ERROR_SUCCESS);
  ASSERT_EQ(LoadTypeLib(kFixture.c_str(), plain.put()), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId));
}

TEST_F(TypeLibraryRegistrationTest, RefusesNullArgumentsAndReportsRegistryFailures) {
  ComPtr<ITypeLib> lib = Load(kFixture);
  ASSERT_TRUE(lib);
  EXPECT_EQ(RegisterTypeLib(nullptr, L"C:\\x.dll", nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterTypeLib(lib.get(), nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterTypeLibForUser(nullptr, L"C:\\x.dll", nullptr), E_INVALIDARG);
  // SYSKIND names the platforms 0 to 3, so 7 is out of range and is refused as an argument, not
  // reported as unregistered.
  EXPECT_EQ(UnRegisterTypeLib(Guid(kLibId), 1, 2, 0, static_cast<SYSKIND>(7)), E_INVALIDARG);
  // A state folder that is a file: the registry cannot be opened.
  const std::string blocked = state_.path() + "/file";
  FILE* f = std::fopen(blocked.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  ::setenv("VELLORA_HOME", blocked.c_str(), 1);
  // Drops the registry opened under the old folder, so the next call has to open it below the
  // plain file and fails.
  vl::CloseRegistry();
  EXPECT_EQ(RegisterTypeLib(lib.get(), L"C:\\x.dll", nullptr), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(RegisterTypeLibForUser(lib.get(), L"C:\\x.dll", nullptr), TYPE_E_REGISTRYACCESS);
  // Closed again before the variable is put back, so that later use opens the registry in the real
  // folder.
  vl::CloseRegistry();
  ::setenv("VELLORA_HOME", state_.path().c_str(), 1);
}

}  // namespace
