// ReduceDib and the median-cut quantizer behind it, directly and on the
// read and write roads of the BMP codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// A 24-bit DIB of one colour.
Dib Flat24(int width, int height, std::uint32_t rgb) {
  Dib dib = MakeDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(dib, x, y, rgb);
  return dib;
}

// Runs ReduceDib on `dib` as a host does (locked pointer in, locked pointer
// out) and takes the result back as an unlocked handle.
short Reduce(Dib& dib, short bits, int dither, short paletteCount = 0,
             const PALETTEENTRY* palette = nullptr, short showErrors = 0,
             KOVA_PROGRESS progress = nullptr) {
  void* p = GlobalLock(dib.get());
  short s = ReduceDib(&p, bits, dither, paletteCount, palette, showErrors, 7, progress);
  HGLOBAL h = GlobalHandle(p);
  while (GlobalUnlock(h)) {
  }
  if (h != dib.get()) {
    dib.release();  // freed by ReduceDib
    dib = Dib(h);
  }
  return s;
}

std::uint32_t Rgb(const RGBQUAD& c) {
  return std::uint32_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

std::vector<int> progressSeen;
int stopAt = 1000;
short KOVA_CALLBACK Record(int percent, int userData) {
  EXPECT_EQ(userData, 7);
  progressSeen.push_back(percent);
  return percent >= stopAt ? 0 : 1;
}

}  // namespace

TEST(ReduceDib, UniformGreyGetsTheNearestCellCentre) {
  Dib dib = Flat24(5, 4, 0x646464);  // grey 100
  ASSERT_EQ(Reduce(dib, 8, 0), KOVA_OK);
  auto h = dib.header();
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(h.biXPelsPerMeter, 0);
  EXPECT_EQ(h.biSizeImage, 8u * 4);
  auto table = dib.colors();
  ASSERT_EQ(table.size(), 256u);
  EXPECT_EQ(Rgb(table[0]), 0x646664u);  // red 100, green 102, blue 100
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_EQ(Rgb(table[i]), 0u) << i;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dib.pixel(x, y), 0u);
}

TEST(ReduceDib, ExactPaletteColoursDitherToThemselves) {
  // Cell centres are palette colours exactly, so no error is ever diffused.
  const std::uint32_t colours[3] = {0x040204, 0xFCFEFC, 0x4C2A84};
  Dib plain = MakeDib(7, 5, 24);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) SetPixel(plain, x, y, colours[(x + 2 * y) % 3]);
  Dib dithered(CopyDIB(plain.get()));
  ASSERT_EQ(Reduce(plain, 8, 0), KOVA_OK);
  ASSERT_EQ(Reduce(dithered, 8, 1), KOVA_OK);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(plain.pixel(x, y), dithered.pixel(x, y));
      EXPECT_EQ(plain.rgb(x, y), colours[(x + 2 * y) % 3]);
    }
  // Three cells give three boxes; the rest of the table stays black.
  auto table = plain.colors();
  std::set<std::uint32_t> used(std::begin(colours), std::end(colours));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(used.count(Rgb(table[std::size_t(i)])));
  for (std::size_t i = 3; i < table.size(); ++i) EXPECT_EQ(Rgb(table[i]), 0u);
}

