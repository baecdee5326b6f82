// Registration: the keys the two classes, the button's extension entry, the protocol handler and the
// type library write, what registering again and unregistering leave, and per-user installation.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "RegistryText.h"
#include "TempStateFolder.h"
#include "host/ProductIds.h"
#include "host/Registration.h"
#include "host/ThreadLocaleScope.h"
#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "vl/registry.h"
#include "vl/text.h"
#include "vl/winsystem.h"

namespace {

using vellora::IdString;

// Ids appear in the registry as text, so the expected paths and values are spelled with IdString
// from the same constants in ProductIds.h. The strings serve both as key names under CLSID and
// TypeLib and as expected values, for example the ClsidExtension of the button's extension entry.
const std::wstring kButton = IdString(vellora::CLSID_IEButton);
const std::wstring kProtocol = IdString(vellora::CLSID_PluggableProtocol);
const std::wstring kLibrary = IdString(vellora::LIBID_VelloraLib);
const std::wstring kExtensions = L"Software\\Microsoft\\Internet Explorer\\Extensions";
// Built from kExtensions, so it has to stay below it: objects in one source file are initialized
// in the order of their definitions.
const std::wstring kExtension = kExtensions + L"\\" + IdString(vellora::GUID_IEButtonExtension);

using vltest::KeyExists;

std::wstring Text(HKEY root, const std::wstring& path, const wchar_t* name) {
  return vltest::RegText(root, path, name);
}

// RegCreateKeyEx makes missing parents and merely opens a key that is already there, so a test can
// plant a deep path in one call. The ASSERT leaves this helper only, not the calling test.
void CreateKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Flattens a key with what lies below it into one string, so two states of a whole subtree can be
// compared with a single equality check.
std::string Export(HKEY root, const std::wstring& path) {
  std::string text;
  vl::ExportRegText(root, path, &text);
  return text;
}

// gtest builds a new fixture object for each test, so state_ is constructed before the test body
// and destroyed after it.
class RegistrationTest : public ::testing::Test {
 protected:
  vltest::TempStateFolder state_;
};

TEST_F(RegistrationTest, WritesTheClassesTheButtonTheProtocolAndTheTypeLibrary) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // The path is the expected text of the InprocServer32 and win32 rows and the first part of the
  // icon rows. It must not be empty, or those rows would be compared with text that names no file.
  const std::wstring module = LibraryPath();
  ASSERT_FALSE(module.empty());
  const std::wstring button = L"CLSID\\" + kButton, protocol = L"CLSID\\" + kProtocol;
  // A null value name selects the key's default value, a non-null one a named value. The class,
  // protocol and type library rows are read from HKEY_CLASSES_ROOT, the extension rows from
  // HKEY_LOCAL_MACHINE.
  struct Case {
    HKEY root;
    std::wstring key;
    const wchar_t* value;
    std::wstring text;
  } cases[] = {
      {HKEY_CLASSES_ROOT, L"Vellora.IEButton.1\\CLSID", nullptr, kButton},
      {HKEY_CLASSES_ROOT, L"Vellora.IEButton", nullptr, L"IEButton Class"},
      {HKEY_CLASSES_ROOT, L"Vellora.IEButton\\CurVer", nullptr, L"Vellora.IEButton.1"},
      {HKEY_CLASSES_ROOT, button, nullptr, L"IEButton Class"},
      {HKEY_CLASSES_ROOT, button, L"AppID", L""},
      {HKEY_CLASSES_ROOT, button + L"\\ProgID", nullptr, L"Vellora.IEButton.1"},
      {HKEY_CLASSES_ROOT, button + L"\\VersionIndependentProgID", nullptr, L"Vellora.IEButton"},
      {HKEY_CLASSES_ROOT, button + L"\\InprocServer32", nullptr, module},
      {HKEY_CLASSES_ROOT, button + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {HKEY_CLASSES_ROOT, button + L"\\TypeLib", nullptr, kLibrary},
      {HKEY_LOCAL_MACHINE, kExtension, L"Default Visible", L"Yes"},
      {HKEY_LOCAL_MACHINE, kExtension, L"ButtonText", L"Vellora"},
      {HKEY_LOCAL_MACHINE, kExtension, L"Icon", module + L",204"},
      {HKEY_LOCAL_MACHINE, kExtension, L"HotIcon", module + L",204"},
      {HKEY_LOCAL_MACHINE, kExtension, L"CLSID", L"{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}"},
      {HKEY_LOCAL_MACHINE, kExtension, L"ClsidExtension", kButton},
      {HKEY_LOCAL_MACHINE, kExtension, L"Tooltip", L"Make any web page printer friendly"},
      {HKEY_CLASSES_ROOT, L"Vellora.PluggableProtocol\\CurVer", nullptr, L"Vellora.PluggableProtocol.1"},
      {HKEY_CLASSES_ROOT, protocol, nullptr, L"Vellora Pluggable Protocol"},
      {HKEY_CLASSES_ROOT, protocol, L"AppID", L""},
      {HKEY_CLASSES_ROOT, protocol + L"\\InprocServer32", nullptr, module},
      {HKEY_CLASSES_ROOT, protocol + L"\\TypeLib", nullptr, kLibrary},
      {HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora", nullptr, L"vellora pluggable protocol"},
      {HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora", L"CLSID", kProtocol},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibrary + L"\\1.0", nullptr, L"Vellora 1.0 Type Library"},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibrary + L"\\1.0\\0\\win32", nullptr, module},
      {HKEY_CLASSES_ROOT, L"Interface\\" + IdString(vellora::IID_IIEButton), nullptr, L"IIEButton"},
      {HKEY_CLASSES_ROOT, L"Interface\\" + IdString(vellora::IID_IIEButton) + L"\\TypeLib", nullptr, kLibrary},
  };
  // EXPECT instead of ASSERT lets one run report all the wrong rows; "@" stands for the default
  // value in the message, as it does in .reg files.
  for (const auto& c : cases)
    EXPECT_EQ(Text(c.root, c.key, c.value), c.text)
        << vl::ToUtf8(c.key) << " " << (c.value ? vl::ToUtf8(c.value) : "@");
  // The two classes differ here: the button's key has a Programmable subkey and the protocol's has
  // none.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, button + L"\\Programmable"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, protocol + L"\\Programmable"));
  // Machine-wide: the classes live in the machine's part of the merged view.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + button));
  // HKEY_CLASSES_ROOT merges the machine's and the user's classes, so reading through it cannot
  // tell where a key was written. Only the two underlying paths show that.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\" + button));
}

TEST_F(RegistrationTest, RegisteringAgainLeavesOneCopyOfEachReplacedKey) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // Both snapshots are taken before anything stale is planted, so they describe a clean first
  // registration.
  const std::string classBefore = Export(HKEY_CLASSES_ROOT, L"CLSID\\" + kButton);
  const std::string extensionBefore = Export(HKEY_LOCAL_MACHINE, kExtension);
  // Left-overs of an older registration below replaced keys.
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\" + kButton + L"\\Stale");
  CreateKey(HKEY_LOCAL_MACHINE, kExtension + L"\\Stale");
  // No snapshot is kept of the handler key; for it the test only checks that the stale subkey has
  // gone.
  CreateKey(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora\\Stale");
  // The second registration has to delete the old keys before writing them. Writing over them
  // would set the same values but leave Stale behind, and the exports below would differ.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(Export(HKEY_CLASSES_ROOT, L"CLSID\\" + kButton), classBefore);
  EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, kExtension), extensionBefore);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora\\Stale"));
}

TEST_F(RegistrationTest, UnregisteringRemovesOwnKeysAndKeepsSharedOnes) {
  // The three foreign keys are neighbours of the add-on's own under Extensions, PROTOCOLS\Handler
  // and CLSID. Unregistering that deleted a shared parent, not just its own child, would take them
  // along.
  const std::wstring otherButton = kExtensions + L"\\{00000000-1111-2222-3333-444444444444}";
  CreateKey(HKEY_LOCAL_MACHINE, otherButton);
  CreateKey(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\other");
  CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-555555555555}");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  // The literals are wrapped in std::wstring because a braced list in a range-for needs a single
  // element type, and the concatenated entries already are std::wstring.
  for (const auto& gone : {L"CLSID\\" + kButton, L"CLSID\\" + kProtocol, std::wstring(L"Vellora.IEButton"),
                           std::wstring(L"Vellora.IEButton.1"), std::wstring(L"Vellora.PluggableProtocol"),
                           std::wstring(L"PROTOCOLS\\Handler\\vellora"), L"TypeLib\\" + kLibrary,
                           L"Interface\\" + IdString(vellora::IID_IIEButton)})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << vl::ToUtf8(gone);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kExtension));
  // The parent key stays although the add-on's entry below it is gone, since the other button
  // still lives there.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kExtensions));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, otherButton));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\other"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-555555555555}"));
  // Nothing left to remove is no failure.
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(RegistrationTest, TheTypeLibraryComesAndGoesWithoutTouchingOtherVersions) {
  // Version 2.0 sits under the same library id as the 1.0 that registration writes, so removal has
  // to work at the level of the version key. In the test above, where no other version exists, the
  // whole library key is expected to go.
  const std::wstring library = L"TypeLib\\" + kLibrary, otherVersion = library + L"\\2.0";
  CreateKey(HKEY_CLASSES_ROOT, otherVersion + L"\\0\\win32");
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // HELPDIR holds the folder of the module, while the win32 key holds its full path.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, library + L"\\1.0\\HELPDIR", nullptr), FolderOfPath(LibraryPath()));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, otherVersion + L"\\0\\win32"));
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, library + L"\\1.0"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + IdString(vellora::IID_IIEButton)));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, otherVersion + L"\\0\\win32"));
}

