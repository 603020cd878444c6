// The PNG codec through its exports: every colour type, depth and interlace
// read to the pixels PIL decodes, alpha, gamma, damaged input, the display
// reader pass by pass, and what we write read back by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jpegpng/pixels.h"
#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

// The size of most of the PNG fixtures. Pixel() and the progress counts below depend on it, so a
// fixture of another size needs its own numbers. As 13 is not a multiple of 8, rows at 1, 2 and 4
// bits end inside a byte and the interlace blocks at the right edge are cut.
constexpr int kWidth = 13, kHeight = 12;

// Reads a big-endian number, as PNG stores its lengths. The first byte is widened before the shift
// so that a value of 128 or more does not run into the sign bit of an int. The caller must make
// sure that four bytes exist at `at`.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The length of the first chunk of `type`, or -1 when there is none.
long ChunkLength(const std::vector<std::uint8_t>& png, const char* type) {
  // The walk starts behind the 8-byte signature. A chunk is length, type, data and CRC, so the
  // next one is 12 bytes plus the data length further on: IHDR with its 13 bytes leads from 8 to
  // 33. The condition keeps the length and type reads inside the vector.
  for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + Be32(png, at))
    if (std::memcmp(&png[at + 4], type, 4) == 0) return long(Be32(png, at));
  // Not 0, which is the length of a chunk that is present but empty.
  return -1;
}

}  // namespace

