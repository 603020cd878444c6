// DIBs to device-dependent bitmaps and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"

using namespace kova::test;

namespace {

// Owns what DibtoDdb hands out. Either handle may stay null, as the palette does for a true-colour
// DIB. Pass it by reference: a copy's destructor would delete the same handles a second time.
struct Pair {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ~Pair() {
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
  }
};

// DibtoDdb wants a pointer to the header, not a handle, so the block is locked just for the call.
// Several tests pass a temporary DIB, which is gone by the time they look at the pair; the bitmap
// and palette must not depend on it.
short ToDdb(const Dib& dib, Pair& pair) {
  void* p = GlobalLock(dib.get());
  short r = DibtoDdb(p, &pair.bitmap, &pair.palette);
  GlobalUnlock(dib.get());
  return r;
}

int BitmapBits(HBITMAP b) {
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  return bm.bmBitsPixel;
}

// For a palette, GetObjectA stores only a WORD, the number of entries.
int PaletteSize(HPALETTE p) {
  WORD n = 0;
  GetObjectA(p, sizeof n, &n);
  return n;
}

// Reads a bitmap back through DdbtoDib and owns the result.
Dib FromDdb(const Pair& pair, short bits, short* status = nullptr) {
  void* locked = nullptr;
  short s = DdbtoDib(pair.bitmap, pair.palette, bits, 0, &locked, 0, nullptr, 0, 0, nullptr);
  if (status) *status = s;
  // An empty Dib tells the caller that nothing came back; the tests catch it with ASSERT_TRUE or
  // through the status.
  if (locked == nullptr) return Dib();
  // The result arrives as a locked pointer. Its handle is looked up and the lock dropped before
  // Dib takes ownership.
  HGLOBAL h = GlobalHandle(locked);
  GlobalUnlock(h);
  return Dib(h);
}

}  // namespace

TEST(DibToDdb, BlackAndWhiteBecomesMonochrome) {
  Pair mono;
  ASSERT_EQ(ToDdb(CheckerDib1(10, 4), mono), KOVA_OK);
  EXPECT_EQ(BitmapBits(mono.bitmap), 1);
  ASSERT_NE(mono.palette, nullptr);
  EXPECT_EQ(PaletteSize(mono.palette), 2);

  // One bit per pixel is not enough to be monochrome: with red in the table the bitmap must keep
  // its colours.
  Pair colour;
  ASSERT_EQ(ToDdb(MakeDib(10, 4, 1, {0xFF0000, 0xFFFFFF}), colour), KOVA_OK);
  EXPECT_NE(BitmapBits(colour.bitmap), 1);
  EXPECT_EQ(PaletteSize(colour.palette), 2);
}

TEST(DibToDdb, PaletteFollowsTheColourTable) {
  Pair truecolour;
  ASSERT_EQ(ToDdb(GradientDib24(5, 5), truecolour), KOVA_OK);
  EXPECT_EQ(truecolour.palette, nullptr);
  Dib twenty = MakeDib(4, 4, 8, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0,
                                 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x55},
                       true);
  Pair indexed;
  ASSERT_EQ(ToDdb(twenty, indexed), KOVA_OK);
  // The palette has as many entries as the table has colours, not the 256 that 8 bits could
  // address.
  EXPECT_EQ(PaletteSize(indexed.palette), 20);
}

TEST(DibToDdb, CoreHeadersAreReadWithTheirThreeByteTable) {
  // A 4 x 2 8-bit DIB with a 12-byte header: four colours used, in 3-byte
  // blue-green-red entries, then rows of indices 0 1 2 3 and 3 2 1 0.
  const std::uint8_t table[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  // A core header has no field for the number of colours used, so an 8-bit table has all 256
  // entries. The pixels therefore start at 12 + 768 = 780, although only four entries are filled.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12 + 256 * 3 + 8);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  BITMAPCOREHEADER core{sizeof core, 4, 2, 1, 8};
  std::memcpy(p, &core, sizeof core);
  std::memcpy(p + 12, table, sizeof table);
  const std::uint8_t rows[8] = {3, 2, 1, 0, 0, 1, 2, 3};  // bottom row first
  std::memcpy(p + 12 + 256 * 3, rows, sizeof rows);
  Pair pair;
  ASSERT_EQ(DibtoDdb(p, &pair.bitmap, &pair.palette), KOVA_OK);
  GlobalUnlock(block);
  GlobalFree(block);
  // The source block is already freed, so the bitmap must hold its own pixels. Reading back at 24
  // bits compares colours, whatever indices were used on the way.
  Dib back = FromDdb(pair, 24);
  ASSERT_TRUE(back);
  const std::uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(back.rgb(x, 1), want[x]) << x;  // the top row
    EXPECT_EQ(back.rgb(x, 0), want[3 - x]) << x;
  }
}

