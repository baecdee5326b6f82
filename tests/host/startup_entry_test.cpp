// The library's entry point: the programs it refuses or only registers in, the data it loads for the
// browser, and the class objects and lock count that decide unloading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempStateFolder.h"
#include "host/Module.h"
#include "host/ProductIds.h"
#include "selection/OperatorTable.h"
#include "settings/DataFolder.h"
#include "settings/LanguagePack.h"
#include "vl/libraryentry.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/winfiles.h"
#include "vl/winsystem.h"

// Declared by hand so that the tests can call the entry point directly with a reason of their
// choice, as the loader would.
extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);

namespace {

// Cuts after the last separator of either kind. Without one, find_last_of gives npos, and npos + 1
// wraps to 0, so the whole string is returned.
std::wstring CurrentProgram() {
  wchar_t path[4096] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  std::wstring full(path, n);
  return full.substr(full.find_last_of(L"/\\") + 1);
}

void SetProductValue(const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  // A failing ASSERT leaves only this helper, so the calling test goes on without the value.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  auto bytes = vl::RegStringData(text);
  RegSetValueEx(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// Loading the user's data leaves config.xml behind, so its presence is the tests' evidence that a
// load took place.
bool UserConfigExists() {
  const std::wstring userData = DataFolder(L"UserData");
  return !userData.empty() && std::filesystem::exists(vl::ToPosixPath(userData + L"\\config.xml"));
}

class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CurrentProgram(); }
  // The program name and the language belong to the whole process, so both are put back for the
  // tests that follow.
  void TearDown() override {
    vl::SetProgramName(saved_);
    LanguagePack::Instance().Reset();
  }
  static BOOL Enter(const std::wstring& program, DWORD reason) {
    // The name has to be set first, because the entry point decides by the program it finds itself
    // in. The instance passed is the module that holds DllGetClassObject.
    vl::SetProgramName(program);
    return DllMain(reinterpret_cast<HINSTANCE>(vl::ModuleOf(reinterpret_cast<const void*>(&DllGetClassObject))), reason,
                   nullptr);
  }
  std::wstring saved_;
};

TEST_F(EntryPointTest, WhichProgramsLoadTheUsersData) {
  struct Case {
    const wchar_t* program;
    DWORD reason;
    BOOL result;
    bool loads;
  } cases[] = {
      {L"explorer.exe", DLL_PROCESS_ATTACH, FALSE, false}, {L"explorer.exe", DLL_THREAD_ATTACH, FALSE, false},
      {L"Explorer.EXE", DLL_PROCESS_ATTACH, TRUE, true},  // the shell test is case-sensitive
      {L"iexplore.exe", DLL_PROCESS_ATTACH, TRUE, true},   {L"regsvr32.exe", DLL_PROCESS_ATTACH, TRUE, false},
      {L"iexplore.exe", DLL_THREAD_ATTACH, TRUE, false},   {L"iexplore.exe", DLL_THREAD_DETACH, TRUE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vl::ToUtf8(c.program) + " reason " + std::to_string(c.reason));
    // Every case gets its own state folder. Otherwise the config.xml written by one loading case
    // would make a later case look as if it had loaded too.
    vltest::TempStateFolder state;
    // The language is set even for the cases that must not load, so an empty name afterwards shows
    // that the setting was left unread.
    SetProductValue(L"Language", L"Deutsch");
    LanguagePack::Instance().Reset();
    EXPECT_EQ(Enter(c.program, c.reason), c.result);
    EXPECT_EQ(LanguagePack::Instance().Name(), c.loads ? L"Deutsch" : L"");
    EXPECT_EQ(UserConfigExists(), c.loads);
    if (c.loads) {
      EXPECT_EQ(Enter(c.program, DLL_PROCESS_DETACH), TRUE);
      EXPECT_EQ(LanguagePack::Instance().Name(), L"");  // unloading clears the language
    }
  }
}

TEST_F(EntryPointTest, RegistrationToolTouchesNoSetting) {
  vltest::TempStateFolder state;
  EXPECT_EQ(Enter(L"regsvr32.exe", DLL_PROCESS_ATTACH), TRUE);
  HKEY key = nullptr;
  // RegOpenKeyEx does not create a missing key, so the check cannot itself bring about what it
  // looks for.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(vl::ToPosixPath(DataFolder(L"UserData"))));
  EXPECT_EQ(Enter(L"regsvr32.exe", DLL_PROCESS_DETACH), TRUE);
}

TEST_F(EntryPointTest, EmptyLanguageKeepsTheBuiltInTexts) {
  vltest::TempStateFolder state;
  SetProductValue(L"Language", L"");
  EXPECT_EQ(Enter(L"iexplore.exe", DLL_PROCESS_ATTACH), TRUE);
  // The name is empty here just as it is when nothing was loaded. The configuration file checked
  // next tells the two apart.
  EXPECT_EQ(LanguagePack::Instance().Name(), L"");
  EXPECT_TRUE(UserConfigExists());
  Enter(L"iexplore.exe", DLL_PROCESS_DETACH);
}

void SetToolbarHotKey(DWORD keyCode) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora\\Operate", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, L"ToolbarSwitchHotKeyCode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&keyCode), sizeof keyCode);
  RegCloseKey(key);
}

