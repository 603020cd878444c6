// DitherToBW: the tone curve, the four methods and the output's layout.
#include <gtest/gtest.h>

#include <vector>

#include "kova.h"
#include "support/dib_builder.h"

using namespace kova::test;

namespace {

// A 24-bit row of greys, left to right.
Dib GreyRow(std::vector<int> greys) {
  Dib dib = MakeDib(int(greys.size()), 1, 24);
  for (std::size_t x = 0; x < greys.size(); ++x)
    SetPixel(dib, int(x), 0, std::uint32_t(greys[x]) * 0x010101);
  return dib;
}

// The pixels of a 1-bit row as a string of 'B' and 'W'.
std::string Bits(const Dib& dib, int y) {
  std::string s;
  for (int x = 0; x < dib.header().biWidth; ++x) s += dib.pixel(x, y) ? 'W' : 'B';
  return s;
}

}  // namespace

TEST(DitherToBW, OutputIsABlackAndWhiteDib) {
  Dib dib = GreyRow({255, 0});
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.get()));
  h->biXPelsPerMeter = 1111;
  h->biYPelsPerMeter = 2222;
  GlobalUnlock(dib.get());
  Dib bw(DitherToBW(dib.get(), 0));
  ASSERT_TRUE(bw);
  auto o = bw.header();
  EXPECT_EQ(o.biSize, 40u);
  EXPECT_EQ(o.biBitCount, 1);
  EXPECT_EQ(o.biClrUsed, 0u);
  EXPECT_EQ(o.biSizeImage, 0u);
  EXPECT_EQ(o.biXPelsPerMeter, 1111);
  EXPECT_EQ(o.biYPelsPerMeter, 2222);
  auto table = bw.colors();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].rgbRed | table[0].rgbGreen | table[0].rgbBlue | table[0].rgbReserved, 0);
  EXPECT_EQ(table[1].rgbRed & table[1].rgbGreen & table[1].rgbBlue, 255);
  EXPECT_EQ(table[1].rgbReserved, 255);
  EXPECT_EQ(Bits(bw, 0), "WB");
}

TEST(DitherToBW, ThresholdFollowsTheToneCurve) {
  // Tones: 38 -> 1, 128 -> 89, 160 -> 138, 192 -> 204.
  Dib dib = GreyRow({38, 128, 160, 192, 255, 0});
  Dib bw(DitherToBW(dib.get(), 0));
  ASSERT_TRUE(bw);
  EXPECT_EQ(Bits(bw, 0), "BBWWWB");
  // Flags other than the three method bits change nothing.
  Dib same(DitherToBW(dib.get(), 8 | 0x10));
  EXPECT_EQ(Bits(same, 0), "BBWWWB");
}

TEST(DitherToBW, OrderedDitherUsesTheEightByEightMatrix) {
  Dib white = MakeDib(8, 8, 24);
  Dib dark = MakeDib(8, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      SetPixel(white, x, y, 0xFFFFFF);
      SetPixel(dark, x, y, 0x262626);  // grey 38, tone 1
    }
  for (int flags : {1, 3, 7}) {
    Dib bw(DitherToBW(white.get(), flags));
    ASSERT_TRUE(bw);
    // Tone 254 >> 2 = 63 is above every matrix value but the 63 at x 7 of
    // the top row.
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(Bits(bw, y), y == 7 ? "WWWWWWWB" : "WWWWWWWW") << flags << " row " << y;
    Dib black(DitherToBW(dark.get(), flags));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Bits(black, y), "BBBBBBBB");
  }
  // Mid tones: grey 128 (tone 89, 89 >> 2 = 22) is white where the matrix
  // holds less than 22. Top row, matrix column values for y = 0.
  Dib mid = MakeDib(8, 1, 24);
  for (int x = 0; x < 8; ++x) SetPixel(mid, x, 0, 0x808080);
  Dib bw(DitherToBW(mid.get(), 1));
  EXPECT_EQ(Bits(bw, 0), "WBWBWBWB");  // 0 48 12 60 3 51 15 63
}

TEST(DitherToBW, ErrorDiffusionSpreadsAlongTheRow) {
  // Grey 128 everywhere (tone 89). Floyd-Steinberg: 89, 89 + 623/16 = 127,
  // 89 + 889/16 = 144 (white), 89 - 777/16 = 41.
  Dib row = GreyRow({128, 128, 128, 128});
  Dib fs(DitherToBW(row.get(), 4));
  ASSERT_TRUE(fs);
  EXPECT_EQ(Bits(fs, 0), "BBWB");
  // Burkes: 89, 89 + 712/32 = 111, 89 + 1244/32 = 127, 89 + 1460/32 = 134.
  Dib burkes(DitherToBW(row.get(), 2));
  ASSERT_TRUE(burkes);
  EXPECT_EQ(Bits(burkes, 0), "BBBW");
  Dib burkesWins(DitherToBW(row.get(), 6));
  EXPECT_EQ(Bits(burkesWins, 0), "BBBW");
}

TEST(DitherToBW, RowsRunFromTheTopDown) {
  // Grey 160 (tone 138): the top pixel is white and its error, pushed down,
  // makes the bottom pixel black.
  Dib column = MakeDib(1, 2, 24);
  SetPixel(column, 0, 0, 0xA0A0A0);
  SetPixel(column, 0, 1, 0xA0A0A0);
  for (int flags : {2, 4}) {
    Dib bw(DitherToBW(column.get(), flags));
    ASSERT_TRUE(bw);
    EXPECT_EQ(Bits(bw, 1), "W") << flags;
    EXPECT_EQ(Bits(bw, 0), "B") << flags;
  }
}

TEST(DitherToBW, PaletteSourcesAndRefusals) {
  // 4 bits, high nibble first; an index beyond the table is black.
  Dib nibbles = MakeDib(3, 1, 4, {0x000000, 0xFFFFFF}, true);
  SetPixel(nibbles, 0, 0, 1);
  SetPixel(nibbles, 2, 0, 7);
  Dib bw4(DitherToBW(nibbles.get(), 0));
  ASSERT_TRUE(bw4);
  EXPECT_EQ(Bits(bw4, 0), "WBB");
  Dib eight = MakeDib(2, 1, 8, {0xFFFFFF, 0x202020});
  SetPixel(eight, 1, 0, 1);
  Dib bw8(DitherToBW(eight.get(), 0));
  ASSERT_TRUE(bw8);
  EXPECT_EQ(Bits(bw8, 0), "WB");

  EXPECT_EQ(DitherToBW(nullptr, 0), nullptr);
  EXPECT_EQ(DitherToBW(CheckerDib1(8, 8).get(), 0), nullptr);
  Dib sixteen = MakeDib(4, 4, 16);
  EXPECT_EQ(DitherToBW(sixteen.get(), 0), nullptr);
}
