// APolyline: a chain of segments through a node list, placed click by click,
// moved, scaled by its box grips, and node-edited in edit-shape mode.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "annotation/dialogs.h"
#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

APolyline::APolyline() {
  gripCount = 4;
  ReadStyle("PolyLine");
}

APolyline::APolyline(std::string_view line) : APolyline(LoadTag{}) { Load(line, false); }

// Expects the text after the class tag, because the first thing read is the node count. For
// example "2 1 0 FF", BEL " 10 20 ", BEL " 30 40 ", STX "7" gives pen width 1, style 0, colour FF,
// nodes (10,20) and (30,40), and id 7.
void APolyline::Load(std::string_view line, bool withFill) {
  complete = true;
  gripCount = 4;
  nodeIndex = -1;
  nodes.Clear();
  std::string text(line);
  // The id is cut off first, so that the node loop below sees nothing but BEL fields. Without STX
  // the id keeps its value.
  std::size_t stx = text.find(kStx);
  if (stx != std::string::npos) {
    objectId = std::atol(text.c_str() + stx + 1);
    text.resize(stx);
  }
  // Seeded from the members, so a field that a short record lacks keeps its present value.
  long count = 0, pw = penWidth, ps = penStyle, mode = fillMode, pat = pattern;
  unsigned long fore = foreColor, back = backColor;
  if (withFill) {
    std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld %lX %lX", &count, &pw, &ps, &mode, &pat, &fore,
                &back);
    fillMode = mode, pattern = pat, backColor = back;
  } else {
    std::sscanf(text.c_str(), "%ld %ld %ld %lX", &count, &pw, &ps, &fore);
  }
  penWidth = pw, penStyle = ps, foreColor = fore;
  std::size_t pos = 0;
  for (long i = 0; i < count; ++i) {
    // The stated count is only an upper limit: the loop ends early when the BEL fields run out,
    // and fields beyond the count are ignored.
    std::size_t bel = text.find(kBel, pos);
    if (bel == std::string::npos) break;
    long x = 0, y = 0;
    std::sscanf(text.c_str() + bel + 1, "%ld %ld", &x, &y);
    nodes.Append(Coordinate(x), Coordinate(y));
    pos = bel + 1;
  }
  RecalcBounds();
  UpdateHandles();
}

std::string APolyline::SaveHeader() const {
  return Format(" %d %d %d %X", nodes.count(), penWidth, penStyle,
                static_cast<unsigned>(foreColor));
}

std::string APolyline::SaveToText() {
  std::string out = std::string("[") + tag_ + "]" + SaveHeader();
  for (const POINT& p : nodes.nodes())
    out += Format("\a %d %d ", static_cast<int>(p.x), static_cast<int>(p.y));
  return out + kStx + std::to_string(objectId);
}

// An empty list keeps the old bounds. Otherwise the box starts as the first node and grows, so it
// is exact even when all coordinates are negative.
void APolyline::RecalcBounds() {
  if (nodes.count() == 0) return;
  nodes.Rewind();
  left = right = nodes.Current().x;
  top = bottom = nodes.Current().y;
  for (const POINT& p : nodes.nodes()) {
    left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
    top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
  }
  // Leaves the list's current node at the last one; code that needs another node has to seek again
  // after this call.
  nodes.Seek(nodes.count() - 1);
}

// The margin is added before the zoom is applied, so here it is in drawing units: a margin of 5 at
// zoom 2 widens each side by 10 pixels.
RECT APolyline::GetBounds(int margin) const {
  const View& v = Current().view;
  const double reach = kReach + penWidth / 2 + margin;
  return {Trunc((left - v.scrollX - reach) * v.zoom + v.originX),
          Trunc((top - v.scrollY - reach) * v.zoom + v.originY),
          Trunc((right - v.scrollX + reach) * v.zoom + v.originX),
          Trunc((bottom - v.scrollY + reach) * v.zoom + v.originY)};
}

void APolyline::Invalidate(int margin) { InvalidateView(Pushed(GetBounds(margin))); }

// Grips run clockwise from the top left, each 10 units square and 2 units clear of the stroke.
// With left at 100 and pen width 4, the first one spans x from 86 to 96. They depend on the
// bounds, so RecalcBounds has to run first.
void APolyline::UpdateHandles() {
  const int h = penWidth / 2;
  grips[0] = {left - h - 12, top - h - 12, left - h - 2, top - h - 2};
  grips[1] = {right + h + 2, top - h - 12, right + h + 12, top - h - 2};
  grips[2] = {right + h + 2, bottom + h + 2, right + h + 12, bottom + h + 12};
  grips[3] = {left - h - 12, bottom + h + 2, left - h - 2, bottom + h + 12};
}

