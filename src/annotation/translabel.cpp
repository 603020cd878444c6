// ATransparentLabel: a centred caption straight on the image, in an
// optional rounded frame drawn with the object's pen.
#include "annotation/resources.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {
// Paints one centred line of text inside a rounded frame without filling the background, leaving
// the image visible; TextBox supplies loading, saving, commands and the folded view. The final
// `false` selects the record without background colours and lets the line style command through.
const TextBox::Traits kTransTraits{"TRANSLABEL", "TransParentLabel", "OpenTransParentLabel",
                                   kLabelIcon,   kIconSize,          false};
constexpr int kCorner = 2, kInset = 3;
}  // namespace

ATransparentLabel::ATransparentLabel() : TextBox(kTransTraits) {
  ReadTextDefaults("TransLabel", 0, "TransLabel", false);
}

ATransparentLabel::ATransparentLabel(std::string_view line) : TextBox(kTransTraits) { Load(line); }

std::vector<MenuItem> ATransparentLabel::PropertyItems() const {
  return {{kCmdLineStyle, "LineMenu"}, {kCmdText, "TextMenu"}, {kCmdFont, "FontMenu"}};
}

void ATransparentLabel::PaintOpen(const Canvas& c, int l, int t, int r, int b) {
  HDC dc = c.dc;
  // Below one pixel the width truncates to 0, which GDI still draws one pixel wide.
  Pen frame(CreatePen(penStyle, Trunc(penWidth * c.zoom), foreColor));
  SelectGuard brush(dc, GetStockObject(HOLLOW_BRUSH));
  SelectGuard pen(dc, frame.get());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  int oldRop = SetROP2(dc, R2_COPYPEN);
  RoundRect(dc, l, t, r, b, kCorner, kCorner);
  SetROP2(dc, oldRop);
  // The inset isn't zoomed: a frame from 10 to 110 leaves 13 to 107 for text. DT_VCENTER works
  // only with DT_SINGLELINE, so line breaks in the text don't start new lines.
  DrawTextIn(c, {l + kInset, t + kInset, r - kInset, b - kInset},
             DT_SINGLELINE | DT_VCENTER | DT_CENTER, false);
  SetBkMode(dc, oldMode);
}

}  // namespace kova::anno
