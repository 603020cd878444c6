// The depth conversions and GrayDIB, and depth matching as the readers use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kova.h"
#include "support/address_space.h"
#include "support/dib_builder.h"

using namespace kova::test;

TEST(DepthConversion, WideningKeepsEveryColour) {
  Dib one = CheckerDib1(9, 3);
  Dib four = MakeDib(7, 3, 4, {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) SetPixel(four, x, y, std::uint32_t((x + 2 * y) % 5));
  Dib eight = IndexDib8(5, 4, 200);
  struct Case {
    const char* name;
    const Dib& source;
    HGLOBAL(KOVA_API* convert)(HGLOBAL);
    int bits;
  };
  for (const Case& c : {Case{"1to4", one, DIB1to4, 4}, Case{"1To8", one, DIB1To8, 8},
                        Case{"1To24", one, DIB1To24, 24}, Case{"4To8", four, DIB4To8, 8},
                        Case{"4To24", four, DIB4To24, 24}, Case{"8To24", eight, DIB8To24, 24}}) {
    Dib out(c.convert(c.source.get()));
    ASSERT_TRUE(out) << c.name;
    auto h = out.header();
    auto src = c.source.header();
    EXPECT_EQ(h.biBitCount, c.bits) << c.name;
    EXPECT_EQ(h.biWidth, src.biWidth) << c.name;
    for (int y = 0; y < src.biHeight; ++y)
      for (int x = 0; x < src.biWidth; ++x)
        ASSERT_EQ(out.rgb(x, y), c.source.rgb(x, y)) << c.name << " at " << x << "," << y;
  }
}

TEST(DepthConversion, TablesAndCountsOfTheWidenedDibs) {
  Dib one = MakeDib(9, 1, 1, {0xFF0000, 0x00FF00});
  Dib four(DIB1to4(one.get()));
  auto h = four.header();
  EXPECT_EQ(h.biClrUsed, 16u);
  EXPECT_EQ(h.biClrImportant, 2u);
  EXPECT_EQ(four.colors()[1].rgbGreen, 0xFF);
  EXPECT_EQ(four.colors()[2].rgbRed, 0);  // the rest is black
  Dib eight(DIB4To8(four.get()));
  EXPECT_EQ(eight.header().biClrUsed, 256u);
  EXPECT_EQ(eight.header().biClrImportant, 16u);
}

TEST(DepthConversion, SixteenAndThirtyTwoBitsToTwentyFour) {
  Dib sixteen = MakeDib(2, 1, 16);
  SetPixel(sixteen, 0, 0, 0x7C00);  // full red in 5-5-5
  SetPixel(sixteen, 1, 0, 0x03E0 | 0x0010);
  Dib out(DIB16To24(sixteen.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(out.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(out.rgb(1, 0), 0x00FF84u);
  Dib wide = MakeDib(3, 2, 32);
  SetPixel(wide, 2, 1, 0x123456);
  Dib narrow(DIB32To24(wide.get()));
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow.rgb(2, 1), 0x123456u);

  // Bit fields: the masks after the header say where each colour is; a
  // field of fewer than 8 bits repeats its bits, a wider one keeps its top 8.
  auto bitFields = [](int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                      std::uint32_t pixel) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 12 + 4);
    auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
    *reinterpret_cast<BITMAPINFOHEADER*>(p) = {40, 1, 1, 1, WORD(bits), BI_BITFIELDS,
                                               4,  0, 0, 0, 0};
    std::uint32_t fields[4] = {r, g, b, pixel};
    std::memcpy(p + 40, fields, sizeof fields);
    GlobalUnlock(h);
    Dib source(h);
    Dib out(bits == 16 ? DIB16To24(source.get()) : DIB32To24(source.get()));
    return out ? out.rgb(0, 0) : 0xDEADu;
  };
  EXPECT_EQ(bitFields(16, 0x0F00, 0x00F0, 0x000F, 0x0F80), 0xFF8800u);
  EXPECT_EQ(bitFields(16, 0xF800, 0x07E0, 0x001F, 0x0821), 0x080408u);
  EXPECT_EQ(bitFields(32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0x3FF80001), 0xFF8000u);
  EXPECT_EQ(bitFields(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0x00332211), 0x112233u);
}

TEST(DepthConversion, DiffusionToOneBit) {
  Dib grey = MakeDib(2, 1, 24);
  SetPixel(grey, 0, 0, 0x808080);  // v = 32768: white
  SetPixel(grey, 1, 0, 0x7F7F7F);  // v = 32512, but it receives the error of pixel 0
  std::vector<std::uint8_t> before(grey.size());
  std::memcpy(before.data(), GlobalLock(grey.get()), before.size());
  GlobalUnlock(grey.get());
  Dib bw(DIB24To1(grey.get()));
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw.header().biClrUsed, 2u);
  EXPECT_EQ(bw.pixel(0, 0), 1u);
  EXPECT_EQ(bw.pixel(1, 0), 0u);  // 127 + (128 - 255) * 3 / 8 = 80: black
  // The caller's DIB is untouched although the diffusion writes its input.
  EXPECT_EQ(std::memcmp(GlobalLock(grey.get()), before.data(), before.size()), 0);
  GlobalUnlock(grey.get());

  Dib single = MakeDib(1, 1, 24);
  SetPixel(single, 0, 0, 0x7F7F7F);
  Dib dark(DIB24To1(single.get()));
  EXPECT_EQ(dark.pixel(0, 0), 0u);
  Dib fromEight(DIB8To1(IndexDib8(4, 4, 4).get()));
  EXPECT_TRUE(fromEight);
}