TEST(ReduceDib, EveryCellMapsToANearestPaletteColour) {
  // Many cells, so that every box is made; the inverse map must give each
  // cell a colour nearest to its centre by the weighted distance.
  Dib dib = MakeDib(64, 48, 24);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      SetPixel(dib, x, y, std::uint32_t(x * 4) << 16 | std::uint32_t(y * 5) << 8 | ((x * y) & 255));
  for (short bits : {4, 8}) {
    Dib work(CopyDIB(dib.get()));
    ASSERT_EQ(Reduce(work, bits, 0), KOVA_OK);
    auto table = work.colors();
    auto distance = [](const RGBQUAD& c, int r, int g, int b) {
      int dr = 2 * (c.rgbRed - r), dg = 3 * (c.rgbGreen - g), db = c.rgbBlue - b;
      return dr * dr + dg * dg + db * db;
    };
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        std::uint32_t c = dib.pixel(x, y);
        int r = int(c >> 16 >> 3) * 8 + 4, g = int(c >> 8 & 255) / 4 * 4 + 2,
            b = int(c & 255) / 8 * 8 + 4;
        int best = distance(table[0], r, g, b);
        for (const RGBQUAD& e : table) best = std::min(best, distance(e, r, g, b));
        if (distance(table[work.pixel(x, y)], r, g, b) != best && wrong++ < 3)
          ADD_FAILURE() << bits << " bits: pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ReduceDib, FourBitRowsPackTwoPixelsAByte) {
  Dib dib = MakeDib(3, 1, 24);
  SetPixel(dib, 0, 0, 0xFC0204);
  SetPixel(dib, 1, 0, 0x04FE04);
  SetPixel(dib, 2, 0, 0x0402FC);
  ASSERT_EQ(Reduce(dib, 4, 0), KOVA_OK);
  auto h = dib.header();
  ASSERT_EQ(h.biBitCount, 4);
  EXPECT_EQ(h.biClrUsed, 16u);
  EXPECT_EQ(h.biSizeImage, 4u);
  EXPECT_EQ(dib.rgb(0, 0), 0xFC0204u);
  EXPECT_EQ(dib.rgb(1, 0), 0x04FE04u);
  EXPECT_EQ(dib.rgb(2, 0), 0x0402FCu);
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib.get())) + 40 + 16 * 4;
  EXPECT_EQ(bytes[0], dib.pixel(0, 0) << 4 | dib.pixel(1, 0));
  EXPECT_EQ(bytes[1], dib.pixel(2, 0) << 4);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  GlobalUnlock(dib.get());
}

TEST(ReduceDib, SystemPaletteFallsBackToTheSixteenFixedColours) {
  // The test display keeps no system palette (32 bits per pixel).
  Dib dib = Flat24(4, 3, 0xFF0000);
  ASSERT_EQ(Reduce(dib, 0, 0), KOVA_OK);
  ASSERT_EQ(dib.header().biBitCount, 4);
  const std::uint32_t fixed[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                   0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  auto table = dib.colors();
  ASSERT_EQ(table.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Rgb(table[std::size_t(i)]), fixed[i]) << i;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dib.pixel(x, y), 12u);
}

TEST(ReduceDib, DitheringLimitsTheErrorAndSnakesAlongTheRows) {
  // In the 16 fixed colours, 255, 128, 0 becomes 128, 128, 0 (entry 6): a
  // red error of 127, of which 7/16 is 56, limited to 32.
  Dib row = MakeDib(2, 1, 24);
  SetPixel(row, 0, 0, 0xFF8000);
  SetPixel(row, 1, 0, 0x960000);  // red 150: +32 gives 182, nearer 128 than 255
  ASSERT_EQ(Reduce(row, 0, 1), KOVA_OK);
  EXPECT_EQ(row.pixel(0, 0), 6u);
  EXPECT_EQ(row.pixel(1, 0), 4u);  // unlimited, 206 would be 255, 0, 0 (entry 12)

  // The second row runs right to left: the error of its right pixel lifts
  // red 170 on its left to 202, which is nearer 255.
  Dib two = MakeDib(2, 2, 24);
  SetPixel(two, 0, 1, 0xAA0000);
  SetPixel(two, 1, 1, 0xFF8000);
  ASSERT_EQ(Reduce(two, 0, 1), KOVA_OK);
  EXPECT_EQ(two.pixel(0, 0), 0u);
  EXPECT_EQ(two.pixel(1, 0), 0u);
  EXPECT_EQ(two.pixel(1, 1), 6u);
  EXPECT_EQ(two.pixel(0, 1), 12u);
}