TEST(PngRead, EveryColourTypeDepthAndInterlaceGivesPilsPixels) {
  struct Case {
    int type, depth, bits;
  };
  // Each case gives the PNG colour type, the bit depth and the DIB depth expected. Depth 2 comes
  // back as 8 bits, 16-bit samples are cut to 8, grey with alpha becomes 8 bits and RGB with alpha
  // 24, so the result carries no alpha channel.
  for (Case c : {Case{0, 1, 1}, Case{0, 2, 8}, Case{0, 4, 4}, Case{0, 8, 8}, Case{0, 16, 8},
                 Case{3, 1, 1}, Case{3, 2, 8}, Case{3, 4, 4}, Case{3, 8, 8}, Case{2, 8, 24},
                 Case{2, 16, 24}, Case{4, 8, 8}, Case{4, 16, 8}, Case{6, 8, 24}, Case{6, 16, 24}})
    for (const char* interlace : {"", "-i"}) {
      // Colour type 3 at depth 4 gives "png-c3-d4", or "png-c3-d4-i" for the interlaced file. The
      // expected pixels have the same name with .rgb.
      std::string name = "png-c" + std::to_string(c.type) + "-d" + std::to_string(c.depth);
      name += interlace;
      Dib dib;
      ASSERT_EQ(
          rdpngfiledib(Fixture(name + ".png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
          KOVA_OK)
          << name;
      auto h = dib.header();
      EXPECT_EQ(h.biBitCount, c.bits) << name;
      EXPECT_EQ(h.biWidth, kWidth) << name;
      EXPECT_EQ(h.biHeight, kHeight) << name;
      // The table has its full size, 2, 16 or 256 entries, even when the file defines fewer
      // colours.
      EXPECT_EQ(h.biClrUsed, c.bits == 24 ? 0u : 1u << c.bits) << name;
      ExpectRgb(dib, Bytes(name + ".rgb"), name);
    }
}

// biClrImportant tells how many entries come from the picture. Those after them must be the grey
// 128, so the tests look at both sides of that border.
TEST(PngRead, TablesHoldTheMeaningfulEntriesThenGrey) {
  Dib dib;
  ASSERT_EQ(rdpngfiledib(Fixture("png-c0-d2.png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  auto table = dib.colors();
  ASSERT_EQ(table.size(), 256u);
  EXPECT_EQ(dib.header().biClrImportant, 4u);
  // Four grey levels spread over 0 to 255 are 85 apart: 0, 85, 170 and 255.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i].rgbGreen, i * 85);
  EXPECT_EQ(table[4].rgbRed, 128);
  EXPECT_EQ(table[255].rgbBlue, 128);

  ASSERT_EQ(rdpngfiledib(Fixture("png-c3-d4.png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  table = dib.colors();
  ASSERT_EQ(table.size(), 16u);
  // This file's palette has five colours, so entry 5 is the first filler and entry 15 the last.
  EXPECT_EQ(dib.header().biClrImportant, 5u);
  EXPECT_EQ(table[5].rgbRed, 128);
  EXPECT_EQ(table[15].rgbGreen, 128);

  // At 1 bit both entries are in use, black then white, and no filler is left to check.
  ASSERT_EQ(rdpngfiledib(Fixture("png-c0-d1.png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  table = dib.colors();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].rgbRed, 0);
  EXPECT_EQ(table[1].rgbRed, 255);
}

TEST(PngRead, BackgroundChunkAndGammaChunkAreApplied) {
  struct Case {
    const char* name;
    int tolerance;
  };
  // Gamma goes through the library's tables, a level off at most.
  for (Case c : {Case{"png-bkgd", 0}, Case{"png-gama", 1}, Case{"png-srgb", 0},
                 Case{"png-macbinary", -1}, Case{"png-wide", 0}}) {
    std::string name = c.name;
    Dib dib;
    ASSERT_EQ(rdpngfiledib(Fixture(name + ".png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << name;
    // A tolerance of -1 is a marker, not a tolerance: the file holds the same picture as png-c2-d8
    // and has no .rgb of its own. The clamp to 0 then makes that comparison exact.
    std::string rgb = c.tolerance < 0 ? "png-c2-d8.rgb" : name + ".rgb";
    ExpectRgb(dib, Bytes(rgb), name, std::max(c.tolerance, 0));
  }
}

// tRNS transparency of palette, grey and RGB pictures without a bKGD chunk
// is composed on the built-in background; the expected pixels are PIL's RGBA
// composed on the same background.
TEST(PngRead, TransparencyWithoutBackgroundChunkMeetsTheBuiltInBackground) {
  for (const char* name :
       {"png-trns-c3-d8", "png-trns-c3-d4", "png-trns-c0-d8", "png-trns-c0-d4", "png-trns-c2-d8"}) {
    Dib dib;
    ASSERT_EQ(rdpngfiledib(Fixture(std::string(name) + ".png").c_str(), 0, 0, dib.out(), nullptr, 0,
                           nullptr, 0),
              KOVA_OK)
        << name;
    ExpectRgb(dib, Bytes(std::string(name) + ".rgb"), name);
  }
}

TEST(PngRead, DamagedEmptyAndMissingInputGiveTheirCodes) {
  Dib dib;
  // Content that cannot be decoded gives one code whatever is wrong with it, and a JPEG under the
  // PNG reader counts as such. The handle must stay empty, also when decoding had already begun.
  for (const char* name : {"png-cut.png", "png-badcrc.png", "jpg-empty.jpg", "jpg-base.jpg"}) {
    EXPECT_EQ(rdpngfiledib(Fixture(name).c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_E_NOT_GRAPHIC)
        << name;
    EXPECT_FALSE(dib) << name;
  }
  EXPECT_EQ(rdpngfiledib(Fixture("no-such.png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  // A null buffer is refused with its own code even though the length of 5 claims data.
  EXPECT_EQ(rdpngstreamdib(nullptr, 5, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(readpngfile(Fixture("png-cut.png").c_str(), 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(bitmap, nullptr);

  // The calls above pass 0 as the last argument and this one passes 1, which makes the error
  // appear in a message box as well as in the return code. The watcher must exist before the call
  // to see it.
  MessageBoxWatcher boxes;
  EXPECT_EQ(rdpngfiledib(Fixture("png-cut.png").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 1),
            KOVA_E_NOT_GRAPHIC);
  auto seen = boxes.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Not a valid graphic image");
}

TEST(PngRead, MemoryAndBitmapVariantsGiveTheSamePicture) {
  auto bytes = Bytes("png-c6-d8-i.png");
  Dib dib;
  ASSERT_EQ(rdpngstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  ExpectRgb(dib, Bytes("png-c6-d8-i.rgb"), "stream");
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readpngstream(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 24, 0,
                          &bitmap, &palette, 0, nullptr, 0),
            KOVA_OK);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, kWidth);
  // Bitmap and palette belong to the caller after a successful read. The palette is deleted only
  // if there is one, because this test does not require it at 24 bits.
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);

  ASSERT_EQ(readpngfile(Fixture("png-c3-d8.png").c_str(), 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_NE(bitmap, nullptr);
  ASSERT_NE(palette, nullptr);  // the 200 colours of the file
  PALETTEENTRY entry{};
  // A return of 1 proves that the palette reaches at least to entry 1, and the red value that it
  // carries the file's colours.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 1, &entry), 1u);
  EXPECT_EQ(entry.peRed, 53);
  DeleteObject(bitmap);
  DeleteObject(palette);

  // A palette image asked at 24 bits goes through the depth matching.
  ASSERT_EQ(
      rdpngfiledib(Fixture("png-c3-d4.png").c_str(), 24, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 24);
  ExpectRgb(dib, Bytes("png-c3-d4.rgb"), "matched to 24");
}

TEST(PngRead, AFailedDepthMatchingIsReturned) {
  // Reducing 24 bits to 8 goes through the colour reduction; whatever it
  // gives, success comes only with an 8-bit result.
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  // Both outcomes are accepted, but they may not mix: success needs a bitmap and a palette,
  // failure needs the reduction code and no bitmap.
  short s = readpngfile(Fixture("png-c2-d8.png").c_str(), 8, 0, &bitmap, &palette, 0, nullptr, 0);
  if (s == KOVA_OK) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(palette, nullptr);
    DeleteObject(bitmap);
    DeleteObject(palette);
  } else {
    EXPECT_EQ(s, KOVA_E_REDUCE);
    EXPECT_EQ(bitmap, nullptr);
  }
  Dib dib;
  s = rdpngfiledib(Fixture("png-c2-d8.png").c_str(), 8, 0, dib.out(), nullptr, 0, nullptr, 0);
  if (s == KOVA_OK)
    EXPECT_EQ(dib.header().biBitCount, 8);
  else
    EXPECT_FALSE(dib);
}

TEST(PngRead, TrueColourReducesTo8And4Bits) {
  for (short bits : {8, 4}) {
    Dib dib;
    // The list is shared by all tests in the program, so reports from an earlier run would shift
    // the indexes checked below.
    ProgressSeen().clear();
    ASSERT_EQ(rdpngfiledib(Fixture("png-c6-d8.png").c_str(), bits, 1, dib.out(), nullptr, 0,
                           RecordProgress, 0),
              KOVA_OK);
    EXPECT_EQ(dib.header().biBitCount, bits);
    // 12 rows, a report every row (36 / 25) of a third of the scale: the
    // twelfth at 12 x 100 / 36.
    ASSERT_GT(ProgressSeen().size(), 12u);
    // The first row gives 1 x 100 / 36, rounded down to 2. The reports after the twelfth come from
    // the steps behind the reading, which is why more than 12 are required.
    EXPECT_EQ(ProgressSeen()[0], 2);
    EXPECT_EQ(ProgressSeen()[11], 33);
    EXPECT_EQ(ProgressSeen().back(), 100);
  }
}

TEST(PngRead, InterlacedProgressCountsSevenPassesAndCancelSucceeds) {
  Dib dib;
  ProgressSeen().clear();
  ASSERT_EQ(rdpngfiledib(Fixture("png-c2-d8-i.png").c_str(), 24, 0, dib.out(), nullptr, 0,
                         RecordProgress, 0),
            KOVA_OK);
  // 7 x 12 rows, a report every 3 (84 / 25) rows counted down in each pass.
  auto& seen = ProgressSeen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Each pass reports at its rows 1, 4, 7 and 10, and the countdown starts anew in the next pass.
  // Seven passes give 28 reports, and the closing 100 is the last one.
  EXPECT_EQ(seen.size(), 7u * 4 + 1);
  // The last before 100: the seventh pass's row 10 of 12, (6 x 12 + 10) x
  // 100 / 84.
  EXPECT_EQ(seen[seen.size() - 2], 97);

  ProgressSeen().clear();
  ASSERT_EQ(
      rdpngfiledib(Fixture("png-c2-d8.png").c_str(), 24, 0, dib.out(), nullptr, 0, StopProgress, 0),
      KOVA_OK);
  // StopProgress returns 0 at the first report, and no second one may follow. The read still
  // returns KOVA_OK and delivers a DIB.
  EXPECT_EQ(ProgressSeen().size(), 1u);
  auto rgb = RgbOf(dib);
  // The first report comes before any row is stored, so the cancelled picture is black throughout.
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), std::ptrdiff_t(rgb.size()));
}

namespace {

// The picture of the display reader's DIB at its first progress report of
// 14 % or more: 15 %, just before the second pass of a 13 x 12 interlaced
// image reads its first row.
std::vector<std::uint8_t>& AfterFirstPass() {
  // The callback's signature has no room for a pointer to the test's data, so the snapshot lives
  // in a static. An empty vector means that none was taken yet; each run has to clear it first.
  static std::vector<std::uint8_t> rgb;
  return rgb;
}
// The last report of the first pass is 10 x 100 / 84 = 11 and the first of the second is 13 x 100
// / 84 = 15, so a limit of 14 falls between them. It relies on RecordDisplay having stored the
// handle earlier in the same read.
short KOVA_CALLBACK SnapshotAfterFirstPass(int percent, int) {
  if (percent >= 14 && AfterFirstPass().empty()) {
    Dib view(Shown().dib);
    AfterFirstPass() = RgbOf(view);
    // The reader is still filling this DIB, so the view must give up the handle before its
    // destructor runs.
    view.release();
  }
  return 1;
}

std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& rgb, int x, int y) {
  // Works only for pictures kWidth wide: pixel (3, 3) starts at (3 x 13 + 3) x 3 = 126. Nothing
  // checks the range, so callers compare sizes first.
  auto at = rgb.begin() + (y * kWidth + x) * 3;
  return {at, at + 3};
}

}  // namespace

TEST(PngDisplay, PassesFillTheirBlocksOrOnlyTheirPixels) {
  auto final = Bytes("png-c2-d8-i.rgb");
  for (short mode : {0, 1}) {
    Shown() = {};
    AfterFirstPass().clear();
    ASSERT_EQ(rdpngfiledibprog(Fixture("png-c2-d8-i.png").c_str(), 24, mode, 0,
                               SnapshotAfterFirstPass, RecordDisplay, 0, RGB(0, 255, 0)),
              KOVA_OK);
    ASSERT_EQ(Shown().calls, 1);
    // From here the test owns the DIB that the callback was given, and frees it at the end of each
    // round.
    Dib dib(Shown().dib);
    std::vector<std::uint8_t> green;
    for (int i = 0; i < kWidth * kHeight; ++i) green.insert(green.end(), {0, 255, 0});
    // The display callback runs before any row is decoded: the picture at that moment is the
    // background colour alone.
    EXPECT_EQ(Shown().rgbAtDisplay, green);
    ExpectRgb(dib, final, "mode " + std::to_string(mode));
    const auto& first = AfterFirstPass();
    // Also fails when no snapshot was taken, and keeps Pixel() inside the vector.
    ASSERT_EQ(first.size(), final.size());
    // The first pass holds the pixels at multiples of 8.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // In mode 0 a decoded pixel fills its 8 x 8 block, so (10, 9) shows the colour of (8, 8).
        // In mode 1 only the pixel itself is set and (10, 9) is still green.
        std::vector<std::uint8_t> want = mode == 0 ? Pixel(final, x / 8 * 8, y / 8 * 8)
                                         : x % 8 == 0 && y % 8 == 0 ? Pixel(final, x, y)
                                                                    : Pixel(green, x, y);
        ASSERT_EQ(Pixel(first, x, y), want) << "mode " << mode << " at " << x << "," << y;
      }
  }
}

TEST(PngDisplay, TrueColourAskedAt8BitsUsesAFixedPalette) {
  Shown() = {};
  auto bytes = Bytes("png-c2-d8.png");
  ASSERT_EQ(rdpngstreamdibprog(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 8, 0,
                               0, nullptr, RecordDisplay, 0, RGB(255, 0, 0)),
            KOVA_OK);
  Dib dib(Shown().dib);
  EXPECT_EQ(dib.header().biBitCount, 8);
  // Zero means that all entries of the table matter, unlike the partly filled tables of the plain
  // reader.
  EXPECT_EQ(dib.header().biClrImportant, 0u);
  // The background first, as the palette's pure red.
  EXPECT_EQ(Pixel(Shown().rgbAtDisplay, 3, 3), (std::vector<std::uint8_t>{255, 0, 0}));
  // Every colour lies near the picture's: the cube's levels are 51 apart.
  ExpectRgb(dib, Bytes("png-c2-d8.rgb"), "quantized", 40);
}

TEST(PngDisplay, ALaterErrorLeavesTheDibWithTheCaller) {
  Shown() = {};
  // The data ends too early, but the header is good enough for the DIB to be made and shown. The
  // caller has the handle by then, so the reader must not free it when the error comes.
  ASSERT_EQ(rdpngfiledibprog(Fixture("png-cut.png").c_str(), 24, 0, 0, nullptr, RecordDisplay, 0,
                             RGB(1, 2, 3)),
            KOVA_E_NOT_GRAPHIC);
  ASSERT_EQ(Shown().calls, 1);
  Dib dib(Shown().dib);
  ASSERT_NE(GlobalSize(dib.get()), 0u);
  // The reader must have dropped its own lock on the error path too.
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(dib.header().biWidth, kWidth);
  // Without a display callback there is no way to hand over the DIB, so even a good file is
  // refused.
  EXPECT_EQ(rdpngfiledibprog(Fixture("png-c2-d8.png").c_str(), 24, 0, 0, nullptr, nullptr, 0, 0),
            KOVA_E_DIB_INVALID);
}

TEST(PngWrite, EveryDepthAndInterlaceIsReadByImageMagick) {
  Dib four = MakeDib(10, 7, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF});
  // The values run through all six colours: (5, 2) gives 15 % 6 = 3, the blue entry.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) SetPixel(four, x, y, std::uint32_t((x * y + x) % 6));
  struct Case {
    const char* name;
    const Dib* dib;
    short bits;
  };
  Dib checker = CheckerDib1(10, 5), indexed = IndexDib8(17, 9, 200), colour = GradientDib24(19, 8);
  for (Case c : {Case{"png-w1", &checker, 1}, Case{"png-w4", &four, 4}, Case{"png-w8", &indexed, 8},
                 Case{"png-w24", &colour, 24}})
    for (short interlace : {0, 1}) {
      std::string path = Written(std::string(c.name) + (interlace ? "-i.png" : ".png"));
      ProgressSeen().clear();
      ASSERT_EQ(wrpngfiledib(path.c_str(), c.bits, interlace, c.dib->get(), 0, RecordProgress, 0),
                KOVA_OK)
          << path;
      EXPECT_EQ(ProgressSeen().back(), 100);
      ExpectPeerReads(path, *c.dib);
      auto png = ReadFileBytes(path);
      // The signature takes 8 bytes and the IHDR chunk 25, so the fixed offsets below exist.
      // IHDR's data starts at 16 with width and height, 4 bytes each, which puts the depth at 24,
      // the colour type at 25 and the interlace method at 28.
      ASSERT_GT(png.size(), 33u);
      EXPECT_EQ(png[24], c.bits == 24 ? 8 : c.bits) << path;  // bit depth
      EXPECT_EQ(png[25], c.bits == 24 ? 2 : 3) << path;       // colour type
      EXPECT_EQ(png[28], interlace) << path;
      // PLTE holds the full table at 3 bytes an entry, 768 bytes at 8 bits, though fewer colours
      // are in use. For 24 bits -1 stands for no PLTE, as ChunkLength returns it.
      int entries = c.bits == 24 ? -1 : 1 << c.bits;
      EXPECT_EQ(ChunkLength(png, "PLTE"), entries < 0 ? -1 : entries * 3) << path;
    }
}

TEST(PngWrite, MemoryWritersRefuseOneBitAndFailWhenTheBufferIsShort) {
  Dib colour = GradientDib24(19, 8);
  std::vector<char> buffer(10000);
  // The size goes both ways: the capacity on entry, the bytes written on return. A failed call
  // leaves it as it was.
  int size = int(buffer.size());
  EXPECT_EQ(wrpngstreamdib(buffer.data(), &size, 1, 0, colour.get(), 0, nullptr, 0),
            KOVA_E_NOT_IMPLEMENTED);
  EXPECT_EQ(size, int(buffer.size()));
  ASSERT_EQ(wrpngstreamdib(buffer.data(), &size, 24, 0, colour.get(), 0, nullptr, 0), KOVA_OK);
  std::string path = Written("png-memory.png");
  WriteFileBytes(path, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size));
  ExpectPeerReads(path, colour);

  // The limit is tested from both sides: a capacity of exactly the written length is enough, one
  // byte less fails.
  int exact = size;
  EXPECT_EQ(wrpngstreamdib(buffer.data(), &exact, 24, 0, colour.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(exact, size);
  int small = size - 1;
  EXPECT_EQ(wrpngstreamdib(buffer.data(), &small, 24, 0, colour.get(), 0, nullptr, 0),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(small, size - 1);
}

TEST(PngWrite, OtherDepthsAreWrittenFromACopyAndAFailureKeepsTheOldFile) {
  Dib indexed = IndexDib8(17, 9, 200);
  auto before = RgbOf(indexed);
  std::string path = Written("png-8-as-24.png");
  ASSERT_EQ(wrpngfiledib(path.c_str(), 24, 0, indexed.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(indexed.header().biBitCount, 8);
  EXPECT_EQ(RgbOf(indexed), before);
  // Colour type 2 proves that the file is RGB although the source, unchanged, has 8 bits.
  EXPECT_EQ(ReadFileBytes(path)[25], 2);
  ExpectPeerReads(path, indexed);

  // An interlace method the format does not have fails inside the library.
  auto old = ReadFileBytes(path);
  EXPECT_EQ(wrpngfiledib(path.c_str(), 8, 2, indexed.get(), 0, nullptr, 0), KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_EQ(wrpngfiledib(path.c_str(), 8, 0, nullptr, 0, nullptr, 0), KOVA_E_DIB_INVALID);
  EXPECT_NE(writepngfile(path.c_str(), 8, 0, nullptr, nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(wrpngstreamdib(nullptr, nullptr, 8, 0, indexed.get(), 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  // None of the refused calls since the good write may have touched the file at this path.
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_EQ(wrpngfiledib(nullptr, 8, 0, indexed.get(), 0, nullptr, 0), KOVA_E_CREATE_OUTPUT);
}

TEST(PngWrite, BitmapVariantsWriteTheBitmap) {
  Dib colour = GradientDib24(19, 8);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  {
    // DibtoDdb takes the address of the locked memory, not the handle, so the lock has to last
    // until it returns.
    void* p = GlobalLock(colour.get());
    ASSERT_EQ(DibtoDdb(p, &bitmap, &palette), KOVA_OK);
    GlobalUnlock(colour.get());
  }
  std::string path = Written("png-bitmap.png");
  ProgressSeen().clear();
  ASSERT_EQ(writepngfile(path.c_str(), 24, 1, bitmap, palette, 0, RecordProgress, 0), KOVA_OK);
  // 7 passes of 8 rows: a report every 2 rows, then the driver's and the
  // export's 100.
  EXPECT_EQ(std::count(ProgressSeen().begin(), ProgressSeen().end(), 100), 2);
  ExpectPeerReads(path, colour);
  std::vector<char> buffer(10000);
  int size = int(buffer.size());
  EXPECT_EQ(writepngstream(buffer.data(), &size, 1, 0, bitmap, palette, 0, nullptr, 0),
            KOVA_E_NOT_IMPLEMENTED);
  // The refused 1-bit call left the size at the full capacity, so it can be passed again here.
  EXPECT_EQ(writepngstream(buffer.data(), &size, 24, 1, bitmap, palette, 0, nullptr, 0), KOVA_OK);
  // The same bitmap with the same settings must give as many bytes in memory as in the file.
  EXPECT_EQ(std::size_t(size), ReadFileBytes(path).size());
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
}
