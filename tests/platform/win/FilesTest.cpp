// Files and folders with Windows paths, sharing, searches and attributes.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "vl/text.h"
#include "vl/win.h"

namespace {

namespace fs = std::filesystem;

// Calls the Windows file functions with backslash paths and checks the outcome on disk through
// std::filesystem, streams and getxattr. The fixture gives each test an empty folder under the
// temporary directory; Win turns a name relative to it into the mixed path the functions receive,
// while root_ reaches the same file the POSIX way. Failing calls are followed directly by
// GetLastError, since a later call could replace the code. The path, pattern and temp-path tests
// need no folder and stand outside the fixture.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; removing the folder first
    // clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("vl-files-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The folder as the add-on writes it: backslashes after a POSIX start.
  std::wstring Win(const std::wstring& rel) { return vl::FromUtf8(root_.string()) + L"\\" + rel; }
  // Tries to set a user attribute on a real file, because support depends on the file system
  // holding the folder. The file "probe" stays until TearDown.
  bool XattrsWork() {
    auto probe = root_ / "probe";
    std::ofstream(probe) << "x";
    return setxattr(probe.c_str(), "user.test", "1", 1, 0) == 0;
  }
  fs::path root_;
};

TEST(PathMapping, WindowsPathsBecomePosixPaths) {
  struct Case {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"C:\\Users\\x\\a.txt", "/Users/x/a.txt"},
      {L"/home/u/AppData\\Wendro\\Vellora", "/home/u/AppData/Wendro/Vellora"},
      {L"\\Wendro\\Vellora", "/Wendro/Vellora"},
      {L"c:", "/"},
      {L"\\\\?\\D:\\data\\f", "/data/f"},
      {L"rel\\x", "rel/x"},
      {L"\u00e9t\u00e9\\f", "\xc3\xa9t\xc3\xa9/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(vl::ToPosixPath(c.in), c.out);
}

// Case is ignored and the whole name must match, so "*.xml" rejects de.xml.bak. "*.*" accepts
// README although it has no dot, "?" takes exactly one character in a?-style patterns such as
// "?.b", and an empty pattern matches nothing.
TEST(PathMapping, PatternsMatchAsOnTheRealSystem) {
  struct Case {
    const wchar_t* name;
    const wchar_t* pattern;
    bool match;
  } cases[] = {
      {L"de.xml", L"*.xml", true}, {L"DE.XML", L"*.xml", true}, {L"de.xml.bak", L"*.xml", false},
      {L"README", L"*.*", true},   {L"a.b", L"?.b", true},      {L"ab.b", L"?.b", false},
      {L"index.html", L"*", true}, {L"x", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vl::MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FilesTest, FoldersAreCreatedLevelByLevelWithTheRealErrors) {
  // Missing parents are not created: b fails while a is absent, and works two calls later, even
  // with a trailing backslash.
  EXPECT_FALSE(CreateDirectoryW(Win(L"a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(Win(L"a").c_str(), nullptr));
  EXPECT_TRUE(CreateDirectoryW(Win(L"a\\b\\").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(Win(L"a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b"));
  EXPECT_FALSE(RemoveDirectoryW(Win(L"a").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
}

TEST_F(FilesTest, WriteReadCopyDeleteWithSharing) {
  std::wstring path = Win(L"config.xml");
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // Creating a file that was not there leaves the error at 0, so a caller can tell it from
  // replacing one.
  EXPECT_EQ(GetLastError(), 0u);
  // No sharing: nobody else opens it meanwhile.
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "<config/>", 9, &n, nullptr));
  EXPECT_EQ(n, 9u);
  CloseHandle(w);

  // This open can succeed only because w was closed above.
  HANDLE r = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(r, nullptr), 9u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(r, buf, 31, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "<config/>");
  ASSERT_TRUE(ReadFile(r, buf, 31, &n, nullptr));
  EXPECT_EQ(n, 0u);  // end of file: success with nothing read
  CloseHandle(r);

  EXPECT_EQ(CreateFileW(Win(L"missing.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  // The last argument forbids overwriting: the first copy finds no target, the second is refused
  // because of it, and the third passes FALSE and replaces it.
  EXPECT_TRUE(CopyFileW(path.c_str(), Win(L"copy.xml").c_str(), TRUE));
  EXPECT_FALSE(CopyFileW(path.c_str(), Win(L"copy.xml").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileW(path.c_str(), Win(L"copy.xml").c_str(), FALSE));
  std::ifstream copied(root_ / "copy.xml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "<config/>");
  EXPECT_TRUE(DeleteFileW(Win(L"copy.xml").c_str()));
  EXPECT_FALSE(DeleteFileW(Win(L"copy.xml").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, FindListsMatchingEntriesWithAttributes) {
  fs::create_directories(root_ / "toolbar" / "Orange");
  fs::create_directories(root_ / "toolbar" / ".hiddentheme");
  std::ofstream(root_ / "toolbar" / "de.xml") << "1234";
  std::ofstream(root_ / "toolbar" / "fr.XML") << "";
  std::ofstream(root_ / "toolbar" / "notes.txt") << "";
  WIN32_FIND_DATAW data;
  HANDLE f = FindFirstFileW(Win(L"toolbar\\*").c_str(), &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::map<std::wstring, DWORD> found;
  // FindFirstFileW has already filled data with the first entry, so the body runs before
  // FindNextFileW is asked for another.
  do found[data.cFileName] = data.dwFileAttributes;
  while (FindNextFileW(f, &data));
  // Tells the normal end of the list from a failure, and is read before FindClose can change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(f);
  EXPECT_TRUE(found.count(L".") && found.count(L".."));  // callers skip these themselves
  EXPECT_EQ(found[L"Orange"], FILE_ATTRIBUTE_DIRECTORY);
  // The leading dot of the POSIX name is what makes the folder hidden; no attribute was set.
  EXPECT_EQ(found[L".hiddentheme"], FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(found[L"de.xml"], FILE_ATTRIBUTE_ARCHIVE);

  std::set<std::wstring> xml;
  f = FindFirstFileW(Win(L"toolbar\\*.xml").c_str(), &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  do xml.insert(data.cFileName);
  while (FindNextFileW(f, &data));
  FindClose(f);
  // fr.XML is found as well, with its own spelling kept.
  EXPECT_EQ(xml, (std::set<std::wstring>{L"de.xml", L"fr.XML"}));

  // An existing folder without a match reports a missing file, while a missing folder reports a
  // missing path.
  EXPECT_EQ(FindFirstFileW(Win(L"toolbar\\*.png").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(Win(L"nowhere\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, AttributesAreKeptInTheExtendedAttribute) {
  if (!XattrsWork()) GTEST_SKIP() << "the file system keeps no user attributes";
  std::wstring path = Win(L"de.xml");
  std::ofstream(root_ / "de.xml") << "x";
  // A file that has no stored attributes yet counts as marked for archiving.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_NORMAL);  // archive cleared: not listed by callers
  char raw[16] = {};
  // Leaving out the last byte keeps a zero at the end, as getxattr adds no terminator.
  ASSERT_GT(getxattr((root_ / "de.xml").c_str(), "user.DOSATTRIB", raw, sizeof raw - 1), 0);
  // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so zero is stored and not the
  // value of the constant.
  EXPECT_STREQ(raw, "0x0");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_HIDDEN);
  // Writing marks the file for archiving again.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD n = 0;
  WriteFile(w, "y", 1, &n, nullptr);
  CloseHandle(w);
  // The attribute was NORMAL just before, so the archive bit can only come from the write.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(Win(L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetFileAttributesW(Win(L"missing").c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(TempPath, EndsWithASeparatorAndReportsTheSizeNeeded) {
  wchar_t buf[260];
  DWORD n = GetTempPathW(260, buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buf[n - 1], L'/');
  EXPECT_EQ(std::wstring(buf).size(), n);
  wchar_t tiny[2];
  // On success the length leaves out the terminator; for a buffer that is too small the result
  // counts it, hence n + 1.
  EXPECT_EQ(GetTempPathW(2, tiny), n + 1);
}

}  // namespace
