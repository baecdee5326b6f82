// Device contexts, pens and lines drawn onto the screen surface.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "WindowManager.h"
#include "vl/wingdi.h"
#include "vl/winsystem.h"

namespace vl {

// Emulates pens, device contexts and line drawing on an in-memory screen. Contexts and pens live
// in two maps under g_mutex, keyed by invented handles. LineTo and Polyline go through DrawLines,
// which turns a context's pen, mode and window origin into a Stroke in screen coordinates;
// ScreenSurface::Draw then rasterises it and mixes it into the pixels. The surface has a mutex of
// its own, taken only after g_mutex is released. It also keeps the strokes and a flush count, to
// be read back beside the pixels.
struct ScreenSurface::Impl {
  mutable std::mutex mutex;
  std::vector<COLORREF> pixels;
  std::vector<Stroke> strokes;
  std::size_t flushes = 0;
};

namespace {

// The byte casts wrap each channel modulo 256. At (1, 2) red is 1 * 7 + 2 = 9, green is 6 and blue
// is (1 ^ 2) + 17 = 20.
COLORREF PatternAt(int x, int y) {
  return RGB(static_cast<BYTE>(x * 7 + y), static_cast<BYTE>(y * 3), static_cast<BYTE>((x ^ y) + 17));
}

// The mix of pen and screen bits, from the mode's truth table (mode - 1 indexes pen/destination pairs).
COLORREF Mix(int rop, COLORREF pen, COLORREF dst) {
  // R2_COPYPEN is 13, so code is 12 (binary 1100): bits 2 and 3 are set and the result is the pen
  // whatever the screen holds. R2_XORPEN is 7, code 6 (0110), which gives p ^ d.
  unsigned code = static_cast<unsigned>(rop - 1) & 0xF;
  auto all = [&](int bit) { return (code >> bit) & 1 ? 0xFFFFFFu : 0u; };
  COLORREF p = pen & 0xFFFFFF, d = dst & 0xFFFFFF;
  return ((~p & ~d & all(0)) | (~p & d & all(1)) | (p & ~d & all(2)) | (p & d & all(3))) & 0xFFFFFF;
}

// Every pixel a wide pen covers along the polyline, each once, as a geometric line is filled once.
std::vector<bool> Coverage(const Stroke& s, RECT* box) {
  int w = std::max(1, s.width);
  // The pen is a square from lo to hi around the point, and an even width puts its extra pixel to
  // the right and below: width 3 spans -1..1, width 4 spans -1..2.
  int lo = -(w - 1) / 2, hi = w / 2;
  RECT b{kScreenWidth, kScreenHeight, 0, 0};
  for (auto& p : s.points) {
    b.left = std::min<LONG>(b.left, p.x + lo);
    b.top = std::min<LONG>(b.top, p.y + lo);
    b.right = std::max<LONG>(b.right, p.x + hi + 1);
    b.bottom = std::max<LONG>(b.bottom, p.y + hi + 1);
  }
  // Clipping here lets Draw index the pixels without a bounds check. A stroke wholly off the
  // screen, or one without points, ends with no area and gets an empty mask.
  b.left = std::max<LONG>(b.left, 0), b.top = std::max<LONG>(b.top, 0);
  b.right = std::min<LONG>(b.right, kScreenWidth), b.bottom = std::min<LONG>(b.bottom, kScreenHeight);
  *box = b;
  if (b.right <= b.left || b.bottom <= b.top) return {};
  int bw = b.right - b.left;
  std::vector<bool> mask(static_cast<std::size_t>(bw) * (b.bottom - b.top), false);
  auto plot = [&](int x, int y) {
    for (int dy = lo; dy <= hi; ++dy)
      for (int dx = lo; dx <= hi; ++dx) {
        int px = x + dx, py = y + dy;
        if (px >= b.left && px < b.right && py >= b.top && py < b.bottom)
          mask[static_cast<std::size_t>(py - b.top) * bw + (px - b.left)] = true;
      }
  };
  for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
    int x0 = s.points[i].x, y0 = s.points[i].y, x1 = s.points[i + 1].x, y1 = s.points[i + 1].y;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, with dy kept negative. From (0,0) to (3,1) dx is 3, dy is -1 and err
    // starts at 2; the loop plots (0,0), (1,0) and (2,1), then stops on reaching (3,1). A segment
    // of length zero plots nothing.
    int err = dx + dy;
    // The last point of each segment is left out, as the real system draws lines.
    while (x0 != x1 || y0 != y1) {
      plot(x0, y0);
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  return mask;
}

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool stock = false;
};
struct Dc {
  HWND window = nullptr;
  bool wholeWindow = false;  // GetWindowDC: the origin is the window's corner, not its client area
  // Key into Pens(). SelectObject takes only known pens and DeleteObject refuses a selected one,
  // so the entry outlives its use here.
  HGDIOBJ pen = nullptr;
  int rop = R2_COPYPEN;
  // Kept in the context's own coordinates; the window origin is added only to the stroke.
  POINT pos;
};

std::mutex g_mutex;
std::map<void*, Pen>& Pens() {
  static auto* pens = new std::map<void*, Pen>();
  return *pens;
}
std::map<void*, Dc>& Dcs() {
  static auto* dcs = new std::map<void*, Dc>();
  return *dcs;
}
std::uintptr_t g_next = 0x30000;

// Pens and contexts draw from one counter, so a key cannot stand for both. The counter is not
// atomic: callers hold g_mutex.
void* NewKey() { return reinterpret_cast<void*>(g_next += 4); }

// Makes a stock pen on first request and hands out the same key afterwards. Needs g_mutex held, as
// it may add to Pens().
void* StockPen(int index) {
  static void* pens[3] = {nullptr, nullptr, nullptr};
  int slot = index - WHITE_PEN;
  if (slot < 0 || slot > 2) return nullptr;
  if (!pens[slot]) {
    pens[slot] = NewKey();
    Pen p;
    p.stock = true;
    p.color = index == WHITE_PEN ? RGB(255, 255, 255) : 0;
    p.style = index == NULL_PEN ? PS_NULL : PS_SOLID;
    Pens()[pens[slot]] = p;
  }
  return pens[slot];
}

// Asked for again at each draw, so lines follow a window that moved after GetDC. DrawLines calls
// this under g_mutex and the window manager's mutex is taken inside, so code holding the latter
// must not call the functions here that lock g_mutex.
POINT Origin(const Dc& dc) {
  POINT p{};
  if (dc.window && dc.wholeWindow) {
    RECT r;
    GetWindowRect(dc.window, &r);
    p = POINT{r.left, r.top};
  } else if (dc.window) {
    ClientToScreen(dc.window, &p);
  }
  return p;
}

bool DrawLines(HDC dc, const POINT* points, int count) {
  Stroke s;
  {
    std::lock_guard lock(g_mutex);
    auto it = Dcs().find(dc);
    if (it == Dcs().end() || count < 2 || !points) return false;
    auto pen = Pens().find(it->second.pen);
    // A null pen draws nothing yet counts as success, unlike an unknown context or fewer than two
    // points.
    if (pen == Pens().end() || pen->second.style == PS_NULL) return true;
    s.width = pen->second.width;
    s.color = pen->second.color;
    s.rop = it->second.rop;
    POINT o = Origin(it->second);
    for (int i = 0; i < count; ++i) s.points.push_back(POINT{points[i].x + o.x, points[i].y + o.y});
    it->second.pos = points[count - 1];
  }
  ScreenSurface::Instance().Draw(s);
  return true;
}

}  // namespace

namespace {
std::atomic<bool> gHasScreen{false};
}  // namespace

// Relaxed order suits a lone flag; reading true does not mean that other data written before it is
// visible.
bool HasScreen() { return gHasScreen.load(std::memory_order_relaxed); }
void SetHasScreen(bool shown) { gHasScreen.store(shown, std::memory_order_relaxed); }

ScreenSurface& ScreenSurface::Instance() {
  static ScreenSurface* surface = new ScreenSurface();
  return *surface;
}

ScreenSurface::ScreenSurface() : impl_(new Impl()) { Reset(); }

void ScreenSurface::Reset() {
  std::lock_guard lock(impl_->mutex);
  impl_->pixels.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      impl_->pixels[static_cast<std::size_t>(y) * kScreenWidth + x] = PatternAt(x, y);
  impl_->strokes.clear();
  impl_->flushes = 0;
}

COLORREF ScreenSurface::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  std::lock_guard lock(impl_->mutex);
  return impl_->pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
}

