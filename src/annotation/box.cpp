// The box tracker shared by every box-shaped class: rubber-band creation,
// moves and resizes tracked in double precision, grips and hit tests.
#include "annotation/shapes.h"

#include <algorithm>
#include <cmath>

namespace kova::anno {

namespace {
// Image units around a box that cover its grips, and window pixels that
// cover their outline at any zoom.
constexpr int kGripReach = 12;
// Grip squares keep a half size of 5 pixels, so at small zooms they outgrow their image
// rectangles. At zoom 0.1 a grip's centre lies 0.7 pixels outside the pen and its square reaches
// 5.7, while 12 image units cover just 1.2.
constexpr int kGripOutline = 10;
}  // namespace

RECT BoxShape::WindowRect(double l, double t, double r, double b) const {
  const View& v = Current().view;
  return {v.WindowX(l), v.WindowY(t), v.WindowX(r), v.WindowY(b)};
}

RECT BoxShape::WindowBox() const {
  return WindowRect(left, top, static_cast<double>(left) + width,
                    static_cast<double>(top) + height);
}

RECT BoxShape::RepaintRect(int margin) const {
  const View& v = Current().view;
  // Integer division gives 1 for a pen of 3, the same rounding as in BoxGrips, so the area and the
  // grips grow together.
  const double h = penWidth / 2;
  const double reach = h + margin + kGripReach;
  return {Trunc((left - v.scrollX - reach) * v.zoom + v.originX - kGripOutline),
          Trunc((top - v.scrollY - reach) * v.zoom + v.originY - kGripOutline),
          Trunc((static_cast<double>(left) + width - v.scrollX + reach) * v.zoom + v.originX +
                kGripOutline),
          Trunc((static_cast<double>(top) + height - v.scrollY + reach) * v.zoom + v.originY +
                kGripOutline)};
}

void BoxShape::Invalidate(int margin) { InvalidateView(RepaintRect(margin)); }

// During creation left and top hold window pixels relative to the view origin, not image units;
// TakeDraggedBox converts them at the end.
void BoxShape::BeginCreate(int x, int y) {
  creating = true;
  left = Trunc(RelX(x));
  top = Trunc(RelY(y));
  trackLeft = left;
  trackTop = top;
}

void BoxShape::TrackCreate(int x, int y) {
  if (!creating) return;
  const View& v = Current().view;
  auto band = [&] {
    DrawOutline(left + v.originX, top + v.originY, Trunc(v.originX + trackLeft),
                Trunc(v.originY + trackTop));
  };
  // Inverts the previous band away before the corner moves; the call after the update draws the
  // new one. On the first step both corners coincide, so there is nothing to remove.
  band();
  trackLeft = RelX(x);
  trackTop = RelY(y);
  band();
}

// Works for a drag in any direction. Start 100, end 40, zoom 2 and scroll 10 give width 30 and
// left 10 + 40 / 2 = 30.
void BoxShape::TakeDraggedBox(int x, int y) {
  const View& v = Current().view;
  const double sx = left, ex = RelX(x), sy = top, ey = RelY(y);
  width = Trunc(std::fabs(ex - sx) / v.zoom);
  left = Trunc(v.scrollX + std::min(sx, ex) / v.zoom);
  height = Trunc(std::fabs(ey - sy) / v.zoom);
  top = Trunc(v.scrollY + std::min(sy, ey) / v.zoom);
}

void BoxShape::EndCreate(int x, int y) {
  TakeDraggedBox(x, y);
  complete = true;
}

// Draws the first outline, which the next TrackMove or EndMove inverts away, so a move has to
// start here.
void BoxShape::BeginMove(int x, int y) {
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  trackLeft = left;
  trackTop = top;
  RECT b = WindowBox();
  DrawOutline(b.left, b.top, b.right, b.bottom);
}

void BoxShape::TrackMove(int x, int y) {
  const View& v = Current().view;
  auto outline = [&] {
    RECT b = WindowRect(trackLeft, trackTop, width + trackLeft, height + trackTop);
    DrawOutline(b.left, b.top, b.right, b.bottom);
  };
  outline();
  // The position is kept as a double so that small steps add up: at zoom 3 one pixel is a third of
  // an image unit, and truncating at each step would hold the box still.
  trackLeft += (RelX(x) - lastX) / v.zoom;
  trackTop += (RelY(y) - lastY) / v.zoom;
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  outline();
}

void BoxShape::EndMove(int x, int y) {
  const View& v = Current().view;
  // Needs left and top from before the move, so that the place the box leaves is repainted as well
  // as the new one.
  RECT old = RepaintRect(0);
  RECT b = WindowRect(trackLeft, trackTop, width + trackLeft, height + trackTop);
  DrawOutline(b.left, b.top, b.right, b.bottom);
  // Adds the movement since the last TrackMove. The outline was removed just before, at the
  // position where it was last drawn.
  left = Trunc((RelX(x) - lastX) / v.zoom + trackLeft);
  top = Trunc((RelY(y) - lastY) / v.zoom + trackTop);
  UpdateHandles();
  RECT now = RepaintRect(0);
  InvalidateView(old);
  InvalidateView(now);
}

void BoxShape::BeginResize(int x, int y, int grip) {
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  trackLeft = left;
  trackTop = top;
  trackRight = static_cast<double>(left) + width;
  trackBottom = static_cast<double>(top) + height;
  activeGrip = grip;
  RECT b = WindowBox();
  DrawOutline(b.left, b.top, b.right, b.bottom);
}

// The cases follow the numbers HitGrip returns: 1 top left, 2 top right, 3 bottom right, 4 bottom
// left. Edges may cross while tracking; EndResize sorts them. Another number moves no edge.
void BoxShape::ApplyResizeStep(int x, int y) {
  const View& v = Current().view;
  const double dx = (RelX(x) - lastX) / v.zoom, dy = (RelY(y) - lastY) / v.zoom;
  switch (activeGrip) {
    case 1: trackLeft += dx, trackTop += dy; break;
    case 2: trackRight += dx, trackTop += dy; break;
    case 3: trackRight += dx, trackBottom += dy; break;
    case 4: trackLeft += dx, trackBottom += dy; break;
    default: break;
  }
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
}

void BoxShape::TrackResize(int x, int y) {
  auto outline = [&] {
    RECT b = WindowRect(trackLeft, trackTop, trackRight, trackBottom);
    DrawOutline(b.left, b.top, b.right, b.bottom);
  };
  outline();
  ApplyResizeStep(x, y);
  outline();
}

void BoxShape::EndResize(int x, int y) {
  RECT old = RepaintRect(0);
  RECT b = WindowRect(trackLeft, trackTop, trackRight, trackBottom);
  DrawOutline(b.left, b.top, b.right, b.bottom);
  ApplyResizeStep(x, y);
  // Dragging a side past its opposite turns the box over: a left edge taken from 10 to 45 with the
  // right at 30 gives left 30 and width 15.
  left = Trunc(std::min(trackLeft, trackRight));
  width = Trunc(std::fabs(trackRight - trackLeft));
  top = Trunc(std::min(trackTop, trackBottom));
  height = Trunc(std::fabs(trackBottom - trackTop));
  activeGrip = 0;
  UpdateHandles();
  RECT now = RepaintRect(0);
  InvalidateView(old);
  InvalidateView(now);
}

// The tolerance is half the pen in window pixels plus 3, so a pen of 4 at zoom 2 widens the box by
// 7 on each side.
int BoxShape::HitTestArea(int x, int y) {
  const int t = HitTolerance(*this);
  RECT b = WindowBox();
  return PointInBox(x, y, b.left - t, b.top - t, b.right + t, b.bottom + t);
}

int BoxShape::HitTest(int x, int y) {
  // A hollow box is hit on its frame alone; with a hatch or an opaque fill the inside counts too.
  if (!(fillMode == kTransparent && pattern == kNoPattern)) return HitTestArea(x, y);
  const int t = HitTolerance(*this);
  RECT b = WindowBox();
  const bool inX = b.left - t <= x && x <= b.right + t;
  const bool inY = b.top - t <= y && y <= b.bottom + t;
  // inX and inY bound the edge tests to the box: a point level with the top edge but far to its
  // right is a miss.
  return ((std::abs(y - b.top) <= t || std::abs(y - b.bottom) <= t) && inX) ||
         ((std::abs(x - b.left) <= t || std::abs(x - b.right) <= t) && inY);
}

// A pen of 1 at zoom 0.5 truncates to width 0, which GDI still draws one pixel wide.
void BoxShape::DrawOutline(int l, int t, int r, int b) {
  XorSurface xor_(Trunc(penWidth * Current().view.zoom));
  if (xor_.dc() != nullptr) Rectangle(xor_.dc(), l, t, r, b);
}

// Sets four 10-unit squares 2 units outside the pen, clockwise from the top left. With left 50 and
// a pen of 4, the first spans 36..46. The order must match the cases in ApplyResizeStep, and the
// offset 12 must match kGripReach.
void BoxShape::BoxGrips(double w, double hgt) {
  const int h = penWidth / 2;
  const int l = left, t = top;
  const int r = Trunc(l + w + h), b = Trunc(t + hgt + h);
  grips[0] = {l - h - 12, t - h - 12, l - h - 2, t - h - 2};
  grips[1] = {r + 2, t - h - 12, r + 12, t - h - 2};
  grips[2] = {r + 2, b + 2, r + 12, b + 12};
  grips[3] = {l - h - 12, b + 2, l - h - 2, b + 12};
}

void BoxShape::UpdateHandles() { BoxGrips(width, height); }

}  // namespace kova::anno