TEST(ReduceDib, CallerColoursAreTheOnlyOnesUsed) {
  const PALETTEENTRY palette[5] = {
      {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  Dib dib = GradientDib24(16, 9);
  for (int dither : {0, 1}) {
    Dib work(CopyDIB(dib.get()));
    ASSERT_EQ(Reduce(work, 4, dither, 5, palette), KOVA_OK);
    auto h = work.header();
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrImportant, 5u);
    auto table = work.colors();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(Rgb(table[std::size_t(i)]), std::uint32_t(palette[i].peRed) << 16 |
                                                palette[i].peGreen << 8 | palette[i].peBlue);
    for (std::size_t i = 5; i < 16; ++i) EXPECT_EQ(Rgb(table[i]), 0u);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x) EXPECT_LT(work.pixel(x, y), 5u);
  }
}

TEST(ReduceDib, ProgressFillsTheLastTwoThirds) {
  progressSeen.clear();
  stopAt = 1000;
  Dib row = GradientDib24(9, 1);
  ASSERT_EQ(Reduce(row, 8, 1, 0, nullptr, 0, Record), KOVA_OK);
  EXPECT_EQ(progressSeen, (std::vector<int>{33, 66}));

  progressSeen.clear();
  Dib tall = GradientDib24(4, 50);
  ASSERT_EQ(Reduce(tall, 8, 0, 0, nullptr, 0, Record), KOVA_OK);
  // A step of 50 x 3 / 25 = 6 rows: 9 reports per pass.
  ASSERT_EQ(progressSeen.size(), 18u);
  EXPECT_EQ(progressSeen.front(), 33);
  EXPECT_EQ(progressSeen[9], 66);
  EXPECT_LE(progressSeen.back(), 99);
}

TEST(ReduceDib, CancelKeepsWhatWasMapped) {
  // Bottom row white, top row white and black.
  Dib source = MakeDib(2, 2, 24);
  SetPixel(source, 0, 0, kWhite);
  SetPixel(source, 1, 0, kWhite);
  SetPixel(source, 0, 1, kWhite);
  Dib whole(CopyDIB(source.get()));
  ASSERT_EQ(Reduce(whole, 8, 0), KOVA_OK);
  ASSERT_NE(whole.pixel(0, 1), whole.pixel(1, 1));

  // Height 2: the counting pass reports 33 and 50, the mapping pass 66 first.
  stopAt = 66;
  progressSeen.clear();
  Dib mapping(CopyDIB(source.get()));
  ASSERT_EQ(Reduce(mapping, 8, 0, 0, nullptr, 0, Record), KOVA_OK);
  EXPECT_EQ(progressSeen, (std::vector<int>{33, 50, 66}));
  EXPECT_EQ(mapping.pixel(0, 0), whole.pixel(0, 0));
  EXPECT_EQ(mapping.pixel(1, 0), whole.pixel(1, 0));
  EXPECT_EQ(mapping.rgb(0, 0), 0xFCFEFCu);  // the cell centre of white
  EXPECT_EQ(mapping.pixel(0, 1), 0u);
  EXPECT_EQ(mapping.pixel(1, 1), 0u);
  auto mappedTable = mapping.colors(), wholeTable = whole.colors();
  ASSERT_EQ(mappedTable.size(), wholeTable.size());
  for (std::size_t i = 0; i < wholeTable.size(); ++i)
    EXPECT_EQ(Rgb(mappedTable[i]), Rgb(wholeTable[i]));

  // Cancelled while counting: a header, no colours, rows of 0.
  stopAt = 0;
  Dib counting(CopyDIB(source.get()));
  ASSERT_EQ(Reduce(counting, 8, 0, 0, nullptr, 0, Record), KOVA_OK);
  EXPECT_EQ(counting.header().biBitCount, 8);
  for (const RGBQUAD& c : counting.colors()) EXPECT_EQ(Rgb(c), 0u);
  EXPECT_EQ(counting.pixel(0, 0), 0u);
  stopAt = 1000;
}