// Adds one node per call. The position goes from view pixels to drawing units: scroll 50, offset
// 30 and zoom 2 store 65. The offset stays in trackX and trackY as the free end of the rubber
// band.
void APolyline::BeginCreate(int x, int y) {
  const View& v = Current().view;
  creating = true;
  trackX = RelX(x);
  trackY = RelY(y);
  nodes.Append(Trunc(v.scrollX + trackX / v.zoom), Trunc(v.scrollY + trackY / v.zoom));
  Draw(nullptr);
}

void APolyline::TrackCreate(int x, int y) {
  if (!creating || nodes.count() == 0) return;
  const View& v = Current().view;
  nodes.Seek(nodes.count() - 1);
  const POINT last = nodes.Current();
  auto band = [&] {
    XorSurface xor_(Trunc(penWidth * v.zoom));
    if (xor_.dc() == nullptr) return;
    MoveToEx(xor_.dc(), v.WindowX(last.x), v.WindowY(last.y), nullptr);
    LineTo(xor_.dc(), Trunc(v.originX + trackX), Trunc(v.originY + trackY));
  };
  // Drawing the band at its old end erases it, because XOR cancels itself; only then may trackX
  // and trackY change.
  band();
  trackX = RelX(x);
  trackY = RelY(y);
  band();
}

// Adds no node for the final position: the chain consists of the nodes that BeginCreate placed.
void APolyline::EndCreate(int, int) {
  complete = true;
  creating = false;
  RecalcBounds();
}

std::vector<POINT> APolyline::WindowPoints(const Canvas& c) const {
  std::vector<POINT> points;
  points.reserve(static_cast<std::size_t>(nodes.count()));
  for (const POINT& p : nodes.nodes()) points.push_back({c.X(p.x), c.Y(p.y)});
  return points;
}

