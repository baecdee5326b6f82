// Message boxes, the answer script, and the inverting outline on the screen surface.
#include <gtest/gtest.h>

#include "vl/win.h"

namespace {

// Shows message boxes, queues scripted answers and draws on the screen through Win32 calls, then
// checks what the driver's transcript and the screen surface recorded. With nothing queued, a box
// turns to the person callback if one is set, and otherwise takes its default button. Driver and
// screen are shared instances, so their state outlives a test: the fixture empties the queue and
// the transcript, and the drawing tests reset the screen themselves. A callback is not cleared
// here, so the test that sets one must remove it.
class UiDriverTest : public ::testing::Test {
 protected:
  // A leftover answer would be given to the next test's first box, and a leftover entry would
  // upset the transcript counts.
  void SetUp() override {
    driver_.ClearAnswers();
    driver_.ClearTranscript();
  }
  vl::UiDriver& driver_ = vl::UiDriver::Instance();
};

TEST_F(UiDriverTest, MessageBoxGivesTheScriptedOrTheDefaultButton) {
  // Without an answer, the default-button bits of the type decide. A text answer is matched
  // without case or ampersand, so "&no" finds No. An answer naming a button the box lacks is
  // dropped for the default: IDOK is 1, a yes/no box has no such button, so its second button
  // gives IDNO and the note names 1.
  struct Case {
    UINT type;
    std::optional<vl::UiAnswer> answer;
    int expected;
    std::vector<std::wstring> buttons;
    std::wstring note;
  } cases[] = {
      {MB_OK | MB_ICONERROR, std::nullopt, IDOK, {L"OK"}, L""},
      {MB_YESNO, std::nullopt, IDYES, {L"Yes", L"No"}, L""},
      {MB_YESNO | MB_DEFBUTTON2, std::nullopt, IDNO, {L"Yes", L"No"}, L""},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, std::nullopt, IDCANCEL, {L"Yes", L"No", L"Cancel"}, L""},
      {MB_OKCANCEL | MB_DEFBUTTON4, std::nullopt, IDOK, {L"OK", L"Cancel"}, L""},  // no fourth button
      {MB_YESNO, vl::UiAnswer{vl::UiAnswer::Kind::Button, 0, L"&no", {}}, IDNO, {L"Yes", L"No"}, L""},
      {MB_RETRYCANCEL,
       vl::UiAnswer{vl::UiAnswer::Kind::Button, IDCANCEL, L"", {}},
       IDCANCEL,
       {L"Retry", L"Cancel"},
       L""},
      {MB_CANCELTRYCONTINUE,
       vl::UiAnswer{vl::UiAnswer::Kind::Button, 0, L"Try Again", {}},
       IDTRYAGAIN,
       {L"Cancel", L"Try Again", L"Continue"},
       L""},
      {MB_YESNO | MB_DEFBUTTON2,
       vl::UiAnswer{vl::UiAnswer::Kind::Button, IDOK, L"", {}},
       IDNO,
       {L"Yes", L"No"},
       L"no button 1; the default button was used"},
  };
  for (const auto& c : cases) {
    driver_.ClearTranscript();
    if (c.answer) driver_.Queue(*c.answer);
    EXPECT_EQ(MessageBoxW(nullptr, L"Text", L"Vellora for IE", c.type), c.expected);
    auto t = driver_.Transcript();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].buttons, c.buttons);
    EXPECT_EQ(t[0].note, c.note);
    EXPECT_EQ(t[0].style, c.type);
    EXPECT_EQ(t[0].result, c.expected);
    // True in the last case too, where the queued answer did not fit and the default was used.
    EXPECT_EQ(t[0].scripted, c.answer.has_value());
  }
  MessageBoxW(nullptr, L"Please close other embedded toolbar.", nullptr, MB_OK);
  EXPECT_EQ(driver_.Transcript().back().title, L"Error");  // the system's caption when none is given
  EXPECT_NE(driver_.TranscriptText().find("message box \"Error\" [OK]\n  Please close other embedded toolbar.\n  -> 1 "
                                          "(default)"),
            std::string::npos);
}

// With nothing scripted a person may answer (vellora serve); scripted answers still come first.
TEST_F(UiDriverTest, APersonAnswersWhatTheScriptDoesNot) {
  std::vector<std::wstring> asked;
  driver_.SetPerson([&](const vl::TranscriptEntry& shown) -> std::optional<vl::UiAnswer> {
    asked.push_back(shown.text);
    if (shown.text == L"leave") return std::nullopt;
    if (shown.text == L"menu") return vl::UiAnswer{vl::UiAnswer::Kind::Menu, 7, L"", {}};  // not for a box
    return vl::UiAnswer{vl::UiAnswer::Kind::Button, 0, L"No", {}};
  });
  driver_.QueueButton(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"scripted", L"Vellora for IE", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"asked", L"Vellora for IE", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"leave", L"Vellora for IE", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // An answer of the wrong kind counts as none, which leaves the first button, Yes.
  EXPECT_EQ(MessageBoxW(nullptr, L"menu", L"Vellora for IE", MB_YESNO), IDYES);
  // Must come before the test returns, since the callback holds a reference to the local list.
  driver_.SetPerson(nullptr);
  EXPECT_FALSE(driver_.HasPerson());
  EXPECT_EQ(MessageBoxW(nullptr, L"nobody", L"Vellora for IE", MB_OKCANCEL), IDOK);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"asked", L"leave", L"menu"}));
  const auto t = driver_.Transcript();
  ASSERT_EQ(t.size(), 5u);
  // Entry 1 is the box the person answered, which is recorded like a scripted one; entry 2 is the
  // one the person declined.
  EXPECT_TRUE(t[1].scripted);
  EXPECT_FALSE(t[2].scripted);
}

