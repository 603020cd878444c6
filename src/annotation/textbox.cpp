// TextBox: what notes, labels and transparent labels share - the text and
// its font, the folded (iconic) view, their record layout and commands.
#include <cstdio>
#include <cstring>

#include "annotation/dialogs.h"
#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/resources.h"
#include "annotation/shapes.h"
#include "core/module.h"

namespace kova::anno {

namespace {
// Text objects live in three forms here: members set from ini defaults, a one-line record, and
// pixels drawn open or as a small icon. SaveToText writes the record that Load parses, so the
// order of fields in the two must change together. `traits_` describes the concrete class, and its
// `fontBackground` flag picks both the record layout and which commands take effect. The `iconic`
// flag then steers grips, hit tests, outline, menu and painting, while the open view is left to
// the class's PaintOpen, which can call DrawTextIn for the text.
constexpr std::size_t kFaceLength = LF_FACESIZE;  // 31 characters and the terminator
constexpr std::size_t kDefaultTextLength = 255;
}  // namespace

// Position and size are not touched. `back` is the fallback for both background colours; with
// `withBack` false the BACKCOLOR key is not read and `backColor` keeps its value.
void TextBox::ReadTextDefaults(const char* section, COLORREF back, const char* fallbackText,
                               bool withBack) {
  if (ModuleInstance == nullptr)
    MessageBoxA(Current().window, "HINSTANCE FAIL to 0", "Error", MB_OK);
  // Fields not set below stay 0, which lets GDI choose the character width and weight itself.
  std::memset(&font, 0, sizeof font);
  penWidth = IniInt(section, "PENWIDTH", 1);
  penStyle = ValidPenStyle(IniInt(section, "PENSTYLE", 0));
  if (withBack)
    backColor = static_cast<COLORREF>(IniInt(section, "BACKCOLOR", static_cast<int>(back)));
  fillMode = ValidBkMode(IniInt(section, "TRANSPARENT", kOpaque));
  pattern = ValidPattern(IniInt(section, "PATTERN", kNoPattern));
  // Colours are plain integers in COLORREF order, red in the lowest byte: 255 is pure red.
  fontColor = static_cast<COLORREF>(IniInt(section, "FONTCOLOR", 0));
  if (traits_.fontBackground)
    fontBackColor = static_cast<COLORREF>(IniInt(section, "FONTBACKCOLOR", static_cast<int>(back)));
  CopyBounded(font.lfFaceName, kFaceLength, IniString(section, "FONTNAME", "Arial", kFaceLength));
  font.lfHeight = IniInt(section, "FONTHEIGHT", 16);
  text = IniString(section, "TEXT256", fallbackText, kDefaultTextLength);
  iconic = false;
}

void TextBox::Load(std::string_view line) {
  complete = true;
  // The record carries no fill mode, so a loaded object starts opaque.
  fillMode = kOpaque;
  TextFields fields = SplitTextFields(line);
  objectId = fields.id;
  long iconicValue = 0, f[4] = {}, lf[5] = {};
  // sscanf stops at the first value it can't read and leaves the rest alone, so these start values
  // decide what a short record yields. Colours keep their present values, numbers become 0: "0 10
  // 20" gives left 10, top 20 and an empty size.
  unsigned long back = backColor, fontBack = fontBackColor, colour = fontColor;
  int bytes[8] = {};
  if (traits_.fontBackground) {
    // This layout has 21 values, with back, font background and text colour in hex; the other has
    // 19, with the text colour alone, and leaves both background colours as they were.
    std::sscanf(fields.numbers.c_str(),
                "%ld %ld %ld %ld %ld %lX %lX %lX %ld %ld %ld %ld %ld %d %d %d %d %d %d %d %d",
                &iconicValue, &f[0], &f[1], &f[2], &f[3], &back, &fontBack, &colour, &lf[0], &lf[1],
                &lf[2], &lf[3], &lf[4], &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                &bytes[5], &bytes[6], &bytes[7]);
    backColor = back;
    fontBackColor = fontBack;
  } else {
    std::sscanf(fields.numbers.c_str(),
                "%ld %ld %ld %ld %ld %lX %ld %ld %ld %ld %ld %d %d %d %d %d %d %d %d", &iconicValue,
                &f[0], &f[1], &f[2], &f[3], &colour, &lf[0], &lf[1], &lf[2], &lf[3], &lf[4],
                &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6],
                &bytes[7]);
  }
  iconic = iconicValue != 0;
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  fontColor = colour;
  std::memset(&font, 0, sizeof font);
  font.lfHeight = lf[0], font.lfWidth = lf[1], font.lfEscapement = lf[2];
  font.lfOrientation = lf[3], font.lfWeight = lf[4];
  // Same order as `bytes` in SaveToText; swapping entries in one place only would mix up font
  // attributes on reload.
  BYTE* b[] = {&font.lfItalic,  &font.lfUnderline,     &font.lfStrikeOut,
               &font.lfCharSet, &font.lfOutPrecision,  &font.lfClipPrecision,
               &font.lfQuality, &font.lfPitchAndFamily};
  for (int i = 0; i < 8; ++i) *b[i] = static_cast<BYTE>(bytes[i]);
  CopyBounded(font.lfFaceName, kFaceLength, fields.first);
  text = WithLineFeeds(fields.second);
  // Comes last because the grips depend on `iconic`, `width` and `height` read above.
  UpdateHandles();
}

