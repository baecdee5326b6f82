// The commands through the router on pages of a real tab: the handler table, Isolate and Grab with
// their readable pages, page styles and Format, undo and redo of body swaps, print with a selection.
#include "ShippedStyles.h"
#include "../host/HostTab.h"
#include "commands/EntryHandlers.h"
#include "commands/FormatCommand.h"
#include "commands/GrabCommand.h"
#include "commands/PageStyles.h"
#include "commands/TabHistory.h"
#include "commands_support.h"
#include "document/Geometry.h"
#include "document/Serialization.h"
#include "settings/Settings.h"
#include "vl/uidriver.h"

namespace cmdtest {
namespace {

// The page has something for each test to trip over: escaped markup in the title, two sheets, a
// script inside a paragraph, inline styles, a table row, and a block tall enough to make the page
// scroll.
const char* kArticle =
    "<html><head><title>Tea &amp; &lt;b&gt;biscuits&lt;/b&gt;</title>"
    "<style>p { color: #333 }</style><style>h1 { color: red }</style></head>"
    "<body style=\"margin: 8px\"><div id=\"nav\"><a href=\"/\">home</a></div>"
    "<div id=\"main\"><p id=\"one\" style=\"background-color: #ffe\">First paragraph with enough words.</p>"
    "<p id=\"two\">Second paragraph <script>var x;</script>with more words.</p>"
    "<table id=\"t\"><tr id=\"row\"><td id=\"cell\" style=\"color: green\">cell text</td><td>other</td></tr></table>"
    "<div id=\"tall\" style=\"height: 3000px\">tall block</div></div></body></html>";

// Every test using this fixture starts with the article open in a tab with a toolbar, and drives
// commands by name through RouteCommand. index_ identifies that toolbar to the router and to
// TabHistory. Ctx, Doc and Body look the page up again at each call, so they show the state after
// the latest command or undo.
class ReadableTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CoInitialize(nullptr);
    ASSERT_EQ(LoadShippedPageStyles(), 0);
    tab_ = Open(Page("article.html", kArticle));
    index_ = OpenToolbar(tab_);
    // With the second sheet off from the start, the page has a mixed state of {false, true}. An
    // undo that merely switched every sheet on would not match it.
    On(tab_, [&] { SheetAt(Doc(), 1)->put_disabled(VARIANT_TRUE); });
    // Drops whatever opening the tab put in the transcript, so Transcribed finds only text from
    // the test itself.
    vl::UiDriver::Instance().ClearTranscript();
  }
  ClipSubContext* Ctx() { return PageOf(Top(tab_)); }
  IHTMLDocument2* Doc() { return Ctx()->selection->document(); }
  ComPtr<IHTMLElement> El(const wchar_t* id) { return ById(Doc(), id); }
  ComPtr<IHTMLElement> Body() {
    ComPtr<IHTMLElement> body;
    Doc()->get_body(body.put());
    return body;
  }
  // Replaces the selection. Items are added in the order given, which need not be document order,
  // and the ids are looked up in the current document, so call it while the page's own body is in
  // place.
  void Select(std::initializer_list<const wchar_t*> ids) {
    Ctx()->selection->ClearItems();
    for (const wchar_t* id : ids) Ctx()->selection->AddItem({El(id)});
  }
  int Route(const std::wstring& name) { return RouteCommand(name, index_); }
  // The page without the selection's overlays, whose ids change each time they are drawn.
  std::wstring Snapshot() {
    Ctx()->selection->RemoveOverlays();
    // Normalized because an undone style write can leave "color: green;" where the markup had
    // "color: green", and the two must compare equal.
    std::wstring markup = StyleNormalized(PageMarkup(Doc()));
    Ctx()->selection->DrawOverlays();
    return markup;
  }
  std::vector<ComPtr<IHTMLElement>> Tagged(IHTMLElement* in, const wchar_t* tag) {
    return dom::Elements(dom::TagCollection(in, tag).get());
  }
  // Searches for a part of any entry since the transcript was last cleared. Nothing is cleared
  // between commands, so a check that a message is absent must come before the command that shows
  // it.
  static bool Transcribed(const std::wstring& text) {
    for (const auto& e : vl::UiDriver::Instance().Transcript())
      if (e.text.find(text) != std::wstring::npos) return true;
    return false;
  }
  std::vector<bool> SheetStates() { return cmdtest::SheetStates(Doc()); }
  // A style added by Grab or Format comes last in the document and has the style's name as its id.
  // The article's own style elements have no id, so an empty answer means that no page style is
  // applied.
  std::wstring LastHeadStyleId() {
    ComPtr<IHTMLElementCollection> all;
    auto doc3 = ComPtr<IHTMLDocument2>(Doc()).As<IHTMLDocument3>();
    doc3->getElementsByTagName(L"style", all.put());
    auto styles = dom::Elements(all.get());
    std::wstring id = styles.empty() ? L"" : dom::Attribute(styles.back().get(), L"id");
    return id == kUndefined ? L"" : id;
  }

