// The page-style table: the file format, style text and classes, failures keeping the old table,
// and the styles shipped with the product.
#include <filesystem>
#include <fstream>

#include "ShippedStyles.h"
#include "TempStateFolder.h"
#include "commands/PageStyles.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

// Each test writes its XML and CSS into a state folder of its own and loads them through
// LoadPageStyles, so the table is checked against real files. The XML names CSS files relative to
// Folder(), the same place Write puts them.
class PageStylesTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  // Binary mode writes the bytes unchanged, so no line end is expanded and a lone high byte stays
  // as given. The temporary stream closes at the end of its statement, so the file is complete
  // before its path is returned.
  std::wstring Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(state_.path()) / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return vl::FromUtf8(p.string());
  }
  std::wstring Folder() { return vl::FromUtf8(state_.path()); }
  int Load(PageStyles& t, const std::string& xml) { return t.LoadPageStyles(Write("pagestyles.xml", xml), Folder()); }

  vltest::TempStateFolder state_;
};

TEST_F(PageStylesTest, TextJoinsTheStyleFilesAndClassJoinsTheClassNames) {
  Write("one.css", "p { color: red }\n");
  Write("two.css", "h1 { margin: 0 }\n");
  Write("latin.css", "q:before { content: \"\xE9\" }");  // the ANSI code page, 1252
  PageStyles t;
  // The empty value, the missing file and the item of type "font" add nothing to the first style,
  // and none of them makes the load fail.
  ASSERT_EQ(Load(t,
                 "<?xml version=\"1.0\"?><!-- styles below --><styles>"
                 "<style name=\"Two\"><item type=\"style\" value=\"one.css\"/><item type=\"class\" value=\"a\"/>"
                 "<item type=\"style\" value=\"\"/><item type=\"style\" value=\"missing.css\"/>"
                 "<item type=\"font\" value=\"one.css\"/><item type=\"style\" value=\"two.css\"/>"
                 "<item type=\"class\" value=\"b\"/></style>"
                 "<style name=\"two\"><item type=\"style\" value=\"latin.css\"/></style>"
                 "<style name=\"Two\"><item type=\"class\" value=\"later\"/></style>"
                 "<other/></styles>"),
            0);
  // Repeated names all stay in the list, in file order. A lookup takes the first match, so the
  // class "later" of the last entry does not show up below.
  EXPECT_EQ(t.GetStyleNames(), (std::vector<std::wstring>{L"Two", L"two", L"Two"}));
  // The texts are joined with nothing between them; the line break after the first rule is the one
  // that ends one.css.
  EXPECT_EQ(t.GetStyleText(L"Two"), L"p { color: red }\nh1 { margin: 0 }\n");
  EXPECT_EQ(t.GetStyleClass(L"Two"), L"a b");
  // A lone E9 byte is not valid UTF-8, so the letter only survives if the file is read in the ANSI
  // code page.
  EXPECT_EQ(t.GetStyleText(L"two"), L"q:before { content: \"\u00E9\" }");
  EXPECT_EQ(t.GetStyleClass(L"two"), L"");
  // Names are matched by exact letter case, and an unknown name answers with empty text rather
  // than an error.
  EXPECT_EQ(t.GetStyleText(L"TWO"), L"");
  EXPECT_EQ(t.GetStyleClass(L"none"), L"");
}

TEST_F(PageStylesTest, AFailedLoadKeepsTheTable) {
  PageStyles t;
  ASSERT_EQ(Load(t, "<styles><style name=\"Kept\"/></styles>"), 0);
  // The wrong-root case carries a style named X, so a loader that ignored the root node would be
  // caught by the name list.
  struct Case {
    const char* what;
    std::wstring path;
  } cases[] = {
      {"empty path", L""},
      {"missing file", Folder() + L"/nothing.xml"},
      {"no styles node", Write("other.xml", "<config><style name=\"X\"/></config>")},
      {"broken xml", Write("broken.xml", "<styles><style name=")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.LoadPageStyles(c.path, Folder()), -1) << c.what;
    EXPECT_EQ(t.GetStyleNames(), (std::vector<std::wstring>{L"Kept"})) << c.what;
  }
}

TEST_F(PageStylesTest, ALargeStyleFileIsReadUpToTheLimit) {
  Write("big.css", std::string(PageStyles::kMaxCssBytes + 100, 'x'));
  PageStyles t;
  ASSERT_EQ(Load(t, "<styles><style name=\"Big\"><item type=\"style\" value=\"big.css\"/></style></styles>"), 0);
  // A file over the limit is cut, not refused. Its characters are one byte each, so the character
  // count equals the byte limit.
  EXPECT_EQ(t.GetStyleText(L"Big").size(), PageStyles::kMaxCssBytes);
}

TEST_F(PageStylesTest, ShippedStylesHaveTheirCssAndTheDefault) {
  PageStyles t;
  ASSERT_EQ(LoadShippedPageStyles(t), 0);
  std::vector<std::wstring> names = t.GetStyleNames();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), L"Novel");
  bool nested = false;
  for (const std::wstring& name : names) {
    nested = nested || name.find(L'\\') != std::wstring::npos;
    std::wstring text = t.GetStyleText(name);
    EXPECT_NE(text.find(L"readable_content"), std::wstring::npos) << U8(name);
    EXPECT_NE(text.find(L"max-width: 100%"), std::wstring::npos) << U8(name) << ": images kept within the page";
    EXPECT_NE(text.find(L"@media print"), std::wstring::npos) << U8(name);
    std::wstring classes = t.GetStyleClass(name);
    EXPECT_FALSE(classes.empty()) << U8(name);
    // Each class the style gives the body is one its CSS speaks of.
    for (std::size_t at = 0; at < classes.size();) {
      // For "a b" the first pass finds the space at 1, takes "a" and moves to 2; the second finds
      // no space, takes "b" and moves to the end.
      std::size_t end = classes.find(L' ', at);
      std::wstring one = classes.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
      EXPECT_NE(text.find(L"." + one), std::wstring::npos) << U8(name) << " " << U8(one);
      at = end == std::wstring::npos ? classes.size() : end + 1;
    }
  }
  EXPECT_TRUE(nested);
  EXPECT_FALSE(t.GetStyleText(L"Basic\\Large").empty());
}

}  // namespace
}  // namespace cmdtest
