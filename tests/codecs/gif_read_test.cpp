// The GIF reader through its exports: files from ImageMagick, netpbm,
// Pillow and gifsicle read pixel for pixel, and damaged or hostile files
// give the stated results without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/expect_pixels.h"
#include "support/files.h"

using namespace kova::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

short ReadStream(const Bytes& b, Dib& dib, short bits = 0, KOVA_PROGRESS progress = nullptr) {
  return rdgifstreamdib(reinterpret_cast<const char*>(b.data()), int(b.size()), bits, 0, dib.out(),
                        nullptr, 0, progress, 0, nullptr, 0);
}

std::vector<int> progressSeen;
short KOVA_CALLBACK Record(int percent, int) {
  progressSeen.push_back(percent);
  return 1;
}
short KOVA_CALLBACK StopAtOnce(int percent, int) {
  progressSeen.push_back(percent);
  return 0;
}

// Offset of the first image descriptor of a file with a global table and
// no extensions.
std::size_t DescriptorAt(const Bytes& b) {
  std::size_t at = 13 + ((b[10] & 0x80) ? 3u * (2u << (b[10] & 7)) : 0u);
  while (b[at] == 0x21) {
    at += 2;
    while (b[at] != 0) at += b[at] + 1u;
    ++at;
  }
  return at;
}

}  // namespace

TEST(GifRead, FilesFromPeersReadPixelForPixel) {
  struct Case {
    const char* name;
    int bits;
  };
  // A 16-entry table gives 4 bits; 32 and more 8 bits; 2 gives 1 bit.
  for (Case c : {Case{"gif-8", 8}, Case{"gif-8-interlaced", 8}, Case{"gif-4", 4}, Case{"gif-1", 1},
                 Case{"gif-wide", 8}, Case{"gif-large", 8}, Case{"gif-netpbm", 8},
                 Case{"gif-pil", 8}, Case{"gif-gifsicle-interlaced", 8}}) {
    std::string file = Fixture(std::string(c.name) + ".gif");
    Dib dib;
    ASSERT_EQ(rdgiffiledib(file.c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0, nullptr, 0),
              KOVA_OK)
        << c.name;
    auto h = dib.header();
    EXPECT_EQ(h.biBitCount, c.bits) << c.name;
    EXPECT_EQ(h.biClrUsed, 1u << c.bits) << c.name;
    EXPECT_EQ(h.biXPelsPerMeter, 0) << c.name;
    ExpectPixels(dib, FixtureRgb(std::string(c.name) + ".rgb"), c.name);
  }
}

TEST(GifRead, ShortInterlacedPicturesKeepEveryRow) {
  for (int h : {1, 2, 3, 4, 5, 9}) {
    std::string name = "gif-interlaced-h" + std::to_string(h);
    Dib dib;
    ASSERT_EQ(ReadStream(ReadFileBytes(Fixture(name + ".gif")), dib), KOVA_OK) << name;
    EXPECT_EQ(dib.header().biHeight, h);
    ExpectPixels(dib, FixtureRgb(name + ".rgb"), name);
  }
}