  Tab* tab_ = nullptr;
  int index_ = -1;
};

TEST_F(ReadableTest, EveryCommandRowRunsItsCommandAndUndoGivesThePageBack) {
  struct Row {
    const wchar_t* name;
    bool needsSelection;
  } rows[] = {
      {L"command-select-delete", true},      {L"command-select-isolate", true},
      {L"command-select-grab", false},       {L"command-remove-images", false},
      {L"command-remove-background", false}, {L"command-remove-style", false},
      {L"command-change-width/100%", false}, {L"command-font-type/serif", false},
      {L"command-font-type/ecofont", false}, {L"command-font-size/+1", false},
      {L"command-font-weight/bold", false},  {L"command-format/Newspaper", true},
  };
  On(tab_, [&] {
    std::wstring before = Snapshot();
    for (const Row& row : rows) {
      // Selected afresh for each row, also for commands that work without a selection, because the
      // row ends by checking that the one item is still selected after undo.
      Select({L"one"});
      EXPECT_EQ(Route(row.name), kHandled) << U8(row.name);
      EXPECT_NE(Snapshot(), before) << U8(row.name) << " changed nothing";
      EXPECT_EQ(Route(L"command-undo"), kHandled) << U8(row.name);
      // Each row starts from the page the previous undo left, so this comparison also keeps one
      // command's leftovers from reaching the next row.
      EXPECT_EQ(Snapshot(), before) << U8(row.name);
      EXPECT_EQ(Ctx()->selection->ItemCount(), 1) << U8(row.name);
      // One undo emptied the history, so one routed command is filed as one step, however many
      // changes it made.
      EXPECT_FALSE(TabHistory::CanUndo(index_)) << U8(row.name);
    }
  });
}

TEST_F(ReadableTest, CommandsThatNeedASelectionRefuseWithoutOne) {
  On(tab_, [&] {
    std::wstring before = Snapshot();
    EXPECT_EQ(Route(L"command-select-delete"), kNotHandled);
    // Delete refuses without a word, while Isolate below shows the message. This check has to stay
    // between the two, as the transcript keeps what Isolate adds.
    EXPECT_FALSE(Transcribed(kSelectContentMessage));
    EXPECT_EQ(Route(L"command-select-isolate"), kNotHandled);
    EXPECT_TRUE(Transcribed(kSelectContentMessage));
    // Unlike the two above, Format answers that it handled the command even though it only shows a
    // message. The page and the history must still be untouched.
    EXPECT_EQ(Route(L"command-format/Novel"), kHandled);
    EXPECT_TRUE(Transcribed(kNotReadableMessage));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(TabHistory::CanUndo(index_));
  });
}

