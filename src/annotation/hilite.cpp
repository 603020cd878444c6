// AHilite: a box of one colour AND-ed over the image like a marker pen; on a
// one-bit target a dither pattern of the colour's lightness stands for it.
#include <algorithm>
#include <cstdio>

#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/resources.h"
#include "annotation/shapes.h"

namespace kova::anno {

// Tints a box by AND-ing one colour over what lies beneath. Paint fills a memory bitmap, with a
// solid brush or, when burning into a monochrome target, a dither brush picked through ColorLevel,
// then blits it with SRCAND. The record constructor reads the fields SaveToText writes, and both
// constructors fix the fill mode to opaque.
AHilite::AHilite() {
  fillMode = kOpaque;
  backColor = static_cast<COLORREF>(IniInt("Hilite", "BACKCOLOR", 255));
}

AHilite::AHilite(std::string_view line) {
  complete = true;
  fillMode = kOpaque;
  std::string text(line);
  long f[4] = {};
  unsigned long back = backColor;
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %lX", &f[0], &f[1], &f[2], &f[3], &back);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  backColor = back;
  UpdateHandles();
}

// Maps lightness 0 to 255 onto levels from 1: black gives 1, pure red has lightness 127.5 and
// gives 8.5 before Trunc.
int AHilite::ColorLevel(COLORREF colour) {
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const double lightness = (std::max({r, g, b}) + std::min({r, g, b})) * 0.5;
  return Trunc(lightness * (1.0 / 255) * 15 + 1);
}

bool AHilite::Paint(const Canvas& c) {
  const int x = c.X(left), y = c.Y(top);
  const int w = Trunc(width * c.zoom), h = Trunc(height * c.zoom);
  const int w1 = Trunc(width * c.zoom + 1), h1 = Trunc(height * c.zoom + 1);
  WindowDC view(Current().window);
  HDC like = c.burn() ? view.get() : c.dc;
  Bitmap tint(CreateCompatibleBitmap(like, w, h));
  MemoryDC memory(like);
  if (!tint || !memory) return true;
  Brush solid;
  HBRUSH brush;
  if (c.burn() && c.monochrome()) {
    // This handle stays outside solid, so Paint does not delete it.
    brush = DitherBrush(ColorLevel(backColor));
  } else {
    solid.reset(CreateSolidBrush(backColor));
    brush = solid.get();
  }
  {
    // The guards end with this block, before tint, memory and solid are destroyed: a GDI object
    // should not be deleted while still selected into a DC.
    SelectGuard picture(memory.get(), tint.get());
    SelectGuard pen(memory.get(), GetStockObject(NULL_PEN));
    SelectGuard fill(memory.get(), brush);
    // Without a pen Rectangle fills one pixel less each way, so w1 = 21 covers a bitmap 20 pixels
    // wide.
    Rectangle(memory.get(), 0, 0, w1, h1);
    BitBlt(c.dc, x, y, w1, h1, memory.get(), 0, 0, SRCAND);
  }
  return true;
}

void AHilite::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Hilite", {{kCmdBackColor, "BackgroundColor"}});
}

void AHilite::OnCommand(int id) {
  if (id == kCmdBackColor) ChooseBackColor();
}

std::string AHilite::SaveToText() {
  return Format("[HILITE] %d %d %d %d %X", left, top, width, height,
                static_cast<unsigned>(backColor));
}

}  // namespace kova::anno
