// First-run setup: the user's folder and config.xml, the machine key copy, the recorded version,
// and several processes setting up at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/DataFolder.h"
#include "settings/DataFolderSetup.h"
#include "settings/FileUtil.h"
#include "settings/ModuleVersion.h"
#include "settings/RegistryTree.h"
#include "vl/registry.h"

namespace {

namespace fs = std::filesystem;

// Each wide character is cut to one byte, which is right only for ASCII text.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A file that cannot be opened gives an empty string, not an error. Two missing files would
// therefore compare equal, so a test needs to know that one side is not empty.
std::string ReadAll(const std::wstring& windowsPath) {
  std::string p = Narrow(windowsPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Base for the tests of copying and of setup. Each test starts with its own home folder, and the
// helpers write and read raw values in either root, so that results are checked without the code
// under test.
class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vl-setup-XXXXXX";
    home_ = ::mkdtemp(tmpl);
    ::setenv("VELLORA_HOME", home_.c_str(), 1);
    ::unsetenv("VELLORA_MACHINE");
    // Closed after VELLORA_HOME is set, so that the next registry call starts from this test's
    // folder.
    vl::CloseRegistry();
  }
  void TearDown() override {
    // The registry has to be closed while its folder still exists.
    vl::CloseRegistry();
    fs::remove_all(home_);
  }
  static HKEY Create(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    // EXPECT_EQ and not ASSERT_EQ, because a fatal assertion cannot be used in a function that
    // returns a value. The caller owns the returned handle and has to close it.
    EXPECT_EQ(RegCreateKeyEx(root, path.c_str(), 0, L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  static void SetText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    HKEY key = Create(root, path);
    auto data = vl::RegStringData(text);
    RegSetValueEx(key, name.c_str(), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  static void SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD v) {
    HKEY key = Create(root, path);
    // Passes the four bytes of v as they lie in memory, so the stored bytes follow the machine's
    // byte order.
    RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(key);
  }
  // The value's type and bytes; type 0 when absent.
  static std::pair<DWORD, std::vector<BYTE>> Get(HKEY root, const std::wstring& path, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {0, {}};
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    if (RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
      RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
    } else {
      // Type 0 is also REG_NONE, so Get can stand for absence this way only as long as no test
      // stores a value of that type.
      type = 0;
    }
    RegCloseKey(key);
    return {type, data};
  }
  static std::wstring Text(HKEY root, const std::wstring& path, const std::wstring& name) {
    auto [type, data] = Get(root, path, name);
    return type == REG_SZ ? vl::RegStringFromData(data.data(), data.size()) : L"<none>";
  }
  std::string home_;
};

using CopyTree = RegistryFixture;

TEST_F(CopyTree, CopiesValuesOfAnySizeAndEverySubkey) {
  std::vector<BYTE> big(300000);
  // Multiplying by 7 and cutting to a byte gives 0, 7, 14 up to 252, then 3, and repeats only
  // after 256 bytes. A block that is lost or shifted by a few bytes would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  HKEY src = Create(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora");
  RegSetValueEx(src, L"Blob", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
  RegCloseKey(src);
  SetText(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora", L"Server", L"http://machine/");
  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora\\Request", L"Number", 4);
  // The value is the unnamed default of C, and A and B hold no values themselves. The copy must
  // still go down through them.
  SetText(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora\\A\\B\\C", L"", L"deep default");
  // The user's key exists before the copy, with one value that collides and one that the machine
  // key lacks. This shows that the copy merges into the key and does not replace it as a whole.
  SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Server", L"http://user/");
  SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Language", L"German");

  // CopyRegistryTree takes the parent of the target and the name of the new key, so maker is
  // Software\Wendro and not the Vellora key itself.
  HKEY machine = nullptr, maker = Create(HKEY_CURRENT_USER, L"Software\\Wendro");
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora", 0, KEY_READ, &machine), ERROR_SUCCESS);
  EXPECT_EQ(CopyRegistryTree(machine, maker, L"Vellora"), ERROR_SUCCESS);
  RegCloseKey(machine);
  RegCloseKey(maker);

  const std::wstring user = L"Software\\Wendro\\Vellora";
  // The explicit DWORD gives both pairs the same type. The comparison covers the value type, the
  // length and each of the 300000 bytes.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, user, L"Blob"), std::make_pair(DWORD(REG_BINARY), big));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, user, L"Server"), L"http://machine/") << "machine values win";
  EXPECT_EQ(Text(HKEY_CURRENT_USER, user, L"Language"), L"German") << "user-only values stay";
  EXPECT_EQ(Get(HKEY_CURRENT_USER, user + L"\\Request", L"Number").first, DWORD(REG_DWORD));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, user + L"\\A\\B\\C", L""), L"deep default");
}

// Source and parent of the target are the same key, so the new key turns up among the subkeys
// being copied. Were it not skipped, the copy would go on into Copy\Copy and deeper.
TEST_F(CopyTree, CopyIntoItselfSkipsOnlyTheNewKey) {
  // "Co" is the start of "Copy". A skip that compared just the beginning of the names would lose
  // this key.
  SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Co", L"v", L"prefix of the new name");
  SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Other", L"v", L"o");
  HKEY maker = Create(HKEY_CURRENT_USER, L"Software\\Wendro");
  EXPECT_EQ(CopyRegistryTree(maker, maker, L"Copy"), ERROR_SUCCESS);
  RegCloseKey(maker);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Copy\\Other", L"v"), L"o");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Copy\\Co", L"v"), L"prefix of the new name");
  HKEY nested = nullptr;
  // The open is expected to fail, so there is no handle to close.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Copy\\Copy", 0, KEY_READ, &nested), ERROR_SUCCESS);
}

TEST(SetupVersion, TextComparisonDecidesUpgrades) {
  struct Case {
    // Tells a missing value from one that is stored but empty. Both lead to a setup.
    bool stored;
    std::wstring storedVersion, library;
    bool current;
  } cases[] = {
      {false, L"", L"1.7.5.0", false},                 // first run
      {true, L"1.7.5.0", L"1.7.5.0", true},            // same version
      {true, L"1.10.0.0", L"1.7.5.0", false},          // text order: "1.7" is after "1.1"
      {true, L"1.8.0.0", L"1.7.5.0", true},            // the user's data is newer
      {true, L"1.7.5.0", L"1.7.5.1", false},           // upgrade
      {true, L"", L"1.7.5.0", false},                  // stored but empty
      {true, L"1.7.5.0-BETA", L"1.7.5.0-beta", true},  // without regard to case
  };
  for (const auto& c : cases)
    EXPECT_EQ(DataFoldersCurrent(c.stored, c.storedVersion, c.library), c.current)
        << Narrow(c.storedVersion) << " / " << Narrow(c.library);
}

// Adds the two files that setup works with: the shipped config.xml, kept as text for comparison,
// and the path of the user's copy. Whether a run replaced the copy is seen by comparing its text
// with defaults_.
class Setup : public RegistryFixture {
 protected:
  void SetUp() override {
    // The base has to run first: DataFolder finds the user's folder through the registry, which
    // must already belong to this test's home.
    RegistryFixture::SetUp();
    defaults_ = ReadAll(DataFolder(L"ConfigData") + L"\\config.xml");
    // ReadAll gives an empty text for a missing file, so without this check a missing default and
    // a missing user copy would look like a successful setup. A fatal failure here also keeps the
    // test body from running.
    ASSERT_FALSE(defaults_.empty());
    userConfig_ = DataFolder(L"UserData") + L"\\config.xml";
  }
  void WriteUserConfig(const std::string& text) {
    // WriteFileBytes creates no folders, so the path has to be made before the user's file can be
    // written.
    CreatePath(ApplicationDataFolder(), L"\\Wendro\\Vellora");
    ASSERT_TRUE(WriteFileBytes(userConfig_, text.data(), text.size()));
  }
  std::string defaults_;
  std::wstring userConfig_;
};

TEST_F(Setup, LibraryVersionComesFromItsVersionBlock) {
  CModuleVersion version;
  ASSERT_TRUE(version.OpenOwnModule());
  EXPECT_TRUE(version.HasFixedInfo());
  EXPECT_EQ(version.GetValue(L"ProductName"), L"Vellora");
  EXPECT_EQ(version.GetValue(L"ProductVersion"), L"1.7.5.0");
  EXPECT_FALSE(version.GetValue(L"LegalCopyright").empty());
  EXPECT_EQ(version.GetValue(L"NoSuchValue"), L"");
  CModuleVersion none;
  // After a failed Open the object can still be asked for values and answers with empty text, so
  // callers need no separate check before GetValue.
  EXPECT_FALSE(none.Open(L"/no/such/library.so"));
  EXPECT_EQ(none.GetValue(L"ProductVersion"), L"");
}

TEST_F(Setup, FirstRunReplacesConfigAndCopiesTheMachineKey) {
  // The user has a file but no stored version. That still counts as a first run, so the old
  // content has to go.
  WriteUserConfig("<config><sidePages><item name='old'/></sidePages></config>");
  SetText(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora", L"Server", L"http://machine/");
  SetUpDataFolders();
  EXPECT_EQ(ReadAll(userConfig_), defaults_);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Server"), L"http://machine/");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Version"), L"1.7.5.0");
}

TEST_F(Setup, StoredVersionDecidesWhetherTheUserCopyIsReplaced) {
  struct Case {
    std::wstring stored;
    bool replaced;
  } cases[] = {{L"1.7.5.0", false}, {L"1.10.0.0", true}, {L"1.0.0.0", true}, {L"9.0", false}};
  for (const auto& c : cases) {
    WriteUserConfig("<config/>");
    SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Version", c.stored);
    SetText(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora", L"Marker", c.stored);
    SetUpDataFolders();
    EXPECT_EQ(ReadAll(userConfig_) == defaults_, c.replaced) << Narrow(c.stored);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Marker") == c.stored, c.replaced)
        << "the machine key is copied only on an upgrade: " << Narrow(c.stored);
    // The library's version is recorded even when the stored one was newer: 9.0 becomes 1.7.5.0.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Version"), L"1.7.5.0");
  }
  // Current, but the user's copy is missing: it is created.
  SetText(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Version", L"1.7.5.0");
  std::string p = Narrow(userConfig_);
  std::replace(p.begin(), p.end(), '\\', '/');
  fs::remove(p);
  SetUpDataFolders();
  EXPECT_EQ(ReadAll(userConfig_), defaults_);
}

TEST_F(Setup, ConcurrentProcessesEndConsistent) {
  SetText(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora", L"Server", L"http://machine/");
  SetDword(HKEY_LOCAL_MACHINE, L"Software\\Wendro\\Vellora\\Request", L"Number", 5);
  // No version is stored for the user, so the processes all start from a first run and compete to
  // replace this file.
  WriteUserConfig("<config><sidePages><item name='mine'/></sidePages></config>");
  vl::CloseRegistry();  // children open the hives afresh
  constexpr int kProcesses = 4;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Four processes with five rounds make 20 calls. The repeats let first runs in one process
      // overlap with later, already current runs in another.
      for (int round = 0; round < 5; ++round) SetUpDataFolders();
      // _exit runs no destructors and no exit handlers, so the registry has to be closed by hand.
      // It also keeps the child from returning into the test, where TearDown would delete the
      // folder the others still use.
      vl::CloseRegistry();
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Each child is waited for before anything is compared, so the checks below see the final
    // state.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadAll(userConfig_), defaults_);
  // The parent has made no registry call since it closed the registry before forking, so this read
  // opens what the children left behind.
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Server"), L"http://machine/");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora\\Request", L"Number").first, DWORD(REG_DWORD));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", L"Version"), L"1.7.5.0");
  // No temporary copy is left behind in the user's folder.
  std::string folder = Narrow(DataFolder(L"UserData"));
  std::replace(folder.begin(), folder.end(), '\\', '/');
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // Comparing the whole list also catches files with unexpected names. The order of the iterator
  // does not matter, as just one entry may exist.
  EXPECT_EQ(left, std::vector<std::string>{"config.xml"});
}

}  // namespace
