// APolygon: the closed, fillable node-list shape.
#include "annotation/dialogs.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

APolygon::APolygon() {
  tag_ = "POLYGON";
  word_ = "Polygon";
  nodeCaption_ = "Polygon";
  ReadStyle("Polygon");
}

// Passing true makes Load read the longer header that SaveToText writes, with fill mode, pattern
// and back colour.
APolygon::APolygon(std::string_view line) {
  tag_ = "POLYGON";
  word_ = "Polygon";
  nodeCaption_ = "Polygon";
  Load(line, true);
}

std::string APolygon::SaveToText() {
  std::string out =
      Format("[POLYGON] %d %d %d %d %d %X %X", nodes.count(), penWidth, penStyle, fillMode, pattern,
             static_cast<unsigned>(foreColor), static_cast<unsigned>(backColor));
  for (const POINT& p : nodes.nodes())
    out += Format("\a %d %d ", static_cast<int>(p.x), static_cast<int>(p.y));
  return out + kStx + std::to_string(objectId);
}

bool APolygon::Paint(const Canvas& c) {
  // Also while its nodes are placed: a repaint shows the closed figure.
  if (nodes.count() == 0) return true;
  std::vector<POINT> points = WindowPoints(c);
  ShapeStyle style(c.dc, *this, Trunc(penWidth * c.viewZoom));
  Polygon(c.dc, points.data(), static_cast<int>(points.size()));
  return true;
}

// The base marks the shape complete and updates its bounds; the draw after it then shows the
// finished figure.
void APolygon::EndCreate(int x, int y) {
  APolyline::EndCreate(x, y);
  Draw(nullptr);
}

// Tests in the units of RelX and RelY, hence RelativePoints. Under ALTERNATE, parts of a
// self-crossing figure that are enclosed an even number of times do not count as hit. Fewer than 3
// nodes enclose nothing and give 0, as does a region that cannot be created.
int APolygon::HitTestArea(int x, int y) {
  std::vector<POINT> points = RelativePoints(false);
  if (points.size() < 3) return 0;
  Region region(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), ALTERNATE));
  return region && PtInRegion(region.get(), Trunc(RelX(x)), Trunc(RelY(y)));
}

// Without fill and pattern, or with fewer than 3 nodes, only the sides can be hit, the closing
// side included.
int APolygon::HitTest(int x, int y) {
  const bool hollow = fillMode == kTransparent && pattern == kNoPattern;
  if (!hollow && nodes.count() >= 3) return HitTestArea(x, y);
  return HitSegments(x, y, true, false);
}

// In a triangle, a hit on the closing side gives insertion index 3, which AddNode(true) turns into
// an append.
int APolygon::HitSegment(int x, int y) { return HitSegments(x, y, true, true); }

// Uses the moved or scaled copy in workPoints, not the nodes, which stay as they were until the
// drag ends. The four parameters are not needed for that.
void APolygon::DrawOutline(int, int, int, int) {
  if (workPoints.empty()) return;
  const View& v = Current().view;
  std::vector<POINT> points;
  for (const POINT& p : workPoints) points.push_back({v.WindowX(p.x), v.WindowY(p.y)});
  XorSurface xor_(Trunc(penWidth * v.zoom));
  if (xor_.dc() != nullptr) Polygon(xor_.dc(), points.data(), static_cast<int>(points.size()));
}

// With 2 nodes, wrapping would make the other node both neighbours, and the same line drawn twice
// in XOR would cancel itself.
void APolygon::DrawNodeBand() { DrawBand(nodes.count() >= 3); }

void APolygon::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Polygon",
                {{kCmdLineStyle, "LineMenu"},
                 {kCmdFillStyle, "Fill"},
                 {kCmdForeColor, "ForegroundColor"},
                 {kCmdBackColor, "BackgroundColor"}},
                true);
}

void APolygon::OnCommand(int id) {
  switch (id) {
    case kCmdLineStyle: RunLineStyleDialog(*this); break;
    case kCmdFillStyle: RunFillStyleDialog(*this); break;
    case kCmdForeColor: ChooseForeColor(); break;
    case kCmdBackColor: ChooseBackColor(); break;
    case kCmdDeleteNode: DeleteNode(); break;
    case kCmdAddNode: AddNode(true); break;
    default: break;
  }
}

}  // namespace kova::anno