TEST(GifRead, MemoryAndBitmapVariantsAgreeWithTheFile) {
  auto bytes = ReadFileBytes(Fixture("gif-8.gif"));
  Dib fromFile, fromMemory;
  ASSERT_EQ(rdgiffiledib(Fixture("gif-8.gif").c_str(), 0, 0, fromFile.out(), nullptr, 0, nullptr, 0,
                         nullptr, 0),
            KOVA_OK);
  ASSERT_EQ(ReadStream(bytes, fromMemory), KOVA_OK);
  ExpectPixels(fromMemory, FixtureRgb("gif-8.rgb"), "memory");

  // The background index comes from the screen descriptor.
  bytes[11] = 7;
  std::string path = Written("background.gif");
  WriteFileBytes(path, bytes);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  short background = -5;
  ASSERT_EQ(
      readgiffile(path.c_str(), 24, 0, &bitmap, &palette, 0, nullptr, 0, nullptr, &background),
      KOVA_OK);
  EXPECT_EQ(background, 7);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 13);
  EXPECT_EQ(info.bmHeight, 7);
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);

  bitmap = nullptr;
  ASSERT_EQ(readgifstream(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0, 0,
                          &bitmap, &palette, 0, nullptr, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);

  // Without any colour table the background is -1, also when decoding fails.
  Bytes bare = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  path = Written("bare.gif");
  WriteFileBytes(path, bare);
  background = 5;
  EXPECT_EQ(readgiffile(path.c_str(), 0, 0, &bitmap, &palette, 0, nullptr, 0, nullptr, &background),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(background, -1);
  EXPECT_EQ(bitmap, nullptr);
}

TEST(GifRead, DepthFollowsTheTableInForce) {
  // ImageMagick's 16-colour file rebuilt with a 2-entry screen table and its
  // 16 colours as the image's local table: 4 bits, the local colours.
  auto src = ReadFileBytes(Fixture("gif-4.gif"));
  ASSERT_EQ(src[10] & 0x87, 0x83);
  std::size_t at = DescriptorAt(src);
  Bytes b(src.begin(), src.begin() + 10);
  b.insert(b.end(), {0x80, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});  // two other colours
  b.insert(b.end(), src.begin() + std::ptrdiff_t(at), src.begin() + std::ptrdiff_t(at) + 10);
  b.back() = std::uint8_t(b.back() | 0x83);
  b.insert(b.end(), src.begin() + 13, src.begin() + 13 + 48);
  b.insert(b.end(), src.begin() + std::ptrdiff_t(at) + 10, src.end());
  Dib dib;
  ASSERT_EQ(ReadStream(b, dib), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 4);
  ExpectPixels(dib, FixtureRgb("gif-4.rgb"), "local 16 over screen 2");

  // A 2-entry local table over a 256-entry screen table gives 1 bit.
  auto two = ReadFileBytes(Fixture("gif-1.gif"));
  at = DescriptorAt(two);
  Bytes c(two.begin(), two.begin() + 10);
  c.push_back(0x87);
  c.insert(c.end(), {0, 0});
  c.insert(c.end(), 768, 0x40);
  c.insert(c.end(), two.begin() + std::ptrdiff_t(at), two.begin() + std::ptrdiff_t(at) + 10);
  c.back() = std::uint8_t(c.back() | 0x80);
  c.insert(c.end(), two.begin() + 13, two.begin() + 19);
  c.insert(c.end(), two.begin() + std::ptrdiff_t(at) + 10, two.end());
  ASSERT_EQ(ReadStream(c, dib), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 1);
  ExpectPixels(dib, FixtureRgb("gif-1.rgb"), "local 2 over screen 256");
}

TEST(GifRead, OnlyTheFirstImageIsRead) {
  Dib dib;
  ASSERT_EQ(ReadStream(ReadFileBytes(Fixture("gif-anim-magick.gif")), dib), KOVA_OK);
  ExpectPixels(dib, FixtureRgb("gif-anim-magick-0.rgb"), "first frame");
}

TEST(GifRead, CutOffDataKeepTheUpperRows) {
  auto bytes = ReadFileBytes(Fixture("gif-large.gif"));
  bytes.resize(bytes.size() / 2);
  Dib dib;
  ASSERT_EQ(ReadStream(bytes, dib), KOVA_OK);
  auto rgb = FixtureRgb("gif-large.rgb");
  auto top = [&](int x, int y) {
    const std::uint8_t* p = &rgb[(std::size_t(y) * 300 + x) * 3];
    return std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
  };
  for (int x = 0; x < 300; ++x) EXPECT_EQ(dib.rgb(x, 199), top(x, 0)) << x;
  auto colours = dib.colors();
  for (int x = 0; x < 300; ++x) EXPECT_EQ(dib.pixel(x, 0), 0u) << x;
  (void)colours;
}

TEST(GifRead, BadInputIsNotAValidGraphic) {
  auto good = ReadFileBytes(Fixture("gif-8.gif"));
  std::size_t at = DescriptorAt(good);
  auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto with = [&](std::size_t pos, std::uint8_t v) {
    auto b = good;
    b[pos] = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"signature only", cut(6)},
      {"cut in the screen", cut(12)},
      {"cut in the table", cut(40)},
      {"not GIF", with(0, 'g')},
      {"letter as a digit", with(4, 'x')},
      {"trailer first",
       [&] {
         auto b = cut(at);
         b.push_back(0x3B);
         return b;
       }()},
      {"unknown block", with(at, 0x55)},
      {"cut in the descriptor", cut(at + 5)},
  };
  for (const Case& c : cases) {
    Dib dib;
    EXPECT_EQ(ReadStream(c.bytes, dib), KOVA_E_NOT_GRAPHIC) << c.what;
    EXPECT_EQ(dib.get(), nullptr) << c.what;
  }
  // An image 0 pixels wide or high: the DIB of its header and table, and 1,
  // whatever depth is asked.
  for (std::size_t field : {at + 5, at + 7})
    for (short bits : {0, 1, 24}) {
      auto b = good;
      b[field] = b[field + 1] = 0;
      Dib dib;
      EXPECT_EQ(rdgifstreamdib(reinterpret_cast<const char*>(b.data()), int(b.size()), bits, 0,
                               dib.out(), nullptr, 0, nullptr, 0, nullptr, 0),
                KOVA_OK)
          << field;
      ASSERT_TRUE(dib);
      auto h = dib.header();
      EXPECT_EQ(h.biWidth == 0 || h.biHeight == 0, true);
      EXPECT_EQ(h.biBitCount, 8);
      EXPECT_EQ(dib.size(), 40u + 4 * 256);
      EXPECT_EQ(dib.colors()[1].rgbRed, good[13 + 3]);
    }
  Dib dib;
  EXPECT_EQ(rdgifstreamdib(reinterpret_cast<const char*>(good.data()), 0, 0, 0, dib.out(), nullptr,
                           0, nullptr, 0, nullptr, 0),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(rdgiffiledib("no-such-file.gif", 0, 0, dib.out(), nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  EXPECT_FALSE(FileExists("no-such-file.gif"));
  EXPECT_EQ(rdgiffiledib(nullptr, 0, 0, dib.out(), nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  EXPECT_EQ(rdgifstreamdib(nullptr, 10, 0, 0, dib.out(), nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  EXPECT_EQ(rdgifstreamdib(reinterpret_cast<const char*>(good.data()), int(good.size()), 0, 0,
                           nullptr, nullptr, 0, nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  HPALETTE palette = nullptr;
  EXPECT_EQ(readgifstream(reinterpret_cast<const char*>(good.data()), int(good.size()), 0, 0,
                          nullptr, &palette, 0, nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
}

TEST(GifRead, HostileCodeSizesAndCodesStayInsideTheTables) {
  auto good = ReadFileBytes(Fixture("gif-8.gif"));
  std::size_t data = DescriptorAt(good) + 10;  // the code-size byte
  // Code sizes outside 2 to 9 leave the picture blank, with success.
  for (std::uint8_t size : {0, 1, 10, 12, 200, 255}) {
    auto b = good;
    b[data] = size;
    Dib dib;
    ASSERT_EQ(ReadStream(b, dib), KOVA_OK) << int(size);
    for (int x = 0; x < 13; ++x) EXPECT_EQ(dib.pixel(x, 3), 0u) << int(size);
  }
  // Code size 9 and random codes: every code is read, none reaches outside.
  Bytes head(good.begin(), good.begin() + std::ptrdiff_t(data));
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    Bytes b = head;
    b[data - 5] = b[data - 3] = 0xFF;  // 65535 x 65535 would not fit: make it 255 x 255
    b[data - 4] = b[data - 2] = 0;
    b.push_back(std::uint8_t(2 + round % 8));
    for (int block = 0; block < 40; ++block) {
      b.push_back(255);
      for (int i = 0; i < 255; ++i) b.push_back(std::uint8_t(random()));
    }
    b.push_back(0);
    b.push_back(0x3B);
    Dib dib;
    EXPECT_EQ(ReadStream(b, dib), KOVA_OK) << round;
  }
  // Mutated peer files: each bytes change either decodes or is refused.
  auto large = ReadFileBytes(Fixture("gif-large.gif"));
  for (int round = 0; round < 150; ++round) {
    auto b = large;
    for (int k = 0; k < 1 + round % 7; ++k) b[random() % b.size()] = std::uint8_t(random());
    if (round % 5 == 0) b.resize(random() % b.size());
    Dib dib;
    short r = ReadStream(b, dib);
    EXPECT_TRUE(r == KOVA_OK || r == KOVA_E_NOT_GRAPHIC) << round << " " << r;
  }
}

TEST(GifRead, CancelDeliversTheRowsReadSoFar) {
  auto bytes = ReadFileBytes(Fixture("gif-large.gif"));
  progressSeen.clear();
  Dib dib;
  ASSERT_EQ(ReadStream(bytes, dib, 0, StopAtOnce), KOVA_OK);
  ASSERT_EQ(progressSeen.size(), 1u);  // no 100 after a cancel
  EXPECT_EQ(progressSeen[0], 4);       // 8 of 200 rows
  auto rgb = FixtureRgb("gif-large.rgb");
  EXPECT_EQ(dib.rgb(5, 199), std::uint32_t(rgb[15] << 16 | rgb[16] << 8 | rgb[17]));
  for (int x = 0; x < 300; ++x) ASSERT_EQ(dib.pixel(x, 100), 0u);

  progressSeen.clear();
  ASSERT_EQ(ReadStream(bytes, dib, 8, Record), KOVA_OK);
  ASSERT_EQ(progressSeen.size(), 26u);  // every 8 rows, and the final 100
  EXPECT_EQ(progressSeen[0], 4);
  EXPECT_EQ(progressSeen[24], 100);
  EXPECT_EQ(progressSeen[25], 100);
  ExpectPixels(dib, rgb, "after progress");
}

TEST(GifRead, DepthMatchingFollowsTheRead) {
  Dib dib;
  ASSERT_EQ(ReadStream(ReadFileBytes(Fixture("gif-8.gif")), dib, 24), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 24);
  ExpectPixels(dib, FixtureRgb("gif-8.rgb"), "24 bits");
  ASSERT_EQ(ReadStream(ReadFileBytes(Fixture("gif-4.gif")), dib, 8), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 8);
  ExpectPixels(dib, FixtureRgb("gif-4.rgb"), "4 to 8 bits");
}

TEST(GifRead, ReductionAfterTheReadLeavesItTheFirstThird) {
  progressSeen.clear();
  Dib dib;
  ASSERT_EQ(ReadStream(ReadFileBytes(Fixture("gif-large.gif")), dib, 4, Record), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 4);
  ASSERT_GE(progressSeen.size(), 9u);
  // 24 rows a step: 8 steps of the reader, each under a third.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(progressSeen[std::size_t(i)], (i + 1) * 4) << i;
  EXPECT_EQ(progressSeen.back(), 100);
}

TEST(GifRead, OneBitTargetKeepsTheReductionsStepsButReportsInFull) {
  progressSeen.clear();
  Dib dib;
  ASSERT_EQ(ReadStream(ReadFileBytes(Fixture("gif-large.gif")), dib, 1, Record), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 1);
  // 24 rows a step, as before a reduction, yet percent of the whole read.
  ASSERT_GE(progressSeen.size(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(progressSeen[std::size_t(i)], (i + 1) * 12) << i;
  EXPECT_EQ(progressSeen.back(), 100);
}

namespace {

// Packs GIF codes least significant bit first, widening the code as a reader
// does: after every code but the first after a clear, the next free code
// moves on, and the width grows when it reaches the width's capacity.
Bytes PackCodes(int minimumSize, const std::vector<int>& codes) {
  const int clear = 1 << minimumSize;
  Bytes out;
  std::uint32_t buffer = 0;
  int bits = 0, width = minimumSize + 1, next = clear + 2;
  bool first = true;
  for (int code : codes) {
    buffer |= std::uint32_t(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, buffer >>= 8) out.push_back(std::uint8_t(buffer));
    if (code == clear) {
      width = minimumSize + 1, next = clear + 2, first = true;
    } else if (first) {
      first = false;
    } else if (++next == 1 << width && width < 12) {
      ++width;
    }
  }
  if (bits > 0) out.push_back(std::uint8_t(buffer));
  return out;
}

// A GIF of one width x height image, its screen table of 2^tableBits
// colours (entry i is grey i), and its codes in one sub-block; neither the
// sub-blocks' end nor the trailer follows.
Bytes OneImage(int width, int height, int tableBits, int codeSize, const Bytes& codes) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  auto put = [&b](std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(std::uint8_t(v));
  };
  put({width & 255, width >> 8, height & 255, height >> 8, 0x80 | (tableBits - 1), 0, 0});
  for (int i = 0; i < 1 << tableBits; ++i) put({i, i, i});
  put({0x2C, 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, 0});
  put({codeSize, int(codes.size())});
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

}  // namespace

TEST(GifRead, DataEndingWithTheLastRowKeepThatRow) {
  // A 4 x 2 picture of four colours whose codes end exactly with its last
  // pixel: no end code follows, and the data stop on a byte boundary.
  // Pillow and ImageMagick read these bytes as two rows 0 1 2 3.
  Bytes codes = PackCodes(2, {4, 0, 1, 2, 3, 0, 1, 2, 3});
  ASSERT_EQ(codes.size(), 4u);  // 4 codes of 3 bits, 5 of 4
  Bytes head = OneImage(4, 2, 2, 2, codes);
  Bytes ended = head;
  ended.push_back(0);     // the sub-blocks end
  ended.push_back(0x3B);  // trailer
  for (const Bytes* b : {&ended, &head}) {
    Dib dib;
    ASSERT_EQ(ReadStream(*b, dib), KOVA_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(dib.pixel(x, y), std::uint32_t(x)) << x << "," << y;
  }
}

TEST(GifRead, NineBitRootsAboveTheTableStandForTheirLowByte) {
  // With code size 9 the roots run to 511. Such a pixel keeps the root's low
  // byte, as the byte-wide string table stores it, and a 1- or 4-bit picture
  // takes that modulo its colour count. Worked by hand, and Pillow reads
  // these bytes as the same low bytes (ImageMagick refuses them):
  //   300 -> 44; 2; 514 = 44 2; 257 -> 1; 515 = 2 44; 517 = 1 2
  // Strings built on roots 300 and 257 must not take their bit 8 along.
  Bytes codes = PackCodes(9, {512, 300, 2, 514, 257, 515, 517, 513});
  const int row[] = {44, 2, 44, 2, 1, 2, 44, 1, 2};
  struct Case {
    int tableBits, dibBits;
  };
  for (Case c : {Case{8, 8}, Case{3, 4}, Case{1, 1}}) {
    Bytes b = OneImage(9, 1, c.tableBits, 9, codes);
    b.push_back(0);
    b.push_back(0x3B);
    Dib dib;
    ASSERT_EQ(ReadStream(b, dib), KOVA_OK);
    ASSERT_EQ(dib.header().biBitCount, c.dibBits);
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(dib.pixel(x, 0), std::uint32_t(row[x] % (1 << c.dibBits))) << c.dibBits << " " << x;
  }
}
