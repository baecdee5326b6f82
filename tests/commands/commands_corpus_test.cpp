// Real pages: each article of the corpus opened in a tab, Auto Select, Grab, Undo. Grab must give
// a readable page, and Undo the page exactly as it was before the Grab.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ShippedStyles.h"
#include "../host/HostTab.h"
#include "commands/PageStyles.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

std::vector<std::filesystem::path> CorpusPages() {
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(VL_CORPUS_DIR "/articles", ec))
    if (std::filesystem::exists(entry.path() / "source.html")) pages.push_back(entry.path() / "source.html");
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The articles link images and sheets on their own sites; the test stays off the network by sending
// every HTTP fetch to a closed local port, so each one fails at once.
class CorpusGrabTest : public HostTest, public ::testing::WithParamInterface<std::filesystem::path> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    CoInitialize(nullptr);
    ASSERT_EQ(LoadShippedPageStyles(), 0);
  }
  void TearDown() override {
    HostTest::TearDown();
    ::unsetenv("ALL_PROXY");
  }
};

TEST_P(CorpusGrabTest, AutoSelectGrabUndoGivesThePageBackExactly) {
  Tab* tab = Open(vl::FromUtf8("file://" + GetParam().string()));
  int index = OpenToolbar(tab);
  On(tab, [&] {
    ClipSubContext* context = PageOf(Top(tab));
    ASSERT_NE(context, nullptr);
    IHTMLDocument2* doc = context->selection->document();
    RouteCommand(L"command-select-auto", index);
    context->selection->RemoveOverlays();
    std::wstring before = PageMarkup(doc);
    context->selection->DrawOverlays();
    int items = context->selection->ItemCount();

    ASSERT_EQ(RouteCommand(L"command-select-grab", index), kHandled);
    ComPtr<IHTMLElement> body;
    doc->get_body(body.put());
    EXPECT_EQ(dom::Attribute(body.get(), L"id"), L"readable_body");
    EXPECT_NE(PageMarkup(doc).find(L"readable_content"), std::wstring::npos);

    ASSERT_EQ(RouteCommand(L"command-undo", index), kHandled);
    context->selection->RemoveOverlays();
    EXPECT_TRUE(PageMarkup(doc) == before) << "the page after Undo differs";
    context->selection->DrawOverlays();
    EXPECT_EQ(context->selection->ItemCount(), items);
  });
}

std::string PageName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.parent_path().filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Articles, CorpusGrabTest, ::testing::ValuesIn(CorpusPages()), PageName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusGrabTest);

}  // namespace
}  // namespace cmdtest
