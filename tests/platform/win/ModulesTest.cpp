// Modules, libraries, embedded resources, the version block read from a file, the shell's opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vl/text.h"
#include "vl/win.h"

namespace {

namespace fs = std::filesystem;

// Checks module handles, embedded resources, version blocks and ShellExecuteW, using the test
// program itself and the libraries named by VL_WIN_FIXTURE and VL_WIN_BROKEN as samples.
// ModuleFile turns a handle into a path, and ReadVersion takes such a path through the size, block
// and query calls in that order. The address of GetTickCount leads to the platform library, which
// serves as a module without resources. ShellTest sets VELLORA_OPENER to a script that writes its
// arguments to a file, from which the test reads what the opener was given.
const std::wstring kFixture = vl::FromUtf8(VL_WIN_FIXTURE);

// Builds the string from the returned length, so a failed call, which returns 0, gives an empty
// string.
std::wstring ModuleFile(HMODULE m) {
  wchar_t buf[1024];
  DWORD n = GetModuleFileNameW(m, buf, 1024);
  return std::wstring(buf, n);
}

TEST(Modules, HandlesAndFileNamesOfTheProgramAndOfLibraries) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_TRUE(self);
  // The /proc link gives the program's path independently of the module calls.
  EXPECT_EQ(ModuleFile(nullptr), vl::FromUtf8(fs::read_symlink("/proc/self/exe").string()));
  EXPECT_EQ(ModuleFile(self), ModuleFile(nullptr));
  HMODULE win = vl::ModuleOf(reinterpret_cast<const void*>(&GetTickCount));
  ASSERT_TRUE(win);
  EXPECT_NE(win, self);
  EXPECT_EQ(fs::path(ModuleFile(win)).filename(), "libvl_win.so");
  EXPECT_EQ(GetModuleHandleW(L"LIBVL_WIN.SO"), win);  // by file name, ignoring case
  HMODULE byAddress = nullptr;
  ASSERT_TRUE(
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&GetTickCount), &byAddress));
  EXPECT_EQ(byAddress, win);
  // A buffer too small gets a cut, terminated name, as the real call gives.
  wchar_t small[5];
  // The buffer holds four characters and the terminator, yet the result is the buffer size 5; the
  // last error is what marks the name as cut.
  EXPECT_EQ(GetModuleFileNameW(win, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[4], 0);
}

