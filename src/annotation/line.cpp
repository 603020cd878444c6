// ALine: one straight segment between two points, with end grips.
#include <algorithm>
#include <cstdio>

#include "annotation/dialogs.h"
#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {
constexpr int kGripHalf = 5;
}  // namespace

RECT Pushed(RECT r) {
  // Bounds at the edge of the integers (a far zoom) stay there.
  return {Trunc(double(r.left) - kPushOut), Trunc(double(r.top) - kPushOut),
          Trunc(double(r.right) + kPushOut), Trunc(double(r.bottom) + kPushOut)};
}

bool SegmentHit(POINT a, POINT b, POINT p, int tolerance, POINT* foot) {
  auto length = [](POINT u, POINT v) {
    const double dx = static_cast<double>(v.x) - u.x, dy = static_cast<double>(v.y) - u.y;
    return static_cast<double>(SafeSqrt(static_cast<float>(dx * dx + dy * dy)));
  };
  double L = length(a, b);
  const double ap = length(a, p), pb = length(p, b);
  if (L == 0) L = 1;
  const double t = (L * L + ap * ap - pb * pb) / (2 * L);
  if (foot != nullptr)
    *foot = {Trunc(a.x + t / L * (static_cast<double>(b.x) - a.x)),
             Trunc(a.y + t / L * (static_cast<double>(b.y) - a.y))};
  const int d = Trunc(SafeSqrt(static_cast<float>(ap * ap - t * t)));
  if (d > tolerance) return false;
  const int fx = Trunc(b.x - t / L * (static_cast<double>(b.x) - a.x));
  const int fy = Trunc(b.y - t / L * (static_cast<double>(b.y) - a.y));
  return std::min(a.x, b.x) <= fx && fx <= std::max(a.x, b.x) && std::min(a.y, b.y) <= fy &&
         fy <= std::max(a.y, b.y);
}

ALine::ALine() {
  gripCount = 2;
  ReadStyle("Line");
}

ALine::ALine(std::string_view line) : ALine(LoadTag{}) { Load(line); }

void ALine::Load(std::string_view line) {
  complete = true;
  gripCount = 2;
  backColor = RGB(255, 255, 255);
  fillMode = kTransparent;
  pattern = kNoPattern;
  std::string text(line);
  long f[6] = {0, 0, 0, 0, 1, 0};
  unsigned long fore = 0;
  long id = 0;
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld %ld %lX %ld", &f[0], &f[1], &f[2], &f[3], &f[4],
              &f[5], &fore, &id);
  x1 = Coordinate(f[0]), y1 = Coordinate(f[1]), x2 = Coordinate(f[2]), y2 = Coordinate(f[3]);
  penWidth = f[4], penStyle = f[5];
  foreColor = fore, objectId = id;
  UpdateHandles();
}

RECT ALine::GetBounds(int margin) const {
  const View& v = Current().view;
  const double h = penWidth / 2;
  const double reach = kReach + h + margin;
  return {Trunc((std::min(x1, x2) - v.scrollX - reach) * v.zoom + v.originX),
          Trunc((std::min(y1, y2) - v.scrollY - reach) * v.zoom + v.originY),
          Trunc((std::max(x1, x2) - v.scrollX + reach) * v.zoom + v.originX),
          Trunc((std::max(y1, y2) - v.scrollY + reach) * v.zoom + v.originY)};
}

void ALine::Invalidate(int margin) { InvalidateView(Pushed(GetBounds(margin))); }

void ALine::BeginCreate(int x, int y) {
  x1 = Trunc(RelX(x));
  y1 = Trunc(RelY(y));
  trackX1 = x1;
  trackY1 = y1;
  creating = true;
}

void ALine::TrackCreate(int x, int y) {
  if (!creating) return;
  const View& v = Current().view;
  auto band = [&] {
    DrawOutline(v.originX + x1, v.originY + y1, Trunc(v.originX + trackX1),
                Trunc(v.originY + trackY1));
  };
  band();
  trackX1 = RelX(x);
  trackY1 = RelY(y);
  band();
}

void ALine::EndCreate(int x, int y) {
  const View& v = Current().view;
  x2 = Trunc(v.scrollX + RelX(x) / v.zoom);
  x1 = Trunc(v.scrollX + x1 / v.zoom);
  y2 = Trunc(v.scrollY + RelY(y) / v.zoom);
  y1 = Trunc(v.scrollY + y1 / v.zoom);
  complete = true;
}

void ALine::Outline(double ax, double ay, double bx, double by) {
  const View& v = Current().view;
  DrawOutline(v.WindowX(ax), v.WindowY(ay), v.WindowX(bx), v.WindowY(by));
}

void ALine::BeginMove(int x, int y) {
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  trackX1 = x1, trackY1 = y1, trackX2 = x2, trackY2 = y2;
  Outline(trackX1, trackY1, trackX2, trackY2);
}

