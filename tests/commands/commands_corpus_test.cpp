// Real pages: each article of the corpus opened in a tab, Auto Select, Grab, Undo. Grab must give
// a readable page, and Undo the page exactly as it was before the Grab.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Corpus.h"
#include "ShippedStyles.h"
#include "../host/HostTab.h"
#include "commands/PageStyles.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

// The articles link images and sheets on their own sites; the test stays off the network by sending
// every HTTP fetch to a closed local port, so each one fails at once.
class CorpusGrabTest : public HostTest, public ::testing::WithParamInterface<std::filesystem::path> {
 protected:
  void SetUp() override {
    if (GetParam().empty()) GTEST_SKIP() << vltest::NoCorpus();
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
  return vltest::CorpusPageName(info.param) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Articles, CorpusGrabTest, ::testing::ValuesIn(vltest::CorpusSourcesOrMissing()), PageName);

}  // namespace
}  // namespace cmdtest
