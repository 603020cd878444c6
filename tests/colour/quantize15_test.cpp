// The 15-bit histogram quantizer. It has no export (the TGA writer uses it),
// so this test compiles it in.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/quantize.h"
#include "support/dib_builder.h"

using namespace kova::test;

namespace {

// Packs a table entry as 0xRRGGBB, the form SetPixel takes, so entries compare directly with the
// literals below. The reserved byte is left out.
std::uint32_t Rgb(const RGBQUAD& c) {
  return std::uint32_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

}  // namespace

TEST(QuantizeDib15, MedianSplitGivesOneEntryPerColour) {
  Dib dib = MakeDib(6, 4, 24);
  // Grey 100 is 12 x 8 + 4, so it loses its low bits. Every channel of the other two colours is a
  // multiple of 8 and comes back unchanged.
  const std::uint32_t colours[3] = {0x646464, 0xF81008, 0x0830F8};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) SetPixel(dib, x, y, colours[(x * y) % 3]);
  Dib out(kova::QuantizeDib15(dib.get(), 8, kova::kQuantizeMedianSplit));
  ASSERT_TRUE(out);
  auto h = out.header();
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(h.biXPelsPerMeter, 2953);
  // Six one-byte pixels are padded to a row of 8 bytes.
  EXPECT_EQ(h.biSizeImage, 8u * 4);
  auto table = out.colors();
  // Grey 100 falls in cell 12, 12, 12: its entry is 96, 96, 96.
  std::set<std::uint32_t> first3 = {Rgb(table[0]), Rgb(table[1]), Rgb(table[2])};
  // Compared as a set, so the order in which the split numbers its boxes does not matter.
  EXPECT_EQ(first3, (std::set<std::uint32_t>{0x606060, 0xF81008, 0x0830F8}));
  for (std::size_t i = 3; i < 256; ++i) EXPECT_EQ(Rgb(table[i]), 0u) << i;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(out.rgb(x, y), colours[(x * y) % 3] == 0x646464 ? 0x606060u : colours[(x * y) % 3]);
}

TEST(QuantizeDib15, PopularityRepeatsTheLowestUsedCode) {
  // Three white pixels and one 0, 0, 8 (code 1): white first, then code 1,
  // whose counter stays 1 and the lowest of the 1s, again and again.
  Dib dib = MakeDib(4, 1, 24);
  // 255 falls in cell 31, and 31 x 8 = 248 gives the 0xF8 expected in each channel.
  for (int x = 0; x < 3; ++x) SetPixel(dib, x, 0, 0xFFFFFF);
  SetPixel(dib, 3, 0, 0x000008);
  Dib out(kova::QuantizeDib15(dib.get(), 2, 0));
  ASSERT_TRUE(out);
  auto table = out.colors();
  EXPECT_EQ(Rgb(table[0]), 0xF8F8F8u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Rgb(table[std::size_t(i)]), 0x000008u) << i;
  // Two bits fill four entries, but the table is longer; what follows stays black.
  EXPECT_EQ(Rgb(table[4]), 0u);
  EXPECT_EQ(out.pixel(0, 0), 0u);
  // Entries 1 to 3 hold the same colour; the pixel takes the first of them.
  EXPECT_EQ(out.pixel(3, 0), 1u);
}

TEST(QuantizeDib15, DiffusionLeavesTheSourceAlone) {
  Dib dib = GradientDib24(12, 8);
  // The copy takes in the header as well as the pixels, so a change to either shows. Diffusion
  // carries errors to neighbouring pixels, which must not be done in the caller's block.
  std::vector<std::uint8_t> before(dib.size());
  std::memcpy(before.data(), GlobalLock(dib.get()), before.size());
  GlobalUnlock(dib.get());
  Dib out(kova::QuantizeDib15(dib.get(), 1, kova::kQuantizeDiffuse | kova::kQuantizeMedianSplit));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::memcmp(before.data(), GlobalLock(dib.get()), before.size()), 0);
  GlobalUnlock(dib.get());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_LT(out.pixel(x, y), 2u);
}

TEST(QuantizeDib15, RefusesWhatItCannotServe) {
  Dib dib = GradientDib24(4, 4);
  EXPECT_EQ(kova::QuantizeDib15(dib.get(), 9, 0), nullptr);
  EXPECT_EQ(kova::QuantizeDib15(nullptr, 4, 0), nullptr);
  Dib eight = IndexDib8(4, 4, 8);
  EXPECT_EQ(kova::QuantizeDib15(eight.get(), 4, 0), nullptr);
  // Zero bits is still served: 2^0 = 1 colour, so entry 1 stays black.
  Dib one(kova::QuantizeDib15(dib.get(), 0, kova::kQuantizeMedianSplit));
  ASSERT_TRUE(one);
  EXPECT_EQ(Rgb(one.colors()[1]), 0u);
}
