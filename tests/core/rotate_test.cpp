// Rotation and mirroring of DIBs and bitmap pairs.
#include <gtest/gtest.h>

#include "kova.h"
#include "support/address_space.h"
#include "support/dib_builder.h"

using namespace kova::test;

namespace {

// A picture of `bits` whose every pixel differs from its neighbours.
Dib Numbered(int w, int h, int bits) {
  Dib d = bits == 24 ? MakeDib(w, h, 24) : MakeDib(w, h, bits);
  // Every stored value must fit the depth: 1 bit allows 0 and 1, 4 bits 0 to 15.
  std::uint32_t limit = bits == 24 ? 0x1000000u : 1u << bits;
  // Both factors are odd, so one step sideways or up always changes the value, even modulo 2,
  // where the picture becomes a chessboard.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(d, x, y, std::uint32_t(x * 31 + y * 7 + 1) % limit);
  return d;
}

}  // namespace

TEST(Rotate, PixelsLandWhereTheTurnPutsThem) {
  // Coordinates counted from the top row, as the mapping is stated.
  for (int bits : {1, 4, 8, 24}) {
    // Unequal sides expose a turn that forgets to swap them, and 11 pixels fill neither whole
    // bytes at 1 bit nor whole 4-byte rows at 24.
    const int w = 11, h = 5;
    Dib src = Numbered(w, h, bits);
    auto at = [](const Dib& d, int x, int yTop) {
      // Dib::pixel counts rows from the bottom: with 5 rows, top row 0 is stored row 4.
      return d.pixel(x, d.header().biHeight - 1 - yTop);
    };
    Dib r90(CopyDIB(src.get())), r180(CopyDIB(src.get())), flip(CopyDIB(src.get()));
    // The calls may put another block in the handle, so the wrappers give up ownership first and
    // take back whatever comes out.
    HGLOBAL h90 = r90.release(), h180 = r180.release(), hflip = flip.release();
    ASSERT_EQ(RotateDib90(&h90, 0), KOVA_OK);
    ASSERT_EQ(RotateDib180(&h180, 0), KOVA_OK);
    ASSERT_EQ(FlipDib(&hflip, 0), KOVA_OK);
    r90.reset(h90);
    r180.reset(h180);
    flip.reset(hflip);
    EXPECT_EQ(r90.header().biWidth, h);
    EXPECT_EQ(r90.header().biHeight, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint32_t v = at(src, x, y);
        // A clockwise quarter turn: (2, 1) in the 11 by 5 source lands at (3, 2).
        ASSERT_EQ(at(r90, h - 1 - y, x), v) << bits << " bits";
        ASSERT_EQ(at(r180, w - 1 - x, h - 1 - y), v) << bits << " bits";
        ASSERT_EQ(at(flip, w - 1 - x, y), v) << bits << " bits";
      }
  }
}

TEST(Rotate, UnsupportedDepthLeavesTheDib) {
  Dib sixteen = MakeDib(3, 3, 16);
  // The wrapper keeps ownership here, because a refused call must leave the handle as it was.
  HGLOBAL h = sixteen.get();
  EXPECT_EQ(RotateDib180(&h, 0), KOVA_E_ROTATE180);
  EXPECT_EQ(RotateDib90(&h, 0), KOVA_E_ROTATE90);
  EXPECT_EQ(FlipDib(&h, 0), KOVA_E_FLIP);
  EXPECT_EQ(h, sixteen.get());
  EXPECT_EQ(RotateDib90(nullptr, 0), KOVA_E_ROTATE90);
}

TEST(Rotate, BitmapPairsTurnThroughADib) {
  Dib src = GradientDib24(6, 4);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  GlobalLock(src.get());
  ASSERT_EQ(DibtoDdb(GlobalLock(src.get()), &bitmap, &palette), KOVA_OK);
  GlobalUnlock(src.get());
  GlobalUnlock(src.get());
  HBITMAP original = bitmap;
  ASSERT_EQ(RotateDdb90(24, &bitmap, &palette, 0), KOVA_OK);
  // Success yields a second bitmap and leaves the old one to the caller, hence two deletions
  // below.
  ASSERT_NE(bitmap, original);
  BITMAP bm;
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 6);
  DeleteObject(bitmap);
  DeleteObject(original);
  EXPECT_EQ(RotateDdb180(24, nullptr, &palette, 0), KOVA_E_ROTATE180);
}

TEST(Rotate, AFailedTurnLeavesTheCallersBitmapPair) {
  // A wide black-and-white bitmap whose DIB (512 KB) fits in what is left of
  // memory, while its turned copy (2 MB of 4-byte rows) does not.
  HBITMAP bitmap = CreateBitmap(8 * 65536, 8, 1, 1, nullptr);
  ASSERT_NE(bitmap, nullptr);
  HBITMAP original = bitmap;
  HPALETTE palette = nullptr;
  short status;
  {
    // 1.5 MB lies between the two sizes. The scope ends before the checks, so they run with memory
    // available again.
    AddressSpaceHog hog(1536 * 1024);
    status = RotateDdb90(1, &bitmap, &palette, 0);
  }
  EXPECT_EQ(status, KOVA_E_ROTATE90);
  EXPECT_EQ(bitmap, original);
  EXPECT_EQ(palette, nullptr);
  DeleteObject(original);
}
