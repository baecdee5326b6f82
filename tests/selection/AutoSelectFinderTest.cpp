// Auto Select's finder on laid-out pages: the geometric finder's choice, checked against the text-score
// finder when Operate\AutoSelectFinder asks for it (the default).
#include <gtest/gtest.h>

#include "TempStateFolder.h"
#include "extraction/ExtractionParameters.h"
#include "selection/AutoSelectFinder.h"
#include "settings/Settings.h"
#include "vl/html.h"
#include "vl/text.h"

namespace {

// Pages are built as HTML strings, laid out as documents, and handed to the content finder, whose
// choice is compared by element id. Each page has fixed widths or heights, since the geometric
// finder depends on where things land. The fixture loads the shipped extraction parameters once
// per test and passes them in, except in the last test, which goes through the process-wide
// instance and the stored setting. Two results matter: the elements chosen, and the choice value
// that tells how they were chosen.
class AutoSelectFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // Load returns 0 on success. A failure ends the setup here, since results with other
    // parameters would say nothing about the shipped ones.
    ASSERT_EQ(shipped_.Load(vl::FromUtf8(std::string(VL_SOURCE_DIR) + "/data/grab.xml")), 0);
  }
  void TearDown() override { CoUninitialize(); }

  ComPtr<IHTMLElement> Body(const std::string& html) {
    // Lets go of the previous page before building the next. The member then holds the new
    // document for as long as the test works with its body.
    doc_ = nullptr;
    EXPECT_EQ(vl::CreateHtmlDocument(html, L"http://example.test/page.html", "utf-8", doc_.put()), S_OK);
    ComPtr<IHTMLElement> body;
    if (doc_) doc_->get_body(body.put());
    return body;
  }
  // Keeps the order of the result, so comparing the whole vector checks how many elements were
  // chosen as well as which.
  static std::vector<std::wstring> Ids(const AutoSelectResult& r) {
    std::vector<std::wstring> ids;
    for (const auto& e : r.elements) {
      std::wstring id;
      e->get_id(&id);
      ids.push_back(id);
    }
    return ids;
  }

  ExtractionParameters shipped_;
  ComPtr<IHTMLDocument2> doc_;
};

std::string Story(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i)
    out += "<p>The harbour town rebuilt its library stone by stone, and paragraph " + std::to_string(i) +
           " tells how the roof was mended first and the shelves came after it.</p>";
  return out;
}
std::string LinkList(int links) {
  std::string out = "<ul>";
  for (int i = 0; i < links; ++i)
    out += "<li><a href='/n" + std::to_string(i) + "'>Another headline of the day</a></li>";
  return out + "</ul>";
}

// The article ends above the probe band (250 px down); below it a long list of headlines.
std::string ShortArticlePage() {
  // The story and the list below it have the same width, so width cannot tell them apart. Only
  // position and content do: three paragraphs of prose against sixty links.
  return "<!DOCTYPE html><html><body style='margin:0'><div style='width:1000px'>"
         "<div id=header style='height:40px'>Harbour News</div>"
         "<div id=story style='width:700px'>" +
         Story(3) +
         "</div>"
         "<div id=more style='width:700px'>" +
         LinkList(60) + "</div></div></body></html>";
}

// A long article in a page with a navigation column and a side column.
std::string LongArticlePage() {
  std::string paragraphs;
  for (int i = 0; i < 12; ++i) paragraphs += "<p style='margin:0;height:120px'>" + Story(2) + "</p>";
  // The columns add up to the page width, 200 + 600 + 200 = 1000, so the floats sit side by side.
  // The hidden overflow makes the surrounding block grow to enclose them; floats alone would leave
  // it without height.
  return "<!DOCTYPE html><html><body style='margin:0'><div id=page style='width:1000px'>"
         "<div id=header style='height:100px'>Site</div><div id=cols style='overflow:hidden'>"
         "<div id=nav style='float:left;width:200px;height:1500px'>" +
         LinkList(20) +
         "</div>"
         "<div id=main style='float:left;width:600px'><div id=article>" +
         paragraphs +
         "</div></div>"
         "<div id=side style='float:left;width:200px'>" +
         Story(1) + "</div></div></div></body></html>";
}