TEST_F(RegistrationTest, RegisteredClassesActivateThroughTheRegistry) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // COM has to be initialized on this thread before CoCreateInstance can be used.
  CoInitialize(nullptr);
  ComPtr<IUnknown> protocol;
  // Activation by class id goes through the CLSID key just written, so this checks that the
  // registered entries lead to a working object, not merely that their text is right.
  EXPECT_EQ(CoCreateInstance(vellora::CLSID_PluggableProtocol, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             protocol.put_void()),
            S_OK);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  ComPtr<IUnknown> none;
  // With the class key removed the lookup itself must fail, hence the exact code for an
  // unregistered class and not just any failure.
  EXPECT_EQ(CoCreateInstance(vellora::CLSID_IEButton, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.put_void()),
            REGDB_E_CLASSNOTREG);
}

TEST_F(RegistrationTest, RunsInTheSystemLocaleAndGivesTheThreadItsOwnLocaleBack) {
  // A locale that equals neither of the two defaults used below. A scope that put back a default
  // instead of the saved value would be noticed.
  const LCID own = 0x041F;
  ASSERT_TRUE(SetThreadLocale(own));
  {
    // The constructor switches the thread's locale and the destructor puts back the one it found,
    // so the checks after each closing brace test the destructor.
    ThreadLocaleScope scope(LOCALE_SYSTEM_DEFAULT);
    EXPECT_EQ(GetThreadLocale(), LOCALE_SYSTEM_DEFAULT);
    {
      // The inner scope must return to the outer scope's locale, not to the thread's original one;
      // each scope therefore has to remember its own predecessor.
      ThreadLocaleScope inner(LOCALE_USER_DEFAULT);
      EXPECT_EQ(GetThreadLocale(), LOCALE_USER_DEFAULT);
    }
    EXPECT_EQ(GetThreadLocale(), LOCALE_SYSTEM_DEFAULT);
  }
  EXPECT_EQ(GetThreadLocale(), own);
  // The rows run in order on one registry: register twice, unregister, then install and uninstall.
  // The last one leaves nothing registered, which the check after the loop relies on. Lambdas
  // without captures convert to the plain function pointer in run.
  struct Case {
    const char* name;
    HRESULT (*run)();
  } cases[] = {
      {"register", [] { return DllRegisterServer(); }},         {"register again", [] { return DllRegisterServer(); }},
      {"unregister", [] { return DllUnregisterServer(); }},     {"install", [] { return DllInstall(TRUE, nullptr); }},
      {"uninstall", [] { return DllInstall(FALSE, nullptr); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), S_OK) << c.name;
    // Checked after every call, because a locale left behind by one call would be taken for the
    // thread's own by the next.
    EXPECT_EQ(GetThreadLocale(), own) << c.name;
  }
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kButton));
  // The locale belongs to the thread, which later tests share, so it is put back to the user's
  // default.
  SetThreadLocale(GetUserDefaultLCID());
}

