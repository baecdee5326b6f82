// The toolbar configuration file: side pages in file order, kept on a failed load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/ToolbarConfig.h"
#include "vl/com.h"

namespace {

// Each test gets a scratch folder named after the process id, removed again in TearDown, and COM
// stays initialised around the test body. A config local to the body is destroyed before
// CoUninitialize runs.
class ToolbarConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    dir_ = std::filesystem::temp_directory_path() / ("vl-toolbarconfig-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    CoUninitialize();
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before Load
  // opens the file. Widening goes byte by byte, which is right for ASCII paths only. A failed open
  // is not reported: the path comes back all the same.
  std::wstring File(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return std::wstring(path.begin(), path.end());
  }
  std::filesystem::path dir_;
};

using Names = std::vector<std::wstring>;

TEST_F(ToolbarConfigTest, SidePagesOfEverySectionInFileOrder) {
  ToolbarConfig config;
  // Expected result a, "", b: the capitalised Item is skipped, an empty name still counts, the
  // item under other is ignored, and the second sidePages section is appended to the first.
  std::wstring path = File("config.xml",
                           "<?xml version='1.0'?>\n<!-- c -->\n<config>\n"
                           "  <sidePages><item name='a'/><Item name='skipped'/><item name=''/></sidePages>\n"
                           "  <other><item name='not a side page'/></other>\n"
                           "  <sidePages>\n    <item name='b'/>\n  </sidePages>\n</config>\n");
  EXPECT_EQ(config.Load(path), 0);
  EXPECT_EQ(config.SidePages(), (Names{L"a", L"", L"b"}));
  EXPECT_EQ(config.Path(), path);
  EXPECT_EQ(config.Load(L""), 0) << "an empty path reloads the stored one";
  EXPECT_EQ(config.SidePages(), (Names{L"a", L"", L"b"}));
  config.Clear();
  EXPECT_TRUE(config.SidePages().empty());
}

TEST_F(ToolbarConfigTest, FailuresKeepTheList) {
  ToolbarConfig config;
  EXPECT_EQ(config.Load(L""), -1) << "nothing stored yet";
  // Fatal on failure, because the loop below needs "kept" in the list to tell a preserved list
  // from a cleared one.
  ASSERT_EQ(config.Load(File("good.xml", "<config><sidePages><item name='kept'/></sidePages></config>")), 0);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"no config element", "<settings><sidePages><item name='x'/></sidePages></settings>"},
      {"wrong case", "<Config><sidePages><item name='x'/></sidePages></Config>"},
      {"not well-formed", "<config><sidePages></config>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config.Load(File("bad.xml", c.text)), -1) << c.what;
    EXPECT_EQ(config.SidePages(), (Names{L"kept"})) << c.what;
  }
  // Nothing creates missing-dir, so File writes nothing and Load is handed a path that does not
  // exist.
  EXPECT_EQ(config.Load(File("missing-dir/none.xml", "")), -1);
}

TEST_F(ToolbarConfigTest, ShippedDefaultNamesSidePages) {
  ToolbarConfig config;
  std::string shipped = std::string(VL_BINARY_DIR) + "/data/config.xml";
  ASSERT_EQ(config.Load(std::wstring(shipped.begin(), shipped.end())), 0);
  EXPECT_FALSE(config.SidePages().empty());
}

}  // namespace