namespace {

// The whole block of a DIB, byte for byte.
std::vector<std::uint8_t> BlockOf(const Dib& d) {
  std::vector<std::uint8_t> b(d.size());
  std::memcpy(b.data(), GlobalLock(d.get()), b.size());
  GlobalUnlock(d.get());
  return b;
}

// Thresholding with error diffusion as the conversions state it, done the
// plain way on a whole 24-bit copy: 3/8 of each channel's error to the
// right, 3/8 to the row stored next, 1/4 to the pixel right of that, each
// result clamped to 0-255.
std::vector<int> Diffused(const Dib& source) {
  auto h = source.header();
  int w = h.biWidth, rows = h.biHeight;
  std::vector<int> v(std::size_t(w) * rows * 3), out(std::size_t(w) * rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = source.rgb(x, y);
      int* p = &v[(std::size_t(y) * w + x) * 3];
      p[0] = int(c & 255), p[1] = int(c >> 8 & 255), p[2] = int(c >> 16);
    }
  auto add = [&](int x, int y, int c, int e) {
    if (x >= w || y >= rows) return;
    int& t = v[(std::size_t(y) * w + x) * 3 + c];
    t = std::min(255, std::max(0, t + e));
  };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      int* p = &v[(std::size_t(y) * w + x) * 3];
      bool white = 77 * p[2] + 151 * p[1] + 28 * p[0] >= 32768;
      out[std::size_t(y) * w + x] = white ? 1 : 0;
      for (int c = 0; c < 3; ++c) {
        int e = p[c] - (white ? 255 : 0);
        add(x + 1, y, c, e * 3 / 8);
        add(x, y + 1, c, e * 3 / 8);
        if (x + 1 < w) add(x + 1, y + 1, c, e / 4);
      }
    }
  return out;
}

}  // namespace

// The conversions through several depths, made in one pass, give what
// their steps give, byte for byte; the ones to 1 bit diffuse as stated.
TEST(DepthConversion, OnePassConversionsEqualTheirSteps) {
  Dib one = MakeDib(13, 5, 1, {0x102030, 0xF0E0D0});
  Dib oneShort = MakeDib(9, 3, 1, {0x405060}, true);  // a table of one entry
  for (const Dib* d : {&one, &oneShort})
    for (int y = 0; y < d->header().biHeight; ++y)
      for (int x = 0; x < d->header().biWidth; ++x)
        SetPixel(*d, x, y, std::uint32_t((x * y + x) % 2));
  Dib four = MakeDib(11, 6, 4, {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0xFFFFFF});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) SetPixel(four, x, y, std::uint32_t((x + 3 * y) % 6));
  Dib eight = IndexDib8(17, 9, 256);
  Dib wide = GradientDib24(23, 7);
  for (const Dib* d : {&one, &oneShort}) {
    Dib four1(DIB1to4(d->get()));
    Dib eight1(DIB4To8(four1.get()));
    EXPECT_EQ(BlockOf(Dib(DIB1To8(d->get()))), BlockOf(eight1));
    EXPECT_EQ(BlockOf(Dib(DIB1To24(d->get()))), BlockOf(Dib(DIB8To24(eight1.get()))));
  }
  EXPECT_EQ(BlockOf(Dib(DIB4To24(four.get()))),
            BlockOf(Dib(DIB8To24(Dib(DIB4To8(four.get())).get()))));
  struct Case {
    const char* name;
    const Dib& source;
    HGLOBAL(KOVA_API* convert)(HGLOBAL);
  };
  for (const Case& c :
       {Case{"24To1", wide, DIB24To1}, Case{"8To1", eight, DIB8To1}, Case{"4To1", four, DIB4To1}}) {
    Dib bw(c.convert(c.source.get()));
    ASSERT_TRUE(bw) << c.name;
    auto want = Diffused(c.source);
    auto h = bw.header();
    for (int y = 0; y < h.biHeight; ++y)
      for (int x = 0; x < h.biWidth; ++x)
        ASSERT_EQ(int(bw.pixel(x, y)), want[std::size_t(y) * h.biWidth + x])
            << c.name << " at " << x << "," << y;
  }
}

