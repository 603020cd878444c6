// The drawing protocol, styles, grips and colour choosers shared by every
// annotation class.
#include "annotation/aobject.h"

#include <cstdio>

#include "annotation/ini.h"
#include "annotation/ui.h"

namespace kova::anno {

namespace {
constexpr int kGripHalf = 5;
}  // namespace

// With fill false no brush is selected, so the figure takes whatever brush the context holds.
// Dashed and dotted pen styles need penPixels of at most 1, because GDI makes wider CreatePen pens
// of these styles solid.
ShapeStyle::ShapeStyle(HDC dc, AObject& o, int penPixels, bool fill) : dc_(dc) {
  // SetBkMode below knows 1 and 2 but not 200, so the one-time value is replaced first; the change
  // stays on the object.
  if (o.fillMode == kTransparentOnce) o.fillMode = kTransparent;
  if (fill) {
    LOGBRUSH lb{BS_HATCHED, o.foreColor, static_cast<ULONG_PTR>(o.pattern)};
    // Pattern 100 is no hatch index, so the brush style is swapped before creation; BS_SOLID then
    // takes foreColor from the same structure.
    if (o.pattern == kNoPattern) lb.lbStyle = o.fillMode == kOpaque ? BS_SOLID : BS_HOLLOW;
    brush_.reset(CreateBrushIndirect(&lb));
    if (brush_) oldBrush_ = SelectObject(dc, brush_.get());
  }
  pen_.reset(CreatePen(o.penStyle, penPixels, o.foreColor));
  if (pen_) oldPen_ = SelectObject(dc, pen_.get());
  oldMode_ = SetBkMode(dc, o.fillMode);
  oldBack_ = SetBkColor(dc, o.backColor);
}

// This body runs before the members are destroyed, so pen and brush are out of the context by the
// time pen_ and brush_ go; GDI does not delete a selected object.
ShapeStyle::~ShapeStyle() {
  SetBkColor(dc_, oldBack_);
  if (oldMode_ != 0) SetBkMode(dc_, oldMode_);
  if (oldBrush_ != nullptr) SelectObject(dc_, oldBrush_);
  if (oldPen_ != nullptr) SelectObject(dc_, oldPen_);
}

// R2_NOT inverts the pixels under the pen whatever its colour, which is why a second identical
// drawing undoes the first. Without a context nothing is set up, so users have to test dc() before
// drawing.
XorSurface::XorSurface(int penPixels, bool hollow) : dc_(Current().window) {
  HDC dc = dc_.get();
  if (dc == nullptr) return;
  SelectClipRgn(dc, Current().clip.get());
  pen_.reset(CreatePen(PS_SOLID, penPixels, kTrackColour));
  if (pen_) oldPen_ = SelectObject(dc, pen_.get());
  if (hollow) oldBrush_ = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  oldRop_ = SetROP2(dc, R2_NOT);
  oldMode_ = SetBkMode(dc, TRANSPARENT);
}

XorSurface::~XorSurface() {
  HDC dc = dc_.get();
  if (dc == nullptr) return;
  if (oldMode_ != 0) SetBkMode(dc, oldMode_);
  if (oldRop_ != 0) SetROP2(dc, oldRop_);
  if (oldBrush_ != nullptr) SelectObject(dc, oldBrush_);
  if (oldPen_ != nullptr) SelectObject(dc, oldPen_);
  SelectClipRgn(dc, nullptr);
}

AObject::AObject() {
  for (COLORREF& c : customColors) c = RGB(255, 255, 255);
}

int AObject::Draw(HDC dc) { return Render(Surface::View, dc, nullptr); }
int AObject::DrawWhole(HDC dc) { return Render(Surface::Whole, dc, nullptr); }
int AObject::HardDraw(HBITMAP bitmap) { return Render(Surface::Burn, nullptr, bitmap); }

// A false Drawable or a failed setup returns 0 before either callback runs. Otherwise the result
// is the post-draw callback's value, or 0 when there is none, when the pre-draw callback drops the
// pass or when Paint returns false.
int AObject::Render(Surface surface, HDC dc, HBITMAP bitmap) {
  if (!Drawable(surface)) return 0;
  const Set& set = Current();
  Canvas c;
  c.surface = surface;
  c.viewZoom = set.view.zoom;
  std::optional<WindowDC> own;
  std::optional<MemoryDC> memory;
  // The three locals are destroyed in reverse order: the selection guard first, then the memory
  // context, then the window context it was made from.
  std::optional<SelectGuard> target;
  bool clip = true;
  if (surface == Surface::Burn) {
    own.emplace(set.window);
    memory.emplace(own->get());
    if (!*memory || bitmap == nullptr) return 0;
    target.emplace(memory->get(), bitmap);
    BITMAP info{};
    if (GetObjectA(bitmap, sizeof info, &info) == 0) return 0;
    // A bitmap with 1 bit and 1 plane gives 1, which Canvas::monochrome reports. Zoom and origin
    // keep their defaults here, so X(v) is simply Trunc(v).
    c.bitsPerPixel = info.bmBitsPixel * info.bmPlanes;
    c.dc = memory->get();
    clip = false;
  } else {
    // Without a caller's context both View and Whole draw into the window itself, so the clip
    // region stays in force.
    if (dc == nullptr) {
      own.emplace(set.window);
      dc = own->get();
      if (dc == nullptr) return 0;
    } else if (surface == Surface::Whole) {
      // A caller's whole-image context (a printer page, a bitmap) is larger
      // than the view window: the view's clip region does not apply to it.
      clip = false;
    }
    c.dc = dc;
    c.zoom = set.view.zoom;
    c.originX = set.view.originX;
    c.originY = set.view.originY;
    // Whole keeps scroll 0. With zoom 2, origin 5 and scroll 20, image x 120 lands at 205 in the
    // view but at 245 in a whole image.
    if (surface == Surface::View) {
      c.scrollX = set.view.scrollX;
      c.scrollY = set.view.scrollY;
    }
    c.bitsPerPixel = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  }
  if (preDraw != nullptr) {
    // Setting drawFlag to 0 drops the figure and the post-draw call. The flag is not reset here,
    // so the next pre-draw call is handed the same 0.
    preDraw(userData, objectId, &drawFlag, name);
    if (drawFlag == 0) return 0;
  }
  if (clip) SelectClipRgn(c.dc, set.clip.get());
  bool post = Paint(c);
  if (clip) SelectClipRgn(c.dc, nullptr);
  if (post && postDraw != nullptr) return postDraw(userData, name);
  return 0;
}

void AObject::Erase() {
  complete = false;
  Invalidate(0);
}

// The grip rectangles must be up to date before DrawGrips reads them.
void AObject::Select() {
  UpdateHandles();
  DrawGrips();
}

// Keeps the centre of r but gives it a fixed size of 10: 72..92 becomes 77..87, so grips look the
// same at every zoom.
RECT GripSquare(const RECT& r) {
  int cx = r.left + (r.right - r.left) / 2;
  int cy = r.top + (r.bottom - r.top) / 2;
  return {cx - kGripHalf, cy - kGripHalf, cx + kGripHalf, cy + kGripHalf};
}

namespace {
RECT WindowGrip(const RECT& g) {
  const View& v = Current().view;
  return GripSquare({v.WindowX(g.left), v.WindowY(g.top), v.WindowX(g.right), v.WindowY(g.bottom)});
}
}  // namespace

// Inverts the squares, so a second call with unchanged grips and view removes them. Select uses it
// to show them, the setters to take them away.
void AObject::DrawGrips() {
  WindowDC dc(Current().window);
  if (!dc) return;
  SelectClipRgn(dc.get(), Current().clip.get());
  Brush black(CreateSolidBrush(RGB(0, 0, 0)));
  {
    SelectGuard brush(dc.get(), black.get());
    int oldRop = SetROP2(dc.get(), R2_NOT);
    for (int i = 0; i < gripCount && i < kMaxGrips; ++i) {
      RECT s = WindowGrip(grips[i]);
      Rectangle(dc.get(), s.left, s.top, s.right, s.bottom);
    }
    SetROP2(dc.get(), oldRop);
  }
  SelectClipRgn(dc.get(), nullptr);
}

// Grip numbers start at 1 to leave 0 for a miss; where squares overlap on a small box, the lower
// number wins.
int AObject::HitGrip(int x, int y) const {
  for (int i = 0; i < gripCount && i < kMaxGrips; ++i) {
    RECT s = WindowGrip(grips[i]);
    if (PointInBox(x, y, s.left, s.top, s.right, s.bottom)) return i + 1;
  }
  return 0;
}

bool AObject::ChooseForeColor() {
  if (!ChooseColour(foreColor, foreColor, customColors)) return false;
  DrawGrips();
  Invalidate(0);
  return true;
}

bool AObject::ChooseBackColor() {
  if (!ChooseColour(backColor, backColor, customColors)) return false;
  DrawGrips();
  Invalidate(0);
  return true;
}

void AObject::SetLineStyle(int style, int width) {
  // Taken before penWidth is overwritten: going from 10 to 2 gives a margin of 12, so a repaint
  // area worked out from the new width still covers the thick outline.
  int margin = width < penWidth ? penWidth + 2 : 0;
  if (style == penStyle && width == penWidth) return;
  penStyle = style;
  penWidth = width;
  // Inverts the grips at their old places, so it has to come before UpdateHandles moves them.
  DrawGrips();
  UpdateHandles();
  RecalcBounds();
  Invalidate(margin);
}

void AObject::SetFillStyle(int mode, int pat) {
  if (mode == fillMode && pat == pattern) return;
  fillMode = mode;
  pattern = pat;
  Invalidate(0);
}

void AObject::SetName(const char* displayName, int entryId) {
  // There is room for 15 characters and the terminator; a longer result is cut at its end, so
  // digits of the id are lost first.
  std::snprintf(name, sizeof name, "%s%d", displayName, entryId);
}

void AObject::ReadStyle(const char* section) {
  // The last arguments repeat the field initialisers of AObject, so the two sets have to be
  // changed together.
  penWidth = IniInt(section, "PENWIDTH", 1);
  penStyle = ValidPenStyle(IniInt(section, "PENSTYLE", 0));
  foreColor = static_cast<COLORREF>(IniInt(section, "FORECOLOR", 0));
  backColor = static_cast<COLORREF>(IniInt(section, "BACKCOLOR", 0xFFFFFF));
  fillMode = ValidBkMode(IniInt(section, "TRANSPARENT", 1));
  pattern = ValidPattern(IniInt(section, "PATTERN", kNoPattern));
}

void InvalidateView(const RECT& r, bool erase) { InvalidateRect(Current().window, &r, erase); }
// A null rectangle marks the whole client area; the painting itself follows later, through
// WM_PAINT.
void InvalidateWholeView(bool erase) { InvalidateRect(Current().window, nullptr, erase); }

}  // namespace kova::anno