bool APolyline::Paint(const Canvas& c) {
  if (nodes.count() == 0) return true;
  Pen pen(CreatePen(penStyle, Trunc(penWidth * c.viewZoom), foreColor));
  // Declared after the pen, so its scope ends first; GDI does not delete a pen that is still
  // selected in a DC.
  SelectGuard chosen(c.dc, pen.get());
  std::vector<POINT> points = WindowPoints(c);
  MoveToEx(c.dc, points[0].x, points[0].y, nullptr);
  if (points.size() == 1) LineTo(c.dc, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(c.dc, points[i].x, points[i].y);
  return true;
}

// Gives view pixels without the window origin, the same units as RelX and RelY, so hit tests can
// compare directly. Drawing code has to add originX and originY.
std::vector<POINT> APolyline::RelativePoints(bool closed) const {
  const View& v = Current().view;
  std::vector<POINT> points;
  for (const POINT& p : nodes.nodes())
    points.push_back({Trunc((p.x - v.scrollX) * v.zoom), Trunc((p.y - v.scrollY) * v.zoom)});
  if (closed && !points.empty()) points.push_back(points.front());
  return points;
}

// The first segment within tolerance wins. Only a search for an insertion place touches nodeIndex,
// so a plain hit test leaves a chosen node alone.
int APolyline::HitSegments(int x, int y, bool closed, bool findInsertion) {
  const View& v = Current().view;
  std::vector<POINT> points = RelativePoints(closed);
  if (findInsertion) nodeIndex = -1;
  if (points.empty()) return 0;
  // A lone node becomes a segment of no length, so that the loop has something to test.
  if (points.size() == 1) points.push_back(points[0]);
  const POINT p{Trunc(RelX(x)), Trunc(RelY(y))};
  const int tol = HitTolerance(*this, 6);
  for (std::size_t i = 1; i < points.size(); ++i) {
    POINT foot;
    if (SegmentHit(points[i - 1], points[i], p, tol, &foot)) {
      if (findInsertion) {
        // The new node goes before node i: a hit between nodes 0 and 1 gives 1. On a closed figure
        // the last side gives the node count. The foot on the segment, turned back into drawing
        // units, becomes the new node's place.
        nodeIndex = static_cast<int>(i);
        insertX = Trunc(v.scrollX + foot.x / v.zoom);
        insertY = Trunc(v.scrollY + foot.y / v.zoom);
      }
      return 1;
    }
  }
  return 0;
}

int APolyline::HitTest(int x, int y) { return HitSegments(x, y, false, false); }

void APolyline::DrawOutline(int, int, int, int) {
  if (workPoints.empty()) return;
  const View& v = Current().view;
  XorSurface xor_(Trunc(penWidth * v.zoom));
  if (xor_.dc() == nullptr) return;
  MoveToEx(xor_.dc(), v.WindowX(workPoints[0].x), v.WindowY(workPoints[0].y), nullptr);
  for (std::size_t i = 1; i < workPoints.size(); ++i)
    LineTo(xor_.dc(), v.WindowX(workPoints[i].x), v.WindowY(workPoints[i].y));
}

// The nodes stay untouched until EndMove; the drag works on this copy. TrackMove writes into it by
// index, so it must already have one entry per node.
void APolyline::BeginMove(int x, int y) {
  workPoints.assign(nodes.nodes().begin(), nodes.nodes().end());
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  moveX_ = moveY_ = 0;
  DrawOutline(0, 0, 0, 0);
}

// The displacement adds up over the whole move, so steps shorter than the
// zoom still count.
void APolyline::TrackMove(int x, int y) {
  const View& v = Current().view;
  // Erases the outline at the place last drawn, so it has to come before workPoints change.
  DrawOutline(0, 0, 0, 0);
  trackX = (RelX(x) - lastX) / v.zoom;
  trackY = (RelY(y) - lastY) / v.zoom;
  moveX_ += trackX;
  moveY_ += trackY;
  std::size_t i = 0;
  // Starts from the original nodes each time, so rounding does not build up. At zoom 4, steps of
  // one pixel add 0.25 each, and the outline shifts by a unit on the fourth.
  for (const POINT& p : nodes.nodes()) workPoints[i++] = {Trunc(p.x + moveX_), Trunc(p.y + moveY_)};
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  DrawOutline(0, 0, 0, 0);
}

void APolyline::EndMove(int x, int y) {
  const View& v = Current().view;
  // Taken before the nodes change, since the old area has to be repainted as well as the new one.
  RECT old = GetBounds(0);
  DrawOutline(0, 0, 0, 0);
  moveX_ += (RelX(x) - lastX) / v.zoom;
  moveY_ += (RelY(y) - lastY) / v.zoom;
  for (POINT& p : nodes.nodes()) p = {Trunc(p.x + moveX_), Trunc(p.y + moveY_)};
  RecalcBounds();
  UpdateHandles();
  RECT now = GetBounds(0);
  InvalidateView(Pushed(old));
  InvalidateView(Pushed(now));
  // With the copy empty, a later DrawOutline draws nothing.
  workPoints.clear();
}

void APolyline::BeginResize(int x, int y, int grip) {
  workPoints.assign(nodes.nodes().begin(), nodes.nodes().end());
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  activeGrip = grip;
  DrawOutline(0, 0, 0, 0);
}

// Scales each node away from the fixed opposite edge. Grips count from 1, clockwise from the top
// left. With x from 100 to 200 and the right edge pulled by 50, a node at 150 goes to 100 + 50 *
// 150 / 100 = 175. Dragging past the fixed edge makes the factor negative and mirrors the shape.
void APolyline::ScaledWorkPoints(double dx, double dy) {
  if (activeGrip < 1 || activeGrip > 4) return;
  double w = static_cast<double>(right) - left, hgt = static_cast<double>(bottom) - top;
  const double spanX = w, spanY = hgt;
  // Avoids dividing by zero for a level or upright line. Its nodes all lie on the fixed edge, so
  // their distance is 0 and that axis stays as it is.
  if (w == 0) w = 0.5;
  if (hgt == 0) hgt = 0.5;
  const bool leftEdge = activeGrip == 1 || activeGrip == 4;
  const bool topEdge = activeGrip == 1 || activeGrip == 2;
  std::size_t i = 0;
  for (const POINT& p : nodes.nodes()) {
    const double nx = leftEdge ? right - (right - p.x) * (spanX - dx) / w
                               : left + (p.x - left) * (spanX + dx) / w;
    const double ny = topEdge ? bottom - (bottom - p.y) * (spanY - dy) / hgt
                              : top + (p.y - top) * (spanY + dy) / hgt;
    if (i < workPoints.size()) workPoints[i] = {Trunc(nx), Trunc(ny)};
    ++i;
  }
}

// Unlike in TrackMove, lastX and lastY stay at the starting point, because the scaling needs the
// whole displacement from the original nodes rather than the latest step.
void APolyline::TrackResize(int x, int y) {
  const View& v = Current().view;
  DrawOutline(0, 0, 0, 0);
  ScaledWorkPoints((RelX(x) - lastX) / v.zoom, (RelY(y) - lastY) / v.zoom);
  DrawOutline(0, 0, 0, 0);
}

void APolyline::EndResize(int x, int y) {
  const View& v = Current().view;
  RECT old = GetBounds(0);
  DrawOutline(0, 0, 0, 0);
  // Has to precede RecalcBounds: the scale is worked out from the box as it was when the drag
  // began.
  ScaledWorkPoints((RelX(x) - lastX) / v.zoom, (RelY(y) - lastY) / v.zoom);
  std::size_t i = 0;
  for (POINT& p : nodes.nodes())
    if (i < workPoints.size()) p = workPoints[i++];
  activeGrip = 0;
  RecalcBounds();
  UpdateHandles();
  RECT now = GetBounds(0);
  workPoints.clear();
  InvalidateView(Pushed(old));
  InvalidateView(Pushed(now));
}

void APolyline::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, word_, {{kCmdLineStyle, "LineMenu"}, {kCmdForeColor, "ForegroundColor"}},
                true);
}