TEST(ReduceDib, OnlyTwentyFourBitDibsAreReduced) {
  Dib dib = IndexDib8(4, 4, 10);
  HGLOBAL before = dib.get();
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(Reduce(dib, 8, 0, 0, nullptr, 1), KOVA_E_REDUCE);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Error Not a 24bit input Dib");
    EXPECT_EQ(seen[1].text, "Error converting 24 bit image to indexed image");
  }
  EXPECT_EQ(dib.get(), before);
  EXPECT_EQ(dib.header().biBitCount, 8);

  // Bad arguments and a header that promises more than the block holds.
  Dib flat = Flat24(4, 4, 0x123456);
  void* p = nullptr;
  EXPECT_EQ(ReduceDib(nullptr, 8, 0, 0, nullptr, 0, 0, nullptr), KOVA_E_REDUCE);
  EXPECT_EQ(ReduceDib(&p, 8, 0, 0, nullptr, 0, 0, nullptr), KOVA_E_REDUCE);
  EXPECT_EQ(Reduce(flat, 8, 0, 3, nullptr), KOVA_E_REDUCE);
  EXPECT_EQ(Reduce(flat, 24, 0), KOVA_E_REDUCE);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(flat.get()));
  h->biHeight = 400;
  GlobalUnlock(flat.get());
  EXPECT_EQ(Reduce(flat, 8, 0), KOVA_E_REDUCE);
  EXPECT_EQ(flat.header().biBitCount, 24);
}

TEST(ReduceDib, BmpReaderLeavesTheLastTwoThirdsToTheQuantizer) {
  std::vector<std::uint8_t> source = FixtureRgb("bmp-source.rgb");
  for (short target : {4, 8}) {
    progressSeen.clear();
    stopAt = 1000;
    Dib dib;
    ASSERT_EQ(
        rdbmpfiledib(Fixture("bmp-24.bmp").c_str(), target, 0, dib.out(), nullptr, 7, Record, 0),
        KOVA_OK);
    auto h = dib.header();
    EXPECT_EQ(h.biBitCount, target);
    EXPECT_EQ(h.biClrUsed, target == 8 ? 256u : 16u);
    // The copy reports up to 33; the quantizer's two passes follow; 100 ends.
    ASSERT_GE(progressSeen.size(), 3u);
    EXPECT_EQ(progressSeen.back(), 100);
    // A reader that did not scale its own reports would run back after them.
    EXPECT_NE(std::find(progressSeen.begin(), progressSeen.end(), 33), progressSeen.end());
    EXPECT_NE(std::find(progressSeen.begin(), progressSeen.end(), 66), progressSeen.end());
    for (std::size_t k = 1; k < progressSeen.size(); ++k)
      EXPECT_LE(progressSeen[k - 1], progressSeen[k]);
    if (target == 8) {
      // 91 pixels never need more than 256 boxes: each lands within a cell.
      for (int y = 0; y < h.biHeight; ++y)
        for (int x = 0; x < h.biWidth; ++x) {
          const std::uint8_t* p = &source[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
          std::uint32_t got = dib.rgb(x, y);
          EXPECT_NEAR(int(got >> 16), p[0], 8);
          EXPECT_NEAR(int(got >> 8 & 255), p[1], 8);
          EXPECT_NEAR(int(got & 255), p[2], 8);
        }
    }
  }
}

TEST(ReduceDib, BmpReaderMapsToTheCallersPalette) {
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[4];
  } lp = {{0x300, 5, {{0, 0, 0, 0}}},
          {{255, 255, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}};
  HPALETTE palette = CreatePalette(&lp.head);
  ASSERT_NE(palette, nullptr);
  Dib dib;
  ASSERT_EQ(rdbmpfiledib(Fixture("bmp-24.bmp").c_str(), 4, 1, dib.out(), palette, 0, nullptr, 0),
            KOVA_OK);
  DeleteObject(palette);
  auto h = dib.header();
  ASSERT_EQ(h.biBitCount, 4);
  auto table = dib.colors();
  EXPECT_EQ(Rgb(table[1]), kWhite);
  EXPECT_EQ(Rgb(table[4]), 0x0000FFu);
  for (std::size_t i = 5; i < 16; ++i) EXPECT_EQ(Rgb(table[i]), 0u);
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) EXPECT_LT(dib.pixel(x, y), 5u);
}