std::uint64_t ScreenSurface::Digest() const {
  std::lock_guard lock(impl_->mutex);
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a over the pixels
  for (COLORREF c : impl_->pixels) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::vector<Stroke> ScreenSurface::Strokes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->strokes;
}

std::size_t ScreenSurface::FlushCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->flushes;
}

void ScreenSurface::Draw(const Stroke& stroke) {
  RECT box;
  // The mask depends on the stroke alone, so it is built before locking. It also makes each pixel
  // mix once: under R2_XORPEN a second pass would restore the old colour.
  auto mask = Coverage(stroke, &box);
  std::lock_guard lock(impl_->mutex);
  impl_->strokes.push_back(stroke);
  int bw = box.right - box.left;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    // In a box 5 wide, index 12 is column 2 of row 2. A box without area has an empty mask, so its
    // width is not divided by.
    int x = box.left + static_cast<int>(i % bw), y = box.top + static_cast<int>(i / bw);
    auto& px = impl_->pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
    px = Mix(stroke.rop, stroke.color, px);
  }
}

void ScreenSurface::NoteFlush() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->flushes;
}

}  // namespace vl

using namespace vl;

namespace {
HDC NewDc(HWND hwnd, bool wholeWindow) {
  // A null window is accepted and gives a context for the whole screen, with its origin at (0, 0).
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  std::lock_guard lock(g_mutex);
  void* key = NewKey();
  Dc dc;
  dc.window = hwnd;
  dc.wholeWindow = wholeWindow;
  dc.pen = StockPen(BLACK_PEN);
  Dcs()[key] = dc;
  return static_cast<HDC>(key);
}
}  // namespace

