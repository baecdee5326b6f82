// GDI for drawing on the screen: device contexts, pens, mix modes and lines, over a recorded screen
// surface (a real bitmap of the virtual screen, so that inverting twice can be seen to restore it).
#pragma once

#include <cstdint>
#include <vector>

#include "vl/winwindows.h"

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
                     R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
                     R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
inline constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
inline constexpr int WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8;

HDC GetDC(HWND hwnd);  // null: the whole screen
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HPEN CreatePen(int style, int width, COLORREF color);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int SetROP2(HDC dc, int mode);  // the previous mode, 0 on failure
int GetROP2(HDC dc);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL GdiFlush();

namespace vl {

// Whether a person looks at a screen: effects drawn only for the eye (the zoom outline of Auto Select)
// are skipped when none does. False until the program that shows pages interactively says so; every
// run of a page from the command line, a batch or a test has none.
bool HasScreen();
void SetHasScreen(bool shown);

// One line drawing call as it reached the screen (points in screen coordinates).
struct Stroke {
  std::vector<POINT> points;
  int width = 1;
  COLORREF color = 0;
  int rop = R2_COPYPEN;
};

class ScreenSurface {
 public:
  static ScreenSurface& Instance();
  // Paints the screen with a fixed pattern (every pixel distinct from its inverse) and forgets strokes.
  void Reset();
  COLORREF Pixel(int x, int y) const;
  // A digest of every pixel, to compare the screen before and after.
  std::uint64_t Digest() const;
  std::vector<Stroke> Strokes() const;
  std::size_t FlushCount() const;

  // Used by the GDI calls.
  void Draw(const Stroke& stroke);
  void NoteFlush();

 private:
  ScreenSurface();
  struct Impl;
  Impl* impl_;
};

}  // namespace vl
