// The GIF writer through its exports: byte layout, what peers read back,
// pixels beyond the table, short buffers and argument checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WriteDib(const Dib& dib, short bits, short expect = KOVA_OK,
               KOVA_PROGRESS progress = nullptr) {
  Bytes out(2'000'000);
  int size = int(out.size());
  EXPECT_EQ(wrgifstreamdib(reinterpret_cast<char*>(out.data()), &size, bits, dib.get(), 0, progress,
                           0, 0, 0),
            expect);
  out.resize(std::size_t(size));
  return out;
}

std::vector<int> progressSeen;
short KOVA_CALLBACK Record(int percent, int) {
  progressSeen.push_back(percent);
  return 1;
}

Dib RandomDib8(int width, int height, int colours, unsigned seed) {
  Dib d = IndexDib8(width, height, colours);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(d, x, y, random() % unsigned(colours));
  return d;
}

}  // namespace

TEST(GifWrite, LayoutFollowsTheColourTable) {
  struct Case {
    const char* what;
    Dib dib;
    short bits;
    std::uint8_t packed;
    std::size_t tableBytes;
    std::uint8_t codeSize;
  };
  Dib four = MakeDib(5, 3, 4);
  Dib twoOfFour = MakeDib(5, 3, 4, {0x102030, 0x405060}, true);
  Dib eight = IndexDib8(6, 4, 256);
  std::vector<Case> cases;
  cases.push_back({"4 bits, 16 colours", std::move(four), 4, 0xB3, 48, 4});
  cases.push_back({"4 bits, 2 colours", std::move(twoOfFour), 4, 0xB0, 6, 2});
  cases.push_back({"8 bits, 256 colours", std::move(eight), 8, 0xF7, 768, 8});
  for (const Case& c : cases) {
    Bytes b = WriteDib(c.dib, c.bits);
    ASSERT_GT(b.size(), 13 + c.tableBytes + 12) << c.what;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF87a") << c.what;
    auto h = c.dib.header();
    EXPECT_EQ(b[6] | b[7] << 8, h.biWidth) << c.what;
    EXPECT_EQ(b[8] | b[9] << 8, h.biHeight) << c.what;
    EXPECT_EQ(b[10], c.packed) << c.what;
    EXPECT_EQ(b[11], 0) << c.what;
    EXPECT_EQ(b[12], 0) << c.what;
    std::size_t d = 13 + c.tableBytes;
    EXPECT_EQ(b[d], 0x2C) << c.what;
    const std::uint8_t descriptor[] = {
        0, 0, 0, 0, std::uint8_t(h.biWidth), 0, std::uint8_t(h.biHeight), 0, 0};
    EXPECT_EQ(std::memcmp(&b[d + 1], descriptor, 9), 0) << c.what;
    EXPECT_EQ(b[d + 10], c.codeSize) << c.what;
    EXPECT_EQ(b[b.size() - 2], 0) << c.what;
    EXPECT_EQ(b.back(), 0x3B) << c.what;
    // Sub-blocks: each 255 bytes but the last, up to the terminator.
    std::size_t at = d + 11;
    while (b[at] != 0) {
      std::size_t n = b[at];
      at += n + 1;
      if (b[at] != 0) {
        EXPECT_EQ(n, 255u) << c.what;
      }
    }
    EXPECT_EQ(at, b.size() - 2) << c.what;
  }
  // The colours as red, green, blue; entries beyond the DIB's are black.
  Dib partial = MakeDib(3, 2, 8, {0x112233, 0x445566}, true);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(partial.get()));
    h->biClrUsed = 2;
    GlobalUnlock(partial.get());
  }
  Bytes b = WriteDib(partial, 8);
  EXPECT_EQ(b[10], 0x70 | 0x80);
  const std::uint8_t table[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(std::memcmp(&b[13], table, 6), 0);
}

TEST(GifWrite, ShortTableIsPaddedWithBlack) {
  Dib d = IndexDib8(10, 4, 200);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(d.get()));
    h->biClrUsed = 200;
    GlobalUnlock(d.get());
  }
  Bytes b = WriteDib(d, 8);
  EXPECT_EQ(b[10], 0xF7);
  auto colours = d.colors();
  ASSERT_EQ(colours.size(), 200u);
  EXPECT_EQ(b[13 + 3 * 199], colours[199].rgbRed);
  for (std::size_t i = 13 + 3 * 200; i < 13 + 768; ++i) ASSERT_EQ(b[i], 0) << i;
  std::string path = Written("short-table.gif");
  WriteFileBytes(path, b);
  ExpectPeerReads(path, d, "gifsicle");
}

