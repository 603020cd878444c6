// The in-memory drawing that the DXF parser builds and the renderer draws:
// line types, layers, blocks and entities, their 2-D transforms and boxes.
// Nothing here knows GDI.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kova::dxf {

struct Point {
  double x = 0;
  double y = 0;
};

// An axis-aligned box; empty until something is added.
struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  bool empty() const { return maxX < minX || maxY < minY; }
  void add(Point p) {
    minX = std::fmin(minX, p.x);
    minY = std::fmin(minY, p.y);
    maxX = std::fmax(maxX, p.x);
    maxY = std::fmax(maxY, p.y);
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(Point{b.minX, b.minY});
    add(Point{b.maxX, b.maxY});
  }
};

// A 2-D affine map: (x, y) -> (x m11 + y m21 + tx, x m12 + y m22 + ty).
struct Transform {
  bool rotated = false;  // m12 or m21 is not 0
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tx = 0, ty = 0;

  // Scale by (sx, sy), rotate by `degrees`, then move by (tx, ty).
  static Transform make(double sx, double sy, double degrees, double tx, double ty);
  static Transform translation(double tx, double ty) { return make(1, 1, 0, tx, ty); }
  static Transform scaling(double sx, double sy) { return make(sx, sy, 0, 0, 0); }
  // `first`, then `second`.
  static Transform compose(const Transform& first, const Transform& second);

  Point apply(Point p) const {
    if (!rotated) return {p.x * m11 + tx, p.y * m22 + ty};
    return {p.x * m11 + p.y * m21 + tx, p.x * m12 + p.y * m22 + ty};
  }
  double determinant() const { return m11 * m22 - m12 * m21; }
  // Length of the mapped x axis, and the y scale that keeps the determinant
  // (negative when the map mirrors, as the page map does).
  double xScale() const { return std::hypot(m11, m12); }
  double yScale() const {
    double sx = xScale();
    return sx == 0 ? 0 : determinant() / sx;
  }
  // Direction of the mapped x axis in degrees, counter-clockwise as seen on
  // a device whose y axis points down; 0 for a map that does not rotate,
  // even one that mirrors x.
  double angle() const {
    return rotated ? std::atan2(-m12, m11) * 180.0 / 3.14159265358979323846 : 0.0;
  }

  Box map(const Box& b) const;
};

// Face is a 3DFACE, whose corners run round its outline; a TRACE's and a
// SOLID's run 1, 2, 4, 3.
enum class Kind : std::uint8_t {
  Point,
  Line,
  Polyline,
  Circle,
  Arc,
  Face,
  Trace,
  Solid,
  Insert,
  Text
};

// Colour values of an entity as read.
constexpr int kColorByBlock = 0;
constexpr int kColorByLayer = 256;
constexpr int kColorNotGiven = -257;
// Line-type indices of an entity as read.
constexpr int kLineTypeByBlock = -1;
constexpr int kLineTypeNotGiven = -2;
constexpr int kLineTypeUnknown = -3;

struct Entity {
  Kind kind = Kind::Point;
  int layer = -1;
  int lineType = kLineTypeNotGiven;
  int color = kColorNotGiven;
  // POINT 1, LINE 2, POLYLINE its vertices, CIRCLE the centre, ARC the centre
  // and the two end points in drawing order, faces their four corners.
  std::vector<Point> points;
  double radius = 0;
  bool closed = false;  // POLYLINE drawn back to its first vertex
  int block = -1;       // INSERT
  Transform transform;  // INSERT, TEXT
  std::string text;     // TEXT
};

struct LineType {
  int name = -1;
  int dashes = 0;
  double patternLength = 0;
  std::vector<double> dashLengths;  // at most 4
};

struct Layer {
  int name = -1;
  int color = 7;
  int lineType = -1;
};

struct Block {
  int name = -1;
  int layer = -1;
  Point base;
  Box tight, outer;
  std::vector<Entity> entities;
  std::uint64_t drawn = 0;  // entities drawn for one insertion, nested ones included
};

struct Drawing {
  std::vector<LineType> lineTypes;
  std::vector<Layer> layers;
  std::vector<Block> blocks;
  std::vector<Entity> entities;
  bool counterClockwise = true;
  Box tight, outer;
  std::uint64_t drawn = 0;  // entities a full drawing pass draws
  std::int32_t groups = 0;  // groups read in entity sections; paces progress
};

// Where parsing stopped and why.
enum class ParseError {
  None = 0,
  EndOfInput = 1,
  MalformedLine = 2,
  MalformedValue = 3,
  NoMemory = 4,
  TableFull = 6,
  PolylineWithoutVertices = 7,
  TooManyInsertions = 8,
};
const char* ParseErrorText(ParseError e);

// Entities one drawing may draw, insertions multiplied out; beyond it the
// nesting of blocks is taken for a loop or a bomb.
constexpr std::uint64_t kMaxDrawnEntities = 4'000'000;

// The fit of a drawing into the logical space of a metafile.
struct Fit {
  double scale = 0;  // device units per drawing unit
  int right = 0;
  int bottom = 0;
};
Fit ComputeScale(const Drawing& drawing);

// The 256 DXF colour indices as 0xRRGGBB.
extern const std::uint32_t kAciPalette[256];

struct Rgb {
  std::uint8_t red, green, blue;
};
// The colour of a DXF colour index (its low 8 bits).
inline Rgb AciColor(int index) {
  std::uint32_t c = kAciPalette[index & 0xFF];
  return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
}

}  // namespace kova::dxf