TEST_F(AutoSelectFinderTest, AShortArticleIsFoundOnlyWhenChecked) {
  ComPtr<IHTMLElement> body = Body(ShortArticlePage());
  AutoSelectResult geometric = FindAutoSelectContent(body.get(), AutoSelectFinder::Geometric, shipped_);
  EXPECT_NE(Ids(geometric), std::vector<std::wstring>{L"story"}) << "the geometric finder misses a short article";
  AutoSelectResult checked = FindAutoSelectContent(body.get(), AutoSelectFinder::Checked, shipped_);
  EXPECT_EQ(Ids(checked), std::vector<std::wstring>{L"story"});
  // The result also has to say that it did not come from the geometric choice, so a caller can
  // tell that the check replaced it.
  EXPECT_NE(checked.choice, AutoSelectChoice::Geometric);
}

TEST_F(AutoSelectFinderTest, AGoodGeometricChoiceStands) {
  ComPtr<IHTMLElement> body = Body(LongArticlePage());
  // Both finders must agree here. For the checked one this shows that the comparison with the text
  // score does not overturn a choice that was right.
  for (AutoSelectFinder finder : {AutoSelectFinder::Geometric, AutoSelectFinder::Checked}) {
    AutoSelectResult r = FindAutoSelectContent(body.get(), finder, shipped_);
    EXPECT_EQ(Ids(r), std::vector<std::wstring>{L"article"}) << static_cast<long>(finder);
    EXPECT_EQ(r.choice, AutoSelectChoice::Geometric);
  }
}

TEST_F(AutoSelectFinderTest, NoArticleMeansNothingSelected) {
  struct Case {
    const char* what;
    const char* page;
  } cases[] = {
      {"a note", "<p>Back soon.</p>"},
      {"a block of a few words", "<div><p>Closed for the day</p></div>"},
  };
  for (const Case& c : cases) {
    ComPtr<IHTMLElement> body = Body(std::string("<html><body>") + c.page + "</body></html>");
    AutoSelectResult r = FindAutoSelectContent(body.get(), AutoSelectFinder::Checked, shipped_);
    EXPECT_TRUE(r.elements.empty()) << c.what;
    // Finding nothing is a result of its own: the list is empty and the choice is None, not
    // Geometric with no elements.
    EXPECT_EQ(r.choice, AutoSelectChoice::None) << c.what;
  }
}

TEST_F(AutoSelectFinderTest, TheSettingChoosesTheFinder) {
  vltest::TempStateFolder state;
  ExtractionParameters& process = ExtractionParameters::Instance();
  ExtractionParameters saved = process;
  // The calls below pass no parameters, so the shipped ones are put into the process-wide
  // instance. The variable process is a reference and changes that instance, while saved is a copy
  // to restore from.
  process = shipped_;
  ComPtr<IHTMLElement> body = Body(ShortArticlePage());
  EXPECT_EQ(Ids(FindAutoSelectContent(body.get())), std::vector<std::wstring>{L"story"}) << "checked by default";
  // The value 0 selects the geometric finder alone and 1 the checked one. The body stays the same
  // throughout, so a different answer can only come from the setting, which is read again on each
  // call.
  Setting(settings::AutoSelectFinder, registry_value::kAlwaysSave) = 0;
  EXPECT_NE(Ids(FindAutoSelectContent(body.get())), std::vector<std::wstring>{L"story"});
  Setting(settings::AutoSelectFinder, registry_value::kAlwaysSave) = 1;
  EXPECT_EQ(Ids(FindAutoSelectContent(body.get())), std::vector<std::wstring>{L"story"});
  // Later tests in this process share the instance, so it must be restored. The checks above use
  // EXPECT and not ASSERT, so a failed one still reaches this line.
  process = saved;
}

}  // namespace