TEST_F(UiDriverTest, ScriptLinesBecomeAnswersInOrder) {
  std::string error;
  ASSERT_TRUE(
      driver_.QueueScript("# answers\n"
                          "button Yes\n"
                          "menu 32771\n"
                          "menu Check For Updates...\n"
                          "dialog select 207 \"Default; really\"; check 206 off; row 213 2; "
                          "checkrow 213 1 on; dblclick 213 0; set 5 some text; select 209 #3; press 237; end 1\n",
                          &error))
      << error;
  EXPECT_EQ(driver_.PendingAnswers(), 4u);
  std::wstring note;
  auto b = driver_.TakeAnswer(vl::UiAnswer::Kind::Button, &note);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text, L"Yes");
  // A request for the wrong kind takes nothing off the queue, so the menu answer 32771 is still
  // next.
  EXPECT_FALSE(driver_.TakeAnswer(vl::UiAnswer::Kind::Dialog, &note));  // the menu answers come first
  EXPECT_EQ(note, L"the next scripted answer is for a menu");
  EXPECT_EQ(driver_.TakeAnswer(vl::UiAnswer::Kind::Menu, &note)->id, 32771);
  EXPECT_EQ(driver_.TakeAnswer(vl::UiAnswer::Kind::Menu, &note)->text, L"Check For Updates...");
  auto d = driver_.TakeAnswer(vl::UiAnswer::Kind::Dialog, &note);
  ASSERT_TRUE(d);
  // The number after end becomes the id of the answer and is not among the actions.
  EXPECT_EQ(d->id, 1);
  std::vector<std::wstring> described;
  for (const auto& a : d->actions) {
    switch (a.kind) {
      case vl::DialogAction::Kind::SelectEntry:
        // An entry is picked by text or by position: "#3" gives an empty text and index 3.
        described.push_back(a.text.empty() ? L"select#" + std::to_wstring(a.index) : L"select:" + a.text);
        break;
      case vl::DialogAction::Kind::Check:
        described.push_back(a.on ? L"check:on" : L"check:off");
        break;
      case vl::DialogAction::Kind::SelectRow:
        described.push_back(L"row:" + std::to_wstring(a.index));
        break;
      case vl::DialogAction::Kind::CheckRow:
        described.push_back(L"checkrow:" + std::to_wstring(a.index));
        break;
      case vl::DialogAction::Kind::DoubleClickRow:
        described.push_back(L"dbl:" + std::to_wstring(a.index));
        break;
      case vl::DialogAction::Kind::SetText:
        described.push_back(L"set:" + a.text);
        break;
      case vl::DialogAction::Kind::Press:
        described.push_back(L"press:" + std::to_wstring(a.control));
        break;
    }
  }
  // The semicolon inside the quotes does not split the action, and set takes the rest of its part,
  // spaces included.
  EXPECT_EQ(described, (std::vector<std::wstring>{L"select:Default; really", L"check:off", L"row:2", L"checkrow:1",
                                                  L"dbl:0", L"set:some text", L"select#3", L"press:237"}));
  EXPECT_EQ(driver_.PendingAnswers(), 0u);
}

TEST_F(UiDriverTest, MalformedScriptQueuesNothingAndNamesTheLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"button Yes\nwobble 3\n", "answer line 2: cannot read 'wobble 3'"},
      {"dialog check 206 maybe\n", "answer line 1: cannot read 'dialog check 206 maybe'"},
      {"menu\n", "answer line 1: cannot read 'menu'"},
      {"dialog row x 1\n", "answer line 1: cannot read 'dialog row x 1'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(driver_.QueueScript(c.script, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(driver_.PendingAnswers(), 0u);
  }
}

