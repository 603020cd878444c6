// AObject, the root of the annotation classes: style, grips, identity and the
// host's callbacks, and the one drawing protocol behind Draw, DrawWhole and
// HardDraw. A class supplies only its figure (Paint) and its geometry.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "annotation/set.h"

namespace kova::anno {

constexpr int kNoPattern = 100;
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;
constexpr int kTransparentOnce = 200;  // drawn as transparent, then saved so
constexpr COLORREF kTrackColour = RGB(255, 0, 0);
constexpr int kNameLength = 16;
constexpr int kMaxGrips = 4;

// Where a figure goes: the view (scrolled), a whole-image context (scroll 0)
// or a bitmap in image coordinates.
enum class Surface { View, Whole, Burn };

// The mapping of one drawing pass. In a burn-in, coordinates are image
// coordinates; `viewZoom` keeps the view's zoom for the classes whose pen
// follows it there.
struct Canvas {
  HDC dc = nullptr;
  Surface surface = Surface::View;
  double zoom = 1.0;
  double scrollX = 0, scrollY = 0, originX = 0, originY = 0;
  double viewZoom = 1.0;
  int bitsPerPixel = 32;

  int X(double v) const { return Trunc((v - scrollX) * zoom + originX); }
  int Y(double v) const { return Trunc((v - scrollY) * zoom + originY); }
  // An edge at `size` image units from a window edge.
  int Ext(int edge, double size) const { return Trunc(edge + size * zoom); }
  bool burn() const { return surface == Surface::Burn; }
  bool monochrome() const { return bitsPerPixel <= 1; }
};

// The pen, brush and background of a styled figure, restored on exit. The
// fill convention: a hatch of the pattern in the foreground colour; pattern
// 100 is hollow when transparent and solid foreground when opaque.
class ShapeStyle {
 public:
  ShapeStyle(HDC dc, class AObject& object, int penPixels, bool fill = true);
  ~ShapeStyle();
  ShapeStyle(const ShapeStyle&) = delete;
  ShapeStyle& operator=(const ShapeStyle&) = delete;

 private:
  HDC dc_;
  Pen pen_;
  Brush brush_;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
  int oldMode_ = 0;
  COLORREF oldBack_ = 0;
};

// The XOR tracking style on the view window: red pen, hollow brush, R2_NOT,
// transparent background, clip region; drawing twice restores the screen.
class XorSurface {
 public:
  explicit XorSurface(int penPixels, bool hollow = true);
  ~XorSurface();
  XorSurface(const XorSurface&) = delete;
  XorSurface& operator=(const XorSurface&) = delete;
  HDC dc() const { return dc_.get(); }

 private:
  WindowDC dc_;
  Pen pen_;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
  int oldRop_ = 0, oldMode_ = 0;
};

class AObject {
 public:
  AObject();
  virtual ~AObject() = default;
  AObject(const AObject&) = delete;
  AObject& operator=(const AObject&) = delete;

  // The drawing protocol: device context, pre-draw callback, clip region,
  // the class's figure, post-draw callback.
  int Draw(HDC dc);
  int DrawWhole(HDC dc);
  int HardDraw(HBITMAP bitmap);

  virtual void Invalidate(int /*margin*/) {}
  virtual void BeginCreate(int, int) {}
  virtual void TrackCreate(int, int) {}
  virtual void EndCreate(int, int) {}
  virtual void BeginMove(int, int) {}
  virtual void TrackMove(int, int) {}
  virtual void EndMove(int, int) {}
  virtual void BeginResize(int, int, int) {}
  virtual void TrackResize(int, int) {}
  virtual void EndResize(int, int) {}
  virtual int HitTest(int, int) { return 0; }
  virtual int HitTestArea(int, int) { return 0; }
  virtual void DrawOutline(int, int, int, int) {}
  virtual void UpdateHandles() {}
  virtual void ShowMenu(int, int) {}
  virtual void OnCommand(int) {}
  virtual const char* GetText() { return nullptr; }
  virtual void SetText(const char*) {}
  virtual void DrawNodeHandles() {}
  virtual void ShowNodeMenu(int, int, int) {}
  virtual int HitNode(int, int) { return 0; }
  virtual int HitSegment(int, int) { return 0; }
  virtual void RecalcBounds() {}
  virtual void BeginNodeDrag(int, int) {}
  virtual void TrackNodeDrag(int, int) {}
  virtual void EndNodeDrag(int, int) {}
  virtual void DrawNodeBand() {}
  // The save line, starting with the bracketed class tag; empty for none.
  virtual std::string SaveToText() { return {}; }

  void Erase();
  void Select();
  void Redraw() { Invalidate(0); }
  void DrawGrips();
  int HitGrip(int x, int y) const;
  bool ChooseForeColor();
  bool ChooseBackColor();
  void GetLineStyle(int& style, int& width) const {
    style = penStyle;
    width = penWidth;
  }
  void SetLineStyle(int style, int width);
  void GetFillStyle(int& mode, int& pat) const {
    mode = fillMode;
    pat = pattern;
  }
  void SetFillStyle(int mode, int pat);
  void SetName(const char* displayName, int entryId);
  // Pen style, width, colours, mode and pattern from an ini section.
  void ReadStyle(const char* section);

  RECT grips[kMaxGrips] = {};
  bool creating = false;
  bool complete = false;
  COLORREF foreColor = 0;
  COLORREF customColors[16];
  int penWidth = 1;
  int penStyle = 0;
  int fillMode = kTransparent;
  int pattern = kNoPattern;
  COLORREF backColor = RGB(255, 255, 255);
  bool iconic = false;
  int userData = 0;
  int objectId = 0;
  char name[kNameLength] = "None";
  KOVA_CUSTOM_DRAW customDraw = nullptr;
  KOVA_CUSTOM_HARD_DRAW customHardDraw = nullptr;
  KOVA_PRE_DRAW preDraw = nullptr;
  KOVA_POST_DRAW postDraw = nullptr;
  short drawFlag = 1;
  int activeGrip = 0;
  int gripCount = 0;

 protected:
  // Whether the figure exists on this surface at all (no callbacks when not).
  virtual bool Drawable(Surface) const { return true; }
  // Draws the figure; false ends the protocol without the post-draw call.
  virtual bool Paint(const Canvas&) { return true; }

 private:
  int Render(Surface surface, HDC dc, HBITMAP bitmap);
};

// Window-pixel tolerance of the hit tests.
inline int HitTolerance(const AObject& o, double extra = 3) {
  return Trunc(o.penWidth * Current().view.zoom * 0.5 + extra);
}
inline bool PointInBox(int x, int y, int l, int t, int r, int b) {
  return l <= x && x <= r && t <= y && y <= b;
}
RECT GripSquare(const RECT& r);
inline float SafeSqrt(float v) { return v >= 0 ? std::sqrt(v) : 0.0f; }

// Loads the view's transform values for one mouse point, relative to origin.
inline double RelX(int x) { return static_cast<double>(x) - Current().view.originX; }
inline double RelY(int y) { return static_cast<double>(y) - Current().view.originY; }

// Invalidates a window rectangle of the view with erasing.
void InvalidateView(const RECT& r, bool erase = true);
void InvalidateWholeView(bool erase);

}  // namespace kova::anno