TEST_F(ReadableTest, IsolateOfACellGivesItATableOfItsOwnAndUndoRestoresThePage) {
  On(tab_, [&] {
    std::wstring before = Snapshot();
    Select({L"cell"});
    ASSERT_EQ(Route(L"command-select-isolate"), kHandled);
    ComPtr<IHTMLElement> body = Body();
    EXPECT_EQ(dom::Attribute(body.get(), L"id"), L"readable_body");
    auto tables = Tagged(body.get(), L"table");
    ASSERT_EQ(tables.size(), 1u);
    auto cells = Tagged(tables[0].get(), L"td");
    // The row has two cells, but only the selected one is copied into the new table.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(GetInnerText(cells[0].get()), L"cell text");
    EXPECT_EQ(Inline(cells[0].get(), L"color"), L"green");
    EXPECT_EQ(Tagged(tables[0].get(), L"tbody").size(), 1u);
    auto items = Tagged(body.get(), L"div");
    bool inItem = false;
    // The table made for the cell must itself sit inside the item's wrapper, not beside it.
    for (auto& d : items)
      inItem = inItem ||
               (dom::Attribute(d.get(), L"class") == L"readable_content_item" && Contains(d.get(), tables[0].get()));
    EXPECT_TRUE(inItem);
    EXPECT_EQ(Inline(body.get(), L"width"), L"100%");
    // The article's body has a margin of 8px, so 0px here shows that the new body gets its own
    // value.
    EXPECT_EQ(Inline(body.get(), L"margin"), L"0px");
    EXPECT_TRUE(TabHistory::HasReadablePage(index_));

    Route(L"command-undo");
    EXPECT_EQ(Snapshot(), before);  // no inline values left on the page's own body
    EXPECT_EQ(Ctx()->selection->ItemCount(), 1);
  });
}

TEST_F(ReadableTest, IsolateRedoReusesTheBuiltBodyAndScrollsToTheTop) {
  On(tab_, [&] {
    // Given in reverse: "one" comes before "tall" on the page, and the text check below expects
    // page order.
    Select({L"tall", L"one"});
    ASSERT_EQ(Route(L"command-select-isolate"), kHandled);
    // Held across undo and redo so that the body shown after redo can be compared by object
    // identity, not just by its markup.
    ComPtr<IHTMLElement> built = Body();
    // Selected elements arrive in document order.
    std::wstring text = GetInnerText(built.get());
    EXPECT_LT(text.find(L"First paragraph"), text.find(L"tall block"));
    auto scrolled = [&] {
      LONG x = -1, y = -1;
      GetScrollPosition(Doc(), &x, &y);
      return y;
    };
    ComPtr<IHTMLWindow2> window;
    Doc()->get_parentWindow(window.put());
    window->scrollTo(0, 400);
    // Makes sure the page really did scroll; otherwise the zero checks after undo and redo would
    // pass without proving anything.
    ASSERT_GT(scrolled(), 0);
    Route(L"command-undo");
    EXPECT_EQ(scrolled(), 0);
    window->scrollTo(0, 400);
    // Changed while the page's own body is back. A redo that built the readable body again would
    // pick up this text, so its absence at the end shows that the earlier copy was reused.
    El(L"one")->put_innerText(L"changed after isolating");
    Route(L"command-redo");
    EXPECT_TRUE(vl::SameObject(Body().get(), built.get()));
    EXPECT_EQ(scrolled(), 0);
    EXPECT_EQ(GetInnerText(Body().get()).find(L"changed after"), std::wstring::npos);
  });
}

