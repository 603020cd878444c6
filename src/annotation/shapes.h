// The annotation classes. Box-shaped classes share BoxShape's creation, move,
// resize, grips and hit tests; the text classes share TextBox; the node-list
// classes share APolyline's node list and node editing.
#pragma once

#include <windows.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/aobject.h"
#include "annotation/stamps.h"
#include "annotation/ui.h"

namespace kova::anno {

// An axis-parallel box in image coordinates with the box tracker: a rubber
// band while created, a double-precision outline while moved or resized.
class BoxShape : public AObject {
 public:
  BoxShape() { gripCount = 4; }
  void Invalidate(int margin) override;
  void BeginCreate(int x, int y) override;
  void TrackCreate(int x, int y) override;
  void EndCreate(int x, int y) override;
  void BeginMove(int x, int y) override;
  void TrackMove(int x, int y) override;
  void EndMove(int x, int y) override;
  void BeginResize(int x, int y, int grip) override;
  void TrackResize(int x, int y) override;
  void EndResize(int x, int y) override;
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override;
  void DrawOutline(int l, int t, int r, int b) override;
  void UpdateHandles() override;

  int left = 0, top = 0, width = 0, height = 0;
  int lastX = 0, lastY = 0;
  double trackLeft = 0, trackTop = 0, trackRight = 0, trackBottom = 0;

 protected:
  // The box from the press point to the release point, in image units.
  void TakeDraggedBox(int x, int y);
  RECT RepaintRect(int margin) const;
  RECT WindowBox() const;
  // The window rectangle of a box given by image edges.
  RECT WindowRect(double l, double t, double r, double b) const;
  void ApplyResizeStep(int x, int y);
  // Grips of a w by h box at (left, top), 2 units outside the pen's edge.
  void BoxGrips(double w, double h);
};

class ARectangle : public BoxShape {
 public:
  ARectangle();  // interactive: style from section "Rectangle"
  explicit ARectangle(std::string_view line);
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;

 protected:
  struct LoadTag {};
  // Only the AObject defaults: for the load constructors of subclasses.
  explicit ARectangle(LoadTag) {}
  bool Paint(const Canvas& c) override;
  // The figure over the box; rectangles and ellipses differ only here.
  virtual void Figure(HDC dc, int l, int t, int r, int b) { Rectangle(dc, l, t, r, b); }
  void PaintStyled(const Canvas& c);
};

class AEllipse : public ARectangle {
 public:
  AEllipse();
  explicit AEllipse(std::string_view line);
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override;
  void DrawOutline(int l, int t, int r, int b) override;
  void UpdateHandles() override;
  void ShowMenu(int x, int y) override;
  std::string SaveToText() override;

 protected:
  void Figure(HDC dc, int l, int t, int r, int b) override { Ellipse(dc, l, t, r, b); }

 private:
  // -1 outside the outer ellipse, 0 in the ring, 1 inside the inner one.
  int Zone(int x, int y) const;
};

class AHilite : public ARectangle {
 public:
  AHilite();
  explicit AHilite(std::string_view line);
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;
  static int ColorLevel(COLORREF colour);

 protected:
  bool Paint(const Canvas& c) override;
};

// A picture file loaded through the library's readers, with its palette.
struct Picture {
  Bitmap bitmap;
  Palette palette;
};
// Reads `path` with every reader whose extension it contains (the last wins).
Picture LoadPicture(const std::string& path);
// Stretches a picture over a window box.
void PaintPicture(HDC dc, const Picture& p, int l, int t, int w, int h, bool setStretchMode);

class AImage : public ARectangle {
 public:
  static constexpr std::size_t kPathLength = 450;
  AImage();
  AImage(std::string_view line, const char* path);  // programmatic
  explicit AImage(std::string_view line);           // from a page
  void EndCreate(int x, int y) override;
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;
  bool ChooseFile();
  HBITMAP LoadImage(bool upperCasePath);

  std::string path;
  Picture picture;

 protected:
  bool Drawable(Surface) const override { return picture.bitmap.get() != nullptr; }
  bool Paint(const Canvas& c) override;
};

// The text classes: a box with a text in its own font and colours that can
// fold into a 40 by 40 picture.
class TextBox : public ARectangle {
 public:
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override;
  void DrawOutline(int l, int t, int r, int b) override;
  void UpdateHandles() override;
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  const char* GetText() override { return text.c_str(); }
  void SetText(const char* t) override;
  std::string SaveToText() override;
  // The font button of the text dialog and the font command.
  void ChooseTextFont();

  LOGFONTA font{};
  COLORREF fontBackColor = 0;
  COLORREF fontColor = 0;
  std::string text;

