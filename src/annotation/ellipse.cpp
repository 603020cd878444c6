// AEllipse: the ellipse inscribed in a box, styled like a rectangle.
#include <cstdio>

#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

// Keeps an ellipse as the box around it in image units and handles its text record, hit tests,
// outline and grips. The record constructor reads the fields in the order SaveToText writes them
// after the tag. Zone sorts a screen point into outside, outline or inside, and both hit tests
// rest on its answer.
AEllipse::AEllipse() {
  for (COLORREF& c : customColors) c = RGB(255, 255, 255);
  ReadStyle("Ellipse");
}

AEllipse::AEllipse(std::string_view line) {
  complete = true;
  std::string text(line);
  // Fields that sscanf does not reach keep these starting values, so a record with just four
  // numbers keeps the default pen and fill.
  long f[8] = {0, 0, 0, 0, penWidth, penStyle, fillMode, pattern};
  unsigned long fore = foreColor, back = backColor;
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld %ld %ld %ld %lX %lX", &f[0], &f[1], &f[2], &f[3],
              &f[4], &f[5], &f[6], &f[7], &fore, &back);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  penWidth = f[4], penStyle = f[5], fillMode = f[6], pattern = f[7];
  foreColor = fore, backColor = back;
  UpdateHandles();
}

// Returns -1 outside, 0 on the outline band and 1 inside.
int AEllipse::Zone(int x, int y) const {
  const View& v = Current().view;
  const double t = HitTolerance(*this);
  const double px = RelX(x), py = RelY(y);
  const double l = Trunc((left - v.scrollX) * v.zoom), tp = Trunc((top - v.scrollY) * v.zoom);
  const double r = Trunc((static_cast<double>(left) + width - v.scrollX) * v.zoom);
  const double b = Trunc((static_cast<double>(top) + height - v.scrollY) * v.zoom);
  if (px < l - t || px > r + t || py < tp - t || py > b + t) return -1;
  const double a = (r - l) * 0.5, c = (b - tp) * 0.5;
  const double dx = px - l - a, dy = py - tp - c;
  // With a = 50, t = 5 and dy = 0, dx = 53 gives outer 0.93 and inner 1.39, so the outline is hit;
  // dx = 40 gives inner 0.79, the inside.
  const double outer = dx * dx / ((a + t) * (a + t)) + dy * dy / ((c + t) * (c + t));
  const double inner = dx * dx / ((a - t) * (a - t)) + dy * dy / ((c - t) * (c - t));
  // The negated test also turns a NaN from 0 / 0 into outside.
  if (!(outer <= 1)) return -1;
  return inner >= 1 ? 0 : 1;
}

int AEllipse::HitTest(int x, int y) {
  int zone = Zone(x, y);
  if (fillMode == kTransparent && pattern == kNoPattern) return zone == 0;
  return zone >= 0;
}

int AEllipse::HitTestArea(int x, int y) { return Zone(x, y) >= 0; }

void AEllipse::DrawOutline(int l, int t, int r, int b) {
  XorSurface xor_(Trunc(penWidth * Current().view.zoom));
  if (xor_.dc() != nullptr) Ellipse(xor_.dc(), l, t, r, b);
}

void AEllipse::UpdateHandles() {
  const int h = penWidth / 2;
  const int r = left + width + h, b = top + height + h;
  // Each grip is a 10-unit square outside a corner, clear of half the pen: left 100 and pen width
  // 5 give h = 2 and a grip from 88 to 98.
  grips[0] = {left - h - 10, top - h - 10, left - h, top - h};
  grips[1] = {r, top - h - 10, r + 10, top - h};
  grips[2] = {r, b, r + 10, b + 10};
  grips[3] = {left - h - 10, b, left - h, b + 10};
}

void AEllipse::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Ellipse",
                {{kCmdLineStyle, "LineMenu"},
                 {kCmdFillStyle, "Fill"},
                 {kCmdForeColor, "ForegroundColor"},
                 {kCmdBackColor, "BackgroundColor"}});
}

std::string AEllipse::SaveToText() {
  return Format("[ELLIPSE] %d %d %d %d %d %d %d %d %X %X", left, top, width, height, penWidth,
                penStyle, fillMode, pattern, static_cast<unsigned>(foreColor),
                static_cast<unsigned>(backColor));
}

}  // namespace kova::anno