TEST_F(ReadableTest, IsolateTurnsEveryFrameIntoAReadablePage) {
  std::wstring a = Page("a.html", "<body><p id=\"pa\">frame a</p></body>");
  std::wstring b = Page("b.html", "<body><p id=\"pb\">frame b</p></body>");
  // Frames attach as they load once the toolbar is open.
  Tab* framed = Open(Page("start.html", "<p>start</p>"));
  int index = OpenToolbar(framed);
  Follow(framed, On(framed, [&] { return Top(framed); }),
         Page("two.html", "<body><iframe src=\"" + vl::ToUtf8(a) + "\"></iframe><iframe src=\"" + vl::ToUtf8(b) +
                              "\"></iframe></body>"));
  On(framed, [&] {
    ClipSubContext* first = PageOf(Frame(framed, 0));
    ClipSubContext* second = PageOf(Frame(framed, 1));
    ASSERT_TRUE(first && second);
    // Only the first frame gets a selection, yet the command must swap the body in both; the
    // second ends up readable but empty.
    first->selection->AddItem({ById(first->selection->document(), L"pa")});
    ASSERT_EQ(RouteCommand(L"command-select-isolate", index), kHandled);
    for (ClipSubContext* page : {first, second}) {
      ComPtr<IHTMLElement> body;
      page->selection->document()->get_body(body.put());
      EXPECT_EQ(dom::Attribute(body.get(), L"id"), L"readable_body");
    }
    ComPtr<IHTMLElement> body;
    second->selection->document()->get_body(body.put());
    EXPECT_EQ(GetInnerText(body.get()).find(L"frame b"), std::wstring::npos);  // nothing selected there
    first->selection->document()->get_body(body.put());
    EXPECT_NE(GetInnerText(body.get()).find(L"frame a"), std::wstring::npos);
    // One undo on the tab's index takes back the swap in every frame, including the one where
    // nothing was selected.
    RouteCommand(L"command-undo", index);
    second->selection->document()->get_body(body.put());
    EXPECT_NE(GetInnerText(body.get()).find(L"frame b"), std::wstring::npos);
  });
}

TEST_F(ReadableTest, FormatLeavesAFramesetAloneAndRestylesItsFrames) {
  // The test selects nothing, so each frame's page needs text that can be found as its main
  // content.
  const std::string frame =
      "<html><head><title>F</title></head><body><div id=\"main\"><p>A paragraph of the frame's own article, "
      "long enough to be found as its main content by Auto Select.</p></div></body></html>";
  std::wstring a = Page("fa.html", frame), b = Page("fb.html", frame);
  Tab* framed = Open(Page("start.html", "<p>start</p>"));
  int index = OpenToolbar(framed);
  Follow(framed, On(framed, [&] { return Top(framed); }),
         Page("set.html", "<html><frameset cols=\"50%,50%\"><frame src=\"" + vl::ToUtf8(a) + "\"><frame src=\"" +
                              vl::ToUtf8(b) + "\"></frameset></html>"));
  On(framed, [&] {
    ClipSubContext* top = PageOf(Top(framed));
    std::vector<ClipSubContext*> frames{PageOf(Frame(framed, 0)), PageOf(Frame(framed, 1))};
    ASSERT_TRUE(top && frames[0] && frames[1]);
    IHTMLDocument2* set = top->selection->document();
    // Does for any page context what Snapshot does for the tab's top page.
    auto markupOf = [](ClipSubContext* page) {
      page->selection->RemoveOverlays();
      std::wstring markup = StyleNormalized(PageMarkup(page->selection->document()));
      page->selection->DrawOverlays();
      return markup;
    };
    const std::wstring setBefore = markupOf(top), frameBefore = markupOf(frames[0]);
    ComPtr<IHTMLElement> setBody;
    set->get_body(setBody.put());
    ASSERT_EQ(GetTagName(setBody.get()), L"frameset");

    ASSERT_EQ(RouteCommand(L"command-select-grab", index), kHandled);
    ASSERT_EQ(RouteCommand(L"command-format/Newspaper", index), kHandled);
    EXPECT_EQ(markupOf(top), setBefore);
    // The frameset page may have no processor at all. If it has one, it must hold nothing to undo
    // or redo, or later undo calls would stop at a page that never changed.
    EXPECT_FALSE(top->processor && (top->processor->CanUndo() || top->processor->CanRedo()));
    for (ClipSubContext* page : frames) {
      ComPtr<IHTMLElement> body;
      page->selection->document()->get_body(body.put());
      EXPECT_EQ(dom::Attribute(body.get(), L"class"), L"style_newspaper");
    }

    // Two undos for two routed commands, Grab and Format, although each of them changed two
    // frames. After these the tab has nothing left to undo.
    EXPECT_EQ(RouteCommand(L"command-undo", index), kHandled);
    EXPECT_EQ(RouteCommand(L"command-undo", index), kHandled);
    EXPECT_FALSE(TabHistory::CanUndo(index));
    EXPECT_EQ(markupOf(top), setBefore);
    for (ClipSubContext* page : frames) EXPECT_EQ(markupOf(page), frameBefore);
  });
}

