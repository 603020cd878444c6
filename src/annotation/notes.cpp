// ANotes: a sticky note with a dotted shadow and word-wrapped text.
#include "annotation/resources.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {
const TextBox::Traits kNoteTraits{"NOTES", "Notes", "OpenNote", kNoteIcon, kIconSize - 1, true};
constexpr int kShadow = 5, kCorner = 6, kInset = 10;
}  // namespace

ANotes::ANotes() : TextBox(kNoteTraits) {
  ReadTextDefaults("Notes", RGB(255, 255, 0), "Memo", true);
}

ANotes::ANotes(std::string_view line) : TextBox(kNoteTraits) { Load(line); }

std::vector<MenuItem> ANotes::PropertyItems() const {
  return {{kCmdText, "TextMenu"},
          {kCmdBackColor, "Color"},
          {kCmdFont, "FontMenu"},
          {kCmdFontBackColor, "FontBackgroundColor"}};
}

void ANotes::PaintOpen(const Canvas& c, int l, int t, int r, int b) {
  HDC dc = c.dc;
  {
    SelectGuard shadow(dc, ShadowBrush());
    SelectGuard pen(dc, GetStockObject(NULL_PEN));
    int oldRop = SetROP2(dc, R2_MASKPEN);
    RoundRect(dc, l + kShadow, t + kShadow, r, b, kCorner, kCorner);
    SetROP2(dc, oldRop);
  }
  Brush body(CreateSolidBrush(backColor));
  {
    SelectGuard fill(dc, body.get());
    int oldRop = SetROP2(dc, R2_COPYPEN);
    RoundRect(dc, l, t, r - kShadow, b - kShadow, kCorner, kCorner);
    SetROP2(dc, oldRop);
    DrawTextIn(c, {l + kInset, t + kInset, r - 15, b - 15}, DT_WORDBREAK, true);
  }
}

}  // namespace kova::anno