void APolyline::OnCommand(int id) {
  switch (id) {
    case kCmdLineStyle: RunLineStyleDialog(*this); break;
    case kCmdForeColor: ChooseForeColor(); break;
    case kCmdDeleteNode: DeleteNode(); break;
    case kCmdAddNode: AddNode(false); break;
    default: break;
  }
}

// The first Invalidate still uses the old bounds and the second the new ones, so both areas are
// repainted.
void APolyline::Refresh() {
  Invalidate(0);
  RecalcBounds();
  UpdateHandles();
  Invalidate(0);
  // After an insertion or removal the later nodes have new indices, so the stored one would point
  // at a different node.
  nodeIndex = -1;
}

void APolyline::DeleteNode() {
  if (nodes.count() <= 2) {
    MessageBoxA(Current().window, "Must be at least two nodes", nodeCaption_, MB_OK);
    nodeIndex = -1;
    return;
  }
  // Only a node that a node test found is removed.
  if (nodeIndex < 0 || nodeIndex >= nodes.count()) return;
  nodes.Seek(nodeIndex);
  nodes.RemoveCurrent();
  Refresh();
}

// Relies on a preceding HitSegment for nodeIndex, insertX and insertY; without a hit the index is
// -1 and nothing happens. An index equal to the node count means the closing side, whose new node
// belongs at the end of the list.
void APolyline::AddNode(bool appendAtEnd) {
  if (nodeIndex < 0 || nodeIndex > nodes.count()) return;
  if (appendAtEnd && nodeIndex == nodes.count()) {
    nodes.Append(insertX, insertY);
  } else {
    nodes.Seek(nodeIndex);
    nodes.InsertBeforeCurrent(insertX, insertY);
  }
  Refresh();
}

void APolyline::DrawNodeHandles() {
  const View& v = Current().view;
  WindowDC dc(Current().window);
  if (!dc) return;
  SelectClipRgn(dc.get(), Current().clip.get());
  Pen pen(CreatePen(PS_SOLID, Trunc(penWidth * v.zoom), foreColor));
  {
    SelectGuard chosen(dc.get(), pen.get());
    // R2_NOT inverts the pixels, so a second call with the same nodes and view removes the handles
    // again.
    int oldRop = SetROP2(dc.get(), R2_NOT);
    const double s = (penWidth + 5) * v.zoom * 0.5;
    for (const POINT& d : RelativePoints(false))
      Rectangle(dc.get(), Trunc(d.x - s + v.originX), Trunc(d.y - s + v.originY),
                Trunc(d.x + s + v.originX), Trunc(d.y + s + v.originY));
    SetROP2(dc.get(), oldRop);
  }
  SelectClipRgn(dc.get(), nullptr);
}

