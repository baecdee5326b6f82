// Undo and redo as the router runs them on a real tab: what the handlers answer, and Reset taking
// every edit back, also when a page's history cannot move.
#include "ShippedStyles.h"
#include "../host/HostTab.h"
#include "commands/EntryHandlers.h"
#include "commands/PageStyles.h"
#include "commands/TabHistory.h"
#include "commands_support.h"

namespace cmdtest {
namespace {

const char* kPage =
    "<html><head><title>History</title><style>p { color: #333 }</style></head>"
    "<body><div id=\"main\"><p id=\"one\">First paragraph of the article, long enough to be its content.</p>"
    "<img id=\"pic\" src=\"x.png\" width=\"20\" height=\"20\"><p id=\"two\">Second paragraph.</p></div></body></html>";

// A history whose undo never takes anything off: the page keeps saying it can undo.
class StuckProcessor : public CommandProcessor {
 public:
  void Undo() override {}
};

class HistoryTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CoInitialize(nullptr);
    ASSERT_EQ(LoadShippedPageStyles(), 0);
    tab_ = Open(Page("page.html", kPage));
    index_ = OpenToolbar(tab_);
  }
  ClipSubContext* Ctx() { return PageOf(Top(tab_)); }
  IHTMLDocument2* Doc() { return Ctx()->selection->document(); }
  int Route(const std::wstring& name) { return RouteCommand(name, index_); }
  // Head and body without the selection's overlays, whose ids change each time they are drawn (the
  // root element carries the selection mode's cursor, which Reset sets).
  std::wstring Snapshot() {
    Ctx()->selection->RemoveOverlays();
    ComPtr<IHTMLElement> root, body;
    ComPtr<IHTMLDocument2>(Doc()).As<IHTMLDocument3>()->get_documentElement(root.put());
    auto heads = dom::Elements(dom::TagCollection(root.get(), L"head").get());
    Doc()->get_body(body.put());
    std::wstring markup = StyleNormalized((heads.empty() ? L"" : Outer(heads[0].get())) + Outer(body.get()));
    Ctx()->selection->DrawOverlays();
    return markup;
  }

  Tab* tab_ = nullptr;
  int index_ = -1;
};

TEST_F(HistoryTest, UndoAndRedoAreHandledWheneverTheTabHasABrowser) {
  On(tab_, [&] {
    std::wstring original = Snapshot();
    ASSERT_EQ(Route(L"command-remove-images"), kHandled);
    std::wstring edited = Snapshot();
    ASSERT_NE(edited, original);
    ASSERT_EQ(Route(L"command-undo"), kHandled);  // leaves one command to redo and none to undo
    struct Case {
      const char* what;
      int (*handler)(int);
      int index;
      int result;
      std::wstring page;  // what the page shows afterwards
    } cases[] = {
        {"undo, no browser", UndoHandler, index_ + 100, kNotHandled, original},
        {"redo, no browser", RedoHandler, -1, kNotHandled, original},
        {"undo, nothing to undo", UndoHandler, index_, kHandled, original},
        {"redo, something to redo", RedoHandler, index_, kHandled, edited},
        {"redo, nothing to redo", RedoHandler, index_, kHandled, edited},
        {"undo, something to undo", UndoHandler, index_, kHandled, original},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.handler(c.index), c.result) << c.what;
      EXPECT_EQ(Snapshot(), c.page) << c.what;
    }
  });
}

TEST_F(HistoryTest, ResetTakesEveryStackedCommandBack) {
  On(tab_, [&] {
    std::wstring original = Snapshot();
    for (const wchar_t* command : {L"command-remove-images", L"command-font-size/+1", L"command-remove-style",
                                   L"command-select-grab", L"command-format/Newspaper", L"command-change-width/50%"})
      ASSERT_EQ(Route(command), kHandled) << U8(command);
    ASSERT_NE(Snapshot(), original);
    EXPECT_EQ(Route(L"command-reset"), kHandled);
    EXPECT_EQ(Snapshot(), original);
    EXPECT_FALSE(TabHistory::CanUndo(index_));
    EXPECT_TRUE(TabHistory::CanRedo(index_));
  });
}

TEST_F(HistoryTest, ResetAndCloseEndWhenAPageCannotUndo) {
  On(tab_, [&] {
    ClipSubContext* page = Ctx();
    delete std::exchange(page->processor, new StuckProcessor());
    ASSERT_EQ(Route(L"command-remove-images"), kHandled);
    ASSERT_TRUE(TabHistory::CanUndo(index_));
    EXPECT_EQ(Route(L"command-reset"), kHandled);
    EXPECT_TRUE(TabHistory::CanUndo(index_));  // nothing came off, and the loop still ended
    EXPECT_EQ(Route(L"command-toolbar-close"), kHandled);
    EXPECT_EQ(BrowserTable::FindBrowser(Top(tab_)), -1);
  });
}

}  // namespace
}  // namespace cmdtest