HDC GetDC(HWND hwnd) { return NewDc(hwnd, false); }
HDC GetWindowDC(HWND hwnd) { return NewDc(hwnd, true); }

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard lock(g_mutex);
  return Dcs().erase(dc) ? 1 : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  std::lock_guard lock(g_mutex);
  void* key = NewKey();
  Pens()[key] = Pen{style, std::max(1, width), color, false};
  return static_cast<HPEN>(key);
}

HGDIOBJ GetStockObject(int index) {
  std::lock_guard lock(g_mutex);
  return StockPen(index);
}

// The caller needs the returned pen: selecting it back is what lets DeleteObject succeed on the
// new one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  auto it = Dcs().find(dc);
  if (it == Dcs().end() || !Pens().count(object)) return nullptr;
  HGDIOBJ old = it->second.pen;
  it->second.pen = object;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  auto it = Pens().find(object);
  if (it == Pens().end()) return FALSE;
  if (it->second.stock) return TRUE;  // stock objects are never deleted
  for (auto& [key, dc] : Dcs())
    if (dc.pen == object) return FALSE;  // still selected into a device context
  Pens().erase(it);
  return TRUE;
}

int SetROP2(HDC dc, int mode) {
  // Zero can mean failure because the modes start at R2_BLACK, which is 1. The check also keeps
  // rop - 1 within the 16 truth tables of Mix.
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  std::lock_guard lock(g_mutex);
  auto it = Dcs().find(dc);
  if (it == Dcs().end()) return 0;
  int old = it->second.rop;
  it->second.rop = mode;
  return old;
}

int GetROP2(HDC dc) {
  std::lock_guard lock(g_mutex);
  auto it = Dcs().find(dc);
  return it == Dcs().end() ? 0 : it->second.rop;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  std::lock_guard lock(g_mutex);
  auto it = Dcs().find(dc);
  if (it == Dcs().end()) return FALSE;
  if (previous) *previous = it->second.pos;
  it->second.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  POINT from;
  {
    // Released before DrawLines, which locks the same non-recursive mutex itself.
    std::lock_guard lock(g_mutex);
    auto it = Dcs().find(dc);
    if (it == Dcs().end()) return FALSE;
    from = it->second.pos;
  }
  POINT pts[2] = {from, POINT{x, y}};
  return DrawLines(dc, pts, 2) ? TRUE : FALSE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) { return DrawLines(dc, points, count) ? TRUE : FALSE; }

BOOL GdiFlush() {
  // Draw changes the pixels at once, so a flush has nothing to push out and is only counted.
  ScreenSurface::Instance().NoteFlush();
  return TRUE;
}