// Runs the command straight on a history, without the router or a tab, so the refusal is shown to
// lie in the command itself and not only in its caller.
TEST(FormatCommandAlone, AFramesetBodyIsLeftAsItIsAndNotFiled) {
  auto doc =
      ParsePage("<html><frameset cols=\"50%,50%\"><frame src=\"a.html\"><frame src=\"b.html\"></frameset></html>");
  const std::wstring before = PageMarkup(doc.get());
  ASSERT_FALSE(FormatCommand::Formats(doc.get()));
  CommandProcessor history;
  auto* command = new FormatCommand(L"Newspaper", L"body { margin: 0 }");
  command->context.document = doc;
  // The pointer is handed over here; the test neither deletes the command nor reads it afterwards.
  history.Do(command);
  EXPECT_EQ(PageMarkup(doc.get()), before);
  // A command that changed nothing is not kept, so undo never meets an empty step.
  EXPECT_FALSE(history.CanUndo());
  EXPECT_TRUE(FormatCommand::Formats(ParsePage("<body><p>text</p></body>").get()));
}

TEST_F(ReadableTest, GrabOfTwoItemsPutsOneRuleBetweenThem) {
  On(tab_, [&] {
    Select({L"two", L"one"});
    ASSERT_EQ(Route(L"command-select-grab"), kHandled);
    ComPtr<IHTMLElement> body = Body();
    EXPECT_EQ(dom::Attribute(body.get(), L"id"), L"readable_body");
    EXPECT_EQ(dom::Attribute(body.get(), L"class"), PageStyles::Instance().GetStyleClass(L"Novel"));
    ComPtr<IHTMLElement> content;
    for (auto& d : Tagged(body.get(), L"div"))
      if (dom::Attribute(d.get(), L"class") == L"readable_content") content = d;
    ASSERT_TRUE(content);
    auto children = dom::ChildrenOf(content.get());
    // Item, rule, item: the rule goes between items only, so two items give three children, with
    // no rule at either end.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(GetTagName(children[1].get()), L"hr");
    EXPECT_EQ(GetInnerText(children[0].get()), L"First paragraph with enough words.");
    // The script sat inside the second selected paragraph, so it had to be removed from the copy.
    EXPECT_TRUE(Tagged(content.get(), L"script").empty());
    // The content clean-up takes the page's inline styles off the copies.
    auto copies = dom::ChildrenOf(children[0].get());
    ASSERT_EQ(copies.size(), 1u);
    // Inline answers with the literal text "undefined" when the property is not set.
    EXPECT_EQ(Inline(copies[0].get(), L"backgroundColor"), L"undefined");
    EXPECT_EQ(Inline(El(L"one").get(), L"backgroundColor"), L"undefined");  // the page's own is out of the document
    Route(L"command-undo");
    // The colour is back after undo, so the clean-up worked on copies and did not touch the page's
    // own paragraph.
    EXPECT_EQ(Inline(El(L"one").get(), L"backgroundColor"), L"#ffe");
  });
}