 public:
  struct Traits {
    const char* tag;
    const char* word;     // menu caption word
    const char* openKey;  // caption of the single item while iconic
    int icon;             // bitmap resource of the folded picture
    int outlineIconSize;  // source square stretched in the XOR outline
    bool fontBackground;  // saves and edits a font background colour
  };

 protected:
  explicit TextBox(const Traits& traits) : traits_(traits) {}
  // Interactive defaults from an ini section.
  void ReadTextDefaults(const char* section, COLORREF back, const char* fallbackText,
                        bool withBack);
  void Load(std::string_view line);
  virtual std::vector<MenuItem> PropertyItems() const = 0;
  bool Paint(const Canvas& c) override;
  virtual void PaintOpen(const Canvas& c, int l, int t, int r, int b) = 0;
  void DrawTextIn(const Canvas& c, RECT box, UINT format, bool opaqueColours);

  const Traits& traits_;
};

class ANotes : public TextBox {
 public:
  ANotes();
  explicit ANotes(std::string_view line);

 protected:
  std::vector<MenuItem> PropertyItems() const override;
  void PaintOpen(const Canvas& c, int l, int t, int r, int b) override;
};

class ALabel : public TextBox {
 public:
  ALabel();
  explicit ALabel(std::string_view line);

 protected:
  std::vector<MenuItem> PropertyItems() const override;
  void PaintOpen(const Canvas& c, int l, int t, int r, int b) override;
};

class ATransparentLabel : public TextBox {
 public:
  ATransparentLabel();
  explicit ATransparentLabel(std::string_view line);

 protected:
  std::vector<MenuItem> PropertyItems() const override;
  void PaintOpen(const Canvas& c, int l, int t, int r, int b) override;
};

class AStamp : public ARectangle {
 public:
  AStamp();
  explicit AStamp(std::string_view line);
  void EndCreate(int x, int y) override;
  int HitTest(int x, int y) override { return HitTestArea(x, y); }
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;
  void MeasureText();
  void LoadImage();

  StampDef stamp{};
  Picture picture;

 protected:
  bool Paint(const Canvas& c) override;

 private:
  // Measures or loads by the definition's kind.
  void TakeContent();
};

class ACustom : public BoxShape {
 public:
  static constexpr std::size_t kCustomNameLength = 12;
  ACustom();
  explicit ACustom(std::string_view line);
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;

  char customName[kCustomNameLength] = "";

 protected:
  bool Paint(const Canvas& c) override;

 private:
  void DrawPlaceholder(const Canvas& c);
};

// One straight segment between two points.
class ALine : public AObject {
 public:
  ALine();
  explicit ALine(std::string_view line);
  void Invalidate(int margin) override;
  void BeginCreate(int x, int y) override;
  void TrackCreate(int x, int y) override;
  void EndCreate(int x, int y) override;
  void BeginMove(int x, int y) override;
  void TrackMove(int x, int y) override;
  void EndMove(int x, int y) override;
  void BeginResize(int x, int y, int grip) override;
  void TrackResize(int x, int y) override;
  void EndResize(int x, int y) override;
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override { return HitTest(x, y); }
  void DrawOutline(int l, int t, int r, int b) override;
  void UpdateHandles() override;
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  std::string SaveToText() override;
  virtual RECT GetBounds(int margin) const;

  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int lastX = 0, lastY = 0;
  double trackX1 = 0, trackY1 = 0, trackX2 = 0, trackY2 = 0;

 protected:
  struct LoadTag {};
  explicit ALine(LoadTag) { gripCount = 2; }
  void Load(std::string_view line);
  const char* tag_ = "LINE";
  const char* word_ = "Line";
  bool Drawable(Surface s) const override { return s == Surface::Burn || complete; }
  bool Paint(const Canvas& c) override;
  virtual void Figure(HDC dc, const Canvas& c, POINT a, POINT b);
  // The drawn place of an end.
  virtual POINT End(const Canvas& c, int x, int y) const;
  void Outline(double ax, double ay, double bx, double by);
  void ApplyStep(int x, int y, bool move);
};

// The bounds of the line classes reach this many image units beyond the
// ends, for the grips, and their repaint rectangle this many window pixels
// beyond the bounds, for the grips' outline.
constexpr int kReach = 12;
constexpr int kPushOut = 10;
RECT Pushed(RECT bounds);

// The segment test of the line classes, points relative to the origin.
bool SegmentHit(POINT a, POINT b, POINT p, int tolerance, POINT* foot = nullptr);

class APointer : public ALine {
 public:
  APointer();
  explicit APointer(std::string_view line);
  void DrawOutline(int l, int t, int r, int b) override;
  RECT GetBounds(int margin) const override;
  // The two wing points of an arrow from a to b.
  static void ArrowHead(int x1, int y1, int x2, int y2, double penWidth, double zoom, POINT& w1,
                        POINT& w2);

