/*
 * Paints a tab's toolbar and page to PNG files and returns picture bytes just for a part whose
 * state differs from its last paint. Paint measures the top window, runs PaintPart for each part
 * against that part's own Seen record, then collects the outlines stroked since the previous call.
 * Both parts take their version from one counter, so a part's number can rise when only the other
 * changed. The outline position is shared by all tabs.
 */
#include "TabPicture.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "../../platform/html/ComObjects.h"
#include "../../platform/html/DocumentLayout.h"
#include "../../platform/ie/ControlHost.h"
#include "../../platform/ie/Tab.h"
#include "vl/wingdi.h"

namespace shell::serve {
namespace {

// A null window or a failed query gives an empty rectangle, whose zero width makes PaintPart treat
// the part as hidden.
WindowRect RectIn(HWND window, HWND top) {
  RECT r{}, t{};
  if (!window || !GetWindowRect(window, &r) || !GetWindowRect(top, &t)) return {};
  return WindowRect{r.left - t.left, r.top - t.top, r.right - r.left, r.bottom - r.top};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TabPicture::TabPicture(std::string scratch, int number) : scratch_(std::move(scratch)), number_(number) {}

// A default Seen has shown false, so it differs from the state of a visible part and forces a
// repaint; a hidden part still gets no PNG.
void TabPicture::Invalidate() { toolbarSeen_ = pageSeen_ = Seen{}; }

void TabPicture::PaintPart(vl::ie::WebBrowser* browser, HWND window, HWND top, PicturePart* part, Seen* seen,
                           const char* name) {
  Seen now;
  auto doc = browser ? browser->document() : nullptr;
  auto* object = doc ? vl::html::DocumentObject::Of(doc.get()) : nullptr;
  auto* layout = object ? vl::html::DocumentLayout::Of(object->doc()) : nullptr;
  now.rect = RectIn(window, top);
  now.shown = layout && window && IsWindowVisible(window) && now.rect.width > 0 && now.rect.height > 0;
  part->shown = now.shown;
  part->rect = now.rect;
  if (now.shown) {
    // Must come before the version and scroll are read, so that they describe the page after
    // layout.
    const vl::LayoutEngine& engine = layout->Engine();  // lays a changed page out first
    now.doc = object;
    // The add-on's boxes are drawn by the viewer: their moves alone leave the picture as it is.
    now.docVersion = object->doc().layoutVersion();
    now.scrollX = layout->scrollX();
    now.scrollY = layout->scrollY();
    if (now != *seen) {
      const std::string file = scratch_ + "/" + name + "-" + std::to_string(number_) + ".png";
      if (engine.PaintPng(file, vl::PaintArea::Viewport, now.scrollX, now.scrollY)) part->png = ReadAll(file);
    }
  }
  if (now != *seen) ++versions_;
  part->version = versions_;
  *seen = now;
}

WindowPicture TabPicture::Paint(vl::ie::Tab& tab) {
  WindowPicture picture;
  HWND top = tab.TopWindow();
  RECT t{};
  // Returning here leaves pending outlines untaken, so a later call still gets them.
  if (!top || !GetWindowRect(top, &t)) return picture;
  picture.width = t.right - t.left;
  picture.height = t.bottom - t.top;
  vl::ie::WebBrowser* control = tab.ToolbarControl();
  PaintPart(control, control ? control->PageWindow() : nullptr, top, &picture.toolbar, &toolbarSeen_, "toolbar");
  PaintPart(tab.browser(), tab.PageWindow(), top, &picture.page, &pageSeen_, "page");
  picture.effect = TakeScreenOutlines(POINT{t.left, t.top});
  return picture;
}

std::vector<ScreenOutline> TakeScreenOutlines(POINT origin) {
  static std::mutex mutex;
  static std::size_t seen = 0;
  std::lock_guard lock(mutex);
  const std::vector<vl::Stroke> strokes = vl::ScreenSurface::Instance().Strokes();
  if (strokes.size() < seen) seen = 0;  // the screen was reset
  std::vector<ScreenOutline> out;
  // Inverting strokes A, A, B, B give two outlines, A and B; A, B, A give three, because only
  // neighbours pair up.
  for (std::size_t i = seen; i < strokes.size(); ++i) {
    const vl::Stroke& s = strokes[i];
    // An inverting outline drawn twice in a row is one frame of an animation: show it once.
    if (s.rop == R2_NOT && i + 1 < strokes.size() && strokes[i + 1].points == s.points) ++i;
    ScreenOutline o;
    o.width = s.width;
    for (POINT p : s.points) o.points.push_back(POINT{p.x - origin.x, p.y - origin.y});
    out.push_back(std::move(o));
  }
  seen = strokes.size();
  return out;
}

}  // namespace shell::serve
