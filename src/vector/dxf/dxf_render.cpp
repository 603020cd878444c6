// The DXF renderer: walks the entity list (into inserted blocks, to any
// depth), resolves BYLAYER and BYBLOCK colours and line types, keeps one pen
// and brush per colour and style, and draws each entity with GDI into the
// metafile, y growing downwards from the drawing's top edge.
#include "vector/dxf/dxf_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/handles.h"

namespace kova::dxf {

namespace {

constexpr int kDefaultColor = 7;
constexpr COLORREF kTextMarker = RGB(255, 0, 255);
// The drawing reports in whole steps of 5 %, counted in drawn entities.
constexpr int kProgressStep = 100 / kCoarseReports;
// TrueType text that may be rotated.
constexpr BYTE kTextClipPrecision = CLIP_LH_ANGLES | CLIP_TT_ALWAYS;

COLORREF PaletteColor(int index) {
  Rgb c = AciColor(index);
  return RGB(c.red, c.green, c.blue);
}

// A device coordinate: the double truncated toward zero, kept within what a
// metafile record can hold.
int Device(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -32768.0, 32767.0)));
}
POINT DevicePoint(const Transform& t, Point p) {
  Point q = t.apply(p);
  return {Device(q.x), Device(q.y)};
}

// One pen and one brush per (colour, style); the most recently used first.
struct PenEntry {
  Pen pen;
  Brush brush;
  int color = 0;
  int style = PS_SOLID;
};

// The entries of one drawing pass, and what is selected into the DC.
class PenCache {
 public:
  // `brush` is the brush selected into `dc` already.
  PenCache(HDC dc, HBRUSH brush) : dc_(dc), brush_(brush) {}
  PenCache(const PenCache&) = delete;
  PenCache& operator=(const PenCache&) = delete;
  // Stock objects go back in before the cached ones are deleted.
  ~PenCache() {
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    SelectObject(dc_, GetStockObject(BLACK_BRUSH));
  }

  const PenEntry& use(int color, int style) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const PenEntry& e) { return e.color == color && e.style == style; });
    if (it == entries_.end()) {
      PenEntry e;
      e.pen = Pen(CreatePen(style, 1, PaletteColor(color)));
      e.brush = Brush(CreateSolidBrush(PaletteColor(color)));
      e.color = color;
      e.style = style;
      entries_.insert(entries_.begin(), std::move(e));
    } else if (it != entries_.begin()) {
      std::rotate(entries_.begin(), it, it + 1);
    }
    const PenEntry& front = entries_.front();
    if (front.pen.get() != pen_ && front.pen) {
      SelectObject(dc_, front.pen.get());
      pen_ = front.pen.get();
    }
    return front;
  }
  void brush(HBRUSH b) {
    if (b != brush_) {
      SelectObject(dc_, b);
      brush_ = b;
    }
  }
  void textColor(COLORREF c) {
    if (!textColorSet_ || c != textColor_) {
      SetTextColor(dc_, c);
      textColor_ = c;
      textColorSet_ = true;
    }
  }

 private:
  HDC dc_;
  std::vector<PenEntry> entries_;
  HPEN pen_ = nullptr;
  HBRUSH brush_ = nullptr;
  COLORREF textColor_ = 0;
  bool textColorSet_ = false;
};

// An inserted block being drawn.
struct Frame {
  const std::vector<Entity>* entities;
  std::size_t next;
  Transform transform;
  const Entity* insert;  // null for the drawing itself
};