// The zoom outline: eleven rectangles, each drawn and erased with an inverting pen.
void Outline(HDC dc, RECT r) {
  // Polyline does not close a figure, so the first corner is repeated as the fifth point.
  POINT pts[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
  Polyline(dc, pts, 5);
}

TEST_F(UiDriverTest, InvertingOutlineTwiceLeavesTheScreenAsItWas) {
  auto& screen = vl::ScreenSurface::Instance();
  screen.Reset();
  std::uint64_t before = screen.Digest();
  RECT from{0, 0, 1024, 768}, to{300, 200, 500, 260};
  // The first of the 23 flushes counted at the end; the loop adds two in each of its 11 steps.
  GdiFlush();
  HDC dc = GetDC(nullptr);
  ASSERT_TRUE(dc);
  // With R2_NOT the pen's colour does not matter, because the pixels under it are inverted. Its
  // width still does.
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  int oldRop = SetROP2(dc, R2_NOT);
  EXPECT_EQ(oldRop, R2_COPYPEN);
  // Eleven steps from the full rectangle to the small one. At i = 5 the edges are 150, 100, 762
  // and 514.
  for (int i = 0; i <= 10; ++i) {
    RECT r{from.left + (to.left - from.left) * i / 10, from.top + (to.top - from.top) * i / 10,
           from.right + (to.right - from.right) * i / 10, from.bottom + (to.bottom - from.bottom) * i / 10};
    // Read before drawing, as the expected values come from them. Five pixels in from the left
    // keeps clear of the vertical edge, which is also three pixels wide.
    COLORREF edge = screen.Pixel(r.left + 5, r.top), below = screen.Pixel(r.left + 5, r.top + 1);
    COLORREF inside = screen.Pixel(r.left + 5, r.top + 2);
    Outline(dc, r);
    GdiFlush();
    // The mask drops the top byte, which the complement sets but an RGB colour leaves at zero.
    EXPECT_EQ(screen.Pixel(r.left + 5, r.top), ~edge & 0xFFFFFF) << i;  // visible while shown
    EXPECT_EQ(screen.Pixel(r.left + 5, r.top + 1), ~below & 0xFFFFFF) << "a 3-pixel pen covers the next row";
    EXPECT_EQ(screen.Pixel(r.left + 5, r.top + 2), inside) << "but not the one after";
    // Inverting the same pixels again brings the old ones back.
    Outline(dc, r);
    GdiFlush();
  }
  SetROP2(dc, oldRop);
  SelectObject(dc, oldPen);
  EXPECT_TRUE(DeleteObject(pen));
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(screen.Digest(), before);
  auto strokes = screen.Strokes();
  ASSERT_EQ(strokes.size(), 22u);
  EXPECT_EQ(strokes[0].points.front(), (POINT{0, 0}));
  EXPECT_EQ(strokes[21].points[2], (POINT{500, 260}));
  for (const auto& s : strokes) {
    EXPECT_EQ(s.rop, R2_NOT);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.points.size(), 5u);
  }
  EXPECT_EQ(screen.FlushCount(), 23u);
}

TEST_F(UiDriverTest, CopyPenChangesTheScreenAndWindowDcsDrawInClientCoordinates) {
  auto& screen = vl::ScreenSurface::Instance();
  screen.Reset();
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"VlGdiWindow";
  RegisterClassExW(&wc);
  // A popup without a border has its client origin at its own corner, so client (10, 10) is screen
  // (210, 110).
  HWND w = CreateWindowExW(0, L"VlGdiWindow", L"", WS_POPUP | WS_VISIBLE, 200, 100, 300, 300, nullptr, nullptr, nullptr,
                           nullptr);
  HDC dc = GetDC(w);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(dc, red);
  MoveToEx(dc, 10, 10, nullptr);
  LineTo(dc, 20, 10);
  EXPECT_EQ(screen.Pixel(210, 110), RGB(255, 0, 0));
  EXPECT_EQ(screen.Pixel(219, 110), RGB(255, 0, 0));
  EXPECT_NE(screen.Pixel(220, 110), RGB(255, 0, 0));  // the end point is not drawn
  EXPECT_FALSE(DeleteObject(red));                    // still selected
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(red));
  ReleaseDC(w, dc);
  // A framed window: its window DC starts at the frame, its client DC inside it.
  SetWindowLongPtrW(w, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_BORDER);
  // SWP_FRAMECHANGED has the client area worked out again for the new border style; position, size
  // and order stay.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  HDC whole = GetWindowDC(w);
  HDC client = GetDC(w);
  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  // Draws one pixel at (0, 50) in each DC, as the end point is left out. The window DC puts it at
  // screen (200, 150), the client DC at (201, 151), one border pixel further in.
  for (HDC d : {whole, client}) {
    SelectObject(d, green);
    MoveToEx(d, 0, 50, nullptr);
    LineTo(d, 1, 50);
  }
  EXPECT_EQ(screen.Pixel(200, 150), RGB(0, 255, 0));
  EXPECT_EQ(screen.Pixel(201, 151), RGB(0, 255, 0));
  ReleaseDC(w, whole);
  ReleaseDC(w, client);
  // Both DCs still had the green pen selected; releasing them is what lets the deletion succeed.
  EXPECT_TRUE(DeleteObject(green));
  EXPECT_EQ(SetROP2(dc, R2_NOT), 0);  // released
  DestroyWindow(w);
}

}  // namespace