// The same 4 x 2 8-bit DIB, wherever it lies: in a heap buffer, in a static
// array, or 14 bytes into a locked block that holds a whole BMP file.
TEST(DibToDdb, DibAnywhereInMemoryIsRead) {
  // Header, four table entries and two rows of 4 bytes: 64 in all. The header gives 4 colours
  // used, which puts the pixels at 40 + 16 = 56.
  constexpr std::size_t kBytes = 40 + 4 * 4 + 8;
  static std::uint8_t fixed[kBytes];
  auto fill = [](std::uint8_t* p) {
    BITMAPINFOHEADER h{sizeof h, 4, 2, 1, 8, BI_RGB, 8, 0, 0, 4, 0};
    // Copied bytewise because the target may be unaligned: 14 bytes into a locked block, the
    // 32-bit fields do not lie on 4-byte boundaries.
    std::memcpy(p, &h, sizeof h);
    const RGBQUAD table[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(p + 40, table, sizeof table);
    const std::uint8_t rows[8] = {3, 2, 1, 0, 0, 1, 2, 3};  // bottom row first
    std::memcpy(p + 56, rows, sizeof rows);
  };
  std::vector<std::uint8_t> heap(kBytes);
  fill(heap.data());
  fill(fixed);
  HGLOBAL file = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 14 + kBytes);
  auto* bmp = static_cast<std::uint8_t*>(GlobalLock(file));
  // The rest of the file header stays zero, its pixel offset included, so the pixels can be found
  // only from the DIB's own header and table.
  bmp[0] = 'B', bmp[1] = 'M';
  fill(bmp + 14);
  const std::uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // None of these pointers is the start of a global block, so the DIB's extent has to come from
  // its header.
  for (std::uint8_t* dib : {heap.data(), fixed, bmp + 14}) {
    Pair pair;
    ASSERT_EQ(DibtoDdb(dib, &pair.bitmap, &pair.palette), KOVA_OK);
    EXPECT_EQ(PaletteSize(pair.palette), 4);
    Dib back = FromDdb(pair, 24);
    ASSERT_TRUE(back);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(back.rgb(x, 1), want[x]) << x;  // the top row
      EXPECT_EQ(back.rgb(x, 0), want[3 - x]) << x;
    }
  }
  GlobalUnlock(file);
  GlobalFree(file);
}

// A run-length DIB whose two colours are black and white is monochrome too.
TEST(DibToDdb, BlackAndWhiteRunLengthDibBecomesMonochrome) {
  // 4 x 2, 8 bits: bottom row four white pixels, top row black, black,
  // white, white; end of line, end of picture.
  const std::uint8_t data[] = {4, 1, 0, 0, 2, 0, 2, 1, 0, 0, 0, 1};
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 8 + sizeof data);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  // Run-length rows have no fixed length, so the image size gives the 12 bytes of codes, not the 8
  // that plain rows would take. Two colours used put the codes at 40 + 8 = 48.
  BITMAPINFOHEADER h{sizeof h, 4, 2, 1, 8, BI_RLE8, sizeof data, 0, 0, 2, 0};
  std::memcpy(p, &h, sizeof h);
  const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::memcpy(p + 40, table, sizeof table);
  std::memcpy(p + 48, data, sizeof data);
  Pair pair;
  ASSERT_EQ(DibtoDdb(p, &pair.bitmap, &pair.palette), KOVA_OK);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(BitmapBits(pair.bitmap), 1);
  EXPECT_EQ(PaletteSize(pair.palette), 2);
  Dib back = FromDdb(pair, 24);
  ASSERT_TRUE(back);
  // The first run, 4 1, is four pixels of index 1 and belongs to the bottom row, y = 0. The runs 2
  // 0 and 2 1 then make the top row.
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(back.rgb(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(back.rgb(x, 1), x < 2 ? 0u : 0xFFFFFFu) << x;
  }
}

TEST(DibToDdb, NothingToConvertGivesMinusOne) {
  Pair p;
  EXPECT_EQ(DibtoDdb(nullptr, &p.bitmap, &p.palette), KOVA_FAIL);
  EXPECT_EQ(p.bitmap, nullptr);
  Dib liar = MakeDib(4, 4, 24);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(liar.get()));
  // The header now claims 100000 rows of 12 bytes, about 1.2 MB, in a block made for four. The
  // call must refuse it instead of reading past the end, and leave the bitmap handle null.
  h->biHeight = 100000;
  EXPECT_EQ(DibtoDdb(h, &p.bitmap, &p.palette), KOVA_FAIL);
  GlobalUnlock(liar.get());
  EXPECT_EQ(p.bitmap, nullptr);
}

TEST(DdbToDib, ReadsTheScreenBitmapBack) {
  Dib gradient = GradientDib24(7, 3);
  Pair pair;
  ASSERT_EQ(ToDdb(gradient, pair), KOVA_OK);
  // A target of 32 also gives a 24-bit DIB. The same pair serves each read, so reading must not
  // use up the bitmap.
  for (short target : {24, 32}) {
    short status = 0;
    Dib back = FromDdb(pair, target, &status);
    ASSERT_EQ(status, KOVA_OK) << target;
    EXPECT_EQ(back.header().biBitCount, 24) << target;
    EXPECT_EQ(back.header().biXPelsPerMeter, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(back.rgb(x, y), gradient.rgb(x, y)) << target;
  }
  short status = 0;
  Dib one = FromDdb(pair, 1, &status);
  ASSERT_EQ(status, KOVA_OK);
  EXPECT_EQ(one.header().biBitCount, 1);
  EXPECT_EQ(one.header().biClrUsed, 2u);
}

TEST(DdbToDib, BadBitmapIsInvalidDibData) {
  // A pointer that is not null to begin with shows that the failing call clears it itself.
  void* locked = reinterpret_cast<void*>(1);
  EXPECT_EQ(DdbtoDib(nullptr, nullptr, 24, 0, &locked, 0, nullptr, 0, 0, nullptr),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(locked, nullptr);
  // With nowhere to store a result, the call must still return the same error.
  EXPECT_EQ(DdbtoDib(nullptr, nullptr, 24, 0, nullptr, 0, nullptr, 0, 0, nullptr),
            KOVA_E_DIB_INVALID);
}
