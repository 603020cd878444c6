// What the classes draw, on the view, into a whole-image context and into
// bitmaps; the host's callbacks; calls from inside callbacks; GDI handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotation/host.h"
#include "support/files.h"

namespace kova::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlack = RGB(0, 0, 0);

TEST(AnnotationDrawing, FillsHatchesAndHighlightsInAWholeImageContext) {
  Host host(20, {200, 150});
  CreateRectangle(20, 10, 10, 40, 40, 1, 0, 2, 100, kRed, kWhite, 0);  // solid red
  CreateRectangle(20, 60, 10, 40, 40, 1, 0, 1, 100, kRed, kWhite, 0);  // hollow
  CreateEllipse(20, 110, 10, 40, 40, 1, 0, 2, 3, RGB(0, 0, 255), RGB(0, 255, 0), 0);
  Picture picture(400, 300);
  // Black text lines under the highlight stay black.
  RECT bar{200, 220, 300, 224};
  FillRect(picture.dc(), &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  CreateHilite(20, 190, 200, 120, 40, RGB(255, 255, 0), 0);
  // Far beyond the view window's 200 x 150: still drawn into a larger context.
  CreateRectangle(20, 320, 250, 30, 30, 1, 0, 2, 100, kBlack, kWhite, 0);
  DrawAnnotationWholeDC(20, 1.0, 500, 500, 0, 0, 0, picture.dc());
  picture.SavePng("whole");
  EXPECT_EQ(kRed, picture.at(30, 30));
  EXPECT_EQ(kWhite, picture.at(80, 30));
  EXPECT_EQ(kRed, picture.at(60, 30));
  int blue = picture.count(RGB(0, 0, 255), 120, 20, 140, 40),
      green = picture.count(RGB(0, 255, 0), 120, 20, 140, 40);
  EXPECT_GT(blue, 20);
  EXPECT_GT(green, 200);
  EXPECT_EQ(RGB(255, 255, 0), picture.at(195, 205));
  EXPECT_EQ(kBlack, picture.at(250, 222));
  EXPECT_EQ(kBlack, picture.at(335, 265));
}

TEST(AnnotationDrawing, LinesAddTheOriginAfterTruncatingAndPointersBefore) {
  Host host(22, {200, 150});
  const COLORREF blue = RGB(0, 0, 255);
  CreateLine(22, -1, 10, -1, 40, 1, 0, kRed, 0);
  CreatePointer(22, -1, 60, -1, 90, 1, 0, blue, 0);
  Picture picture(200, 200);
  // At zoom 1.5 and origin 10, x -1 is 10 + trunc(-1.5) = 9 for a line and
  // trunc(-1.5 + 10) = 8 for a pointer.
  DrawAnnotationWholeDC(22, 1.5, 0, 0, 10, 10, 0, picture.dc());
  picture.SavePng("line-origin");
  struct Case {
    const char* what;
    COLORREF colour;
    int y0, y1, column;
  };
  for (const Case& c : {Case{"line", kRed, 30, 65, 9}, Case{"pointer", blue, 105, 130, 8}}) {
    const int rows = c.y1 - c.y0;
    EXPECT_EQ(rows, picture.count(c.colour, c.column, c.y0, c.column + 1, c.y1)) << c.what;
    EXPECT_EQ(rows, picture.count(c.colour, 0, c.y0, 200, c.y1)) << c.what;
  }
}

TEST(AnnotationDrawing, APolygonBeingPlacedRepaintsClosed) {
  Host host(25, {200, 150});
  host.Paint();
  MenuMsg(25, 8);
  for (POINT p : {POINT{20, 20}, POINT{120, 20}, POINT{120, 100}}) {
    host.Mouse(WM_MOUSEMOVE, p.x, p.y);
    host.Mouse(WM_LBUTTONDOWN, p.x, p.y);
  }
  Picture picture(200, 150);
  DrawAnnotationWholeDC(25, 1.0, 0, 0, 0, 0, 0, picture.dc());
  picture.SavePng("polygon-placing");
  const COLORREF black = RGB(0, 0, 0);
  // The two placed edges, and the closing one from the last node back to
  // the first across the middle.
  EXPECT_GT(picture.count(black, 30, 18, 110, 23), 70);
  EXPECT_GT(picture.count(black, 118, 30, 123, 90), 50);
  EXPECT_GT(picture.count(black, 60, 45, 80, 70), 10);
  host.Mouse(WM_RBUTTONDOWN, 150, 140);
}

TEST(AnnotationDrawing, RedHighlightBurnsIntoOneBitAsItsDitherPattern) {
  Host host(21);
  CreateHilite(21, 0, 0, 64, 64, kRed, 0);
  HBITMAP mono = CreateBitmap(64, 64, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  SelectObject(dc, old);
  HardDrawAnnotation(21, mono);
  SelectObject(dc, mono);
  int white = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) white += GetPixel(dc, x, y) == kWhite;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mono);
  EXPECT_EQ(64 * 10, white);  // 10 of every 64 pixels, pattern 8
}

struct Calls {
  std::vector<std::string> pre, post;
  short suppress = 0;
  int otherKey = 0;
  int deleteId = -1;
};
Calls* Seen = nullptr;

