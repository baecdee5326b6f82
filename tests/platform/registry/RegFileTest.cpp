// .reg text: import then export gives back the same keys, types and data; a malformed file is refused
// with its line named and changes nothing.
#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "vl/registry.h"

namespace {

// Imports .reg text into a temporary registry and checks the result through the Reg* calls, and
// exports it again to compare the text. This sample covers the accepted forms and is the starting
// state of three tests. Value reads back exact stored bytes and Export collects text, so the tests
// can compare whole values and whole trees. The remaining tests feed in text that must fail,
// either while it is parsed or while it is applied, and then check that no key from it exists.
const char* const kSample =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; a comment\n"
    "[HKEY_CURRENT_USER\\Software\\Wendro\\Vellora]\n"
    "@=\"default text\"\n"
    "\"Language\"=\"\"\n"
    "\"Quoted\"=\"say \\\"hi\\\" C:\\\\path\"\n"
    "\"AutoUpdate\"=dword:00000001\n"
    "\"Big\"=dword:fffffffe\n"
    "\"Bin\"=hex:00,01,fe,ff\n"
    "\"Empty\"=hex:\n"
    "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"NoneType\"=hex(0):\n"
    "\"ZeroSizeString\"=hex(1):\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,\\\n"
    "  1a,1b,1c,1d,1e,1f,20\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Wendro\\Vellora\\Theme]\n"
    "\"Name\"=\"Orange \u00e9t\u00e9\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Wendro\\Vellora\\Empty Key]\n"
    "\n";

// A failed export is recorded but does not stop the calling test, which goes on with whatever text
// was filled in.
std::string Export(HKEY root, const wchar_t* key) {
  std::string text;
  EXPECT_EQ(vl::ExportRegText(root, key, &text), ERROR_SUCCESS);
  return text;
}

// Type and bytes are compared together, so a REG_SZ with no data differs from one that holds just
// a terminator.
struct Stored {
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Stored&) const = default;
};

// Gives type 99 with no data when the value cannot be found. The first call settles only that
// question; the bytes come from RegQueryValueEx, because RegGetValue may add a missing string
// terminator and so hide what is really stored.
Stored Value(const wchar_t* key, const wchar_t* name) {
  Stored s;
  DWORD size = 0;
  if (RegGetValue(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &s.type, nullptr, &size)) return {99, {}};
  HKEY k = nullptr;
  RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k);
  // The size is asked for again because RegGetValue can report more than is stored, for example 6
  // bytes for an unterminated string of 4.
  size = 0;
  RegQueryValueEx(k, name, nullptr, &s.type, nullptr, &size);
  s.data.resize(size);
  RegQueryValueEx(k, name, nullptr, &s.type, s.data.data(), &size);
  RegCloseKey(k);
  return s;
}

class RegFile : public ::testing::Test {
 protected:
  vltest::TempStateFolder folder_;
};