TEST(Modules, TheMailLibraryIsFoundBesideThePlatformByItsSystemName) {
  // Loaded without an alias, unlike in the next test, which registers one for the same name.
  HMODULE m = LoadLibraryW(L"MAPI32.dll");
  ASSERT_TRUE(m);
  EXPECT_NE(GetProcAddress(m, "MAPISendMail"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(Modules, LibrariesLoadByTheirWindowsNameThroughTheAliasTable) {
  EXPECT_EQ(LoadLibraryW(L"nosuch32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // Registered in upper case and loaded in lower case, so the lookup has to ignore case.
  vl::RegisterLibraryAlias(L"MAPI32.DLL", VL_WIN_FIXTURE);
  HMODULE m = LoadLibraryW(L"mapi32.dll");
  ASSERT_TRUE(m);
  // The module reports the resolved path, so the expected one must have its links and dots
  // resolved too.
  EXPECT_EQ(ModuleFile(m), vl::FromUtf8(fs::canonical(VL_WIN_FIXTURE).string()));
  EXPECT_EQ(GetModuleHandleW(L"mapi32.dll"), m);
  // The cast must match the function's real signature, since GetProcAddress returns an untyped
  // function pointer.
  auto answer = reinterpret_cast<int (*)(int)>(GetProcAddress(m, "VlFixtureAnswer"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer(4), 13);
  EXPECT_EQ(GetProcAddress(m, "MAPILogon"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(L"mapi32.dll"), m);  // counted
  // Two loads allow two successful frees; the third finds the count used up.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));
  // The alias is not tied to the handle and would outlive the frees above.
  vl::UnregisterLibraryAlias(L"mapi32.dll");
  // A Windows-style path works too.
  HMODULE byPath = LoadLibraryW(kFixture.c_str());
  ASSERT_TRUE(byPath);
  FreeLibrary(byPath);
}

TEST(Resources, FoundByTypeAndNameWithTheirBytes) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC lib = FindResourceW(self, MAKEINTRESOURCEW(1), L"TYPELIB");
  ASSERT_TRUE(lib);
  EXPECT_EQ(SizeofResource(self, lib), 4u);
  // The length is given because the resource is four plain bytes without a terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(self, lib))), 4), "MSFT");
  HRSRC icon = FindResourceW(self, MAKEINTRESOURCEW(204), RT_GROUP_ICON);
  ASSERT_TRUE(icon);
  EXPECT_EQ(SizeofResource(self, icon), 8u);  // the embedded file's bytes
  // In an icon file two reserved bytes come first and then the type, which is 1 for icons.
  EXPECT_EQ(static_cast<const unsigned char*>(LockResource(LoadResource(self, icon)))[2], 1);
  EXPECT_TRUE(LoadIconW(self, MAKEINTRESOURCEW(204)));
  EXPECT_TRUE(FindResourceW(self, MAKEINTRESOURCEW(212), RT_DIALOG));
  // The number 212 exists as a dialog only: the type is part of the key.
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(212), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  wchar_t text[64];
  // The result counts the characters without the terminator.
  EXPECT_EQ(LoadStringW(self, 100, text, 64), 14);
  EXPECT_STREQ(text, L"Vellora for IE");
  EXPECT_EQ(LoadStringW(self, 101, text, 64), 0);
  // A library without resources has none.
  HMODULE win = vl::ModuleOf(reinterpret_cast<const void*>(&GetTickCount));
  EXPECT_EQ(FindResourceW(win, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
}

TEST(Resources, ABrokenScriptGivesTheModuleNoResources) {
  HMODULE m = LoadLibraryW(vl::FromUtf8(VL_WIN_BROKEN).c_str());
  ASSERT_TRUE(m);
  ::testing::internal::CaptureStderr();
  // The error text is expected in what is captured from here on, so the script is read at the
  // first lookup and not when the library loads.
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), RT_MENU), nullptr);
  EXPECT_EQ(LoadMenuW(m, MAKEINTRESOURCEW(1)), nullptr);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("resource script line 1: block without end"), std::string::npos) << said;
  FreeLibrary(m);
}

struct Version {
  std::wstring product, version, copyright;
  DWORD fileMS = 0, fileLS = 0, signature = 0;
  DWORD translation = 0;
};

// What the add-on's version reader does: size, block, fixed part, first translation, strings.
std::optional<Version> ReadVersion(const std::wstring& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (!size) return std::nullopt;
  // The pointers that VerQueryValueW hands out lead into this buffer, so the strings are copied
  // into v before it goes away.
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return std::nullopt;
  Version v;
  void* p = nullptr;
  UINT len = 0;
  // The path "\" asks for the fixed part. Its length is compared with the structure before the
  // cast, so a block of another size is not read as one.
  if (VerQueryValueW(block.data(), L"\\", &p, &len) && len == sizeof(VS_FIXEDFILEINFO)) {
    auto* f = static_cast<VS_FIXEDFILEINFO*>(p);
    v.signature = f->dwSignature;
    v.fileMS = f->dwFileVersionMS;
    v.fileLS = f->dwFileVersionLS;
  }
  // At least one DWORD must be there; further translations are ignored.
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &len) && len >= 4)
    v.translation = *static_cast<DWORD*>(p);
  wchar_t key[64];
  auto get = [&](const wchar_t* name) {
    // The low word is the language and the high word the code page, so 0x04b00409 gives the key
    // 040904b0.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\%ls", v.translation & 0xffff, v.translation >> 16, name);
    // For a string, len counts characters with the terminator, hence the - 1.
    return VerQueryValueW(block.data(), key, &p, &len) ? std::wstring(static_cast<wchar_t*>(p), len - 1)
                                                       : std::wstring(L"<none>");
  };
  v.product = get(L"ProductName");
  v.version = get(L"ProductVersion");
  v.copyright = get(L"LegalCopyright");
  return v;
}

TEST(VersionBlock, ReadFromTheModuleFileByItsPath) {
  auto self = ReadVersion(ModuleFile(nullptr));
  ASSERT_TRUE(self);
  EXPECT_EQ(self->signature, 0xFEEF04BDu);
  EXPECT_EQ(self->fileMS, (1u << 16) | 7u);
  EXPECT_EQ(self->fileLS, (5u << 16) | 0u);
  EXPECT_EQ(self->translation, 0x04b00409u);
  EXPECT_EQ(self->product, L"Vellora");
  EXPECT_EQ(self->version, L"1.7.5.0");
  EXPECT_EQ(self->copyright, L"Copyright (C) Wendro; \"quoted\"");

  auto fixture = ReadVersion(kFixture);  // a library that is not even loaded
  ASSERT_TRUE(fixture);
  EXPECT_EQ(fixture->translation, 0x04e40407u);
  EXPECT_EQ(fixture->product, L"Fixture");
  EXPECT_EQ(fixture->copyright, L"<none>");

  std::vector<BYTE> block(GetFileVersionInfoSizeW(kFixture.c_str(), nullptr));
  ASSERT_TRUE(GetFileVersionInfoW(kFixture.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  void* p = nullptr;
  UINT len = 0;
  EXPECT_TRUE(VerQueryValueW(block.data(), L"\\stringfileinfo\\040704E4\\productname", &p, &len));  // any case
  // This is the language and code page of the program's own block, which the fixture does not
  // have.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName", &p, &len));
  // Eight bytes cannot hold the block, and the call fails instead of handing back a part of it.
  EXPECT_FALSE(GetFileVersionInfoW(kFixture.c_str(), 0, 8, block.data()));
}

TEST(VersionBlock, FilesWithoutOneFailCleanly) {
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/no/such/file.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::wstring win = ModuleFile(vl::ModuleOf(reinterpret_cast<const void*>(&GetTickCount)));
  EXPECT_EQ(GetFileVersionInfoSizeW(win.c_str(), nullptr), 0u);
  // The file exists but has no version resource, so the error differs from that of the missing
  // file above.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  auto junk = fs::temp_directory_path() / ("vl-junk-" + std::to_string(getpid()));
  // Two literals, because the E would otherwise be read as a further hex digit of \x7f. The
  // temporary stream closes at the end of the statement, so the bytes are in the file before it is
  // read.
  std::ofstream(junk) << "\x7f"
                         "ELF not really";
  EXPECT_EQ(GetFileVersionInfoSizeW(vl::FromUtf8(junk.string()).c_str(), nullptr), 0u);
  fs::remove(junk);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vl::UiDriver::Instance().ClearTranscript();
    out_ = fs::temp_directory_path() / ("vl-opener-" + std::to_string(getpid()));
    // A file left from an earlier run would end the wait for the opener too early.
    fs::remove(out_);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a display or opener set by one test would
    // still be seen by the next.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("VELLORA_OPENER");
    fs::remove(out_);
    fs::remove(out_.string() + ".sh");
  }
  fs::path out_;
};

TEST_F(ShellTest, WithoutADesktopTheRequestIsRecorded) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  HINSTANCE r =
      ShellExecuteW(nullptr, L"open", L"iexplore", L"http://updates.vellora.invalid/", nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success by a value above 32.
  EXPECT_GT(reinterpret_cast<std::intptr_t>(r), 32);
  auto t = vl::UiDriver::Instance().Transcript();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, vl::TranscriptEntry::Kind::Shell);
  EXPECT_EQ(t[0].text, L"http://updates.vellora.invalid/");
  EXPECT_EQ(t[0].actions, std::vector<std::wstring>{L"no desktop: recorded only"});
}

TEST_F(ShellTest, OnADesktopTheOpenerGetsTheTargetAsOneArgumentNeverThroughAShell) {
  std::string script = out_.string() + ".sh";
  // The script writes the argument count and the first argument to a .tmp file and then renames
  // it, so the awaited file appears only when it is complete.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out_.string() << ".tmp'\nmv '"
                        << out_.string() << ".tmp' '" << out_.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  setenv("DISPLAY", ":99", 1);
  setenv("VELLORA_OPENER", script.c_str(), 1);
  // A shell would split this text at ';' and '&' and run the touch command; passed as one argument
  // it arrives unchanged, and /tmp/vl-pwned is not created.
  std::wstring url = L"http://x.invalid/?a=1;touch /tmp/vl-pwned&b='2' $(id)";
  HINSTANCE r = ShellExecuteW(nullptr, nullptr, L"iexplore.exe", url.c_str(), nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<std::intptr_t>(r), 32);
  // The opener is a process of its own and may still be running; this waits up to 1000 * 5 ms,
  // about five seconds.
  for (int i = 0; i < 1000 && !fs::exists(out_); ++i) usleep(5000);
  std::ifstream in(out_);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, vl::ToUtf8(url));
  EXPECT_FALSE(fs::exists("/tmp/vl-pwned"));

  setenv("VELLORA_OPENER", "/no/such/opener", 1);
  r = ShellExecuteW(nullptr, L"open", L"C:\\docs\\a.pdf", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_LE(reinterpret_cast<std::intptr_t>(r), 32);
  // The request is recorded even though the opener could not start, with the drive dropped and the
  // backslashes turned round.
  EXPECT_EQ(vl::UiDriver::Instance().Transcript().back().text, L"/docs/a.pdf");
}

}  // namespace
