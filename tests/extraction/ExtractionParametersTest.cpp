// The parameters file: sections, items, values as the C library reads numbers, params over defaults.
#include <gtest/gtest.h>

#include "ExtractionTestSupport.h"
#include "vl/com.h"

namespace {

using extraction_test::Parameters;
using extraction_test::ParametersFile;
using Item = ExtractionParameters::Item;
using List = ExtractionParameters::List;

// Checks how a parameters file becomes the ordered lists and named parameters that the finders
// read. Most tests pass a fragment to Parameters, which wraps it in a config element, writes it to
// a temporary file and expects the load to succeed. Tests of failing loads and of path forms call
// Load themselves on files from ParametersFile. COM is initialized around each test of the
// fixture, while the decimal parser is tested without it.
class ExtractionParametersTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ExtractionParametersTest, SectionsAppendInFileOrder) {
  ExtractionParameters p = Parameters(
      "<tagRanks><item name='P' value='100'/><other name='X' value='1'/>\n  <item name='PRE' value='50'/></tagRanks>"
      "<!-- note --><unknown><item name='U' value='9'/></unknown>"
      "<tagChars><item name='SCRIPT' value='0'/></tagChars>"
      "<tagRanks><item name='LI' value='-20'/></tagRanks>"
      "<tagRanks2><item name='T2' value='2'/></tagRanks2><idRanks><item name='main' value='3'/></idRanks>"
      "<classRanks><item name='post' value='4'/></classRanks>");
  // LI comes last because the second tagRanks section adds to the list of the first. X is missing
  // because its element is not called item, and U because its section is unknown.
  EXPECT_EQ(p.TagRanks(), (List{{L"P", 100}, {L"PRE", 50}, {L"LI", -20}}));
  EXPECT_EQ(p.TagChars(), (List{{L"SCRIPT", 0}}));
  EXPECT_EQ(p.TagRanks2(), (List{{L"T2", 2}}));
  EXPECT_EQ(p.IdRanks(), (List{{L"main", 3}}));
  EXPECT_EQ(p.ClassRanks(), (List{{L"post", 4}}));
}

TEST_F(ExtractionParametersTest, ValuesReadAsTheCLibraryReadsIntegers) {
  struct Case {
    const char* value;
    LONG expect;
  } cases[] = {{"'42'", 42}, {"'12abc'", 12}, {"'abc'", 0}, {"'-7'", -7}, {"'  +8'", 8}, {"''", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    // The values in the table bring their own quotes, so a null pointer can stand for an item that
    // has no value attribute at all, as distinct from an empty one.
    std::string item = c.value ? std::string("<item name='T' value=") + c.value + "/>" : "<item name='T'/>";
    ExtractionParameters p = Parameters("<tagChars>" + item + "</tagChars>");
    ASSERT_EQ(p.TagChars().size(), 1u) << item;
    EXPECT_EQ(p.TagChars()[0].value, c.expect) << item;
  }
  ExtractionParameters unnamed = Parameters("<tagRanks><item value='5'/></tagRanks>");
  // An item without a name is kept under an empty name rather than dropped.
  EXPECT_EQ(unnamed.TagRanks(), (List{{L"", 5}}));
}

TEST_F(ExtractionParametersTest, NamedParametersOverTheDefault) {
  // The default of 0.5 comes with a successful load, even of an empty config element.
  EXPECT_EQ(Parameters("").Param(kTransferToUpper), L"0.5");
  EXPECT_DOUBLE_EQ(Parameters("").DecimalParam(kTransferToUpper), 0.5);
  ExtractionParameters p = Parameters(
      "<params><item name='transferToUpper' value='0.25'/><item name='other' value='x'/></params>"
      "<params><item name='transferToUpper' value='0.75'/></params>");
  EXPECT_EQ(p.Param(kTransferToUpper), L"0.75") << "a later item overrides an earlier one";
  EXPECT_EQ(p.Param(L"other"), L"x");
  EXPECT_EQ(p.Param(L"absent"), L"");
  EXPECT_DOUBLE_EQ(p.DecimalParam(L"absent"), 0.0);
  EXPECT_EQ(p.Param(L"TransferToUpper"), L"") << "names compare exactly";
}

TEST_F(ExtractionParametersTest, FilesWithoutAConfigRootLeaveTheObjectAsItWas) {
  ParametersFile file;
  ExtractionParameters p;
  // A good load comes first, so that each failing one below has contents it could damage.
  ASSERT_EQ(p.Load(file.Write("<config><tagRanks><item name='P' value='100'/></tagRanks></config>", "good.xml")), 0);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"capital C", "<Config><tagRanks><item name='X' value='1'/></tagRanks></Config>"},
      {"other root", "<settings><tagRanks><item name='X' value='1'/></tagRanks></settings>"},
      {"not well-formed", "<config><tagRanks></config>"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.Load(file.Write(c.text, "bad.xml")), -1) << c.what;
    EXPECT_EQ(p.TagRanks(), (List{{L"P", 100}})) << c.what;
  }
  EXPECT_EQ(p.Load(L""), -1);
  // The folder does not exist, so the stream fails to open without throwing and no file is
  // written. The added suffix makes sure the path names nothing.
  EXPECT_EQ(p.Load(file.Write("", "missing-dir/none.xml") + L".absent"), -1);
  ExtractionParameters fresh;
  EXPECT_EQ(fresh.Load(file.Write(cases[0].text, "capital.xml")), -1);
  EXPECT_TRUE(fresh.TagRanks().empty());
  EXPECT_EQ(fresh.Param(kTransferToUpper), L"") << "no default without a successful load";
}

TEST_F(ExtractionParametersTest, ForwardSlashedPathsLoadTheSameFile) {
  ParametersFile file;
  std::wstring path = file.Write("<config><tagRanks><item name='P' value='1'/></tagRanks></config>");
  std::wstring backslashed = path;
  for (auto& c : backslashed)
    if (c == L'/') c = L'\\';
  ExtractionParameters a, b;
  EXPECT_EQ(a.Load(path), 0);
  EXPECT_EQ(b.Load(backslashed), 0);
  EXPECT_EQ(a.TagRanks(), b.TagRanks());
}

TEST(ExtractionParameterDecimals, ReadLikeTheCLibrary) {
  struct Case {
    const wchar_t* text;
    double expect;
  } cases[] = {{L"0.5", 0.5}, {L" 0.25x", 0.25}, {L"-1.5", -1.5}, {L"+2", 2},  {L"1e1", 10},
               {L"", 0},      {L"abc", 0},       {L"+-1", 0},     {L".5", 0.5}};
  // Reading stops at the first character that does not fit, so " 0.25x" gives 0.25. Only one sign
  // is accepted, which leaves "+-1" with no number and a result of 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.expect) << vl::ToUtf8(c.text);
}

}  // namespace
