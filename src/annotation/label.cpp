// ALabel: a one-line caption centred in a filled, slightly rounded box.
#include "annotation/resources.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {
const TextBox::Traits kLabelTraits{"LABEL", "Label", "OpenLabel", kLabelIcon, kIconSize, true};
constexpr int kCorner = 2, kInset = 3;
}  // namespace

ALabel::ALabel() : TextBox(kLabelTraits) { ReadTextDefaults("Label", 0x8000FF, "Label", true); }

ALabel::ALabel(std::string_view line) : TextBox(kLabelTraits) { Load(line); }

std::vector<MenuItem> ALabel::PropertyItems() const {
  return {{kCmdText, "TextMenu"},
          {kCmdBackColor, "Color"},
          {kCmdFont, "FontMenu"},
          {kCmdFontBackColor, "FontBackgroundColor"}};
}

void ALabel::PaintOpen(const Canvas& c, int l, int t, int r, int b) {
  Brush body(CreateSolidBrush(backColor));
  SelectGuard fill(c.dc, body.get());
  int oldRop = SetROP2(c.dc, R2_COPYPEN);
  RoundRect(c.dc, l, t, r, b, kCorner, kCorner);
  SetROP2(c.dc, oldRop);
  DrawTextIn(c, {l + kInset, t + kInset, r - kInset, b - kInset},
             DT_SINGLELINE | DT_VCENTER | DT_CENTER, true);
}

}  // namespace kova::anno