TEST(GifWrite, PeersReadWhatWeWrite) {
  struct Case {
    const char* name;
    Dib dib;
    short bits;
    const char* tool;
  };
  std::vector<Case> cases;
  cases.push_back({"peer-8.gif", IndexDib8(17, 9, 90), 8, "magick"});
  cases.push_back({"peer-8-pil.gif", IndexDib8(17, 9, 90), 8, "pil"});
  // Random pixels fill the string table many times over: clear codes.
  cases.push_back({"peer-random.gif", RandomDib8(300, 200, 256, 3), 8, "gif-strict"});
  cases.push_back({"peer-random-pil.gif", RandomDib8(301, 77, 256, 4), 8, "pil"});
  cases.push_back({"peer-random-16.gif", RandomDib8(123, 45, 16, 5), 8, "giftopnm"});
  // One colour: codes grow to 12 bits without a clear code.
  cases.push_back({"peer-flat.gif", IndexDib8(640, 480, 1), 8, "gifsicle"});
  Dib four = MakeDib(7, 3, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  for (int x = 0; x < 7; ++x) SetPixel(four, x, x % 3, std::uint32_t(x % 4));
  cases.push_back({"peer-4.gif", std::move(four), 4, "giftopnm"});
  cases.push_back({"peer-one-pixel.gif", IndexDib8(1, 1, 2), 8, "gifsicle"});
  cases.push_back({"peer-column.gif", RandomDib8(1, 300, 7, 6), 8, "pil"});
  cases.push_back({"peer-wide.gif", RandomDib8(12000, 2, 30, 7), 8, "pil"});
  for (const Case& c : cases) {
    std::string path = Written(c.name);
    ASSERT_EQ(wrgiffiledib(path.c_str(), c.bits, c.dib.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK)
        << c.name;
    ExpectPeerReads(path, c.dib, c.tool);
    // And our own reader agrees.
    Dib back;
    ASSERT_EQ(rdgiffiledib(path.c_str(), 0, 0, back.out(), nullptr, 0, nullptr, 0, nullptr, 0),
              KOVA_OK)
        << c.name;
    auto h = c.dib.header();
    for (int y = 0; y < h.biHeight; y += 1 + h.biHeight / 7)
      for (int x = 0; x < h.biWidth; x += 1 + h.biWidth / 9)
        ASSERT_EQ(back.rgb(x, y), c.dib.rgb(x, y)) << c.name << " " << x << "," << y;
  }
}

TEST(GifWrite, EndCodeHasTheWidthOfTheLastCode) {
  // With code size 2 and one colour, some of these widths end just as the
  // reader's table reaches a power of two, where a reader widens after the
  // last code; the end code still has the last code's width. After the run
  // the strict walk of the codes, giflib, Pillow and ImageMagick read each.
  for (int width = 50; width <= 70; width += 2) {
    Dib d = MakeDib(width, 1, 4, {0x123456, 0x000000, 0xFFFFFF, 0x00FF00}, true);
    char name[32];
    std::snprintf(name, sizeof name, "end-code-%d.gif", width);
    std::string path = Written(name);
    ASSERT_EQ(wrgiffiledib(path.c_str(), 4, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK);
    EXPECT_EQ(ReadFileBytes(path)[13 + 12 + 10], 2) << width;  // the code size
    ExpectPeerReads(path, d, "gif-peers");
  }
}

TEST(GifWrite, PixelsBeyondTheTableAreBlackNotControlCodes) {
  // A 4-bit DIB with two colours is written with code size 2, where 4 and 5
  // are the clear and end codes: indices 2 to 15 must come out black.
  Dib d = MakeDib(16, 3, 4, {0xFF0000, 0x00FF00}, true);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 3; ++y) SetPixel(d, x, y, std::uint32_t((x + y) % 16));
  std::string path = Written("beyond-table.gif");
  ASSERT_EQ(wrgiffiledib(path.c_str(), 4, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, d, "gif-strict");
  // A full table with no black grows by one bit, so that black is there.
  Dib full = MakeDib(4, 1, 4, {0xFFFFFF, 0x808080}, true);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(full.get()));
    h->biClrUsed = 2;
    GlobalUnlock(full.get());
  }
  for (int x = 0; x < 4; ++x) SetPixel(full, x, 0, std::uint32_t(x));
  Bytes b = WriteDib(full, 4);
  Dib back;
  ASSERT_EQ(rdgifstreamdib(reinterpret_cast<const char*>(b.data()), int(b.size()), 0, 0, back.out(),
                           nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(b[10] & 7, 1);  // a 4-entry table
  EXPECT_EQ(back.rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(back.rgb(1, 0), 0x808080u);
  EXPECT_EQ(back.rgb(2, 0), 0u);
  EXPECT_EQ(back.rgb(3, 0), 0u);
  // Without such pixels the table keeps its size.
  SetPixel(full, 2, 0, 1);
  SetPixel(full, 3, 0, 0);
  EXPECT_EQ(WriteDib(full, 4)[10] & 7, 0);
}

TEST(GifWrite, IndicesInsideTheWrittenTableStayAsTheyAre) {
  // Five colours make an 8-entry table: indices 5 to 7 are its black
  // padding and stay; 8 to 15 lie beyond it and become the first black
  // entry, 5. Pillow reads back which entry each pixel names.
  Dib d = MakeDib(16, 2, 4, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080}, true);
  Dib expected = MakeDib(16, 2, 8);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(expected.get()));
    auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
    for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    GlobalUnlock(expected.get());
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) {
      SetPixel(d, x, y, std::uint32_t(x));
      SetPixel(expected, x, y, std::uint32_t(x < 8 ? x : 5));
    }
  std::string path = Written("inside-table.gif");
  ASSERT_EQ(wrgiffiledib(path.c_str(), 4, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(ReadFileBytes(path)[10] & 7, 2);  // an 8-entry table
  ExpectPeerReads(path, expected, "gif-indices");
}

TEST(GifWrite, ProgressEveryTwentyMemoryRows) {
  Dib d = IndexDib8(5, 45, 10);
  progressSeen.clear();
  WriteDib(d, 8, KOVA_OK, Record);
  EXPECT_EQ(progressSeen, (std::vector<int>{11, 55, 100, 100}));
}

TEST(GifWrite, ShortBufferIsAWriteError) {
  Dib d = IndexDib8(20, 20, 50);
  Bytes whole = WriteDib(d, 8);
  Bytes out(whole.size());
  int size = int(out.size());
  ASSERT_EQ(
      wrgifstreamdib(reinterpret_cast<char*>(out.data()), &size, 8, d.get(), 0, nullptr, 0, 0, 0),
      KOVA_OK);
  EXPECT_EQ(size, int(whole.size()));
  EXPECT_EQ(out, whole);
  size = int(whole.size()) - 1;
  EXPECT_EQ(
      wrgifstreamdib(reinterpret_cast<char*>(out.data()), &size, 8, d.get(), 0, nullptr, 0, 0, 0),
      KOVA_E_WRITE);
  EXPECT_EQ(size, int(whole.size()) - 1);

  // A buffer that is full before the pixels: they are not coded, and no
  // progress is reported.
  Dib tall = IndexDib8(5, 45, 10);
  progressSeen.clear();
  size = 10;
  EXPECT_EQ(
      wrgifstreamdib(reinterpret_cast<char*>(out.data()), &size, 8, tall.get(), 0, Record, 0, 0, 0),
      KOVA_E_WRITE);
  EXPECT_EQ(size, 10);
  EXPECT_TRUE(progressSeen.empty());
}

TEST(GifWrite, ArgumentsAreCheckedBeforeTheTargetIsTouched) {
  std::string path = Written("keep.gif");
  WriteFileBytes(path, {'k', 'e', 'e', 'p'});
  Dib d = IndexDib8(4, 4, 16);
  EXPECT_EQ(wrgiffiledib(path.c_str(), 1, d.get(), 0, nullptr, 0, nullptr, 0),
            KOVA_E_NOT_IMPLEMENTED);
  EXPECT_EQ(wrgiffiledib(path.c_str(), 9, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_E_RESOLUTION);
  EXPECT_EQ(wrgiffiledib(path.c_str(), 24, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_E_RESOLUTION);
  EXPECT_EQ(wrgiffiledib(path.c_str(), 8, nullptr, 0, nullptr, 0, nullptr, 0), KOVA_E_DIB_INVALID);
  Dib liar = IndexDib8(4, 4, 16);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(liar.get()));
    h->biHeight = 4000;
    GlobalUnlock(liar.get());
  }
  EXPECT_EQ(wrgiffiledib(path.c_str(), 8, liar.get(), 0, nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(ReadFileBytes(path).size(), 4u);
  EXPECT_EQ(wrgiffiledib(nullptr, 8, d.get(), 0, nullptr, 0, nullptr, 0), KOVA_E_OPEN_INPUT);
  EXPECT_EQ(wrgiffiledib("no-such-folder/x.gif", 8, d.get(), 0, nullptr, 0, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  int size = 100;
  EXPECT_EQ(wrgifstreamdib(nullptr, &size, 8, d.get(), 0, nullptr, 0, 0, 0), KOVA_E_INPUT_BUFFER);
  char buffer[100];
  EXPECT_EQ(wrgifstreamdib(buffer, nullptr, 8, d.get(), 0, nullptr, 0, 0, 0), KOVA_E_INPUT_BUFFER);
}

// The target is opened before the DIB is converted; only the depth and
// target checks are shown.
TEST(GifWrite, TargetComesBeforeTheDibAndOnlyItsChecksAreShown) {
  MessageBoxWatcher boxes;
  Dib d = IndexDib8(4, 4, 16);
  EXPECT_EQ(wrgiffiledib("no-such-folder/x.gif", 8, nullptr, 0, nullptr, 1, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  EXPECT_EQ(writegiffile("no-such-folder/x.gif", 8, nullptr, nullptr, 0, nullptr, 1, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  std::string path = Written("unshown.gif");
  EXPECT_EQ(wrgiffiledib(path.c_str(), 8, nullptr, 0, nullptr, 1, nullptr, 0), KOVA_E_DIB_INVALID);
  char small[20];
  int size = int(sizeof small);
  EXPECT_EQ(wrgifstreamdib(small, &size, 8, d.get(), 0, nullptr, 1, 0, 0), KOVA_E_WRITE);
  EXPECT_EQ(size, int(sizeof small));
  EXPECT_EQ(wrgiffiledib(path.c_str(), 9, d.get(), 0, nullptr, 1, nullptr, 0), KOVA_E_RESOLUTION);
  std::vector<std::string> texts;
  for (const ShownBox& b : boxes.seen()) texts.push_back(b.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Cannot open the input file", "Cannot open the input file",
                                      "Invalid Resolution for this image type"}));
}

TEST(GifWrite, OtherDepthsAreWrittenThroughAConvertedCopy) {
  Dib one = CheckerDib1(9, 5);
  std::string path = Written("from-1-bit.gif");
  ASSERT_EQ(wrgiffiledib(path.c_str(), 4, one.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(one.header().biBitCount, 1);  // the caller's DIB stays
  ExpectPeerReads(path, one);
  Bytes b = ReadFileBytes(path);
  EXPECT_EQ(b[10] & 0x70, 0x30);  // written from 4 bits

  // The bitmap variants check what they are given.
  EXPECT_EQ(writegiffile(path.c_str(), 8, nullptr, nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(writegiffile(path.c_str(), 1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_NOT_IMPLEMENTED);
  int size = 10;
  char buffer[10];
  EXPECT_EQ(writegifstream(buffer, &size, 12, nullptr, nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_RESOLUTION);
}

TEST(GifWrite, TrueColourAndBitmapsAreReducedFirst) {
  Dib rgb = GradientDib24(23, 11);
  for (short bits : {8, 4, 0}) {
    std::string path = Written("from-24-bits-" + std::to_string(bits) + ".gif");
    ASSERT_EQ(wrgiffiledib(path.c_str(), bits, rgb.get(), 0, nullptr, 0, nullptr, 0), KOVA_OK)
        << bits;
    EXPECT_EQ(rgb.header().biBitCount, 24);
    Bytes b = ReadFileBytes(path);
    EXPECT_EQ((b[10] >> 4 & 7) + 1, bits == 8 ? 8 : 4) << bits;
    Dib back;
    ASSERT_EQ(rdgiffiledib(path.c_str(), 0, 0, back.out(), nullptr, 0, nullptr, 0, nullptr, 0),
              KOVA_OK);
    ExpectPeerReads(path, back, "gif-strict");
  }

  // The bitmap variants: a bitmap pair read from a GIF and written again.
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  auto peer = ReadFileBytes(Fixture("gif-8.gif"));
  ASSERT_EQ(readgifstream(reinterpret_cast<const char*>(peer.data()), int(peer.size()), 8, 0,
                          &bitmap, &palette, 0, nullptr, 0, nullptr, 0),
            KOVA_OK);
  std::string path = Written("from-bitmap.gif");
  ASSERT_EQ(writegiffile(path.c_str(), 8, bitmap, palette, 0, nullptr, 0, nullptr, 0), KOVA_OK);
  Bytes out(5000);
  int size = int(out.size());
  ASSERT_EQ(writegifstream(reinterpret_cast<char*>(out.data()), &size, 8, bitmap, palette, 0,
                           nullptr, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), ReadFileBytes(path));
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  // The reduction keeps each colour to within its 5-bit box.
  Dib back;
  ASSERT_EQ(rdgiffiledib(path.c_str(), 24, 0, back.out(), nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_OK);
  auto want = FixtureRgb("gif-8.rgb");
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      const std::uint8_t* p = &want[(std::size_t(6 - y) * 13 + x) * 3];
      std::uint32_t c = back.rgb(x, y);
      for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(int(c >> (16 - 8 * k) & 255) - int(p[k])), 8) << x << "," << y;
    }
  ExpectPeerReads(path, back, "pil");
}
