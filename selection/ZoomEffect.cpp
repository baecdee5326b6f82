#include "selection/ZoomEffect.h"

#include "vl/wingdi.h"
#include "vl/winsystem.h"

namespace {

// i/10 of the way, truncated toward zero; integer division gives that exactly.
LONG Between(LONG a, LONG b, int i) { return a + static_cast<LONG>(static_cast<long long>(b - a) * i / 10); }

void Outline(HDC dc, const RECT& r) {
  const POINT points[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
  Polyline(dc, points, 5);
}

}  // namespace

RECT ZoomStep(const RECT& from, const RECT& to, int i) {
  return RECT{Between(from.left, to.left, i), Between(from.top, to.top, i), Between(from.right, to.right, i),
              Between(from.bottom, to.bottom, i)};
}

void PlayZoomEffect(const RECT& from, const RECT& to, DWORD step) {
  if (!vl::HasScreen()) return;  // an outline nobody sees is not worth a second of the user's time
  GdiFlush();
  Sleep(50);
  HDC dc = GetDC(nullptr);
  if (!dc) return;
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  int oldMode = SetROP2(dc, R2_NOT);
  for (int i = 0; i <= 10; ++i) {
    const RECT r = ZoomStep(from, to, i);
    Outline(dc, r);
    GdiFlush();
    Sleep(step);
    Outline(dc, r);  // the second inversion erases the first
    GdiFlush();
  }
  SetROP2(dc, oldMode);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  ReleaseDC(nullptr, dc);
}