// What Ctrl and that key do on a page.
std::wstring CtrlKey(int keyCode) { return LookupOperator({L"keydown", 0, 0, kModCtrl, keyCode}); }

TEST_F(EntryPointTest, UnloadDropsTheOperatorTableAndTheNextLoadBuildsItAgain) {
  vltest::TempStateFolder state;
  const int f6 = 117, f7 = 118, f9 = 120;
  // The hot key is written before attaching, because the operator table takes it from the settings
  // when it is built.
  SetToolbarHotKey(f7);
  ASSERT_EQ(Enter(L"iexplore.exe", DLL_PROCESS_ATTACH), TRUE);
  EXPECT_EQ(CtrlKey(f7), L"command-toolbar-switch-quick");
  EXPECT_EQ(CtrlKey(90), L"command-undo");
  EXPECT_EQ(Enter(L"iexplore.exe", DLL_PROCESS_DETACH), TRUE);
  // Nothing of the unloaded table is left: a lookup now builds from the settings of now.
  SetToolbarHotKey(f6);
  // This lookup runs after the detach, with no new attach, so it builds the table by itself and
  // picks up F6. The old F7 then gives an empty string, meaning no command.
  EXPECT_EQ(CtrlKey(f6), L"command-toolbar-switch-quick");
  EXPECT_EQ(CtrlKey(f7), L"");
  SetToolbarHotKey(f9);
  // The lookups above already built a table with F6, and no detach came between. Attaching must
  // replace that table, or F9 would stay unknown and F6 would still work.
  ASSERT_EQ(Enter(L"iexplore.exe", DLL_PROCESS_ATTACH), TRUE);
  EXPECT_EQ(CtrlKey(f9), L"command-toolbar-switch-quick");
  EXPECT_EQ(CtrlKey(f6), L"");
  EXPECT_EQ(CtrlKey(89), L"command-redo");
  EXPECT_EQ(Enter(L"iexplore.exe", DLL_PROCESS_DETACH), TRUE);
  ClearOperatorTable();  // later tests build it from their own settings
}

TEST(ClassObjects, OnlyTheTwoCreatableClassesAndLocksDecideUnloading) {
  // Other tests in the process may still hold locks, so the counts are compared with this starting
  // value, and DllCanUnloadNow is asked only when it was 0.
  const long base = CVelloraModule::Instance().LockCount();
  struct Case {
    CLSID clsid;
    HRESULT result;
  } cases[] = {
      {vellora::CLSID_IEButton, S_OK},
      {vellora::CLSID_PluggableProtocol, S_OK},
      {vellora::CLSID_GrabButton, CLASS_E_CLASSNOTAVAILABLE},
      {vellora::CLSID_WebBrowserEventHandlerC, CLASS_E_CLASSNOTAVAILABLE},
      {GUID_NULL, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& c : cases) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(c.clsid, IClassFactory::kIID, factory.put_void()), c.result)
        << vl::ToUtf8(vellora::IdString(c.clsid));
    EXPECT_EQ(static_cast<bool>(factory), c.result == S_OK);
  }
  // Each factory was released at the end of its round, so neither the successes nor the refusals
  // may leave a lock behind.
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), base);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(vellora::CLSID_IEButton, IClassFactory::kIID, factory.put_void()), S_OK);
  // Any object will do as the outer one, since the factory has to refuse aggregation whatever it
  // is given.
  ComPtr<IUnknown> outer;
  ASSERT_EQ(DllGetClassObject(vellora::CLSID_PluggableProtocol, IID_IUnknown, outer.put_void()), S_OK);
  ComPtr<IUnknown> made;
  EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, made.put_void()), CLASS_E_NOAGGREGATION);
  outer.reset();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  if (base == 0) {
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the lock outlives the factory
  }
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), base + 1);
  ComPtr<IClassFactory> again;
  ASSERT_EQ(DllGetClassObject(vellora::CLSID_IEButton, IClassFactory::kIID, again.put_void()), S_OK);
  // The lock was taken through a factory that no longer exists and is released through another
  // one. The count belongs to the module, not to a single factory.
  again->LockServer(FALSE);
  again.reset();
  EXPECT_EQ(CVelloraModule::Instance().LockCount(), base);
  if (base == 0) {
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }
}

TEST(ClassObjects, GlobalInterfaceTableIsMadeOnceAndKept) {
  // COM has to be initialized on this thread before the table, a COM object, can be made.
  CoInitialize(nullptr);
  IGlobalInterfaceTable* first = CVelloraModule::Instance().GlobalInterfaceTable();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CVelloraModule::Instance().GlobalInterfaceTable(), first);
}

}  // namespace