int KOVA_CALLBACK PreDraw(int, int, short* flag, const char* name) {
  Seen->pre.push_back(name);
  if (Seen->suppress != 0 && std::string(name) == "Rectangle0") *flag = 0;
  if (Seen->otherKey != 0) DrawAnnotation(Seen->otherKey, 3.0, 7, 7, 0, 0, 0, nullptr);
  if (Seen->deleteId >= 0) {
    int id = Seen->deleteId;
    Seen->deleteId = -1;
    DeleteByIndex(40, id);
  }
  return 0;
}
int KOVA_CALLBACK PostDraw(int, const char* name) {
  Seen->post.push_back(name);
  return 0;
}

TEST(AnnotationDrawing, PreDrawCallbackSuppressesAndCallsBackInSafely) {
  Calls calls;
  Seen = &calls;
  HostOptions o;
  o.preDraw = PreDraw;
  o.postDraw = PostDraw;
  Host a(40, o), b(41, {});
  CreateRectangle(40, 10, 10, 20, 20, 1, 0, 2, 100, kRed, kWhite, 0);
  CreateRectangle(40, 50, 10, 20, 20, 1, 0, 2, 100, kRed, kWhite, 0);
  CreateRectangle(41, 10, 10, 20, 20, 1, 0, 2, 100, kRed, kWhite, 0);
  calls.suppress = 1;
  Picture picture(100, 50);
  DrawAnnotationWholeDC(40, 1.0, 0, 0, 0, 0, 0, picture.dc());
  EXPECT_EQ((std::vector<std::string>{"Rectangle0", "Rectangle1"}), calls.pre);
  EXPECT_EQ(std::vector<std::string>{"Rectangle1"}, calls.post);
  EXPECT_EQ(kWhite, picture.at(20, 20));
  EXPECT_EQ(kRed, picture.at(60, 20));

  // From inside the callback the host paints another set and deletes an
  // object of this one: neither set takes the other's view, nothing breaks.
  calls = {};
  calls.otherKey = 41;
  calls.deleteId = 1;
  DrawAnnotation(40, 2.0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(1, IsAnnotation(40));
  CreateRectangle(40, 20, 20, 5, 5, 1, 0, 1, 100, 0, 0, 0);
  CreateRectangle(41, 20, 20, 5, 5, 1, 0, 1, 100, 0, 0, 0);
  // Set 40 kept its own scroll (0), set 41 got 7 from the nested draw.
  EXPECT_EQ("[RECTANGLE] 20 20 5 5 1 0 1 100 0 0 0", a.Records()[1]);
  EXPECT_EQ("[RECTANGLE] 27 27 5 5 1 0 1 100 0 0 0", b.Records()[1]);
  Seen = nullptr;
}

TEST(AnnotationDrawing, ThousandHighlightsAndNotesNeedNoHandlesOfTheirOwn) {
  Host host(22);
  for (int i = 0; i < 500; ++i) {
    CreateHilite(22, i % 50, i / 50, 10, 10, kRed, 0);
    CreateNotes(22, "n", i % 50, i / 50, 30, 30, 0xFFFF, 0xFFFF, 0, "Arial", 12, 0);
  }
  ASSERT_EQ(1000, IsAnnotation(22));
  EXPECT_EQ(0, CreateRectangle(22, 0, 0, 1, 1, 1, 0, 1, 100, 0, 0, 0) != 0 ? 1 : 0);
  EXPECT_EQ(1000, IsAnnotation(22));  // a full set takes no more
  HBITMAP mono = CreateBitmap(100, 100, 1, 1, nullptr);
  Picture picture(100, 100);
  // A leak of one handle per object and pass would pass 10,000 by far.
  for (int pass = 0; pass < 12; ++pass) {
    DrawAnnotationWholeDC(22, 1.0, 0, 0, 0, 0, 0, picture.dc());
    HardDrawAnnotation(22, mono);
  }
  DeleteObject(mono);
  std::vector<HBRUSH> brushes;
  for (int i = 0; i < 200; ++i) brushes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
  for (HBRUSH b : brushes) {
    EXPECT_NE(nullptr, b);
    DeleteObject(b);
  }
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

bool Near(COLORREF a, COLORREF b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(a), GetRValue(b)) < 40 && d(GetGValue(a), GetGValue(b)) < 40 &&
         d(GetBValue(a), GetBValue(b)) < 40;
}

TEST(AnnotationDrawing, PicturesLoadThroughEveryReader) {
  Host host(23);
  const char* files[] = {"anno-picture.png", "anno-picture.jpg", "anno-picture.tif",
                         "anno-picture.gif", "anno-picture.pcx"};
  int y = 0;
  for (const char* f : files) {
    CreateImage(23, 0, y, 32, 16, 0, Fixture(f).c_str(), 0);
    y += 20;
  }
  Picture picture(40, 100);
  DrawAnnotationWholeDC(23, 1.0, 0, 0, 0, 0, 0, picture.dc());
  picture.SavePng("pictures");
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Near(RGB(255, 0, 0), picture.at(6, i * 20 + 8))) << files[i];
    EXPECT_TRUE(Near(RGB(0, 0, 255), picture.at(26, i * 20 + 8))) << files[i];
  }
}

}  // namespace
}  // namespace kova::test
