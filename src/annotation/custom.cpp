// ACustom: a named box whose picture the host draws through its callbacks;
// unnamed, the layer draws a placeholder.
#include <cstdio>

#include "annotation/dialogs.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {
constexpr COLORREF kPlaceholderBack = RGB(255, 0, 255);
constexpr COLORREF kPlaceholderText = RGB(255, 0, 0);
}  // namespace

ACustom::ACustom() { ReadStyle("Custom"); }

// Unlike the default constructor, this one does not read the "Custom" ini section, so pen and
// colours keep the initial values of AObject.
ACustom::ACustom(std::string_view line) {
  complete = true;
  TextFields fields = SplitTextFields(line);
  objectId = fields.id;
  // The name is all that follows the first BEL.
  std::string name = fields.first;
  if (line.find(kBel) != line.rfind(kBel)) name += kBel + fields.second;
  CopyBounded(customName, sizeof customName, name);
  // Starts at zero so that numbers missing from the line leave a defined value.
  long f[4] = {};
  std::sscanf(fields.numbers.c_str(), "%ld %ld %ld %ld", &f[0], &f[1], &f[2], &f[3]);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  UpdateHandles();
}

void ACustom::DrawPlaceholder(const Canvas& c) {
  HDC dc = c.dc;
  // Changes the object itself, not just this drawing: the fill mode stays opaque afterwards.
  fillMode = kOpaque;
  LOGBRUSH lb{BS_HATCHED, foreColor, static_cast<ULONG_PTR>(pattern)};
  Brush hatch(CreateBrushIndirect(&lb));
  Pen pen(CreatePen(penStyle, Trunc(penWidth * c.zoom), foreColor));
  SelectGuard b(dc, hatch.get());
  SelectGuard p(dc, pen.get());
  int oldMode = SetBkMode(dc, kOpaque);
  // This colour fills the gaps of the hatch when Rectangle draws. It is switched to white before
  // DrawTextA, because in opaque mode the text background is painted with it too.
  COLORREF oldBack = SetBkColor(dc, kPlaceholderBack);
  const int l = c.X(left), t = c.Y(top);
  Rectangle(dc, l, t, c.Ext(l, width), c.Ext(t, height));
  SetTextColor(dc, kPlaceholderText);
  SetBkColor(dc, RGB(255, 255, 255));
  RECT box{l + 3, t + 3, Trunc(l + width * c.zoom + 1) - 3, Trunc(t + height * c.zoom + 1) - 3};
  DrawTextA(dc, "No Name Custom Annotation", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
}

// In a burn-in the callback gets image coordinates and may see an empty name; on the other
// surfaces it gets device pixels. The placeholder returns false, so no post-draw call follows it.
bool ACustom::Paint(const Canvas& c) {
  if (c.burn()) {
    if (customHardDraw != nullptr) {
      // The callback gets the bitmap itself; the memory context lets go of it.
      HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(c.dc, OBJ_BITMAP));
      // GDI allows a bitmap in one device context at a time, so a 1 by 1 bitmap takes its place
      // while the callback runs. The original goes back before the spare is destroyed.
      Bitmap spare(CreateCompatibleBitmap(c.dc, 1, 1));
      SelectObject(c.dc, spare.get());
      customHardDraw(userData, bitmap, customName, left, top, left + width, top + height);
      SelectObject(c.dc, bitmap);
    }
    return true;
  }
  if (customName[0] == '\0') {
    DrawPlaceholder(c);
    return false;
  }
  const int l = c.X(left), t = c.Y(top);
  if (customDraw != nullptr)
    customDraw(userData, c.dc, customName, l, t, c.Ext(l, width), c.Ext(t, height));
  return true;
}

void ACustom::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Custom", {{kCmdCustomName, "CustomMenu"}});
}

void ACustom::OnCommand(int id) {
  // Other command ids are ignored.
  if (id == kCmdCustomName) RunCustomNameDialog(*this);
}

// Writes left, top, width and height in the order the loading constructor scans them, not the
// right and bottom edges given to the callbacks. Pen, colours and fill are not part of the line.
std::string ACustom::SaveToText() {
  return Format("[CUSTOM] %d %d %d %d ", left, top, width, height) + kBel +
         RecordText(customName, kLastField) + kStx + std::to_string(objectId);
}

}  // namespace kova::anno