// Per-user mode lasts for the rest of the process, so each installation runs in a child of its own.
int InstallInChild(const wchar_t* commandLine, bool install) {
  // The child works on a copy of the process memory, so the per-user mode and the program name set
  // there end with it, while the registry changes remain for the parent to read.
  pid_t pid = fork();
  if (pid == 0) {
    vl::CloseRegistry();  // the child opens the hives itself
    vl::SetProgramName(L"regsvr32.exe");
    HRESULT hr = DllInstall(install ? TRUE : FALSE, commandLine);
    vl::CloseRegistry();
    // _exit ends the child without running exit handlers or flushing output buffers inherited from
    // the parent, so the test program's own shutdown does not run twice. SUCCEEDED makes any
    // success code exit with 0.
    _exit(SUCCEEDED(hr) ? 0 : 1);
  }
  // Starts as -1 so that a waitpid that fails, as it does when fork gave no child, is not taken
  // for success: WIFEXITED(-1) is false and the function returns -1.
  int status = -1;
  waitpid(pid, &status, 0);
  // The parent lets go of its own view of the registry, so that the checks that follow open the
  // hives anew and see what the child wrote.
  vl::CloseRegistry();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistrationTest, DllInstallRegistersPerUserOnlyForTheUserCommandLine) {
  // The path carries no root because Software\Classes is found at the same place in the user's and
  // in the machine's hive.
  const std::wstring classKey = L"Software\\Classes\\CLSID\\" + kButton + L"\\InprocServer32";
  // Only the whole word counts, in either case: "users" begins with it and still installs for the
  // machine, as do an empty and a null command line.
  struct Case {
    const wchar_t* commandLine;
    bool perUser;
  } cases[] = {{L"users", false}, {L"", false}, {nullptr, false}, {L"USER", true}, {L"user", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine ? vl::ToUtf8(c.commandLine) : "null");
    ASSERT_EQ(InstallInChild(c.commandLine, true), 0);
    // Exactly one of the two roots may hold the class. For L"USER" the user's hive must have it
    // and the machine's must not; for L"users" it is the other way round.
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, classKey), c.perUser);
    EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, classKey), !c.perUser);
    // Read through the merged view, so the same expectation holds for both modes.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora", L"CLSID"), kProtocol);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibrary + L"\\1.0", nullptr), L"Vellora 1.0 Type Library");
    // The new child knows nothing of the mode used to install, so it gets the same command line
    // again. The row also has to clean up, since the next one expects the opposite root to be
    // empty.
    ASSERT_EQ(InstallInChild(c.commandLine, false), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kButton));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\vellora"));
  }
}

}  // namespace