TEST_F(ReadableTest, GrabOfARowWrapsItInATableAndEscapesTheTitle) {
  On(tab_, [&] {
    Select({L"row"});
    ASSERT_EQ(Route(L"command-select-grab"), kHandled);
    ComPtr<IHTMLElement> body = Body();
    auto rows = Tagged(body.get(), L"tr");
    ASSERT_EQ(rows.size(), 1u);
    ComPtr<IHTMLElement> tbody, table;
    rows[0]->get_parentElement(tbody.put());
    // Stops here if the row has no parent, since the next line calls through it.
    ASSERT_TRUE(tbody);
    tbody->get_parentElement(table.put());
    EXPECT_EQ(GetTagName(tbody.get()), L"tbody");
    EXPECT_EQ(GetTagName(table.get()), L"table");
    auto headers = Tagged(body.get(), L"h1");
    ASSERT_EQ(headers.size(), 1u);
    // The title's entities are decoded once, to text with angle brackets, and that text must show
    // as text: the next check finds no b element in the header.
    EXPECT_EQ(GetInnerText(headers[0].get()), L"Tea & <b>biscuits</b>");
    EXPECT_TRUE(Tagged(headers[0].get(), L"b").empty());
    std::wstring url;
    Doc()->get_URL(&url);
    // The header links back to the page. at(0) throws if the link is missing, instead of reading
    // past the end.
    EXPECT_EQ(dom::Attribute(Tagged(headers[0].get(), L"a").at(0).get(), L"href"), url);
  });
}

TEST(ReadableMarkup, TitleAndUrlNeverBecomeMarkup) {
  std::wstring markup =
      GrabCommand::PageMarkup(L"<img src=x onerror=alert(1)>", L"http://h/\"><script>x</script>", L"");
  auto doc = ParsePage("<body></body>");
  ComPtr<IHTMLElement> body;
  doc->get_body(body.put());
  body->put_innerHTML(markup);
  EXPECT_TRUE(dom::Elements(dom::TagCollection(body.get(), L"img").get()).empty());
  EXPECT_TRUE(dom::Elements(dom::TagCollection(body.get(), L"script").get()).empty());
  auto links = dom::Elements(dom::TagCollection(body.get(), L"a").get());
  ASSERT_EQ(links.size(), 1u);
  // Once the browser has parsed the markup, the attribute gives back the exact URL, so escaping
  // loses and adds nothing.
  EXPECT_EQ(dom::Attribute(links[0].get(), L"href"), L"http://h/\"><script>x</script>");
  EXPECT_EQ(GetInnerText(links[0].get()), L"<img src=x onerror=alert(1)>");
}

TEST_F(ReadableTest, GrabWithNothingFoundShowsTheHeaderOnly) {
  Tab* empty =
      Open(Page("empty.html", "<html><head><title>Nothing</title></head><body><img src=\"x.png\"></body></html>"));
  int index = OpenToolbar(empty);
  On(empty, [&] {
    // Finding no content is not a failure: the command is still handled and still swaps the body.
    ASSERT_EQ(RouteCommand(L"command-select-grab", index), kHandled);
    ComPtr<IHTMLElement> body;
    PageOf(Top(empty))->selection->document()->get_body(body.put());
    std::wstring text = GetInnerText(body.get());
    // Trailing line breaks are trimmed first. For "Nothing" plus CR LF the last other character is
    // at 6, so seven are kept; text made only of line breaks would give an empty string.
    EXPECT_EQ(text.substr(0, text.find_last_not_of(L"\r\n") + 1), L"Nothing");
    for (auto& d : dom::Elements(dom::TagCollection(body.get(), L"div").get()))
      if (dom::Attribute(d.get(), L"class") == L"readable_content") {
        EXPECT_EQ(GetInnerHTML(d.get()), L"");
      }
  });
}

TEST_F(ReadableTest, GrabUndoRemovesItsStyleAndRestoresEverySheet) {
  On(tab_, [&] {
    std::wstring before = Snapshot();
    ASSERT_EQ(SheetStates(), (std::vector<bool>{false, true}));
    Select({L"one"});
    Route(L"command-select-grab");
    EXPECT_EQ(LastHeadStyleId(), L"Novel");
    // Grab switches off both of the page's sheets and adds its own, enabled, as the third.
    EXPECT_EQ(SheetStates(), (std::vector<bool>{true, true, false}));
    Route(L"command-undo");
    // The third sheet is gone, and each remaining one has its own earlier state back: the second
    // stays disabled, as SetUp left it.
    EXPECT_EQ(SheetStates(), (std::vector<bool>{false, true}));
    EXPECT_EQ(Snapshot(), before);
  });
}

