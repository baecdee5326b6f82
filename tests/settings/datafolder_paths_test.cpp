// Data folder names, the installation folder and the path helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/DataFolder.h"
#include "settings/FileUtil.h"
#include "vl/registry.h"

namespace {

// Each byte becomes one wide character, which is right only for ASCII paths.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The build path comes with slashes, while InstallationFolder answers with backslashes. Without
// this step the exact comparison would fail.
std::wstring Backslashed(std::wstring s) {
  std::replace(s.begin(), s.end(), L'/', L'\\');
  return s;
}

// Each test gets an empty home folder through VELLORA_HOME. The registry is closed after the
// variable is set, so that the next call opens it from the new home and does not go on with state
// from an earlier test.
class DataFolderPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vl-datafolder-XXXXXX";
    home_ = ::mkdtemp(tmpl);
    ::setenv("VELLORA_HOME", home_.c_str(), 1);
    ::unsetenv("VELLORA_MACHINE");
    vl::CloseRegistry();
  }
  void TearDown() override {
    // Closed before the folder is removed, so that no open registry state still refers to files in
    // it.
    vl::CloseRegistry();
    std::filesystem::remove_all(home_);
  }
  std::string home_;
};

// Slashes count as separators and come back as backslashes in the folder part. The separator
// between the parts is dropped, so a path that ends in one has an empty file name.
TEST(PathHelpers, FolderAndFileNameOfPath) {
  struct Case {
    std::wstring path, folder, file;
  } cases[] = {
      {L"C:\\a\\b.xml", L"C:\\a", L"b.xml"},
      {L"C:/a/b.xml", L"C:\\a", L"b.xml"},
      {L"C:\\a\\dir\\", L"C:\\a\\dir", L""},
      {L"name.xml", L"", L"name.xml"},
      {L"\\top", L"", L"top"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    // The message stream takes narrow text, so the path is narrowed, which is enough for these
    // ASCII rows.
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(FileNameOfPath(c.path), c.file) << std::string(c.path.begin(), c.path.end());
  }
}

// Two parts are cut from the end: X\Vellora\bin\lib.dll loses lib.dll and then bin, leaving
// X\Vellora. With fewer than three parts nothing is left, and the result is empty.
TEST(PathHelpers, InstallationFolderIsTheParentOfTheLibraryFolder) {
  struct Case {
    std::wstring library, folder;
  } cases[] = {
      {L"X\\Vellora\\bin\\lib.dll", L"X\\Vellora"},
      {L"/opt/vellora/bin/libvellora.so", L"\\opt\\vellora"},
      {L"C:\\Program Files/Vellora\\bin/v.dll", L"C:\\Program Files\\Vellora"},
      {L"bin/lib.so", L""},
      {L"lib.so", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallationFolderOf(c.library), c.folder);
}

TEST_F(DataFolderPaths, NamesResolveExactly) {
  std::wstring install = InstallationFolder();
  ASSERT_FALSE(install.empty());
  // The build puts the library into build/bin, so the data folder is build/data.
  EXPECT_EQ(install, Backslashed(Wide(VL_BINARY_DIR)));
  EXPECT_TRUE(FileExists(DataFolder(L"ConfigData") + L"\\config.xml")) << "the build copies data next to the library";

  // This folder is used just as the registry holds it, slashes included. The expected UserData
  // path therefore mixes both separators and must not be normalised.
  std::wstring appData = ApplicationDataFolder();
  EXPECT_EQ(appData, Wide(home_ + "/AppData")) << "the platform's first start names the folder";
  // Names are matched with regard to case, and an unknown name gives an empty path, not a
  // fallback. Adding "\file" to such a result would point at the root of the drive, so callers
  // have to know the exact names.
  struct Case {
    std::wstring name, path;
  } cases[] = {
      {L"UserData", appData + L"\\Wendro\\Vellora"},
      {L"ConfigData", install + L"\\data"},
      {L"resources", install + L"\\data\\resources"},
      {L"languages", install + L"\\data\\languages"},
      {L"plugins", install + L"\\data\\plugins"},
      {L"configdata", L""},
      {L"USERDATA", L""},
      {L"", L""},
      {L"Resources", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DataFolder(c.name), c.path) << std::string(c.name.begin(), c.name.end());
}

TEST_F(DataFolderPaths, UserDataFollowsTheRegistryValueAtEachCall) {
  HKEY key;
  // Opens the key if it is already there and creates it otherwise, so the test does not depend on
  // whether a first start has filled it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           0, L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto data = vl::RegStringData(L"D:\\Users\\me\\AppData");
  RegSetValueEx(key, L"AppData", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  // The key is still open here, so a value must be visible to DataFolder as soon as it is set,
  // without waiting for the handle to close.
  EXPECT_EQ(DataFolder(L"UserData"), L"D:\\Users\\me\\AppData\\Wendro\\Vellora");
  RegDeleteValue(key, L"AppData");
  RegCloseKey(key);
  EXPECT_EQ(DataFolder(L"UserData"), L"\\Wendro\\Vellora") << "no value: relative to the current drive";
}

}  // namespace