TEST_F(RegFile, ImportStoresEachFormAsTyped) {
  auto result = vl::ImportRegText(kSample);
  ASSERT_TRUE(result.ok) << result.message;
  const wchar_t* key = L"Software\\Wendro\\Vellora";
  struct Case {
    const wchar_t* name;
    Stored expected;
  };
  // The sample's Long value runs across a backslash continuation and holds the bytes 00 to 20 hex,
  // 33 in all.
  std::vector<BYTE> longBytes;
  for (int i = 0; i <= 0x20; ++i) longBytes.push_back(static_cast<BYTE>(i));
  // The hex forms list bytes in stored order, while dword: spells a number, so fffffffe is
  // expected as fe ff ff ff.
  const Case cases[] = {
      {L"", {REG_SZ, vl::RegStringData(L"default text")}},
      {L"Language", {REG_SZ, vl::RegStringData(L"")}},
      {L"Quoted", {REG_SZ, vl::RegStringData(L"say \"hi\" C:\\path")}},
      {L"AutoUpdate", {REG_DWORD, {1, 0, 0, 0}}},
      {L"Big", {REG_DWORD, {0xfe, 0xff, 0xff, 0xff}}},
      {L"Bin", {REG_BINARY, {0, 1, 0xfe, 0xff}}},
      {L"Empty", {REG_BINARY, {}}},
      {L"Expand", {REG_EXPAND_SZ, vl::RegStringData(L"%HOME%")}},
      {L"Multi", {REG_MULTI_SZ, vl::RegMultiStringData({L"a", L"b"})}},
      {L"NoneType", {REG_NONE, {}}},
      {L"ZeroSizeString", {REG_SZ, {}}},
      {L"Long", {REG_BINARY, longBytes}},
  };
  // A failure shows the byte size of the name with its terminator, so Bin appears as 8: four units
  // of two bytes.
  for (const auto& c : cases) EXPECT_EQ(Value(key, c.name), c.expected) << vl::RegStringData(c.name).size();
  EXPECT_EQ(Value(L"Software\\Wendro\\Vellora\\Theme", L"Name"),
            (Stored{REG_SZ, vl::RegStringData(L"Orange \u00e9t\u00e9")}));
  HKEY k = nullptr;
  // A key without values can only be confirmed by opening it.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora\\Empty Key", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(RegFile, ExportThenImportElsewhereGivesTheSameTree) {
  ASSERT_TRUE(vl::ImportRegText(kSample).ok);
  // Values no string form can carry exactly come out as typed hex.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // Each value defeats the plain forms in its own way: a line feed would break the quoted line,
  // three bytes end in half a character, and two bytes are too few for dword:.
  const std::vector<BYTE> twoLines = vl::RegStringData(L"first\nsecond"), odd = {'a', 0, 'b'}, shortDword = {1, 2};
  RegSetValueEx(k, L"TwoLines", 0, REG_SZ, twoLines.data(), static_cast<DWORD>(twoLines.size()));
  RegSetValueEx(k, L"Odd", 0, REG_SZ, odd.data(), 3);
  RegSetValueEx(k, L"ShortDword", 0, REG_DWORD, shortDword.data(), 2);
  RegCloseKey(k);

  const std::string first = Export(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora");
  EXPECT_NE(first.find("\"AutoUpdate\"=dword:00000001\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\"Expand\"=hex(2):25,00,48,00"), std::string::npos) << first;
  // The 4 in parentheses is the number of REG_DWORD, which keeps the type although the data is
  // short.
  EXPECT_NE(first.find("\"ShortDword\"=hex(4):01,02\n"), std::string::npos) << first;
  // The measured length leaves out the line feed, so 80 characters before it are still accepted.
  for (std::size_t pos = 0, end; (end = first.find('\n', pos)) != std::string::npos; pos = end + 1)
    EXPECT_LE(end - pos, 80u) << "long hex lists wrap";

  // Delete everything, bring it back from the text, and compare the exports.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Wendro"), ERROR_SUCCESS);
  auto result = vl::ImportRegText(first);
  ASSERT_TRUE(result.ok) << result.message;
  // Comparing the two texts also covers the order of keys and values, which single lookups would
  // miss.
  EXPECT_EQ(Export(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora"), first);
  EXPECT_EQ(Value(L"Software\\Wendro\\Vellora", L"Odd"), (Stored{REG_SZ, odd}));
  EXPECT_EQ(Value(L"Software\\Wendro\\Vellora", L"TwoLines"), (Stored{REG_SZ, twoLines}));

  std::string none;
  EXPECT_EQ(vl::ExportRegText(HKEY_CURRENT_USER, L"Software\\Missing", &none), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegFile, DeletionsAndUtf16Files) {
  ASSERT_TRUE(vl::ImportRegText(kSample).ok);
  // A minus before the root deletes a whole key, and a minus in place of the data deletes one
  // value. The text also uses CRLF line ends and the short root name.
  const std::wstring edits =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"[-HKEY_CURRENT_USER\\Software\\Wendro\\Vellora\\Theme]\r\n\r\n"
      L"[HKCU\\Software\\Wendro\\Vellora]\r\n"
      L"\"Bin\"=-\r\n"
      L"\"Added\"=\"\u00fcber\"\r\n";
  // As the system's editor saves it: UTF-16LE with a byte-order mark.
  auto bytes = vl::RegStringData(edits);
  std::string utf16 = "\xFF\xFE";
  // RegStringData ends its result with a two-byte terminator, which does not belong in a file and
  // is cut off here.
  utf16.append(bytes.begin(), bytes.end() - 2);
  auto result = vl::ImportRegText(utf16);
  ASSERT_TRUE(result.ok) << result.message;

  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora\\Theme", 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  // 99 is the marker Value returns for a value that is not there.
  EXPECT_EQ(Value(L"Software\\Wendro\\Vellora", L"Bin").type, 99u);
  EXPECT_EQ(Value(L"Software\\Wendro\\Vellora", L"Added"), (Stored{REG_SZ, vl::RegStringData(L"\u00fcber")}));
}

TEST_F(RegFile, MalformedFilesAreRefusedWholeNamingTheLine) {
  const std::string header =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Imported]\n"
      "\"first\"=\"would be written\"\n";  // lines 1-4
  struct Case {
    const char* what;
    std::string text;
    const char* line;
  };
  const Case cases[] = {
      {"no header", "[HKEY_CURRENT_USER\\Software\\Imported]\n\"a\"=\"b\"\n", "line 1:"},
      {"old header", "REGEDIT4\n", "line 1:"},
      {"unknown root", header + "[HKEY_NOWHERE\\X]\n", "line 5:"},
      {"unclosed key", header + "[HKEY_CURRENT_USER\\Software\n", "line 5:"},
      {"unterminated string", header + "\"a\"=\"open\n", "line 5:"},
      {"bad dword", header + "\"a\"=dword:12345678a\n", "line 5:"},
      {"bad hex", header + "\"a\"=hex:0g\n", "line 5:"},
      {"bad hex type", header + "\"a\"=hex(zz):00\n", "line 5:"},
      {"no equals", header + "\"a\" \"b\"\n", "line 5:"},
      {"unknown data", header + "\"a\"=word:1\n", "line 5:"},
      {"garbage line", header + "\n\nhello\n", "line 7:"},
      {"bad escape", header + "\"a\"=\"\\q\"\n", "line 5:"},
      {"value under deleted key", header + "[-HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"b\"\n", "line 6:"},
      {"continuation at the end", header + "\"a\"=hex:00,\\\n", "line 5:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = vl::ImportRegText(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind(c.line, 0), 0u) << result.message;
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Imported", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegFile, FailureWhileApplyingLeavesBothHivesUntouched) {
  // The second key cannot be created (a name longer than any key may have): the first must not stay.
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\First]\n\"a\"=\"b\"\n"
      "[HKEY_CURRENT_USER\\Software\\" +
      std::string(300, 'x') + "]\n";
  auto result = vl::ImportRegText(text);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.rfind("line 5:", 0), 0u) << result.message;
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\First", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

}  // namespace