void ALine::ApplyStep(int x, int y, bool move) {
  const View& v = Current().view;
  const double dx = (RelX(x) - lastX) / v.zoom, dy = (RelY(y) - lastY) / v.zoom;
  if (move || activeGrip == 1) trackX1 += dx, trackY1 += dy;
  if (move || activeGrip == 2) trackX2 += dx, trackY2 += dy;
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
}

void ALine::TrackMove(int x, int y) {
  Outline(trackX1, trackY1, trackX2, trackY2);
  ApplyStep(x, y, true);
  Outline(trackX1, trackY1, trackX2, trackY2);
}

void ALine::EndMove(int x, int y) {
  const View& v = Current().view;
  RECT old = GetBounds(0);
  Outline(trackX1, trackY1, trackX2, trackY2);
  const double dx = (RelX(x) - lastX) / v.zoom, dy = (RelY(y) - lastY) / v.zoom;
  x1 = Trunc(dx + trackX1), y1 = Trunc(dy + trackY1);
  x2 = Trunc(dx + trackX2), y2 = Trunc(dy + trackY2);
  UpdateHandles();
  RECT now = GetBounds(0);
  InvalidateView(Pushed(old));
  InvalidateView(Pushed(now));
}

void ALine::BeginResize(int x, int y, int grip) {
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  trackX1 = x1, trackY1 = y1, trackX2 = x2, trackY2 = y2;
  activeGrip = grip;
  Outline(trackX1, trackY1, trackX2, trackY2);
}

void ALine::TrackResize(int x, int y) {
  Outline(trackX1, trackY1, trackX2, trackY2);
  ApplyStep(x, y, false);
  Outline(trackX1, trackY1, trackX2, trackY2);
}

void ALine::EndResize(int x, int y) {
  RECT old = GetBounds(0);
  Outline(trackX1, trackY1, trackX2, trackY2);
  ApplyStep(x, y, false);
  x1 = Trunc(trackX1), y1 = Trunc(trackY1), x2 = Trunc(trackX2), y2 = Trunc(trackY2);
  activeGrip = 0;
  UpdateHandles();
  RECT now = GetBounds(0);
  InvalidateView(Pushed(old));
  InvalidateView(Pushed(now));
}

int ALine::HitTest(int x, int y) {
  const View& v = Current().view;
  POINT p{Trunc(RelX(x)), Trunc(RelY(y))};
  POINT a{Trunc((x1 - v.scrollX) * v.zoom), Trunc((y1 - v.scrollY) * v.zoom)};
  POINT b{Trunc((x2 - v.scrollX) * v.zoom), Trunc((y2 - v.scrollY) * v.zoom)};
  return SegmentHit(a, b, p, HitTolerance(*this, 6));
}

void ALine::DrawOutline(int l, int t, int r, int b) {
  XorSurface xor_(Trunc(penWidth * Current().view.zoom));
  if (xor_.dc() == nullptr) return;
  MoveToEx(xor_.dc(), l, t, nullptr);
  LineTo(xor_.dc(), r, b);
}

void ALine::UpdateHandles() {
  const int h = penWidth / 2;
  // The end with the smaller coordinate is pushed outward to the low side.
  auto span = [&](int mine, int other, bool second, LONG& lo, LONG& hi) {
    const bool smaller = second ? mine <= other : mine < other;
    const int centre = smaller ? mine - h : mine + h;
    lo = centre - kGripHalf;
    hi = centre + kGripHalf;
  };
  span(x1, x2, false, grips[0].left, grips[0].right);
  span(y1, y2, false, grips[0].top, grips[0].bottom);
  span(x2, x1, true, grips[1].left, grips[1].right);
  span(y2, y1, true, grips[1].top, grips[1].bottom);
}

void ALine::Figure(HDC dc, const Canvas&, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

POINT ALine::End(const Canvas& c, int x, int y) const {
  // The origin is added after the truncation: the two differ for a negative
  // fractional product.
  return {Trunc(c.originX) + Trunc((x - c.scrollX) * c.zoom),
          Trunc(c.originY) + Trunc((y - c.scrollY) * c.zoom)};
}

bool ALine::Paint(const Canvas& c) {
  Pen pen(CreatePen(penStyle, Trunc(penWidth * c.viewZoom), foreColor));
  SelectGuard chosen(c.dc, pen.get());
  Figure(c.dc, c, End(c, x1, y1), End(c, x2, y2));
  return true;
}

void ALine::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, word_, {{kCmdLineStyle, "LineMenu"}, {kCmdForeColor, "ForegroundColor"}});
}

void ALine::OnCommand(int id) {
  if (id == kCmdLineStyle) RunLineStyleDialog(*this);
  if (id == kCmdForeColor) ChooseForeColor();
}

std::string ALine::SaveToText() {
  return Format("[%s] %d %d %d %d %d %d %X %d", tag_, x1, y1, x2, y2, penWidth, penStyle,
                static_cast<unsigned>(foreColor), objectId);
}

}  // namespace kova::anno
