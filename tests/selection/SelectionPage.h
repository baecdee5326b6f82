// A real tab showing a small page of known boxes, with the toolbar open so that the page's events
// reach its selection. Calls on the selection are made on the tab's thread.
#pragma once

#include "../host/HostTab.h"
#include "document/ElementUtils.h"
#include "document/Geometry.h"
#include "selection/ClipSelection.h"
#include "selection/OperatorTable.h"
#include "vl/uidriver.h"

namespace seltest {

using namespace cmdtest;

// Blocks of fixed size 10 pixels from the page's top left: wrap (400x80) holds p1 and p2 (400x40 each); the
// list (400x90, items 380x30 indented by 20) follows; then big (300x100) with two children of
// 100x20 and 200x50; then a 50-pixel-wide paragraph whose three words take three lines, and two
// blocks of the page's own that carry ids of the add-on's boxes.
inline constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><style>body{margin:0;padding:10px;font:16px DejaVu Sans} p{margin:0}</style></head><body>
<div id="wrap" style="width:400px"><p id="p1" style="height:40px">one two three</p><p id="p2" style="height:40px">two</p></div>
<ul id="list" style="margin:0;padding:0 0 0 20px;width:380px;list-style:none"><li id="i1" style="height:30px">a</li><li id="i2" style="height:30px">b</li><li id="i3" style="height:30px">c</li></ul>
<div id="big" style="width:300px;height:100px"><span id="small" style="display:block;width:100px;height:20px">s</span><div id="larger" style="width:200px;height:50px">l</div></div>
<p id="narrow" style="width:40px">abc def ghi</p>
<p id="empty"></p>
<div id="__IDDIVELEMOVERLAY" style="width:200px;height:20px"><span id="inner">in</span></div>
<div id="__idDivTextTracker" style="width:200px;height:20px">t</div>
<div id="tall" style="height:2000px"></div>
</body></html>)";

class SelectionPageTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    BuildOperatorTable();
    SortOperatorTable();
    tab_ = Open(Page("sel.html", kPage));
    index_ = OpenToolbar(tab_);
    vl::UiDriver::Instance().ClearTranscript();
  }
  void TearDown() override {
    vl::UiDriver::Instance().ClearAnswers();
    HostTest::TearDown();
  }

  ClipSelection* Sel() { return PageOf(Top(tab_))->selection; }
  IHTMLDocument2* Doc() { return Sel()->document(); }
  ComPtr<IHTMLElement> El(const wchar_t* id) { return ById(Doc(), id); }
  // The element's border box in page coordinates.
  PageRect Box(const wchar_t* id) { return ElementPageRect(El(id).get()).value_or(PageRect{}); }
  // A client point inside the element, dx and dy from its top left (from the test's thread).
  POINT At(const wchar_t* id, LONG dx = 5, LONG dy = 5) {
    return On(tab_, [&] {
      RECT r = ElementRect(El(id).get(), 0, 0, 0);
      return POINT{r.left + dx, r.top + dy};
    });
  }
  // The add-on's boxes of one id now in the page.
  int BoxesInPage(const wchar_t* elementId) {
    int n = 0;
    ComPtr<IHTMLElementCollection> all;
    Doc()->get_all(all.put());
    for (const auto& e : dom::Elements(all.get())) {
      std::wstring id;
      e->get_id(&id);
      if (IsOverlay(e.get()) && (!elementId || id == elementId)) ++n;
    }
    return n;
  }
  int AllBoxesInPage() { return BoxesInPage(nullptr); }

  void Move(POINT p, vl::ie::Modifiers m = {}) {
    On(tab_, [&] { tab_->input().Move(*tab_->browser(), p, m); });
  }
  void Click(POINT p, vl::ie::Modifiers m = {}) {
    On(tab_, [&] { tab_->input().Click(*tab_->browser(), p, vl::ie::PageInput::Button::Left, m); });
  }
  void RightClick(POINT p, vl::ie::Modifiers m = {}) {
    On(tab_, [&] { tab_->input().Click(*tab_->browser(), p, vl::ie::PageInput::Button::Right, m); });
  }
  void Drag(POINT a, POINT b, vl::ie::PageInput::Button button, vl::ie::Modifiers m = {}) {
    On(tab_, [&] { tab_->input().Drag(*tab_->browser(), a, b, button, m); });
  }
  void Key(LONG code, const wchar_t* name, vl::ie::Modifiers m = {}) {
    On(tab_, [&] { tab_->input().Key(*tab_->browser(), code, name, m); });
  }
  std::string Transcript() { return vl::UiDriver::Instance().TranscriptText(); }

  Tab* tab_ = nullptr;
  int index_ = -1;
};

inline std::vector<std::wstring> IdsOf(const std::vector<ComPtr<IHTMLElement>>& list) {
  std::vector<std::wstring> ids;
  for (const auto& e : list) {
    std::wstring id;
    e->get_id(&id);
    ids.push_back(id);
  }
  return ids;
}

}  // namespace seltest
