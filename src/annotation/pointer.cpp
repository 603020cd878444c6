// APointer: a line with an open arrow head at its second point.
#include <algorithm>

#include "annotation/shapes.h"

namespace kova::anno {

APointer::APointer() {
  tag_ = "POINTER";
  word_ = "Pointer";
  ReadStyle("Pointer");
}

APointer::APointer(std::string_view line) {
  tag_ = "POINTER";
  word_ = "Pointer";
  Load(line);
}

// Works along the unit direction (c, s), with s negated because y grows downwards. The wing ends
// lie 3 pen widths behind the tip and 1 to each side: from (0,0) to (100,0) with pen 2 and zoom 1,
// u is 94 and the wings are (94,-2) and (94,2).
void APointer::ArrowHead(int x1, int y1, int x2, int y2, double penWidth, double zoom, POINT& w1,
                         POINT& w2) {
  const double back = 3 * penWidth * zoom, half = penWidth * zoom;
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double L = SafeSqrt(static_cast<float>(dx * dx + dy * dy));
  // Two equal points would divide by zero; with L at 1, c and s are 0 and both wings fall on the
  // point itself.
  if (L == 0) L = 1;
  const double c = dx / L, s = (static_cast<double>(y1) - y2) / L, u = L - back;
  w1 = {Trunc(x1 + u * c - half * s), Trunc(y1 - half * c - u * s)};
  w2 = {Trunc(x1 + u * c + half * s), Trunc(y1 + half * c - u * s)};
}

void APointer::Figure(HDC dc, const Canvas& c, POINT a, POINT b) {
  POINT w1, w2;
  ArrowHead(a.x, a.y, b.x, b.y, penWidth, c.viewZoom, w1, w2);
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
  LineTo(dc, w1.x, w1.y);
  MoveToEx(dc, b.x, b.y, nullptr);
  LineTo(dc, w2.x, w2.y);
}

// The four numbers are the two end points in window units, not a sorted box, so the head keeps its
// direction.
void APointer::DrawOutline(int l, int t, int r, int b) {
  XorSurface xor_(Trunc(penWidth * Current().view.zoom));
  if (xor_.dc() == nullptr) return;
  Canvas c;
  c.viewZoom = Current().view.zoom;
  Figure(xor_.dc(), c, {l, t}, {r, b});
}

// The wings count too, since on a level line they stick out above and below it. The margin is in
// window pixels, while the 12 units and the pen width scale with the zoom.
RECT APointer::GetBounds(int margin) const {
  const View& v = Current().view;
  POINT p1{v.WindowX(x1), v.WindowY(y1)}, p2{v.WindowX(x2), v.WindowY(y2)}, w1, w2;
  ArrowHead(p1.x, p1.y, p2.x, p2.y, penWidth, v.zoom, w1, w2);
  const double minX = std::min({p1.x, p2.x, w1.x, w2.x}), maxX = std::max({p1.x, p2.x, w1.x, w2.x});
  const double minY = std::min({p1.y, p2.y, w1.y, w2.y}), maxY = std::max({p1.y, p2.y, w1.y, w2.y});
  const double reach = (12.0 + penWidth) * v.zoom;
  return {Trunc(minX - margin - reach), Trunc(minY - margin - reach), Trunc(maxX + margin + reach),
          Trunc(maxY + margin + reach)};
}

}  // namespace kova::anno
