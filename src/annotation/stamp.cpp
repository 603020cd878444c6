// AStamp: one rubber-stamp definition over the image - a text in its font and
// colour, or a picture; its size follows its content.
#include <cstdio>
#include <cstring>

#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

// Places one rubber stamp on the image, paints it and turns it into a page record. A new stamp
// gets its definition from the chooser that EndCreate runs; a loaded one takes name and text from
// its record and looks up the rest in the stamp file. Both paths end in TakeContent, which derives
// width and height from the content, so Paint and the grips rely on it having run since the
// definition last changed.
AStamp::AStamp() {
  penWidth = 1;
  fillMode = kTransparent;
  pattern = kNoPattern;
}

AStamp::AStamp(std::string_view line) {
  complete = true;
  TextFields fields = SplitTextFields(line);
  objectId = fields.id;
  CopyBounded(stamp.name, sizeof stamp.name, fields.first);
  const std::string& saved = fields.second;
  // Numbers absent from the record stay 0, which puts the stamp at the image's corner.
  long f[2] = {};
  std::sscanf(fields.numbers.c_str(), "%ld %ld", &f[0], &f[1]);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  LookupStamp(stamp, Current().stampsPath);
  // The saved text wins over the looked-up one, so a date expanded when the stamp was made does
  // not move on at each load. An image stamp keeps the path from the stamp file.
  if (stamp.kind != kImageStamp)
    CopyBounded(stamp.text, sizeof stamp.text, saved.empty() ? ExpandStampText(stamp.text) : saved);
  TakeContent();
  UpdateHandles();
}

void AStamp::TakeContent() {
  if (stamp.kind == kImageStamp)
    LoadImage();
  else
    MeasureText();
}

// Measures with the unscaled font, so the size is in image units and Paint applies the zoom.
// Without a device context the box becomes 0 by 0.
void AStamp::MeasureText() {
  WindowDC dc(Current().window);
  Font f(CreateFontIndirectA(&stamp.font));
  SIZE extent{};
  if (dc) {
    SelectGuard chosen(dc.get(), f.get());
    GetTextExtentPoint32A(dc.get(), stamp.text, static_cast<int>(std::strlen(stamp.text)), &extent);
  }
  width = extent.cx;
  height = extent.cy;
}

void AStamp::LoadImage() {
  for (char* p = stamp.text; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  picture = LoadPicture(stamp.text);
  if (picture.bitmap) {
    BITMAP info{};
    GetObjectA(picture.bitmap.get(), sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
    return;
  }
  // An image that cannot be read shows its path as text.
  std::memset(&stamp.font, 0, sizeof stamp.font);
  stamp.font.lfHeight = 16;
  std::strcpy(stamp.font.lfFaceName, "Arial");
  stamp.color = 0;
  // From here on the object is a text stamp, so Paint takes its text branch and never touches the
  // empty picture.
  stamp.kind = kTextStamp;
  MeasureText();
}

void AStamp::EndCreate(int x, int y) {
  // The band drawn once more, to the release point: when the release is
  // where the mouse last moved, this takes the band off the screen before
  // the chooser opens.
  const View& v = Current().view;
  trackLeft = RelX(x);
  trackTop = RelY(y);
  DrawOutline(left + v.originX, top + v.originY, Trunc(v.originX + trackLeft),
              Trunc(v.originY + trackTop));
  TakeDraggedBox(x, y);
  complete = true;
  RunStampDialog(stamp, Current().stampsPath);
  TakeContent();
}

bool AStamp::Paint(const Canvas& c) {
  const int l = c.X(left), t = c.Y(top);
  if (stamp.kind == kImageStamp) {
    PaintPicture(c.dc, picture, l, t, Trunc(width * c.zoom + 1), Trunc(height * c.zoom + 1),
                 !c.burn());
    return true;
  }
  RECT box{l, t, Trunc(l + width * c.zoom + 1), Trunc(t + height * c.zoom + 1)};
  LOGFONTA scaled = stamp.font;
  // Scaling works on a copy, as stamp.font must stay at zoom 1: height 16 is drawn as 24 at zoom
  // 1.5.
  scaled.lfHeight = Trunc(stamp.font.lfHeight * c.zoom);
  scaled.lfWidth = Trunc(stamp.font.lfWidth * c.zoom);
  Font f(CreateFontIndirectA(&scaled));
  SelectGuard chosen(c.dc, f.get());
  int oldRop = SetROP2(c.dc, R2_COPYPEN);
  COLORREF oldText = SetTextColor(c.dc, c.burn() && c.monochrome() ? RGB(0, 0, 0) : stamp.color);
  // A burn-in keeps the context's opaque white behind the characters.
  int oldMode = c.burn() ? 0 : SetBkMode(c.dc, TRANSPARENT);
  DrawTextA(c.dc, stamp.text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // Real background modes are nonzero, so 0 marks a mode that was not changed.
  if (oldMode != 0) SetBkMode(c.dc, oldMode);
  SetTextColor(c.dc, oldText);
  SetROP2(c.dc, oldRop);
  return true;
}

void AStamp::ShowMenu(int x, int y) {
  ShowPopupMenu(x, y,
                {{kCmdDelete, "DeleteRubberStamp"},
                 Separator(),
                 {kCmdFront, "BringToFront"},
                 {kCmdBack, "SendToBack"},
                 Separator(),
                 {kCmdChangeStamp, "ChangeStamp"}});
}

void AStamp::OnCommand(int id) {
  if (id != kCmdChangeStamp) return;
  RunStampDialog(stamp, Current().stampsPath);
  TakeContent();
  UpdateHandles();
  // The new content may be smaller than the old, so repainting only the new box would leave
  // remains.
  InvalidateWholeView(true);
}

std::string AStamp::SaveToText() {
  // Kind, font and colour are not in the record; loading finds them again by name.
  return Format("[STAMP] %d %d ", left, top) + kBel + RecordText(stamp.name) + kBel +
         RecordText(stamp.text, kLastField) + kStx + std::to_string(objectId);
}

}  // namespace kova::anno