TEST(DepthConversion, GreyCopies) {
  Dib colour = MakeDib(2, 1, 24);
  SetPixel(colour, 0, 0, 0xFF0000);
  SetPixel(colour, 1, 0, 0xFFFFFF);
  Dib grey(GrayDIB(colour.get()));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey.header().biBitCount, 8);
  EXPECT_EQ(grey.header().biXPelsPerMeter, 2953);
  EXPECT_EQ(grey.pixel(0, 0), 76u);
  EXPECT_EQ(grey.pixel(1, 0), 255u);
  EXPECT_EQ(grey.rgb(0, 0), 0x4C4C4Cu);
  Dib four = MakeDib(2, 1, 4, {0xFF0000, 0xFFFFFF});
  Dib greyFour(GrayDIB(four.get()));
  EXPECT_EQ(greyFour.colors()[0].rgbRed, 76);
  EXPECT_EQ(greyFour.colors()[0].rgbBlue, 76);
}

TEST(DepthConversion, WrongSourcesGiveNull) {
  Dib four = MakeDib(4, 4, 4);
  Dib eight = MakeDib(4, 4, 8);
  EXPECT_EQ(DIB8To24(four.get()), nullptr);
  EXPECT_EQ(DIB4To8(eight.get()), nullptr);
  EXPECT_EQ(DIB1to4(eight.get()), nullptr);
  EXPECT_EQ(DIB32To24(eight.get()), nullptr);
  EXPECT_EQ(DIB24To1(nullptr), nullptr);
  Dib liar = MakeDib(4, 4, 8);
  static_cast<BITMAPINFOHEADER*>(GlobalLock(liar.get()))->biWidth = 0x40000000;
  GlobalUnlock(liar.get());
  EXPECT_EQ(DIB8To24(liar.get()), nullptr);
}

TEST(DepthMatching, ReadersDeliverTheDepthAsked) {
  Dib eight = IndexDib8(6, 5, 30);
  std::vector<char> file(4096);
  int size = int(file.size());
  ASSERT_EQ(wrbmpstreamdib(file.data(), &size, 8, eight.get(), 0, nullptr, 0), KOVA_OK);
  for (short target : {1, 8, 24, 0, 16, 32}) {
    Dib out;
    ASSERT_EQ(rdbmpstreamdib(file.data(), size, target, 0, out.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << target;
    int want = target == 1 || target == 24 ? target : 8;
    EXPECT_EQ(out.header().biBitCount, want) << target;
    if (want == 24) {
      EXPECT_EQ(out.rgb(3, 2), eight.rgb(3, 2));
    }
  }
}

TEST(DepthMatching, AConversionThatYieldsNothingIsAnAllocationFailure) {
  // A 1-bit picture of 512 KB read at 24 bits: the picture fits in what is
  // left of memory, its widened copies do not.
  Dib one = CheckerDib1(4096, 1024);
  std::vector<char> file(600 * 1024);
  int size = int(file.size());
  ASSERT_EQ(wrbmpstreamdib(file.data(), &size, 1, one.get(), 0, nullptr, 0), KOVA_OK);
  short status;
  HGLOBAL dib = nullptr;
  {
    AddressSpaceHog hog(1536 * 1024);
    status = rdbmpstreamdib(file.data(), size, 24, 0, &dib, nullptr, 0, nullptr, 0);
  }
  EXPECT_EQ(status, KOVA_E_DIB_ALLOC);
  // The caller still receives the picture, as it was decoded.
  ASSERT_NE(dib, nullptr);
  Dib decoded(dib);
  EXPECT_EQ(decoded.header().biBitCount, 1);
  EXPECT_EQ(decoded.rgb(1, 0), one.rgb(1, 0));
  // With memory to spare the same read succeeds.
  Dib wide;
  ASSERT_EQ(rdbmpstreamdib(file.data(), size, 24, 0, wide.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(wide.header().biBitCount, 24);
}

TEST(DibLayout, PixelsFollowTheTableAndStrayIndicesAreBlack) {
  // A 24-bit DIB that carries a three-entry table: its pixels come after it.
  Dib wide = MakeDib(3, 2, 24, {0x111111, 0x222222, 0x333333}, true);
  SetPixel(wide, 0, 0, 0xABCDEF);
  SetPixel(wide, 2, 1, 0x123456);
  Dib copy(DIB24To1(wide.get()));
  ASSERT_TRUE(copy);
  std::vector<char> file(512);
  int size = int(file.size());
  ASSERT_EQ(wrbmpstreamdib(file.data(), &size, 24, wide.get(), 0, nullptr, 0), KOVA_OK);
  Dib back;
  ASSERT_EQ(rdbmpstreamdib(file.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(back.header().biClrUsed, 3u);
  EXPECT_EQ(back.rgb(0, 0), 0xABCDEFu);
  EXPECT_EQ(back.rgb(2, 1), 0x123456u);
  Dib crop(CropDIB(wide.get(), 2, 1, 1, 1));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop.rgb(0, 0), 0x123456u);

  // Index 5 of a two-entry table has no colour: black.
  Dib stray = MakeDib(2, 1, 8, {0xFFFFFF, 0xFF0000}, true);
  SetPixel(stray, 0, 0, 1);
  SetPixel(stray, 1, 0, 5);
  Dib rgb(DIB8To24(stray.get()));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb.rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(rgb.rgb(1, 0), 0u);
}
