// The command router: which row a name reaches, and the actions over a real tab with a frame.
#include "../host/HostTab.h"
#include "commands/EntryHandlers.h"
#include "commands/TabHistory.h"
#include "host/ProductIds.h"
#include "platform/ie/Printer.h"
#include "host/Registration.h"
#include "settings/Settings.h"
#include <fstream>
#include <set>

#include "vl/uidriver.h"

namespace cmdtest {
namespace {

// Checks how command names map to numbered rows, then runs the commands on real tabs and looks at
// their effects. RouteCommand finds its tab by the index of a browser record, RunBrowserCommand by
// a browser and RunSelectionCommand by a page's selection. A typical test opens a page, creates
// the record by showing the toolbar, routes commands inside On, and then reads the page table, the
// tab history or the driver's transcript. Records, settings and transcript entries outlast a
// single case, so tests that loop over tabs close them after each case, and the order of the cases
// can matter.
TEST(RouteMatchTest, EveryRowInOrderWithExactAndPrefixMatching) {
  // Entry i stands for row i + 1. A null marks a row that takes an argument or matches by prefix;
  // those are covered by the second table. Some names begin with another whole name, such as
  // "command-toolbar-show2", so an exact row must compare the full name.
  const wchar_t* exactRows[] = {L"command-toolbar-switch",
                                L"command-toolbar-switch-quick",
                                L"command-toolbar-close",
                                L"command-toolbar-show",
                                L"command-toolbar-show2",
                                L"command-sidebar-show",
                                L"command-sidebar-close",
                                L"command-sidebar-switch",
                                nullptr,
                                L"command-toolbar-help",
                                L"command-toolbar-config",
                                L"command-toolbar-checkupdate",
                                L"command-toolbar-home",
                                L"command-toolbar-about",
                                L"command-mode-switch",
                                L"command-mode-track",
                                L"command-mode-text",
                                L"command-mode-rect",
                                L"command-mode-default",
                                L"command-reset",
                                L"command-cancel",
                                L"command-undo",
                                L"command-redo",
                                L"command-select-more",
                                L"command-select-less",
                                L"command-select-clear",
                                L"command-select-delete",
                                L"command-select-isolate",
                                L"command-select-auto",
                                L"command-select-grab",
                                L"command-select-grab-preview",
                                L"command-select-grab-link",
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                L"command-remove-images",
                                L"command-remove-background",
                                L"command-remove-style",
                                nullptr,
                                nullptr,
                                L"command-print",
                                L"command-print-preview",
                                L"command-select-grab-links",
                                L"command-save-test",
                                L"command-send-email",
                                L"command-send-onenote",
                                nullptr};
  // Guards the table itself: a dropped or added entry would shift the later row numbers, and the
  // loop below relies on 48 entries.
  ASSERT_EQ(std::size(exactRows), 48u);
  for (int row = 1; row <= 48; ++row)
    if (const wchar_t* name = exactRows[row - 1]) {
      RouteMatch m = MatchRoute(name);
      EXPECT_EQ(m.row, row) << vl::ToUtf8(name);
      EXPECT_EQ(m.argument, L"") << vl::ToUtf8(name);
    }

  // The argument is whatever follows the first slash, unchanged: "%2B1" is not decoded, spaces
  // stay, and "Notes/Section" keeps its own slash. Row 33 is the exception, as it matches one
  // complete name and supplies a fixed font name; "ecofont2" therefore falls through to row 34.
  // Row 0 means no match, which is also the answer to different case, a trailing space or a
  // missing slash.
  struct Case {
    const wchar_t* name;
    int row;
    const wchar_t* argument;
  } cases[] = {
      {L"command-toolbar-reload/Blue", 9, L"Blue"},
      {L"command-toolbar-reload/", 9, L""},
      {L"command-font-type/ecofont", 33, L"Spranq eco sans"},
      {L"command-font-type/ecofont2", 34, L"ecofont2"},
      {L"command-font-type/", 34, L""},
      {L"command-font-type/Times New Roman", 34, L"Times New Roman"},
      {L"command-font-size/%2B1", 35, L"%2B1"},
      {L"command-font-size/+1", 35, L"+1"},
      {L"command-font-weight/ bold ", 36, L" bold "},
      {L"command-change-width/80%", 40, L"80%"},
      {L"command-format/Novel", 41, L"Novel"},
      {L"command-send-onenote/Notes/Section", 48, L"Notes/Section"},
      {L"Command-Undo", 0, L""},
      {L"command-undo ", 0, L""},
      {L"command-readable", 0, L""},
      {L"command-font-size", 0, L""},
      {L"", 0, L""},
  };
  for (const Case& c : cases) {
    RouteMatch m = MatchRoute(c.name);
    EXPECT_EQ(m.row, c.row) << vl::ToUtf8(c.name);
    EXPECT_EQ(m.argument, c.argument) << vl::ToUtf8(c.name);
  }
}

TEST(ProductIdsTest, OnePrefixAndTheSideBarsRegistryForm) {
  const GUID ids[] = {vellora::LIBID_VelloraLib,
                      vellora::IID_IDocumentEventHandler,
                      vellora::IID_IWindowEventHandler,
                      vellora::IID_IWebBrowserEventHandler,
                      vellora::IID_IIEButton,
                      vellora::IID_IGrabButton,
                      vellora::IID_IVelloraPluggableProtocol,
                      vellora::CLSID_DocumentEventHandlerC,
                      vellora::CLSID_WindowEventHandlerC,
                      vellora::CLSID_WebBrowserEventHandlerC,
                      vellora::CLSID_IEButton,
                      vellora::CLSID_GrabButton,
                      vellora::CLSID_PluggableProtocol,
                      vellora::GUID_IEButtonExtension,
                      vellora::CLSID_SideBar};
  // A set drops duplicates, so its size equals the number of ids only if they are all different.
  std::set<std::wstring> seen;
  for (const GUID& id : ids) {
    std::wstring text = vellora::IdString(id);
    // The common part is 15 characters long: the brace, eight digits, a dash, four digits and
    // another dash.
    EXPECT_EQ(text.substr(0, 15), L"{7C3B29E5-4A1D-") << vl::ToUtf8(text);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), std::size(ids));
  EXPECT_EQ(vellora::IdString(vellora::CLSID_SideBar), L"{7C3B29E5-4A1D-0002-0002-00AA00000007}");
  EXPECT_EQ(vellora::IdString(vellora::GUID_IEButtonExtension), L"{7C3B29E5-4A1D-0001-0002-00AABB000004}");
}

class RouterTest : public HostTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because Page and the tab helpers used below come from it.
    HostTest::SetUp();
    // The frame's page is made first, since its address is written into the outer page's iframe.
    std::wstring frame = Page("f.html", "<p id=\"f\">frame</p>");
    framed_ =
        Page("framed.html", "<body><p id=\"t\">top</p><iframe src=\"" + vl::ToUtf8(frame) + "\"></iframe></body>");
    // The driver is shared by the whole process, so entries left by an earlier test could satisfy
    // Transcribed.
    vl::UiDriver::Instance().ClearTranscript();
  }
  // A tab showing the framed page with the toolbar opened by command.
  Tab* OpenFramed(const wchar_t* command = L"command-toolbar-show2") {
    Tab* tab = Open(Page("start.html", "<p>start</p>"));
    // Opened with the "show2" command because it leaves the mode at default and starts no initial
    // operation, which gives the tests a neutral start. The framed page is loaded afterwards, so
    // its pages are picked up by navigation with the record already in place.
    index_ = OpenToolbar(tab, L"command-toolbar-show2");
    Follow(tab, On(tab, [&] { return Top(tab); }), framed_);
    if (std::wstring(command) != L"command-toolbar-show2") On(tab, [&] { RouteCommand(command, index_); });
    return tab;
  }
  // The modes come in the order of PagesOf. For the framed page that is the top page first and
  // then its frame, and the expected pairs below depend on it.
  static std::vector<SelectMode> ModesOf(Tab* tab) {
    std::vector<SelectMode> modes;
    for (int slot : PageContextTable::PagesOf(Top(tab)))
      modes.push_back(PageContextTable::Slot(slot)->selection->Mode());
    return modes;
  }
  // The browser must already have a page in the table, because the result of PageOf is used
  // without a test.
  static ClipSelection* SelectionOf(IWebBrowser2* b) { return PageOf(b)->selection; }
  // Matches part of a text or title, case included. A check that something is absent is therefore
  // only as precise as the words it looks for.
  static bool Transcribed(const std::wstring& text) {
    for (const auto& e : vl::UiDriver::Instance().Transcript())
      if (e.text.find(text) != std::wstring::npos || e.title.find(text) != std::wstring::npos) return true;
    return false;
  }

  std::wstring framed_;
  // Stays -1 until OpenFramed stores the index of the tab's record.
  int index_ = -1;
};

