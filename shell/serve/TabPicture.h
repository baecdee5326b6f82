// What a tab's window shows, as pictures: the add-on's toolbar and the page, each painted by the
// layout engine at its window's size and place, and the outlines drawn on the screen meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vl/wintypes.h"

namespace vl::ie {
class Tab;
class WebBrowser;
}  // namespace vl::ie

namespace shell::serve {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool operator==(const WindowRect&) const = default;
};

// One painted part of the window; png is empty when it looks as it did in the last picture.
struct PicturePart {
  bool shown = false;
  WindowRect rect;            // in the tab window's coordinates
  std::uint64_t version = 0;  // moves whenever the part's picture changes
  std::string png;
};

// An outline drawn inverted on the screen, in window coordinates; each is shown for `stepMs`.
struct ScreenOutline {
  std::vector<POINT> points;
  int width = 1;
};

struct WindowPicture {
  int width = 0, height = 0;
  PicturePart toolbar, page;
  std::vector<ScreenOutline> effect;  // drawn and erased again since the last picture, in order
  bool Changed() const { return !toolbar.png.empty() || !page.png.empty() || !effect.empty(); }
};

// Paints one tab's parts when they changed; tab thread only. Pictures go through files in `scratch`.
class TabPicture {
 public:
  TabPicture(std::string scratch, int number);
  WindowPicture Paint(vl::ie::Tab& tab);
  // The next Paint sends every part again (a new viewer joined).
  void Invalidate();

 private:
  struct Seen {
    const void* doc = nullptr;
    std::uint64_t docVersion = 0;
    long scrollX = -1, scrollY = -1;
    WindowRect rect;
    bool shown = false;
    bool operator==(const Seen&) const = default;
  };
  void PaintPart(vl::ie::WebBrowser* browser, HWND window, HWND top, PicturePart* part, Seen* seen, const char* name);

  std::string scratch_;
  int number_;
  Seen toolbarSeen_, pageSeen_;
  std::uint64_t versions_ = 0;
};

// The screen outlines drawn since the last call, as inverting pairs (draw, erase) in window coordinates
// of the window whose top-left corner is at `origin` on the screen.
std::vector<ScreenOutline> TakeScreenOutlines(POINT origin);

}  // namespace shell::serve
