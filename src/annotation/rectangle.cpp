// ARectangle: the styled box, and the base of every box-shaped class.
#include <cstdio>

#include "annotation/dialogs.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

ARectangle::ARectangle() { ReadStyle("Rectangle"); }

// Expects the text after the class tag, with the fields in the order SaveToText writes them. The
// id is simply the last number here, without an STX before it.
ARectangle::ARectangle(std::string_view line) {
  complete = true;
  std::string text(line);
  // sscanf stops at the first field it cannot read and leaves the rest alone: a line with six
  // numbers keeps the present fill, pattern and colours, and the id becomes 0.
  long f[8] = {0, 0, 0, 0, penWidth, penStyle, fillMode, pattern};
  unsigned long fore = foreColor, back = backColor;
  long id = 0;
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld %ld %ld %ld %lX %lX %ld", &f[0], &f[1], &f[2],
              &f[3], &f[4], &f[5], &f[6], &f[7], &fore, &back, &id);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  penWidth = f[4], penStyle = f[5], fillMode = f[6], pattern = f[7];
  foreColor = fore, backColor = back, objectId = id;
  // Comes last because the grips follow from the box just read.
  UpdateHandles();
}

void ARectangle::PaintStyled(const Canvas& c) {
  const int l = c.X(left), t = c.Y(top);
  // Has to stay alive until Figure returns, since it carries the pen and fill that Figure draws
  // with.
  ShapeStyle style(c.dc, *this, Trunc(penWidth * c.zoom));
  Figure(c.dc, l, t, c.Ext(l, width), c.Ext(t, height));
}

bool ARectangle::Paint(const Canvas& c) {
  PaintStyled(c);
  return true;
}

void ARectangle::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Rectangle",
                {{kCmdLineStyle, "LineMenu"},
                 {kCmdFillStyle, "Fill"},
                 {kCmdForeColor, "ForegroundColor"},
                 {kCmdBackColor, "BackgroundColor"}});
}

void ARectangle::OnCommand(int id) {
  switch (id) {
    case kCmdLineStyle: RunLineStyleDialog(*this); break;
    case kCmdFillStyle: RunFillStyleDialog(*this); break;
    case kCmdForeColor: ChooseForeColor(); break;
    case kCmdBackColor: ChooseBackColor(); break;
    default: break;
  }
}

// The colours are written in hexadecimal, so 255 appears as FF, and the constructor reads them
// with %lX. A change of order or base has to be made in both places.
std::string ARectangle::SaveToText() {
  return Format("[RECTANGLE] %d %d %d %d %d %d %d %d %X %X %d", left, top, width, height, penWidth,
                penStyle, fillMode, pattern, static_cast<unsigned>(foreColor),
                static_cast<unsigned>(backColor), objectId);
}

}  // namespace kova::anno