using Modes = std::vector<SelectMode>;

TEST_F(RouterTest, ModeRowsSetEveryPageOfTheTabFramesIncluded) {
  Tab* tab = OpenFramed();
  On(tab, [&] {
    // An ASSERT inside a lambda leaves only the lambda, not the test. It also needs a lambda that
    // returns nothing.
    ASSERT_EQ(ModesOf(tab).size(), 2u);
    // The cases build on each other, each starting from the mode the previous one left. The switch
    // command goes to default from track or text, and from default to track; it does not bring
    // back text.
    struct Case {
      const wchar_t* name;
      Modes after;
    } cases[] = {
        {L"command-mode-track", {SelectModeTrack, SelectModeTrack}},
        {L"command-mode-switch", {SelectModeDefault, SelectModeDefault}},
        {L"command-mode-switch", {SelectModeTrack, SelectModeTrack}},
        {L"command-mode-text", {SelectModeText, SelectModeText}},
        {L"command-mode-switch", {SelectModeDefault, SelectModeDefault}},
        {L"command-mode-rect", {SelectModeRect, SelectModeRect}},
        {L"command-mode-default", {SelectModeDefault, SelectModeDefault}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(RouteCommand(c.name, index_), kHandled) << vl::ToUtf8(c.name);
      EXPECT_EQ(ModesOf(tab), c.after) << vl::ToUtf8(c.name);
    }
    // A frame's selection acts for the tab that shows it.
    EXPECT_EQ(RunSelectionCommand(L"command-mode-rect", SelectionOf(Frame(tab, 0))), kHandled);
    EXPECT_EQ(ModesOf(tab), (Modes{SelectModeRect, SelectModeRect}));
    // Without a selection there is no tab to act for, so even a valid name is not handled. The
    // next line shows the same answer for an unknown name with a valid selection.
    EXPECT_EQ(RunSelectionCommand(L"command-mode-text", nullptr), kNotHandled);
    EXPECT_EQ(RunSelectionCommand(L"command-nothing", SelectionOf(Top(tab))), kNotHandled);
  });
}

TEST_F(RouterTest, CancelClearsSelectedPagesAndFallsBackToDefault) {
  Tab* tab = OpenFramed();
  On(tab, [&] {
    ClipSelection* top = SelectionOf(Top(tab));
    ClipSelection* frame = SelectionOf(Frame(tab, 0));
    // Items are cleared in each case, but the modes depend on the last page that had a selection.
    // If that page was in default mode, the modes stay, so the top page keeps its rect mode in the
    // third case. If it was in another mode, or nothing was selected, both pages go to default.
    struct Case {
      const char* what;
      Modes before;
      bool topItems, frameItems;
      Modes after;
    } cases[] = {
        {"nothing selected", {SelectModeTrack, SelectModeText}, false, false, {SelectModeDefault, SelectModeDefault}},
        {"last selected page tracks",
         {SelectModeDefault, SelectModeTrack},
         true,
         true,
         {SelectModeDefault, SelectModeDefault}},
        {"last selected page is default",
         {SelectModeRect, SelectModeDefault},
         false,
         true,
         {SelectModeRect, SelectModeDefault}},
    };
    for (const Case& c : cases) {
      // The modes are set on the selections directly, because a mode command would give both pages
      // the same one.
      top->SetMode(c.before[0]);
      frame->SetMode(c.before[1]);
      if (c.topItems) top->AddItem({ById(top->document(), L"t")});
      if (c.frameItems) frame->AddItem({ById(frame->document(), L"f")});
      EXPECT_EQ(RouteCommand(L"command-cancel", index_), kHandled) << c.what;
      EXPECT_FALSE(top->HasItems() || frame->HasItems()) << c.what;
      EXPECT_EQ(ModesOf(tab), c.after) << c.what;
    }
  });
}

TEST_F(RouterTest, ShowingTheToolbarSetsTheInitialModeUnlessAskedNotTo) {
  // Stored values 0, 2 and 3 lead to default, text and rect, and a missing value leads to track.
  // The last case stores 3 and still expects default, because "show2" ignores the setting.
  struct Case {
    const wchar_t* command;
    long initMode;  // -1: not stored
    SelectMode expected;
  } cases[] = {
      {L"command-toolbar-show", -1, SelectModeTrack},   {L"command-toolbar-show", 3, SelectModeRect},
      {L"command-toolbar-show", 0, SelectModeDefault},  {L"command-toolbar-switch", 2, SelectModeText},
      {L"command-toolbar-show2", 3, SelectModeDefault},
  };
  for (const Case& c : cases) {
    // A value of -1 only skips the write and does not remove an earlier one, so the case without a
    // stored value has to stay first.
    if (c.initMode >= 0) {
      auto mode = Setting(settings::InitMode, registry_value::kAlwaysSave);
      mode = c.initMode;
    }
    Tab* tab = Open(framed_);
    EXPECT_EQ(On(tab,
                 [&] {
                   // The record is added by hand because RunBrowserCommand looks it up from the
                   // browser. The end of the test shows that the same call without a record is not
                   // handled.
                   BrowserTable::AddBrowser(Top(tab));
                   return RunBrowserCommand(c.command, Top(tab));
                 }),
              kHandled);
    On(tab, [&] {
      // SelectionOf uses the page without a test, so its presence is established first.
      ASSERT_NE(PageOf(Top(tab)), nullptr);
      EXPECT_EQ(SelectionOf(Top(tab))->Mode(), c.expected) << vl::ToUtf8(c.command) << " " << c.initMode;
    });
    // Closing the tab lets the next case begin without a toolbar, which matters for the switch
    // command: on a visible toolbar it would close instead of show.
    BrowserHost::Instance().CloseAll();
  }
  // No record: nothing to show.
  Tab* tab = Open(framed_);
  EXPECT_EQ(On(tab, [&] { return RouteCommand(L"command-toolbar-show", 5); }), kNotHandled);
  EXPECT_EQ(On(tab, [&] { return RunBrowserCommand(L"command-toolbar-show", Top(tab)); }), kNotHandled);
  EXPECT_EQ(On(tab, [&] { return RunBrowserCommand(L"command-toolbar-show", nullptr); }), kNotHandled);
}

// Operate\InitOperation as the user left it; -1 removes it.
void SetInitOperation(long value) {
  if (value >= 0) {
    auto operation = Setting(settings::InitOperation, registry_value::kAlwaysSave);
    operation = value;
    return;
  }
  HKEY key = nullptr;
  // If the key cannot be opened there is nothing to remove, and the setting already counts as not
  // stored.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Wendro\\Vellora\\Operate", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  // The result is ignored, because the value may well be absent already.
  RegDeleteValue(key, L"InitOperation");
  RegCloseKey(key);
}

std::string ArticleBody() {
  std::ifstream in(std::string(VL_SOURCE_DIR) + "/examples/article.html");
  // The extra parentheses around the first argument keep the line from being read as a function
  // declaration.
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching for the bracket from "<body" onwards skips any attributes of the tag. In '<body
  // id="a">Hi</body>' the bracket is at 12 and the closing tag at 15, so 15 - 12 - 1 = 2
  // characters are returned. If the file or the tag is missing, both searches can only end in npos
  // or a failed pair, and the result is empty.
  std::size_t open = html.find('>', html.find("<body"));
  std::size_t close = html.find("</body>");
  return open == std::string::npos || close == std::string::npos ? "" : html.substr(open + 1, close - open - 1);
}

TEST_F(RouterTest, ShowingTheToolbarRunsTheInitialOperationExceptOnXqlPages) {
  const std::string body = ArticleBody();
  ASSERT_FALSE(body.empty());
  // Only the article's body is used, so the file page and the "xql:" page can be given the same
  // content.
  const std::wstring article = Page("article.html", "<html><body>" + body + "</body></html>");
  // Pages of the "xql:" addresses are made by another component; here the add-on's own protocol
  // class answers them with an empty document, which is then filled.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  HKEY key = nullptr;
  // Windows finds the handler of a scheme through the CLSID value under PROTOCOLS\Handler. The
  // class behind that CLSID must be registered as well, which is why DllRegisterServer runs first.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\xql", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  auto clsid = vl::RegStringData(vellora::IdString(vellora::CLSID_PluggableProtocol));
  RegSetValueEx(key, L"CLSID", 0, REG_SZ, clsid.data(), static_cast<DWORD>(clsid.size()));
  RegCloseKey(key);

  // Selecting leaves items but no history, while grabbing leaves history but no items, so the two
  // flags tell the operations apart. An "xql:" page gets neither the operation nor the initial
  // mode, and the same holds for "show2" on an ordinary page.
  struct Case {
    const char* what;
    bool xql;
    long initOperation;  // -1: not stored
    const wchar_t* command;
    bool selected, grabbed;
    SelectMode mode;
  } cases[] = {
      {"default: Auto Select", false, -1, L"command-toolbar-show", true, false, SelectModeTrack},
      {"0: nothing", false, 0, L"command-toolbar-show", false, false, SelectModeTrack},
      {"1: Auto Select", false, 1, L"command-toolbar-show", true, false, SelectModeTrack},
      {"2: Grab at once", false, 2, L"command-toolbar-show", false, true, SelectModeTrack},
      {"3: nothing", false, 3, L"command-toolbar-show", false, false, SelectModeTrack},
      {"xql page, default", true, -1, L"command-toolbar-show", false, false, SelectModeDefault},
      {"xql page, Grab", true, 2, L"command-toolbar-show", false, false, SelectModeDefault},
      {"show2, Grab", false, 2, L"command-toolbar-show2", false, false, SelectModeDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases without a stored value come after cases that stored one, so the value has to be really
    // removed here, not just left unwritten.
    SetInitOperation(c.initOperation);
    Tab* tab = Open(c.xql ? L"xql:article" : article);
    ASSERT_TRUE(tab);
    On(tab, [&] {
      ComPtr<IDispatch> d;
      Top(tab)->get_Document(d.put());
      auto document = d.As<IHTMLDocument2>();
      ASSERT_TRUE(document);
      std::wstring url;
      document->get_URL(&url);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // It makes sure the page really came from the intended scheme before the results are judged.
      ASSERT_EQ(url.rfind(c.xql ? L"xql:" : L"file:", 0), 0u) << vl::ToUtf8(url);
      ComPtr<IHTMLElement> pageBody;
      document->get_body(pageBody.put());
      ASSERT_TRUE(pageBody);
      // Filled before the toolbar is shown, because that is when the initial operation would run.
      // With the same article in place, an empty selection is due to the address and not to an
      // empty page.
      if (c.xql) pageBody->put_innerHTML(vl::FromUtf8(body));
    });
    int index = OpenToolbar(tab, c.command);
    Idle();
    On(tab, [&] {
      ClipSelection* selection = SelectionOf(Top(tab));
      ASSERT_NE(selection, nullptr);
      EXPECT_EQ(selection->HasItems(), c.selected);
      EXPECT_EQ(selection->Mode(), c.mode);
      EXPECT_EQ(TabHistory::CanUndo(index), c.grabbed);
      ComPtr<IDispatch> d;
      Top(tab)->get_Document(d.put());
      ComPtr<IHTMLElement> pageBody;
      d.As<IHTMLDocument2>()->get_body(pageBody.put());
      std::wstring markup;
      if (pageBody) pageBody->get_outerHTML(&markup);
      // This marker is expected in the body's markup only after a grab, so it confirms the page
      // itself changed and not just the history.
      EXPECT_EQ(markup.find(L"readable_body") != std::wstring::npos, c.grabbed);
    });
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(RouterTest, SideBarIsShownAndHiddenThroughTheBrowser) {
  Tab* tab = OpenFramed();
  On(tab, [&] {
    EXPECT_FALSE(IsSideBarShown(index_));
    // The cases run in sequence: the switch command hides the side bar that the first case showed,
    // and then shows it again.
    struct Case {
      const wchar_t* name;
      bool shownAfter;
    } cases[] = {{L"command-sidebar-show", true},
                 {L"command-sidebar-switch", false},
                 {L"command-sidebar-switch", true},
                 {L"command-sidebar-close", false}};
    for (const Case& c : cases) {
      EXPECT_EQ(RouteCommand(c.name, index_), S_OK) << vl::ToUtf8(c.name);
      EXPECT_EQ(IsSideBarShown(index_), c.shownAfter) << vl::ToUtf8(c.name);
    }
  });
  // The state flag alone would not prove that the browser was involved; the transcript shows it
  // was asked to show and to hide the bar by its class id.
  EXPECT_TRUE(Transcribed(vellora::IdString(vellora::CLSID_SideBar) + L" shown"));
  EXPECT_TRUE(Transcribed(vellora::IdString(vellora::CLSID_SideBar) + L" hidden"));
}

TEST_F(RouterTest, SelectionPreconditionsOfTheEditingRows) {
  Tab* tab = OpenFramed();
  On(tab, [&] {
    EXPECT_EQ(RouteCommand(L"command-select-delete", index_), kNotHandled);
    // This check has to come before the isolate command. Deleting without a selection does nothing
    // silently, while isolating shows the message, and the transcript keeps what it has once
    // recorded.
    EXPECT_FALSE(Transcribed(kSelectContentMessage));
    EXPECT_EQ(RouteCommand(L"command-select-isolate", index_), kNotHandled);
    EXPECT_TRUE(Transcribed(kSelectContentMessage));
    // A selection in the frame is a selection of the tab.
    ClipSelection* frame = SelectionOf(Frame(tab, 0));
    frame->AddItem({ById(frame->document(), L"f")});
    EXPECT_TRUE(HasSelection(index_));
    // The message from the first isolate would still be found, so the transcript is emptied before
    // the absence check.
    vl::UiDriver::Instance().ClearTranscript();
    RouteCommand(L"command-select-isolate", index_);
    EXPECT_FALSE(Transcribed(kSelectContentMessage));
    EXPECT_EQ(RouteCommand(L"command-select-clear", index_), kHandled);
    EXPECT_FALSE(HasSelection(index_));
  });
}

TEST_F(RouterTest, ClosingByToggleOrByCommandRemovesTheTabsRecordAndPages) {
  for (const wchar_t* close : {L"command-toolbar-close", L"command-toolbar-switch-quick"}) {
    Tab* tab = OpenFramed(L"command-toolbar-show2");
    On(tab, [&] {
      // The toolbar window is shown, so switching closes it just as the close command does.
      EXPECT_EQ(RouteCommand(close, index_), kHandled);
      // The record and the pages are checked separately, because they live in two tables and a
      // leftover in either would keep part of the toolbar's state. Without the record, the same
      // index no longer reaches a tab.
      EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
      EXPECT_TRUE(PageContextTable::PagesOf(Top(tab)).empty());
      EXPECT_EQ(RouteCommand(L"command-mode-track", index_), kNotHandled);
    });
    // Without a record, the browser's events change nothing any more.
    Follow(tab, On(tab, [&] { return Top(tab); }), framed_);
    On(tab, [&] { EXPECT_EQ(PageOf(Top(tab)), nullptr); });
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(RouterTest, ClosingByToggleKeepsTheEditsAndClosingByCommandTakesThemBackFirst) {
  const std::wstring frame =
      Page("pics-f.html", "<body><img id=\"pic\" src=\"f.png\" width=\"20\" height=\"20\"></body>");
  const std::wstring page = Page("pics.html",
                                 "<body><p>text</p><img id=\"pic\" src=\"x.png\" width=\"20\" "
                                 "height=\"20\"><iframe src=\"" +
                                     vl::ToUtf8(frame) + "\"></iframe></body>");
  // Reads the inline display of the image with the id "pic", which the page and its frame both
  // contain. The starting value "(no image)" separates a missing image from an empty style, which
  // is the expected result once the edit has been taken back.
  auto display = [](IWebBrowser2* browser) {
    ComPtr<IDispatch> d;
    browser->get_Document(d.put());
    ComPtr<IHTMLStyle> style;
    std::wstring value = L"(no image)";
    if (auto pic = ById(d.As<IHTMLDocument2>().get(), L"pic")) pic->get_style(style.put());
    if (style) style->get_display(&value);
    return value;
  };
  // Both toggles close the toolbar and leave the images hidden. The close command restores them
  // first, so their inline display is empty again, in the frame as well as in the page.
  struct Case {
    const wchar_t* close;
    const wchar_t* displayAfter;  // of the images in the page and in its frame
  } cases[] = {
      {L"command-toolbar-switch", L"none"},
      {L"command-toolbar-switch-quick", L"none"},
      {L"command-toolbar-close", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::ToUtf8(c.close));
    Tab* tab = Open(Page("start.html", "<p>start</p>"));
    int index = OpenToolbar(tab);
    Follow(tab, On(tab, [&] { return Top(tab); }), page);
    On(tab, [&] {
      ASSERT_EQ(RouteCommand(L"command-remove-images", index), kHandled);
      // Confirms that the edit reached both documents; otherwise the empty value expected after
      // the close command would prove nothing.
      ASSERT_EQ(display(Top(tab)), L"none");
      ASSERT_EQ(display(Frame(tab, 0)), L"none");
      EXPECT_EQ(RouteCommand(c.close, index), kHandled);
      EXPECT_EQ(display(Top(tab)), c.displayAfter);
      EXPECT_EQ(display(Frame(tab, 0)), c.displayAfter);
      EXPECT_EQ(BrowserTable::FindBrowser(Top(tab)), -1);
      EXPECT_FALSE(BrowserTable::IsToolbarVisible(Top(tab)));
    });
    BrowserHost::Instance().CloseAll();
  }
}

TEST_F(RouterTest, GrabPreviewWithoutAGrabShowsNoPreview) {
  // A tab with a record but no page: the grab finds nothing to act on.
  Tab* tab = Open(framed_);
  On(tab, [&] {
    // Adding the record directly, without showing the toolbar, is what leaves the tab without a
    // page.
    int index = BrowserTable::AddBrowser(Top(tab));
    EXPECT_EQ(RouteCommand(L"command-select-grab-preview", index), kNotHandled);
    EXPECT_FALSE(TabHistory::CanUndo(index));
  });
  // The text is searched for in titles too, so a preview window with that word in its title would
  // also be found.
  EXPECT_FALSE(Transcribed(L"preview"));
}

TEST_F(RouterTest, PrintingWithoutASelectionPrintsThePageAndKeepsTheHistory) {
  Tab* tab = OpenFramed();
  std::string out = (pages_ / "printed.html").string();
  // Sends the printed markup to a file that the test can read back.
  vl::ie::SetPrintDestination(out);
  On(tab, [&] {
    EXPECT_EQ(RouteCommand(L"command-print", index_), kHandled);
    // Printing must leave no step to undo or redo, even if it prepares the page for its own use.
    EXPECT_FALSE(TabHistory::CanUndo(index_));
    EXPECT_FALSE(TabHistory::CanRedo(index_));
  });
  // The destination is not tied to this fixture, so it is cleared before later tests print.
  vl::ie::SetPrintDestination("");
  EXPECT_TRUE(Transcribed(L"print"));
  std::ifstream printed(out);
  std::string markup((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  // "top" is the text of the outer page's paragraph, so finding it shows that the page was printed
  // although nothing was selected.
  EXPECT_NE(markup.find("top"), std::string::npos);
}

}  // namespace
}  // namespace cmdtest