 protected:
  void Figure(HDC dc, const Canvas& c, POINT a, POINT b) override;
  POINT End(const Canvas& c, int x, int y) const override { return {c.X(x), c.Y(y)}; }
};

// The nodes of the node-list shapes: an ordered list with a cursor.
class List {
 public:
  int count() const { return static_cast<int>(nodes_.size()); }
  int Append(int x, int y);
  int InsertBeforeCurrent(int x, int y);
  int RemoveCurrent();
  void Clear() { nodes_.clear(), current_ = nodes_.end(); }
  void Rewind() { current_ = nodes_.begin(); }
  void Advance() {
    if (current_ != nodes_.end() && std::next(current_) != nodes_.end()) ++current_;
  }
  POINT& Current() { return *current_; }
  // Positions the cursor on node i (clamped to the list).
  void Seek(int i);
  std::list<POINT>& nodes() { return nodes_; }
  const std::list<POINT>& nodes() const { return nodes_; }

 private:
  std::list<POINT> nodes_;
  std::list<POINT>::iterator current_ = nodes_.end();
};

class APolyline : public AObject {
 public:
  APolyline();
  explicit APolyline(std::string_view line);
  void Invalidate(int margin) override;
  void BeginCreate(int x, int y) override;
  void TrackCreate(int x, int y) override;
  void EndCreate(int x, int y) override;
  void BeginMove(int x, int y) override;
  void TrackMove(int x, int y) override;
  void EndMove(int x, int y) override;
  void BeginResize(int x, int y, int grip) override;
  void TrackResize(int x, int y) override;
  void EndResize(int x, int y) override;
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override { return APolyline::HitTest(x, y); }
  void DrawOutline(int l, int t, int r, int b) override;
  void UpdateHandles() override;
  void RecalcBounds() override;
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  void DrawNodeHandles() override;
  int HitNode(int x, int y) override;
  int HitSegment(int x, int y) override;
  void ShowNodeMenu(int x, int y, int onNode) override;
  void BeginNodeDrag(int x, int y) override;
  void TrackNodeDrag(int x, int y) override;
  void EndNodeDrag(int x, int y) override;
  void DrawNodeBand() override;
  std::string SaveToText() override;
  RECT GetBounds(int margin) const;

  int left = 0, top = 0, right = 0, bottom = 0;
  int lastX = 0, lastY = 0;
  int nodeIndex = -1;
  int insertX = 0, insertY = 0;
  List nodes;
  std::vector<POINT> workPoints;
  double trackX = 0, trackY = 0;

 protected:
  struct LoadTag {};
  explicit APolyline(LoadTag) { gripCount = 4; }
  void Load(std::string_view line, bool withFill);
  const char* tag_ = "POLYLINE";
  const char* word_ = "Polyline";
  const char* nodeCaption_ = "PolyLine";
  bool Paint(const Canvas& c) override;
  std::vector<POINT> WindowPoints(const Canvas& c) const;
  // The points relative to the origin of every node, in order; the closing
  // segment back to the first node added when `closed`.
  std::vector<POINT> RelativePoints(bool closed) const;
  int HitSegments(int x, int y, bool closed, bool findInsertion);
  void ScaledWorkPoints(double dx, double dy);
  void Refresh();
  void DeleteNode();
  void AddNode(bool appendAtEnd);
  void DrawBand(bool wrap);
  std::string SaveHeader() const;
  double moveX_ = 0, moveY_ = 0;  // the whole displacement of a move
};

class APolygon : public APolyline {
 public:
  APolygon();
  explicit APolygon(std::string_view line);
  void EndCreate(int x, int y) override;
  int HitTest(int x, int y) override;
  int HitTestArea(int x, int y) override;
  void DrawOutline(int l, int t, int r, int b) override;
  void ShowMenu(int x, int y) override;
  void OnCommand(int id) override;
  int HitSegment(int x, int y) override;
  void DrawNodeBand() override;
  std::string SaveToText() override;

 protected:
  bool Paint(const Canvas& c) override;
};

class AFreehand : public APolyline {
 public:
  AFreehand();
  explicit AFreehand(std::string_view line);
  void BeginCreate(int x, int y) override;
  void TrackCreate(int x, int y) override;
  void ShowMenu(int x, int y) override;
};

}  // namespace kova::anno
