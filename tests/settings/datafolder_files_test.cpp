// File utilities on real folders: creating paths, reading and writing bytes, listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "settings/FileUtil.h"
#include "vl/winfiles.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a new folder. root_ names it for std::filesystem with slashes, and base_ is
// the same path as wide text for the functions under test, to which the tests add backslashes.
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vl-files-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    // Widening character by character is right only for ASCII, which this path is.
    base_ = std::wstring(root_.begin(), root_.end());
  }
  void TearDown() override { fs::remove_all(root_); }
  void Touch(const std::string& rel, const std::string& text = "x") {
    // An ofstream creates no folders, so the parents must exist before the file is opened.
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // Touch returns.
    std::ofstream(root_ + "/" + rel) << text;
  }
  std::vector<std::wstring> Sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string root_;
  std::wstring base_;
};

TEST_F(FileUtilTest, CreatePathMakesEveryLevel) {
  // The rows share one folder and run in order: the last one needs Wendro/Vellora from the first.
  // Together they cover a base with and without a final separator, both kinds of slash, and a
  // relative path with a separator at either end.
  struct Case {
    std::wstring base, relative;
    std::string made;
  } cases[] = {
      {base_, L"\\Wendro\\Vellora", "Wendro/Vellora"},
      {base_ + L"\\", L"a/b\\c", "a/b/c"},
      {base_ + L"/", L"one\\", "one"},
      {base_, L"Wendro\\Vellora\\deeper", "Wendro/Vellora/deeper"},  // existing levels are no error
  };
  for (const auto& c : cases) {
    CreatePath(c.base, c.relative);
    EXPECT_TRUE(fs::is_directory(root_ + "/" + c.made)) << c.made;
  }
  Touch("file");
  CreatePath(base_, L"file\\below");  // a file in the way: nothing happens, nothing breaks
  EXPECT_FALSE(fs::exists(root_ + "/file/below"));
}

TEST_F(FileUtilTest, ReadAndWriteBytes) {
  std::wstring path = base_ + L"\\data.bin";
  EXPECT_FALSE(FileExists(path));
  // The length 4 is needed because construction from the bare literal would stop at the zero byte
  // and keep just "a".
  std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size()));
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(FileExists(base_)) << "a folder's attributes can be read too";

  char buffer[16];
  // With '#' everywhere, a zero after the data can only have been put there by ReadFileBytes.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // The capacity does not count the closing zero, so the buffer needs one byte more. With capacity
  // 2 the zero goes to buffer[2].
  EXPECT_EQ(ReadFileBytes(path, buffer, sizeof buffer - 1), 4);
  EXPECT_EQ(std::string(buffer, 4), bytes);
  EXPECT_EQ(buffer[4], '\0');
  EXPECT_EQ(ReadFileBytes(path, buffer, 2), 2) << "never more than the capacity";
  EXPECT_EQ(buffer[2], '\0');
  // Failure is -1, so a caller has to check the result before using it as a length.
  EXPECT_EQ(ReadFileBytes(base_ + L"\\missing", buffer, 15), -1);

  ASSERT_TRUE(WriteFileBytes(path, "z", 1));
  EXPECT_EQ(ReadFileBytes(path, buffer, 15), 1) << "writing truncates";
  // WriteFileBytes does not create missing folders; CreatePath has to run first.
  EXPECT_FALSE(WriteFileBytes(base_ + L"\\no\\such\\folder\\f", "z", 1));
}

TEST_F(FileUtilTest, ListFoldersSkipsHiddenAndFiles) {
  Touch("a/a1/x");
  Touch("a/a2/x");
  Touch("b/x");
  Touch(".hidden/x");
  Touch("file.txt");
  std::wstring folder = base_ + L"\\";
  EXPECT_EQ(Sorted(ListFolders(folder, false)), (std::vector<std::wstring>{folder + L"a", folder + L"b"}));
  std::vector<std::wstring> all = ListFolders(folder, true);
  // The four are a, a\a1, a\a2 and b. The count must be fatal when wrong, because the code below
  // indexes past the position of a.
  ASSERT_EQ(all.size(), 4u);
  // Each folder is followed right away by its own sub-folders.
  auto at = std::find(all.begin(), all.end(), folder + L"a");
  ASSERT_NE(at, all.end());
  EXPECT_EQ(Sorted({at[1], at[2]}), (std::vector<std::wstring>{folder + L"a\\a1", folder + L"a\\a2"}));
}

TEST_F(FileUtilTest, ListFilesHonoursPatternArchiveAndHidden) {
  Touch("one.xml");
  Touch("two.xml");
  Touch("three.txt");
  Touch(".secret.xml");
  Touch("cleared.xml");
  // The folder's own name matches the pattern. It must not be listed as a file, yet the recursive
  // call has to go into it.
  Touch("nested.xml/inner.xml");
  // FILE_ATTRIBUTE_NORMAL takes away the archive bit, so this file is left out although its name
  // matches.
  ASSERT_TRUE(SetFileAttributesW((base_ + L"\\cleared.xml").c_str(), FILE_ATTRIBUTE_NORMAL));
  std::wstring f = base_ + L"\\";
  EXPECT_EQ(Sorted(ListFiles(base_, L"*.xml", false)), (std::vector<std::wstring>{f + L"one.xml", f + L"two.xml"}))
      << "no archive bit, hidden, or a folder: not listed";
  // The separator given with the base is kept and deeper levels are joined with a backslash, hence
  // "/nested.xml\inner.xml".
  EXPECT_EQ(Sorted(ListFiles(base_ + L"/", L"*.xml", true)),
            (std::vector<std::wstring>{base_ + L"/nested.xml\\inner.xml", base_ + L"/one.xml", base_ + L"/two.xml"}));
  EXPECT_TRUE(ListFiles(base_ + L"\\missing", L"*", true).empty());
}

}  // namespace
