// Geometry of particular classes: hit tests, custom callbacks, the folded
// view of the text classes and freehand recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotation/host.h"
#include "support/files.h"

namespace kova::test {
namespace {

// Checks where objects are hit, drawn and recorded, by sending mouse and menu messages to a Host
// and reading back posted messages, callback arguments, pixels or saved records. Most expectations
// come from the view: zoom, scroll and offset turn object coordinates into window ones when
// drawing, and mouse positions are divided by the zoom when recording. Burning into a bitmap uses
// the object's own coordinates instead.
TEST(AnnotationShapes, EllipseHitTestsFollowItsOutline) {
  Host host(50);
  host.Paint();
  struct Case {
    int fill, x, y;
    bool hit;
  };
  // Fill 1 is hit on the outline only, fill 2 inside as well. The point 2, 2 lies in the bounding
  // box but outside the ellipse: (48/50)² + (23/25)² is about 1.77, more than 1.
  const Case cases[] = {{1, 50, 25, false}, {1, 0, 25, true},  {1, 50, 0, true},
                        {1, 2, 2, false},   {2, 50, 25, true}, {2, 2, 2, false}};
  for (const Case& c : cases) {
    ClearAnnotation(50);
    CreateEllipse(50, 0, 0, 100, 50, 1, 0, c.fill, 100, 0, 0, 0);
    // Drops whatever was posted before the click, so that one message means a hit.
    host.posted.clear();
    host.Click(c.x, c.y);
    EXPECT_EQ(c.hit, host.posted.size() == 1) << c.fill << " " << c.x << "," << c.y;
    RubberBandOFF(50);
  }
}

struct Box {
  std::string name;
  int l, t, r, b;
};
// The callbacks are plain functions with no context argument, so they record into globals, which
// the test has to reset first.
std::vector<Box> Drawn, Burnt;
int Posts = 0;
int KOVA_CALLBACK CustomDraw(int, HDC, char* name, int l, int t, int r, int b) {
  Drawn.push_back({name, l, t, r, b});
  return 0;
}
int KOVA_CALLBACK CustomHardDraw(int, HBITMAP, char* name, int l, int t, int r, int b) {
  Burnt.push_back({name, l, t, r, b});
  return 0;
}
int KOVA_CALLBACK CountPost(int, const char*) { return ++Posts; }

TEST(AnnotationShapes, CustomBoxesGoToTheHostsCallbacks) {
  HostOptions o;
  o.customDraw = CustomDraw;
  o.customHardDraw = CustomHardDraw;
  o.postDraw = CountPost;
  Host host(51, o);
  Drawn.clear();
  Burnt.clear();
  Posts = 0;
  CreateCustom(51, 10, 20, 30, 40, "Door", 0);
  CreateCustom(51, 100, 20, 30, 40, "A name of twenty ch", 0);
  CreateCustom(51, 200, 20, 30, 40, "", 0);
  DrawAnnotation(51, 2.0, 5, 10, 3, 4, 0, nullptr);
  // The box with an empty name gets a placeholder instead of a callback when drawn, but is still
  // passed on when burnt in, hence 3 below.
  ASSERT_EQ(2u, Drawn.size());
  EXPECT_EQ("Door", Drawn[0].name);
  // Each edge is (position - scroll) * zoom + offset: left (10 - 5) * 2 + 3 = 13, bottom (60 - 10)
  // * 2 + 4 = 104.
  EXPECT_EQ((std::vector<int>{13, 24, 73, 104}),
            (std::vector<int>{Drawn[0].l, Drawn[0].t, Drawn[0].r, Drawn[0].b}));
  EXPECT_EQ("A name of t", Drawn[1].name);  // cut to 11 characters
  EXPECT_EQ(2, Posts);                      // the placeholder skips the post-draw call
  HBITMAP target = CreateBitmap(300, 100, 1, 32, nullptr);
  HardDrawAnnotation(51, target);
  DeleteObject(target);
  ASSERT_EQ(3u, Burnt.size());
  EXPECT_EQ((std::vector<int>{10, 20, 40, 60}),
            (std::vector<int>{Burnt[0].l, Burnt[0].t, Burnt[0].r, Burnt[0].b}));
  EXPECT_EQ("", Burnt[2].name);
}

TEST(AnnotationShapes, FoldedNotesShowTheirIconAndComeBackOpen) {
  Host host(52);
  host.Paint(2.0);
  CreateNotes(52, "Hello", 10, 10, 100, 60, 0xFFFF, 0xFFFF, 0, "Arial", 16, 0);
  host.Click(60, 60);
  MenuMsg(52, 122);  // View Iconic
  Picture picture(300, 200);
  DrawAnnotationWholeDC(52, 2.0, 0, 0, 0, 0, 0, picture.dc());
  picture.SavePng("iconic");
  // The 40 x 40 icon at zoom 2 covers 80 x 80 pixels from (20, 20) and no more.
  EXPECT_GT(picture.count(RGB(255, 240, 96), 20, 20, 100, 100), 2000);
  // Pure yellow is the open note's own colour, 0xFFFF, so none of it may show while the note is
  // folded.
  EXPECT_EQ(0, picture.count(RGB(255, 255, 0), 0, 0, 300, 200));
  EXPECT_EQ(0, picture.count(RGB(255, 240, 96), 101, 0, 300, 200));
  // Saved while folded, so the load below brings back a folded note for Open to unfold.
  std::string saved = host.Save();
  EXPECT_EQ("[NOTES] 1 ", host.Records()[0].substr(0, 10));
  // Burnt in, a folded note shows open, black on white on one bit.
  HBITMAP mono = CreateBitmap(120, 80, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  PatBlt(dc, 0, 0, 120, 80, WHITENESS);
  // A bitmap can be selected into only one DC at a time, so it is released before
  // HardDrawAnnotation draws on it and selected again to read the pixels.
  SelectObject(dc, old);
  HardDrawAnnotation(52, mono);
  SelectObject(dc, mono);
  int black = 0;
  // Stays within the note, which spans 10 to 110 by 10 to 70, clear of its border.
  for (int y = 20; y < 35; ++y)
    for (int x = 20; x < 60; ++x) black += GetPixel(dc, x, y) == RGB(0, 0, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mono);
  EXPECT_GT(black, 10);  // the text's strokes
  EXPECT_EQ(1, host.Load(saved));
  // A load keeps the selected index: the command reaches the loaded note.
  EXPECT_EQ(GetAnnoRecByIndex(52, 0).object, GetAnnoRec(52).object);
  MenuMsg(52, 123);  // Open
  EXPECT_EQ("[NOTES] 0 ", host.Records()[0].substr(0, 10));
}

// Positions are divided by 4 and cut down: 40 to 43 give 10, and 44 gives 11. The press and five
// moves make six points; repeats are kept and the release adds none.
TEST(AnnotationShapes, FreehandRecordsEveryMoveAtItsZoom) {
  Host host(53);
  host.Paint(4.0);
  MenuMsg(53, 7);
  host.Mouse(WM_LBUTTONDOWN, 40, 40);
  for (int x = 41; x <= 44; ++x) host.Mouse(WM_MOUSEMOVE, x, 40);
  host.Mouse(WM_MOUSEMOVE, 44, 40);
  host.Mouse(WM_LBUTTONUP, 44, 40);
  EXPECT_EQ(
      "[FREEHAND] 6 1 0 0\a 10 10 \a 10 10 \a 10 10 \a 10 10 \a 11 10 \a 11 10 \x02"
      "0",
      host.Records()[0]);
}

}  // namespace
}  // namespace kova::test