// The square tested is larger than the one drawn: with pen width 1 and zoom 2 it reaches 11 pixels
// from the node, against 6 for the handle. Where squares overlap, the node earlier in the list
// wins. A miss resets nodeIndex, so a later delete does nothing.
int APolyline::HitNode(int x, int y) {
  const View& v = Current().view;
  const POINT p{Trunc(RelX(x)), Trunc(RelY(y))};
  const double s = (penWidth + 10) * v.zoom * 0.5;
  int i = 0;
  for (const POINT& d : RelativePoints(false)) {
    if (Trunc(d.x - s) <= p.x && p.x <= Trunc(d.x + s) && Trunc(d.y - s) <= p.y &&
        p.y <= Trunc(d.y + s)) {
      nodeIndex = i;
      nodes.Seek(i);
      return 1;
    }
    ++i;
  }
  nodeIndex = -1;
  return 0;
}

int APolyline::HitSegment(int x, int y) { return HitSegments(x, y, false, true); }

// Both commands act on nodeIndex, which holds a node's index after HitNode but an insertion place
// after HitSegment, so the entry offered has to match the test that ran last.
void APolyline::ShowNodeMenu(int x, int y, int onNode) {
  if (onNode)
    ShowPopupMenu(x, y, {{kCmdDeleteNode, "DeleteNode"}});
  else
    ShowPopupMenu(x, y, {{kCmdAddNode, "AddNode"}});
}

// Expects nodeIndex from HitNode. During a node drag trackX and trackY hold the total displacement
// in drawing units, not a pointer position as in creation.
void APolyline::BeginNodeDrag(int x, int y) {
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  trackX = trackY = 0;
  DrawNodeBand();
}

void APolyline::TrackNodeDrag(int x, int y) {
  const View& v = Current().view;
  DrawNodeBand();
  trackX += (RelX(x) - lastX) / v.zoom;
  trackY += (RelY(y) - lastY) / v.zoom;
  lastX = Trunc(RelX(x));
  lastY = Trunc(RelY(y));
  DrawNodeBand();
}

void APolyline::EndNodeDrag(int x, int y) {
  const View& v = Current().view;
  if (nodeIndex < 0 || nodeIndex >= nodes.count()) return;
  nodes.Seek(nodeIndex);
  trackX += (RelX(x) - lastX) / v.zoom;
  trackY += (RelY(y) - lastY) / v.zoom;
  POINT& node = nodes.Current();
  node = {Trunc(node.x + trackX), Trunc(node.y + trackY)};
  // The node has moved but the bounds have not yet been recalculated, so this still covers the old
  // area.
  Invalidate(0);
  RecalcBounds();
  UpdateHandles();
  Invalidate(0);
}

// Draws the dragged node's two segments and its handle at the displaced place. Since all of it is
// XOR, calling it again with the same trackX and trackY takes it away.
void APolyline::DrawBand(bool wrap) {
  const int n = nodes.count();
  if (nodeIndex < 0 || nodeIndex >= n) return;
  const View& v = Current().view;
  std::vector<POINT> all(nodes.nodes().begin(), nodes.nodes().end());
  const POINT node = all[static_cast<std::size_t>(nodeIndex)];
  const POINT d{v.WindowX(node.x + trackX), v.WindowY(node.y + trackY)};
  auto window = [&](int i) {
    const POINT p = all[static_cast<std::size_t>(i)];
    return POINT{v.WindowX(p.x), v.WindowY(p.y)};
  };
  XorSurface xor_(Trunc(penWidth * v.zoom));
  HDC dc = xor_.dc();
  if (dc == nullptr) return;
  // An end node of an open chain has one neighbour, marked by -1 for the other. With wrap and 4
  // nodes, node 0 has neighbours 3 and 1, and node 3 has 2 and 0.
  const int previous = nodeIndex > 0 ? nodeIndex - 1 : (wrap ? n - 1 : -1);
  const int next = nodeIndex < n - 1 ? nodeIndex + 1 : (wrap ? 0 : -1);
  if (previous < 0) {
    MoveToEx(dc, d.x, d.y, nullptr);
  } else {
    POINT p = window(previous);
    MoveToEx(dc, p.x, p.y, nullptr);
    LineTo(dc, d.x, d.y);
  }
  const double s = (penWidth + 5) * v.zoom * 0.5;
  // Rectangle does not move the current position, so the LineTo below still starts at the dragged
  // node.
  Rectangle(dc, Trunc(d.x - s), Trunc(d.y - s), Trunc(d.x + s), Trunc(d.y + s));
  if (next >= 0) {
    POINT p = window(next);
    LineTo(dc, p.x, p.y);
  }
}

void APolyline::DrawNodeBand() { DrawBand(false); }

}  // namespace kova::anno
