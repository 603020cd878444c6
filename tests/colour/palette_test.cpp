// The colour module's exports: reductions over the RGB555 median cut and the
// fixed palettes with their lookup resources, grey copies, widening, CVTDIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"

using namespace kova::test;

namespace {

// Packs an entry as 0xRRGGBB so tables compare directly with hex literals. rgbReserved is dropped,
// so these tests say nothing about its value.
std::uint32_t Rgb(const RGBQUAD& c) {
  return std::uint32_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

Dib Flat24(int width, int height, std::uint32_t rgb) {
  Dib dib = MakeDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(dib, x, y, rgb);
  return dib;
}

// The position in this list is the palette index the pixel tests expect: 8 is mid grey, 9 pure
// blue, 15 white. Reordering it breaks those literals as well as the table check.
const std::uint32_t kFixed16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                    0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                    0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// A raw-data resource of the library, as 32768 words.
std::vector<std::uint16_t> Lookup(const char* name) {
  // GetModuleHandleA finds a module already loaded in the process and does not load one. If the
  // resource is missing the result is an empty vector, so callers assert the size before they
  // index into it.
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  HRSRC r = FindResourceA(module, name, "RAWDATA");
  if (r == nullptr) return {};
  // SizeofResource counts bytes, so a full table of 32768 words is 65536 bytes.
  std::vector<std::uint16_t> words(SizeofResource(module, r) / 2);
  std::memcpy(words.data(), LockResource(LoadResource(module, r)), words.size() * 2);
  return words;
}

// Squared distance is enough because results are compared with each other and no root is needed.
// The largest value, 3 x 255 x 255 = 195075, fits an int.
int Distance(std::uint32_t a, int r, int g, int b) {
  int dr = int(a >> 16) - r, dg = int(a >> 8 & 255) - g, db = int(a & 255) - b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

TEST(FixedPalettes, TablesHoldTheStatedColours) {
  Dib dib = GradientDib24(8, 8);
  Dib four(ReduceColorToColor(dib.get(), 16, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(four);
  auto t16 = four.colors();
  ASSERT_EQ(t16.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Rgb(t16[std::size_t(i)]), kFixed16[i]) << i;

  // Asking for 200 colours still yields the whole 256-entry table: the count selects the palette
  // and does not trim it.
  Dib eight(ReduceColorToColor(dib.get(), 200, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(eight);
  auto t256 = eight.colors();
  ASSERT_EQ(t256.size(), 256u);
  struct Entry {
    int index;
    std::uint32_t rgb;
  };
  // Spot checks spread over the table. Entries 245 and 255 are both white, so a colour can have
  // more than one valid index.
  for (Entry e :
       {Entry{1, 0xC00000}, Entry{8, 0xC0DCC0}, Entry{9, 0xA4C8F0}, Entry{16, 0xF4BDAA},
        Entry{39, 0xF3ABAD}, Entry{63, 0xEE8688}, Entry{134, 0xD61F23}, Entry{135, 0xB0401A},
        Entry{179, 0x8B1417}, Entry{197, 0x303030}, Entry{205, 0xEEEEEE}, Entry{229, 0xF9D0D1},
        Entry{236, 0xFFFBF0}, Entry{237, 0xA0A0A4}, Entry{245, 0xFFFFFF}, Entry{255, 0xFFFFFF}})
    EXPECT_EQ(Rgb(t256[std::size_t(e.index)]), e.rgb) << e.index;
}

// Checks both lookup resources by brute force. For each RGB555 code it finds the smallest distance
// to any palette entry and requires the entry named by the resource to be equally near.
TEST(FixedPalettes, LookupResourcesNameTheNearestColour) {
  Dib dib = GradientDib24(2, 2);
  Dib eight(ReduceColorToColor(dib.get(), 256, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(eight);
  std::vector<std::uint32_t> t256;
  // The 256-colour palette is read back from a reduced picture, so the lookup is judged against
  // the table the library really writes.
  for (const RGBQUAD& c : eight.colors()) t256.push_back(Rgb(c));
  std::vector<std::uint32_t> t16(std::begin(kFixed16), std::end(kFixed16));

  struct Table {
    const char* name;
    // A reference member, so t16 and t256 must outlive the loop below.
    const std::vector<std::uint32_t>& palette;
  };
  for (Table t : {Table{"LKUP16", t16}, Table{"LKUP256", t256}}) {
    std::vector<std::uint16_t> map = Lookup(t.name);
    ASSERT_EQ(map.size(), 32768u) << t.name;
    EXPECT_EQ(map[0], 0) << t.name;
    int wrong = 0;
    for (int code = 0; code < 32768; ++code) {
      // Red sits in the top five bits, blue in the lowest. Each part is scaled by 8, so a channel
      // runs from 0 to 248: code 32767 stands for 248, 248, 248, which is still nearest to white.
      int r = (code >> 10) * 8, g = (code >> 5 & 31) * 8, b = (code & 31) * 8;
      int best = Distance(t.palette[0], r, g, b);
      for (std::uint32_t c : t.palette) best = std::min(best, Distance(c, r, g, b));
      // Must come before the distance check, which uses this value as an index into the palette.
      ASSERT_LT(map[std::size_t(code)], t.palette.size());
      // Distances are compared rather than indices, so ties and duplicate entries pass. The
      // counter rises on every mismatch, but messages stop after the first three.
      if (Distance(t.palette[map[std::size_t(code)]], r, g, b) != best && wrong++ < 3)
        ADD_FAILURE() << t.name << " code " << code << " -> " << map[std::size_t(code)];
    }
    EXPECT_EQ(wrong, 0) << t.name;
  }
  EXPECT_EQ(Lookup("LKUP16")[32767], 15);
}

TEST(FixedPalettes, PixelsMapThroughTheLookup) {
  std::vector<std::uint16_t> map = Lookup("LKUP256");
  ASSERT_EQ(map.size(), 32768u);
  // Neither side is a multiple of four: a 24-bit row has 69 bytes padded to 72, an 8-bit row 23
  // padded to 24. A slip in the row stride would show up from the second row on.
  Dib dib = GradientDib24(23, 17);
  Dib out(ImgReduceColors(dib.get(), 256, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(out);
  EXPECT_EQ(out.header().biBitCount, 8);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      std::uint32_t c = dib.pixel(x, y);
      // Keeps the top five bits of each channel. For 0x0A0AFA that is 1, 1, 31, so the code is
      // 1024 + 32 + 31 = 1087.
      int code = int(c >> 19 & 31) << 10 | int(c >> 11 & 31) << 5 | int(c >> 3 & 31);
      EXPECT_EQ(out.pixel(x, y), map[std::size_t(code)]);
    }

  // A pixel 10, 10, 250 is entry 9 (0, 0, 255) of the 16 colours.
  Dib blue = Flat24(3, 1, 0x0A0AFA);
  Dib four(ImgReduceColors(blue.get(), 16, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.header().biBitCount, 4);
  // Pixels 0 and 2 sit in different bytes of the 4-bit row, so both bytes are checked.
  EXPECT_EQ(four.pixel(0, 0), 9u);
  EXPECT_EQ(four.pixel(2, 0), 9u);

  // A 4-bit picture goes onto the fixed palette through its own table.
  Dib nibbles = MakeDib(2, 1, 4, {0x0A0AFA, 0xFEFEFE});
  // Pixel 0 gets the near-white entry and pixel 1 keeps index 0, the blue. The expected 15 and 9
  // differ from the source indices, which shows that colours are matched and indices are not
  // copied.
  SetPixel(nibbles, 0, 0, 1);
  Dib mapped(ReduceColorToColor(nibbles.get(), 16, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped.pixel(0, 0), 15u);
  EXPECT_EQ(mapped.pixel(1, 0), 9u);
}

TEST(FixedPalettes, DiffusionCarriesTheErrorRightAndDown) {
  // Grey 60 is nearest black; its error lifts the next pixel to grey 86,
  // which is nearest 128, 128, 128 (entry 8).
  Dib row = Flat24(2, 1, 0x3C3C3C);
  Dib plain(ReduceColorToColor(row.get(), 16, KOVA_FIXED_PALETTE));
  // The right neighbour receives 7/16 of the error: 60 x 7 / 16 = 26, and 60 + 26 = 86. Greys
  // switch from black to entry 8 around 64, so the undiffused 60 stays black.
  Dib diffused(ReduceColorToColor(row.get(), 16, KOVA_FIXED_PALETTE | KOVA_FLOYD_STEINBERG));
  ASSERT_TRUE(plain && diffused);
  EXPECT_EQ(plain.pixel(0, 0), 0u);
  EXPECT_EQ(plain.pixel(1, 0), 0u);
  EXPECT_EQ(diffused.pixel(0, 0), 0u);
  EXPECT_EQ(diffused.pixel(1, 0), 8u);

  // Rows run from the top of the picture: the top pixel is black and sends
  // 5/16 of its error down, which makes the bottom pixel grey 78 (entry 8).
  Dib column = Flat24(1, 2, 0x3C3C3C);
  Dib down(ReduceColorToColor(column.get(), 16, KOVA_FIXED_PALETTE | KOVA_BURKES));
  ASSERT_TRUE(down);
  // y counts from the bottom row of the picture, so y 1 is the top pixel, the one handled first.
  EXPECT_EQ(down.pixel(0, 1), 0u);
  EXPECT_EQ(down.pixel(0, 0), 8u);
}

TEST(MedianCut555, FewColoursGiveOneBoxEach) {
  // Every channel is a multiple of 8, so cutting to five bits loses nothing and the colours can be
  // expected back exactly.
  const std::uint32_t colours[5] = {0x102030, 0xF80008, 0x00F800, 0x4040C0, 0xE8E8E8};
  Dib dib = MakeDib(10, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) SetPixel(dib, x, y, colours[(x + y) % 5]);
  Dib out(ImgReduceColors(dib.get(), 16, 0));
  ASSERT_TRUE(out);
  auto h = out.header();
  EXPECT_EQ(h.biBitCount, 4);
  EXPECT_EQ(h.biClrUsed, 0u);
  auto table = out.colors();
  ASSERT_EQ(table.size(), 16u);
  // A set, because the order in which the boxes land in the table is not part of the check.
  std::set<std::uint32_t> first5;
  for (int i = 0; i < 5; ++i) first5.insert(Rgb(table[std::size_t(i)]));
  EXPECT_EQ(first5, std::set<std::uint32_t>(std::begin(colours), std::end(colours)));
  for (std::size_t i = 5; i < 16; ++i) EXPECT_EQ(Rgb(table[i]), 0u);
  // Compared as colours through the table, since the index given to each colour is left open.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(out.rgb(x, y), colours[(x + y) % 5]);
}

TEST(MedianCut555, MeansAreMultiplesOfEight) {
  Dib white = Flat24(4, 4, 0xFFFFFF);
  // 255 becomes 31 in five bits and 31 x 8 = 248, so even pure white comes back as 0xF8 per
  // channel.
  Dib out(ReduceColorToColor(white.get(), 16, 0));
  ASSERT_TRUE(out);
  EXPECT_EQ(Rgb(out.colors()[0]), 0xF8F8F8u);

  // Two codes in one box: (0 + 5) / 2 = 2 in 5 bits, so 16 in 8 bits.
  Dib two = MakeDib(4, 1, 24);
  SetPixel(two, 1, 0, 0x282828);  // code 5, 5, 5
  SetPixel(two, 2, 0, 0xF8F8F8);
  SetPixel(two, 3, 0, 0xF8F8F8);
  // The codes are 0, 5, 31, 31 from left to right, pixel 0 being left black. Two boxes split them
  // into the dark pair and the light pair.
  Dib cut(ReduceColorToColor(two.get(), 2, 0));
  ASSERT_TRUE(cut);
  EXPECT_EQ(Rgb(cut.colors()[0]), 0x101010u);
  EXPECT_EQ(Rgb(cut.colors()[1]), 0xF8F8F8u);
  EXPECT_EQ(cut.pixel(0, 0), 0u);
  EXPECT_EQ(cut.pixel(1, 0), 0u);
  EXPECT_EQ(cut.pixel(3, 0), 1u);
}

TEST(MedianCut555, NoColoursAskedGiveOneBoxOrTheSixteenFixedOnes) {
  // One box holds every code: (5 + 3 x 31) / 4 = 24 in 5 bits, 192 in 8.
  Dib two = MakeDib(4, 1, 24);
  SetPixel(two, 0, 0, 0x282828);
  for (int x = 1; x < 4; ++x) SetPixel(two, x, 0, 0xF8F8F8);
  // The mean is weighted by pixel count: 98 / 4 is cut to 24. The output is still a 4-bit picture,
  // with the other fifteen entries black.
  Dib one(ReduceColorToColor(two.get(), 0, 0));
  ASSERT_TRUE(one);
  EXPECT_EQ(one.header().biBitCount, 4);
  EXPECT_EQ(Rgb(one.colors()[0]), 0xC0C0C0u);
  for (std::size_t i = 1; i < one.colors().size(); ++i) EXPECT_EQ(Rgb(one.colors()[i]), 0u);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(one.pixel(x, 0), 0u) << x;
  Dib fixed(ReduceColorToColor(two.get(), 0, KOVA_FIXED_PALETTE));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed.header().biBitCount, 4);
  EXPECT_EQ(Rgb(fixed.colors()[15]), 0xFFFFFFu);
  EXPECT_EQ(fixed.rgb(0, 0), 0x000000u);  // 40, 40, 40 is nearest to black
  EXPECT_EQ(fixed.rgb(1, 0), 0xFFFFFFu);
}

TEST(MedianCut555, AFlatPictureKeepsItsColourWhateverItsSize) {
  // 65,536 pixels of one colour: a 16-bit counter would have wrapped to 0.
  Dib flat = Flat24(256, 256, 0xC86432);
  Dib out(ImgReduceColors(flat.get(), 16, 0));
  ASSERT_TRUE(out);
  // Each channel is cut to a multiple of 8: 200 stays 200, 100 becomes 96 and 50 becomes 48.
  EXPECT_EQ(Rgb(out.colors()[0]), 0xC86030u);
  EXPECT_EQ(out.pixel(0, 0), 0u);
  EXPECT_EQ(out.pixel(255, 255), 0u);
}

TEST(MedianCut555, EightBitPicturesCountThroughTheirTable) {
  Dib dib = MakeDib(4, 2, 8, {0x000000, 0xF80000, 0x00F800}, true);
  SetPixel(dib, 0, 0, 1);
  SetPixel(dib, 1, 0, 2);
  SetPixel(dib, 2, 1, 1);
  SetPixel(dib, 3, 1, 9);  // beyond the table: black
  Dib out(ReduceColorToColor(dib.get(), 16, 0));
  ASSERT_TRUE(out);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.rgb(x, y), dib.rgb(x, y)) << x << "," << y;
  // The loop compares library and test helper with each other; this line pins the colour itself,
  // so both cannot agree on a wrong one.
  EXPECT_EQ(out.rgb(3, 1), 0u);
}

TEST(ColourReduction, RefusesWhatItCannotServe) {
  Dib mono = CheckerDib1(8, 8);
  Dib nibbles = MakeDib(4, 4, 4, {0xFF0000});
  Dib flat = Flat24(4, 4, 0x808080);
  EXPECT_EQ(ImgReduceColors(mono.get(), 2, 0), nullptr);
  EXPECT_EQ(ImgReduceColors(flat.get(), 300, 0), nullptr);
  EXPECT_EQ(ImgReduceColors(flat.get(), 1, 0), nullptr);
  EXPECT_EQ(ImgReduceColors(nullptr, 16, 0), nullptr);
  // A 4-bit source is accepted for the 16 fixed colours but not for the 256.
  EXPECT_EQ(ReduceColorToColor(nibbles.get(), 256, KOVA_FIXED_PALETTE), nullptr);
  EXPECT_EQ(ReduceColorToColor(nibbles.get(), 16, 0), nullptr);  // median cut: 8 and 24 bits
  EXPECT_EQ(ReduceColorToColor(mono.get(), 2, KOVA_FIXED_PALETTE), nullptr);
  EXPECT_EQ(ReduceColorToColor(flat.get(), 257, 0), nullptr);
  // A header that promises more rows than the block holds.
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(flat.get()));
  // A 4-pixel row takes 12 bytes, so the header now claims 48000 bytes where the pixels fill 48.
  // This spoils flat for later use, so checks that need it intact belong above.
  h->biHeight = 4000;
  GlobalUnlock(flat.get());
  EXPECT_EQ(ReduceColorToColor(flat.get(), 16, 0), nullptr);
  EXPECT_EQ(ReduceColorToColor(flat.get(), 16, KOVA_FIXED_PALETTE), nullptr);
  EXPECT_EQ(ColorToGrayscale(flat.get()), nullptr);
  EXPECT_EQ(DitherToBW(flat.get(), 0), nullptr);
  EXPECT_EQ(ImgIncreaseColors(nullptr, 24), nullptr);
  EXPECT_EQ(CVTDIB(nullptr, 8, 0), nullptr);

  // Two colours go to the black-and-white dither.
  Dib bw(ImgReduceColors(Flat24(2, 2, 0xFFFFFF).get(), 2, 0));
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw.header().biBitCount, 1);
}

TEST(Grayscale, PaletteTablesGoThroughTheToneCurve) {
  Dib dib = MakeDib(3, 2, 8, {0xFF0000, 0xFFFFFF, 0x000000}, true);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.get()));
  h->biXPelsPerMeter = 3780;
  GlobalUnlock(dib.get());
  SetPixel(dib, 1, 1, 2);
  Dib grey(ColorToGrayscale(dib.get()));
  ASSERT_TRUE(grey);
  auto table = grey.colors();
  ASSERT_EQ(table.size(), 3u);
  // Red gives 30 x 255 / 100 = 76 before the curve. The curve ends at 1 and 254, so black and
  // white do not map onto themselves.
  EXPECT_EQ(Rgb(table[0]), 0x252525u);  // red: grey 76, tone 37
  EXPECT_EQ(Rgb(table[1]), 0xFEFEFEu);  // white: tone 254
  EXPECT_EQ(Rgb(table[2]), 0x010101u);  // black: tone 1
  // Just the table turns grey; the pixel indices are copied as they are, which is also why the
  // block keeps its size.
  EXPECT_EQ(grey.pixel(1, 1), 2u);
  EXPECT_EQ(grey.header().biXPelsPerMeter, 3780);
  EXPECT_EQ(grey.size(), dib.size());
}

TEST(Grayscale, TrueColourBecomesEightBitsWithoutTheCurve) {
  Dib dib = MakeDib(2, 1, 24);
  SetPixel(dib, 0, 0, 0xFF0000);
  SetPixel(dib, 1, 0, 0x10FF40);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.get()));
  h->biXPelsPerMeter = h->biYPelsPerMeter = 1000;
  GlobalUnlock(dib.get());
  Dib grey(ColorToGrayscale(dib.get()));
  ASSERT_TRUE(grey);
  auto g = grey.header();
  EXPECT_EQ(g.biBitCount, 8);
  EXPECT_EQ(g.biClrUsed, 0u);
  EXPECT_EQ(g.biYPelsPerMeter, 1000);
  // The same red as in the palette test, but left at 76 instead of the curve's 37.
  EXPECT_EQ(grey.pixel(0, 0), 76u);
  // Weights of 11, 59 and 30 percent for blue, green and red, in integer division: (704 + 15045 +
  // 480) / 100 = 162.
  EXPECT_EQ(grey.pixel(1, 0), (11u * 0x40 + 59 * 255 + 30 * 0x10) / 100);
  // The table is a plain ramp in which entry i is grey i, so a pixel's value is its grey level.
  EXPECT_EQ(Rgb(grey.colors()[200]), 0xC8C8C8u);
  EXPECT_EQ(ColorToGrayscale(CheckerDib1(4, 4).get()), nullptr);
}

TEST(IncreaseColors, WidensPalettePictures) {
  // Nine pixels push the last one into a second byte of the 1-bit row, and pixel 8 is set below to
  // test it.
  Dib mono = MakeDib(9, 2, 1, {0x102030, 0xFFEEDD});
  SetPixel(mono, 8, 1, 1);
  SetPixel(mono, 0, 0, 1);
  Dib four(ImgIncreaseColors(mono.get(), 4));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.header().biBitCount, 4);
  auto table = four.colors();
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ(Rgb(table[1]), 0xFFEEDDu);
  EXPECT_EQ(Rgb(table[2]), 0u);
  Dib wide(ImgIncreaseColors(mono.get(), 24));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.header().biBitCount, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(four.pixel(x, y), mono.pixel(x, y));
      EXPECT_EQ(wide.rgb(x, y), mono.rgb(x, y));
    }
  Dib eight = IndexDib8(5, 3, 40);
  Dib from8(ImgIncreaseColors(eight.get(), 24));
  ASSERT_TRUE(from8);
  EXPECT_EQ(from8.rgb(4, 2), eight.rgb(4, 2));
  // The target must be deeper than the source: equal and smaller depths are both refused.
  EXPECT_EQ(ImgIncreaseColors(eight.get(), 8), nullptr);
  EXPECT_EQ(ImgIncreaseColors(eight.get(), 4), nullptr);
}

TEST(IncreaseColors, RefusesPicturesOverSixteenMillionBytes) {
  // The limit concerns the widened result, as the 1-bit source takes only 2,000,000 bytes. Rows of
  // 4000 pixels need no padding at 8 or 24 bits, so the products are exact and show that the limit
  // itself is still accepted.
  Dib big = MakeDib(4000, 4000, 1, {0x000000, 0xFFFFFF});
  EXPECT_EQ(ImgIncreaseColors(big.get(), 24), nullptr);  // 48,000,000 bytes
  Dib eight(ImgIncreaseColors(big.get(), 8));            // exactly 16,000,000
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight.header().biBitCount, 8);
}

TEST(Cvtdib, PicksTheOperationByDepth) {
  Dib eight = IndexDib8(6, 4, 30);
  // Equal depth without a flag leaves nothing to convert, and the answer is null rather than a
  // copy.
  EXPECT_EQ(CVTDIB(eight.get(), 8, 0), nullptr);
  // The grey flag outranks the requested depth: 4 bits are asked for, yet the 8-bit source stays
  // at 8 bits with a grey table.
  Dib grey(CVTDIB(eight.get(), 4, KOVA_GRAYSCALE));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey.header().biBitCount, 8);
  for (const RGBQUAD& c : grey.colors()) {
    EXPECT_EQ(c.rgbRed, c.rgbGreen);
    EXPECT_EQ(c.rgbGreen, c.rgbBlue);
  }
  Dib wide(CVTDIB(eight.get(), 24, 0));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.header().biBitCount, 24);
  Dib four(CVTDIB(eight.get(), 4, 0));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.header().biBitCount, 4);
  // Uses the 24-bit result from above as its source, so this step depends on the widening having
  // succeeded.
  Dib one(CVTDIB(wide.get(), 1, KOVA_ORDERED_DITHER));
  ASSERT_TRUE(one);
  EXPECT_EQ(one.header().biBitCount, 1);
  EXPECT_EQ(CVTDIB(wide.get(), 2, 0), nullptr);
}