// Builds "[tag] numbers", BEL, face name, BEL, text, STX, id. Width and height are those of the
// open box even while folded, so a folded object at 10,20 sized 100 by 50 with red text starts "1
// 10 20 100 50 FF" when the class has no font background.
std::string TextBox::SaveToText() {
  std::string numbers;
  const unsigned bytes[8] = {font.lfItalic,  font.lfUnderline,     font.lfStrikeOut,
                             font.lfCharSet, font.lfOutPrecision,  font.lfClipPrecision,
                             font.lfQuality, font.lfPitchAndFamily};
  if (traits_.fontBackground)
    numbers = Format("%d %d %d %d %d %X %X %X ", iconic ? 1 : 0, left, top, width, height,
                     static_cast<unsigned>(backColor), static_cast<unsigned>(fontBackColor),
                     static_cast<unsigned>(fontColor));
  else
    numbers = Format("%d %d %d %d %d %X ", iconic ? 1 : 0, left, top, width, height,
                     static_cast<unsigned>(fontColor));
  numbers += Format("%d %d %d %d %d %u %u %u %u %u %u %u %u ", static_cast<int>(font.lfHeight),
                    static_cast<int>(font.lfWidth), static_cast<int>(font.lfEscapement),
                    static_cast<int>(font.lfOrientation), static_cast<int>(font.lfWeight), bytes[0],
                    bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  std::string out = "[";
  out += traits_.tag;
  out += "] ";
  out += numbers;
  out += kBel;
  out += RecordText(font.lfFaceName);
  out += kBel;
  out += RecordText(text, kLastField);
  out += kStx;
  out += std::to_string(objectId);
  return out;
}

void TextBox::SetText(const char* t) {
  text = t ? t : "";
  Invalidate(0);
}

// Must run after each change of `iconic` or of the size, or the grips would surround the wrong
// box. Folding leaves `width` and `height` alone, so opening brings the old box back.
void TextBox::UpdateHandles() {
  if (iconic)
    BoxGrips(kIconSize, kIconSize);
  else
    BoxGrips(width, height);
}

// The folded target is the icon's square, turned into window coordinates and widened by the
// tolerance on each side: edges at 100 and 132 with a tolerance of 3 make a box from 97 to 135.
int TextBox::HitTestArea(int x, int y) {
  if (!iconic) return ARectangle::HitTestArea(x, y);
  const View& v = Current().view;
  const int t = HitTolerance(*this);
  const int l = v.WindowX(left), tp = v.WindowY(top);
  const int r = v.WindowX(static_cast<double>(left) + kIconSize);
  const int b = v.WindowY(static_cast<double>(top) + kIconSize);
  return PointInBox(x, y, l - t, tp - t, r + t, b + t);
}

// A folded object has no frame to aim at, so its whole icon counts as a hit.
int TextBox::HitTest(int x, int y) {
  return iconic ? HitTestArea(x, y) : ARectangle::HitTest(x, y);
}

// Folded, the icon is combined by XOR, so a second call at the same place wipes it out again. `r`
// and `b` are then ignored, as the icon's size follows from the zoom alone.
void TextBox::DrawOutline(int l, int t, int r, int b) {
  if (!iconic) {
    ARectangle::DrawOutline(l, t, r, b);
    return;
  }
  WindowDC dc(Current().window);
  MemoryDC memory(dc.get());
  if (!dc || !memory) return;
  SelectClipRgn(dc.get(), Current().clip.get());
  {
    SelectGuard icon(memory.get(), IconBitmap(traits_.icon));
    const int size = Trunc(Current().view.zoom * kIconSize);
    // The source square is the class's own `outlineIconSize`, stretched to the size at which Paint
    // shows the icon.
    StretchBlt(dc.get(), l, t, size, size, memory.get(), 0, 0, traits_.outlineIconSize,
               traits_.outlineIconSize, SRCINVERT);
  }
  SelectClipRgn(dc.get(), nullptr);
}

bool TextBox::Paint(const Canvas& c) {
  const int l = c.X(left), t = c.Y(top);
  // A burning canvas gets the open view even from a folded object, so the text is drawn rather
  // than the icon.
  if (iconic && !c.burn()) {
    MemoryDC memory(c.dc);
    if (!memory) return true;
    SelectGuard icon(memory.get(), IconBitmap(traits_.icon));
    const int size = Trunc(c.zoom * kIconSize);
    StretchBlt(c.dc, l, t, size, size, memory.get(), 0, 0, kIconSize, kIconSize, SRCCOPY);
    return true;
  }
  // GDI shapes leave out their right and bottom edge, hence the extra 1: left 10, width 100 and
  // zoom 0.5 pass 61, making 60 the last column drawn.
  PaintOpen(c, l, t, Trunc(l + width * c.zoom + 1), Trunc(t + height * c.zoom + 1));
  return true;
}

// Scales a copy, so the stored font stays independent of zoom: height 16 at zoom 0.5 draws as 8.
// The caller sets the background mode beforehand, and the text background colour shows only if
// that mode is opaque.
void TextBox::DrawTextIn(const Canvas& c, RECT box, UINT format, bool opaqueColours) {
  LOGFONTA scaled = font;
  scaled.lfHeight = Trunc(font.lfHeight * c.zoom);
  scaled.lfWidth = Trunc(font.lfWidth * c.zoom);
  Font f(CreateFontIndirectA(&scaled));
  // Declared after the font and so destroyed before it; GDI doesn't delete a font that is still
  // selected into a device context.
  SelectGuard chosen(c.dc, f.get());
  // Burning into a monochrome picture uses pure black on white instead of the object's colours.
  const bool plain = c.burn() && c.monochrome();
  COLORREF oldText = SetTextColor(c.dc, plain ? RGB(0, 0, 0) : fontColor);
  COLORREF oldBack = GetBkColor(c.dc);
  if (opaqueColours) SetBkColor(c.dc, plain ? RGB(255, 255, 255) : fontBackColor);
  DrawTextA(c.dc, text.c_str(), -1, &box, format);
  SetBkColor(c.dc, oldBack);
  SetTextColor(c.dc, oldText);
}

void TextBox::ShowMenu(int x, int y) {
  if (iconic) {
    ShowPopupMenu(x, y, {{kCmdOpen, traits_.openKey}});
    return;
  }
  // The last list ends up inside the properties submenu, after the class's own entries.
  ShowClassMenu(x, y, traits_.word, PropertyItems(), false,
                {Separator(), {kCmdIconic, "ViewIconic"}});
}

void TextBox::ChooseTextFont() {
  if (ChooseObjectFont(font, fontColor)) Invalidate(0);
}

void TextBox::OnCommand(int id) {
  switch (id) {
    case kCmdText: RunTextDialog(*this); break;
    case kCmdIconic:
    case kCmdOpen:
      // One assignment serves both commands: kCmdIconic folds, kCmdOpen unfolds.
      iconic = id == kCmdIconic;
      UpdateHandles();
      Invalidate(0);
      break;
    case kCmdFont: ChooseTextFont(); break;
    case kCmdLineStyle:
      if (!traits_.fontBackground) RunLineStyleDialog(*this);
      break;
    case kCmdBackColor:
      // The old colour is kept for comparison, so confirming the same colour leaves a separately
      // chosen text background as it is.
      if (const COLORREF before = backColor; traits_.fontBackground && ChooseBackColor()) {
        // The text background follows only a colour that really changed.
        if (backColor != before) fontBackColor = backColor;
        Invalidate(0);
      }
      break;
    case kCmdFontBackColor:
      if (traits_.fontBackground && ChooseColour(fontBackColor, foreColor, customColors))
        Invalidate(0);
      break;
    default: break;
  }
}

}  // namespace kova::anno