class Renderer {
 public:
  Renderer(HDC dc, const Drawing& d, Progress& progress)
      : dc_(dc),
        d_(d),
        progress_(progress),
        nullBrush_(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))),
        cache_(dc, nullBrush_) {}

  void run(const Transform& page) {
    std::int32_t step = d_.groups / kCoarseReports;
    countdown_ = step;
    std::vector<Frame> stack{{&d_.entities, 0, page, nullptr}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.entities->size()) {
        stack.pop_back();
        continue;
      }
      const Entity& e = (*top.entities)[top.next++];
      if (e.kind == Kind::Insert) {
        const Block& b = d_.blocks[static_cast<std::size_t>(e.block)];
        Transform t = Transform::compose(e.transform, top.transform);
        stack.push_back({&b.entities, 0, t, &e});
        continue;
      }
      const PenEntry& pen = selectPen(e, stack);
      if (--countdown_ <= 0) {
        countdown_ = step;
        percent_ = std::min(100, percent_ + kProgressStep);
        if (!progress_.report(percent_)) return;
      }
      draw(e, stack.back().transform, pen);
    }
    progress_.report(100);
  }

 private:
  // The colour index and pen of `e`, BYBLOCK and BYLAYER resolved.
  const PenEntry& selectPen(const Entity& e, const std::vector<Frame>& stack) {
    int c = e.color;
    if (c == kColorByBlock) {
      c = kDefaultColor;
      for (auto f = stack.rbegin(); f != stack.rend(); ++f)
        if (f->insert != nullptr && f->insert->color != kColorByBlock) {
          c = f->insert->color;
          break;
        }
    }
    const Layer* layer = e.layer >= 0 && e.layer < static_cast<int>(d_.layers.size())
                             ? &d_.layers[e.layer]
                             : nullptr;
    if (c == kColorNotGiven || c == kColorByLayer) c = layer ? layer->color : kDefaultColor;
    if (c < 0) c = -c;  // a layer that is off keeps its colour
    if (c > 255) c = kDefaultColor;
    int t = e.lineType;
    if (t == kLineTypeByBlock) {
      for (auto f = stack.rbegin(); f != stack.rend(); ++f)
        if (f->insert != nullptr && f->insert->lineType != kLineTypeByBlock) {
          t = f->insert->lineType;
          break;
        }
    }
    if (t == kLineTypeNotGiven && layer) t = layer->lineType;
    bool dotted = t >= 0 && t < static_cast<int>(d_.lineTypes.size()) &&
                  d_.lineTypes[static_cast<std::size_t>(t)].dashes >= 2;
    color_ = c;
    return cache_.use(c, dotted ? PS_DOT : PS_SOLID);
  }

  void draw(const Entity& e, const Transform& t, const PenEntry& pen) {
    const std::vector<Point>& p = e.points;
    switch (e.kind) {
      case Kind::Point: {
        POINT q = DevicePoint(t, p[0]);
        SetPixel(dc_, q.x, q.y, PaletteColor(color_));
        break;
      }
      case Kind::Line: {
        POINT a = DevicePoint(t, p[0]);
        POINT b = DevicePoint(t, p[1]);
        // Chains of lines become one path of LineTo records.
        if (b.x == pos_.x && b.y == pos_.y) {
          LineTo(dc_, a.x, a.y);
          pos_ = a;
        } else {
          if (a.x != pos_.x || a.y != pos_.y) MoveToEx(dc_, a.x, a.y, nullptr);
          LineTo(dc_, b.x, b.y);
          pos_ = b;
        }
        break;
      }
      case Kind::Polyline: {
        std::vector<POINT> q;
        q.reserve(p.size() + 1);
        for (Point v : p) q.push_back(DevicePoint(t, v));
        if (e.closed && q.size() > 2) q.push_back(q.front());
        Polyline(dc_, q.data(), static_cast<int>(q.size()));
        break;
      }
      case Kind::Circle:
      case Kind::Arc: {
        cache_.brush(nullBrush_);
        Point c = t.apply(p[0]);
        double r = e.radius * t.xScale();
        int left = Device(c.x - r), top = Device(c.y - r);
        int right = Device(c.x + r) + 1, bottom = Device(c.y + r) + 1;
        if (e.kind == Kind::Circle) {
          Ellipse(dc_, left, top, right, bottom);
          break;
        }
        POINT first = DevicePoint(t, p[1]);
        POINT second = DevicePoint(t, p[2]);
        // GDI draws arcs counter-clockwise as seen on the device.
        if (t.determinant() > 0) std::swap(first, second);
        Arc(dc_, left, top, right, bottom, first.x, first.y, second.x, second.y);
        break;
      }
      case Kind::Face:
      case Kind::Trace:
      case Kind::Solid: {
        // A SOLID's and a TRACE's outline runs through their corners 1, 2,
        // 4, 3; only a SOLID is filled.
        bool solid = e.kind == Kind::Solid;
        bool zigzag = e.kind != Kind::Face;
        POINT q[4] = {DevicePoint(t, p[0]), DevicePoint(t, p[1]),
                      DevicePoint(t, zigzag ? p[3] : p[2]), DevicePoint(t, zigzag ? p[2] : p[3])};
        bool triangle = p[3].x == p[2].x && p[3].y == p[2].y;
        cache_.brush(solid ? pen.brush.get() : nullBrush_);
        Polygon(dc_, q, triangle ? 3 : 4);
        break;
      }
      case Kind::Text: {
        cache_.textColor(PaletteColor(color_));
        Transform tt = Transform::compose(e.transform, t);
        Font font(CreateFontA(-Device(tt.yScale()), Device(tt.xScale()),
                              static_cast<int>(std::lround(tt.angle() * 10)), 0, FW_NORMAL, FALSE,
                              FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, kTextClipPrecision,
                              DRAFT_QUALITY, FF_SWISS, "Arial"));
        int x = Device(tt.tx), y = Device(tt.ty);
        {
          SelectGuard selected(dc_, font.get());
          TextOutA(dc_, x, y, e.text.data(), static_cast<int>(e.text.size()));
        }
        SetPixel(dc_, x, y, kTextMarker);
        break;
      }
      case Kind::Insert: break;
    }
  }

  HDC dc_;
  const Drawing& d_;
  Progress& progress_;
  HBRUSH nullBrush_;
  PenCache cache_;
  POINT pos_{32767, 32767};  // where the last line ended
  int color_ = kDefaultColor;
  std::int32_t countdown_ = 0;
  int percent_ = 0;
};

}  // namespace

HMETAFILE RecordMetafile(const Drawing& drawing, const Fit& fit, Progress& progress) {
  HDC dc = CreateMetaFileA(nullptr);
  if (dc == nullptr) return nullptr;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, fit.right, fit.bottom, nullptr);
  SetTextAlign(dc, TA_BOTTOM);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Transform page =
      Transform::compose(Transform::translation(-drawing.tight.minX, -drawing.tight.maxY),
                         Transform::scaling(fit.scale, -fit.scale));
  {
    Renderer renderer(dc, drawing, progress);
    renderer.run(page);
  }
  return CloseMetaFile(dc);
}

}  // namespace kova::dxf
