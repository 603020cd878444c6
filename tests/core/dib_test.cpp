// CopyDIB and CropDIB.
#include <gtest/gtest.h>

#include <cstring>

#include "kova.h"
#include "support/dib_builder.h"

using namespace kova::test;

TEST(CopyDib, CopiesTheWholeBlock) {
  Dib src = GradientDib24(5, 3);
  Dib copy(CopyDIB(src.get()));
  ASSERT_TRUE(copy);
  // The sizes must match before the comparison, because memcmp reads src.size() bytes from both
  // blocks.
  ASSERT_EQ(copy.size(), src.size());
  EXPECT_EQ(std::memcmp(GlobalLock(copy.get()), GlobalLock(src.get()), src.size()), 0);
  GlobalUnlock(copy.get());
  GlobalUnlock(src.get());
  EXPECT_EQ(CopyDIB(nullptr), nullptr);
}

TEST(CropDib, TakesTheRectangleFromTheBottomRows) {
  Dib src = GradientDib24(10, 8);
  Dib part(CropDIB(src.get(), 2, 0, 5, 3));
  ASSERT_TRUE(part);
  auto h = part.header();
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biXPelsPerMeter, 2953);
  // Five 24-bit pixels take 15 bytes, and a row is padded to a multiple of 4, so each of the 3
  // rows takes 16.
  EXPECT_EQ(h.biSizeImage, 16u * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(part.rgb(x, y), src.rgb(x + 2, y));
}

TEST(CropDib, PackedDepthsShiftBySubBytes) {
  // Each case: depth, x offset; the crop must keep every pixel's colour.
  for (int bits : {1, 4, 8}) {
    Dib src = MakeDib(21, 4, bits);
    // Neighbouring pixels get different indices at every depth, so a crop that is off by one pixel
    // cannot pass.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 21; ++x) SetPixel(src, x, y, std::uint32_t((x * 7 + y) % (1 << bits)));
    // At 1 bit, offsets 1, 2, 3 and 7 start inside the first byte and 9 starts one bit into the
    // second; at 4 bits the odd offsets start at a low nibble.
    for (unsigned x0 : {0u, 1u, 2u, 3u, 7u, 9u}) {
      Dib part(CropDIB(src.get(), x0, 1, 11, 2));
      ASSERT_TRUE(part) << bits << " " << x0;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 11; ++x)
          ASSERT_EQ(part.pixel(x, y), src.pixel(x + int(x0), y + 1)) << bits << " bits, x0 " << x0;
      // Padding after the last pixel is 0.
      auto* p = static_cast<std::uint8_t*>(GlobalLock(part.get()));
      int table = bits <= 8 ? 1 << bits : 0;
      std::uint8_t* row = p + 40 + table * 4;
      // At 1 bit, 11 pixels fill row[0] and the top 3 bits of row[1], which leaves the low 5 as
      // padding. At 4 bits they end in the high nibble of row[5].
      if (bits == 1) {
        EXPECT_EQ(row[1] & 0x1F, 0);
      }
      if (bits == 4) {
        EXPECT_EQ(row[5] & 0x0F, 0);
      }
      GlobalUnlock(part.get());
    }
  }
}

TEST(CropDib, RefusesWhatItCannotCrop) {
  Dib src = GradientDib24(10, 8);
  struct Case {
    unsigned x, y, w, h;
  };
  // The first two are empty, the next two start just outside the 10 by 8 picture, and two overrun
  // it by one (5 + 6 = 11, 4 + 5 = 9). In the last, 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a
  // bounds check on the plain sum would let it through.
  for (Case c : {Case{0, 0, 0, 3}, Case{0, 0, 3, 0}, Case{10, 0, 1, 1}, Case{0, 8, 1, 1},
                 Case{5, 0, 6, 1}, Case{0, 4, 1, 5}, Case{0xFFFFFFFF, 0, 2, 2}})
    EXPECT_EQ(CropDIB(src.get(), c.x, c.y, c.w, c.h), nullptr)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  EXPECT_EQ(CropDIB(nullptr, 0, 0, 1, 1), nullptr);
  Dib rle = MakeDib(4, 4, 8);
  static_cast<BITMAPINFOHEADER*>(GlobalLock(rle.get()))->biCompression = BI_RLE8;
  GlobalUnlock(rle.get());
  EXPECT_EQ(CropDIB(rle.get(), 0, 0, 2, 2), nullptr);
  Dib liar = MakeDib(4, 4, 24);
  // The 2 by 2 corner does exist in the block, but at 12 bytes a row the header now claims
  // 4,800,000 bytes of pixels, so the crop must be refused.
  static_cast<BITMAPINFOHEADER*>(GlobalLock(liar.get()))->biHeight = 400000;
  GlobalUnlock(liar.get());
  EXPECT_EQ(CropDIB(liar.get(), 0, 0, 2, 2), nullptr);
}