TEST_F(ReadableTest, DefaultNamesTheChosenStyleAndOtherSpellingsAreLiteral) {
  On(tab_, [&] {
    Setting(settings::PageStyleGrab, registry_value::kAlwaysSave) = std::wstring(L"Basic\\Large");
    struct Case {
      const wchar_t* command;
      const wchar_t* styleId;  // "" when no style is applied
      std::wstring classes;
    } cases[] = {
        {L"command-format/default", L"Basic\\Large", PageStyles::Instance().GetStyleClass(L"Basic\\Large")},
        {L"command-format/Default", L"", L""},  // Grab looks up a style literally named so
        {L"command-format/Newspaper", L"Newspaper", L"style_newspaper"},
    };
    for (const Case& c : cases) {
      Select({L"one"});
      // With a selection on an ordinary page, Format builds a readable page in the named style.
      // The single undo that ends each case brings the article back for the next one.
      ASSERT_EQ(Route(c.command), kHandled) << U8(c.command);
      EXPECT_EQ(LastHeadStyleId(), c.styleId) << U8(c.command);
      EXPECT_EQ(dom::Attribute(Body().get(), L"class"), c.classes) << U8(c.command);
      Route(L"command-undo");
    }
    // Puts the setting back to Novel, the style other tests here expect from Grab without choosing
    // it themselves.
    Setting(settings::PageStyleGrab, registry_value::kAlwaysSave) = std::wstring(L"Novel");
  });
}

TEST_F(ReadableTest, FormatRestylesAReadablePageAndUndoesBackThroughTheGrab) {
  On(tab_, [&] {
    std::wstring before = Snapshot();
    Setting(settings::PageStyleGrab, registry_value::kAlwaysSave) = std::wstring(L"Newspaper");
    Select({L"one"});
    Route(L"command-select-grab");  // in Newspaper, the chosen style
    std::wstring grabbed = Snapshot();
    Setting(settings::PageStyleGrab, registry_value::kAlwaysSave) = std::wstring(L"Novel");
    ASSERT_EQ(Route(L"command-format/DEFAULT"), kHandled);  // any letter case names the chosen style
    EXPECT_EQ(LastHeadStyleId(), L"Novel");
    EXPECT_EQ(dom::Attribute(Body().get(), L"class"), L"style_novel");
    // The two page sheets, then Newspaper from the Grab, then Novel from the Format: each restyle
    // adds a sheet and only the newest stays enabled.
    EXPECT_EQ(SheetStates(), (std::vector<bool>{true, true, true, false}));
    Route(L"command-undo");
    // Format on a readable page is a step of its own, so the first undo stops at the grabbed page
    // and only the second reaches the article.
    EXPECT_EQ(Snapshot(), grabbed);
    // Newspaper's sheet is enabled again, not just left in place, once Novel's is removed.
    EXPECT_EQ(SheetStates(), (std::vector<bool>{true, true, false}));
    Route(L"command-undo");
    EXPECT_EQ(Snapshot(), before);
  });
}

TEST_F(ReadableTest, PrintWithASelectionPrintsTheReadablePageAndLeavesThePageAsItWas) {
  On(tab_, [&] {
    std::wstring before = Snapshot();
    Select({L"two"});
    EXPECT_EQ(Route(L"command-print-preview"), kHandled);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Ctx()->selection->ItemCount(), 1);
    EXPECT_FALSE(TabHistory::CanUndo(index_));
    // The readable page was filed as a command and undone again after the preview. That is why
    // nothing is left to undo while one step remains to redo.
    EXPECT_TRUE(TabHistory::CanRedo(index_));
  });
}

}  // namespace
}  // namespace cmdtest
