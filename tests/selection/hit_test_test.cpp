// What the selection finds under the pointer, text picked with the browser's own selection, and the
// zoom outline Auto Select draws on the screen.
#include "SelectionPage.h"
#include "selection/ZoomEffect.h"
#include "vl/connection.h"
#include "vl/wingdi.h"

namespace seltest {
namespace {

using Button = vl::ie::PageInput::Button;

// Asks the selection for the hit code of every mouse move the page sees.
class HitSink final : public vl::ComObject<IDispatch> {
 public:
  ClipSelection* selection = nullptr;
  int last = -1;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!p || p->cArgs < 1 || p->rgvarg[0].vt != VT_DISPATCH) return E_INVALIDARG;
    ComPtr<IHTMLEventObj> e;
    p->rgvarg[0].pdispVal->QueryInterface(IID_IHTMLEventObj, e.put_void());
    std::wstring type;
    if (e) e->get_type(&type);
    if (type == L"mousemove") last = selection->HitTest(e.get());
    return S_OK;
  }
};

class HitTestTest : public SelectionPageTest {
 protected:
  void SetUp() override {
    SelectionPageTest::SetUp();
    On(tab_, [&] {
      sink_ = vl::MakeCom<HitSink>();
      sink_->selection = Sel();
      Doc()->QueryInterface(IConnectionPointContainer::kIID, nullptr);
      auto container = ComPtr<IHTMLDocument2>(Doc()).As<IConnectionPointContainer>();
      container->FindConnectionPoint(DIID_HTMLDocumentEvents2, point_.put());
      point_->Advise(static_cast<IDispatch*>(sink_.get()), &cookie_);
    });
  }
  void TearDown() override {
    On(tab_, [&] {
      point_->Unadvise(cookie_);
      point_ = nullptr;
      sink_ = nullptr;
    });
    SelectionPageTest::TearDown();
  }
  int HitAt(POINT p) {
    Move(p);
    return On(tab_, [&] { return sink_->last; });
  }
  ComPtr<HitSink> sink_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

TEST_F(HitTestTest, CodesByWhatLiesUnderThePointer) {
  struct Case {
    const wchar_t* id;
    LONG dx, dy;
    int code;
  } cases[] = {
      {L"p1", 5, 5, HitElement},
      {L"wrap", 405, 5, HitBody},        // beside the blocks: the body
      {L"inner", 2, 2, HitElemOverlay},  // inside a page element that carries the id, any case
      {L"__idDivTextTracker", 2, 2, HitTextTracker},
  };
  for (const Case& c : cases) EXPECT_EQ(HitAt(At(c.id, c.dx, c.dy)), c.code) << c.id;
  On(tab_, [&] {
    Sel()->AddItem(ClipItem(El(L"i1")));
    Sel()->Track(ClipItem(El(L"p2")), L"operator-track-elem");
  });
  EXPECT_EQ(HitAt(At(L"i1", 30, 10)), HitRectOverlay);
  EXPECT_EQ(HitAt(At(L"p2", 30, 10)), HitElemTracker);
}

TEST_F(HitTestTest, TheBrowsersOwnSelectionIsHitOnlyOnItsText) {
  // A left drag over the paragraph's first word selects it.
  Drag(At(L"narrow", 1, 5), At(L"narrow", 30, 8), Button::Left);
  const std::wstring picked = On(tab_, [&] { return Sel()->SelectedText(); });
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(HitAt(At(L"narrow", 5, 5)), HitNativeText);
  EXPECT_EQ(HitAt(At(L"i2", 5, 5)), HitElement);
}

TEST_F(HitTestTest, TextModeTurnsTheBrowsersSelectionIntoATextItem) {
  On(tab_, [&] { Sel()->SetMode(SelectModeText); });
  Drag(At(L"narrow", 1, 5), At(L"narrow", 30, 8), Button::Left);
  On(tab_, [&] {
    ASSERT_EQ(Sel()->ItemCount(), 1);
    EXPECT_EQ(Sel()->Items()[0].kind, ItemTextRange);
    EXPECT_FALSE(Sel()->Items()[0].divIds.empty());
    EXPECT_EQ(Sel()->SelectedText(), L"");  // only the overlay shows the text now
    EXPECT_EQ(BoxesInPage(L"__idDivTextOverlay"), static_cast<int>(Sel()->Items()[0].divIds.size()));
  });
  // Releasing over the text item takes it out; "command-select-text" without text is left unhandled.
  On(tab_, [&] { tab_->input().Down(*tab_->browser(), At(L"narrow", 5, 5), Button::Left, {}); });
  On(tab_, [&] { tab_->input().Up(*tab_->browser(), At(L"narrow", 5, 5), Button::Left, {}); });
  On(tab_, [&] {
    EXPECT_EQ(Sel()->ItemCount(), 0);
    EXPECT_EQ(Sel()->HandleCommand(L"command-select-text", false), 1);
  });
}

TEST(ZoomEffect, WithoutAScreenNothingIsDrawnAndNoTimeSpent) {
  auto& screen = vl::ScreenSurface::Instance();
  screen.Reset();
  ASSERT_FALSE(vl::HasScreen());
  PlayZoomEffect(RECT{0, 0, 1000, 700}, RECT{100, 200, 401, 305}, 100);
  EXPECT_TRUE(screen.Strokes().empty());
  EXPECT_EQ(screen.FlushCount(), 0u);
}

// A drag inside one line selects from the character under the press to the one under the release,
// and Text mode keeps just that text as its item.
TEST_F(HitTestTest, ADragBetweenWordsSelectsJustTheTextBetween) {
  On(tab_, [&] { Sel()->SetMode(SelectModeText); });
  // "one two three" in DejaVu Sans 16px: 'n' spans 9.8-19.9 px, 'h' 75.4-85.5 px
  Drag(At(L"p1", 12, 8), At(L"p1", 77, 8), Button::Left);
  On(tab_, [&] {
    ASSERT_EQ(Sel()->ItemCount(), 1);
    const ClipItem& item = Sel()->Items()[0];
    ASSERT_EQ(item.kind, ItemTextRange);
    ASSERT_TRUE(item.textRange);
    std::wstring text;
    item.textRange->get_text(&text);
    EXPECT_EQ(text, L"ne two t");
    EXPECT_EQ(item.divIds.size(), 1u);  // one line, one box
  });
}

TEST(ZoomEffect, ElevenInvertingOutlinesThatLeaveTheScreenAsItWas) {
  auto& screen = vl::ScreenSurface::Instance();
  screen.Reset();
  vl::SetHasScreen(true);
  struct NoScreenAfter {
    ~NoScreenAfter() { vl::SetHasScreen(false); }
  } restore;
  const std::uint64_t before = screen.Digest();
  const RECT from{0, 0, 1000, 700}, to{100, 200, 401, 305};
  PlayZoomEffect(from, to, 0);
  EXPECT_EQ(screen.Digest(), before);
  const std::vector<vl::Stroke> strokes = screen.Strokes();
  ASSERT_EQ(strokes.size(), 22u);
  // Each edge moves by a tenth of its way per step, the fraction truncated toward zero (821, not 820).
  struct Case {
    int step;
    RECT r;
  } cases[] = {{0, from}, {3, RECT{30, 60, 821, 582}}, {10, to}};
  for (const Case& c : cases) {
    const vl::Stroke& s = strokes[2 * c.step];
    EXPECT_EQ(s.rop, R2_NOT);
    EXPECT_EQ(s.width, 3);
    ASSERT_EQ(s.points.size(), 5u);
    EXPECT_EQ(s.points[0].x, c.r.left) << c.step;
    EXPECT_EQ(s.points[0].y, c.r.top) << c.step;
    EXPECT_EQ(s.points[2].x, c.r.right) << c.step;
    EXPECT_EQ(s.points[2].y, c.r.bottom) << c.step;
  }
}

}  // namespace
}  // namespace seltest
