// Cleaning found content: tags cut by their amount of text, inline styles removed.
#include <gtest/gtest.h>

#include "ExtractionTestSupport.h"
#include "document/Serialization.h"
#include "extraction/ContentCleaner.h"

namespace {

using namespace extraction_test;

// COM is brought up and down around each test. Cleaned does the round trip for the table: it
// builds a page, cleans one element and returns that element's markup.
class ContentCleanerTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }

  // The content's markup after cleaning with the given limits.
  std::wstring Cleaned(const std::string& limits, const std::string& content) {
    // The content goes inside the div with the id c, and a styled paragraph stands beside it to
    // show that cleaning stays within the element it was given.
    auto doc = Page("<body><div id=c>" + content + "</div><p id=outside style='color:red'>o</p>");
    CleanContent(Parameters("<tagChars>" + limits + "</tagChars>"), ById(doc.get(), L"c").get());
    EXPECT_TRUE(ById(doc.get(), L"outside")) << "nothing outside the content is touched";
    // Only the div is returned, so expected strings start at it and leave the outside paragraph
    // out.
    return GetOuterHTML(ById(doc.get(), L"c").get());
  }
};

// A tag goes when its text without blanks is shorter than its limit: 19 letters fall below 20 and
// 20 stay. A limit of 0 removes every such tag whatever its length. Nested tags are cut from the
// inside out: "abcdef" plus "ghij" would reach 10, but the inner list has only 4 and goes first,
// leaving 6, so the outer one goes too. Order matters as well: cutting SPAN first leaves "ab",
// which is under the P limit of 3.
TEST_F(ContentCleanerTest, TagsAreCutByTheirTextWithoutBlanks) {
  struct Case {
    const char* what;
    std::string limits, content;
    const wchar_t* expect;
  } cases[] = {
      {"19 letters among many blanks are below 20", "<item name='P' value='20'/>",
       "<p>a b c d e f g h i j\n\r\n\tk l m n o p q r s</p><p>" + Letters(20) + "</p>",
       L"<div id=\"c\"><p>aaaaaaaaaaaaaaaaaaaa</p></div>"},
      {"minimum 0 removes every one, nested too", "<item name='UL' value='0'/>",
       "<ul><li>" + Letters(50) + "<ul><li>x</li></ul></li></ul><p>k</p>", L"<div id=\"c\"><p>k</p></div>"},
      {"limits apply in file order", "<item name='SPAN' value='0'/><item name='P' value='3'/>",
       "<p>ab<span>cdef</span></p><p>abc</p>", L"<div id=\"c\"><p>abc</p></div>"},
      {"inner elements' text counts", "<item name='DIV' value='5'/>", "<div><b>ab</b><i>cde</i></div><div>x</div>",
       L"<div id=\"c\"><div><b>ab</b><i>cde</i></div></div>"},
      {"an outer list short once its inner list is cut goes too", "<item name='UL' value='10'/>",
       "<ul><li>abcdef<ul><li>ghij</li></ul></li></ul><p>k</p>", L"<div id=\"c\"><p>k</p></div>"},
      {"an outer list long enough without its inner list stays", "<item name='UL' value='10'/>",
       "<ul><li>abcdefghij<ul><li>k</li></ul></li></ul><ul><li>" + Letters(12) + "</li></ul>",
       L"<div id=\"c\"><ul><li>abcdefghij</li></ul><ul><li>aaaaaaaaaaaa</li></ul></div>"},
      {"no limits: only styles go", "", "<p style='color:red'>a</p><span style='x:y'>b</span>",
       L"<div id=\"c\"><p>a</p><span>b</span></div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cleaned(c.limits, c.content), c.expect) << c.what;
}

// The div's own style goes along with those of its descendants at each depth, while other
// attributes such as the id stay.
TEST_F(ContentCleanerTest, InlineStylesGoFromTheElementAndAllBelow) {
  auto doc =
      Page("<body><div id=c style='width:10px'><p style='color:red'>a<b style='font-weight:400'>b</b></p></div>");
  // Default parameters set no limits here, so no tag is cut and just the styles disappear.
  CleanContent(ExtractionParameters(), ById(doc.get(), L"c").get());
  EXPECT_EQ(GetOuterHTML(ById(doc.get(), L"c").get()), L"<div id=\"c\"><p>a<b>b</b></p></div>");
  CleanContent(ExtractionParameters(), nullptr);  // nothing to clean, nothing happens
}

}  // namespace