TEST(ReduceDib, BmpWriterStoresTargetZeroInTheFixedColours) {
  Dib dib = GradientDib24(10, 6);
  std::vector<char> buffer(4096);
  int size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 0, dib.get(), 0, nullptr, 0), KOVA_OK);
  Dib back;
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(back.header().biBitCount, 4);
  auto table = back.colors();
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ(Rgb(table[7]), 0xC0C0C0u);
  EXPECT_EQ(Rgb(table[15]), kWhite);
  std::string path = Written("colour-target0.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 0, dib.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, back);
}

TEST(ReduceDib, BmpWriterReducesPaletteDibsByTheirOwnRoads) {
  // 8 bits to 4: the 16-colour reduction with Floyd-Steinberg, no median cut.
  Dib eight = IndexDib8(11, 5, 60);
  Dib expected(ImgReduceColors(eight.get(), 16, KOVA_FLOYD_STEINBERG));
  ASSERT_TRUE(expected);
  std::vector<char> buffer(4096);
  int size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 4, eight.get(), 0, nullptr, 0), KOVA_OK);
  Dib back;
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(back.header().biBitCount, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_EQ(back.rgb(x, y), expected.rgb(x, y));

  // 4 bits at target 0: widened, then into the fixed colours, dithered.
  Dib four = MakeDib(6, 3, 4, {0xFF0000, 0x00FF00, 0x123456});
  SetPixel(four, 1, 1, 1);
  SetPixel(four, 2, 2, 2);
  size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 0, four.get(), 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(back.header().biBitCount, 4);
  EXPECT_EQ(Rgb(back.colors()[9]), 0x0000FFu);
  EXPECT_EQ(back.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(back.rgb(1, 1), 0x00FF00u);
}

TEST(ReduceDib, PixelsFollowATrueColourDibsTable) {
  // A 24-bit DIB may carry a table; its pixels come after it.
  Dib dib = MakeDib(3, 2, 24, {0x00FF00, 0x0000FF}, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(dib, x, y, 0xFF0000);
  Dib grey(ColorToGrayscale(dib.get()));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey.pixel(2, 1), 76u);
  Dib bw(DitherToBW(dib.get(), 0));
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw.pixel(0, 0), 0u);  // red: grey 76, tone 37, black
  Dib four(ImgReduceColors(dib.get(), 16, 0));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.rgb(1, 1), 0xF80000u);
  ASSERT_EQ(Reduce(dib, 4, 0), KOVA_OK);
  EXPECT_EQ(dib.rgb(2, 0), 0xFC0204u);
}

TEST(ReduceDib, BitmapsAreReducedOnTheirWayBack) {
  // A 32-bit screen bitmap is read at 24 bits and reduced by the median cut
  // (target 8), or into the 16 fixed colours, dithered (target 0).
  Dib gradient = GradientDib24(21, 13);
  void* locked = GlobalLock(gradient.get());
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(DibtoDdb(locked, &bitmap, &palette), KOVA_OK);
  GlobalUnlock(gradient.get());
  for (short target : {8, 0}) {
    Dib expected(CopyDIB(gradient.get()));
    ASSERT_EQ(Reduce(expected, target, 0), KOVA_OK);
    void* out = nullptr;
    ASSERT_EQ(DdbtoDib(bitmap, palette, target, 0, &out, 0, nullptr, 0, 0, nullptr), KOVA_OK);
    HGLOBAL h = GlobalHandle(out);
    GlobalUnlock(h);
    Dib back(h);
    auto b = back.header();
    EXPECT_EQ(b.biBitCount, target == 8 ? 8 : 4);
    EXPECT_EQ(b.biClrUsed, target == 8 ? 256u : 16u);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) ASSERT_EQ(back.rgb(x, y), expected.rgb(x, y)) << target;
  }
  DeleteObject(bitmap);
}
