// The TIFF reader through its exports: pages written by libtiff's tools,
// ImageMagick and Pillow read pixel for pixel; what has no decoding is
// refused; hostile files end cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "tiff/tiff_support.h"

using namespace kova::test;

namespace {

Dib ReadPage(const std::string& path, int page = 0, short bits = 0, short convert = 0) {
  Dib dib;
  short r =
      readtiffiledib(path.c_str(), bits, convert, short(page), dib.out(), 0, nullptr, 0, nullptr);
  if (r != 1) dib.reset();
  return dib;
}

std::vector<int> seen;
short KOVA_CALLBACK Record(int percent, int userData) {
  seen.push_back(percent);
  EXPECT_EQ(userData, 77);
  return 1;
}
short KOVA_CALLBACK Cancel(int, int) { return 0; }

// A page of one strip that follows the IFD, so that the page ends where the
// file ends: `data` may stop short of the rows that `entries` declare.
// `entries` hold StripOffsets as one LONG, which is set here.
std::vector<std::uint8_t> PageEndingTheFile(const std::vector<RawEntry>& entries,
                                            const std::vector<std::uint8_t>& data) {
  auto file = BuildTiff(entries, {});
  std::uint32_t at = std::uint32_t(file.size());
  for (std::size_t i = 0; i + 12 <= file.size(); ++i)
    if (file[i] == 0x11 && file[i + 1] == 0x01 && file[i + 2] == 4) {
      std::memcpy(&file[i + 8], &at, 4);
      break;
    }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace

TEST(TiffRead, PagesFromOtherWritersReadPixelForPixel) {
  struct Case {
    const char* name;
    int bits;
    int tolerance;
  };
  const Case cases[] = {
      {"rgb-none", 24, 0},
      {"rgb-lzw", 24, 0},
      {"rgb-packbits", 24, 0},
      {"rgb-lzw-pred", 24, 0},
      {"rgb-lzw-pred-be", 24, 0},
      {"photo-lzw", 24, 0},
      {"photo-lzw-pred", 24, 0},
      {"flat-lzw", 8, 0},
      {"rgb-planes", 24, 0},
      {"rgba", 24, 0},
      {"cmyk", 24, 1},
      {"cmyk-lzw", 24, 1},
      {"grey8", 8, 0},
      {"grey8-white", 8, 0},
      {"grey8-white-lzw-pred", 8, 0},
      {"grey8-alpha", 8, 0},
      {"grey8-packbits", 8, 0},
      {"grey8-fill2", 8, 0},
      {"grey16", 8, 1},
      {"grey16-be", 8, 1},
      {"grey16-lzw-pred", 8, 1},
      {"grey4", 4, 0},
      {"grey2", 4, 0},
      // Colour maps are read by their values' high bytes; ImageMagick
      // scales by 257 with rounding, so an entry can be one step apart.
      {"pal8", 8, 1},
      {"pal4", 4, 1},
  };
  for (const Case& c : cases) {
    std::string name = std::string("tiff-") + c.name;
    Dib dib = ReadPage(Fixture(name + ".tif"));
    ASSERT_TRUE(dib) << name;
    EXPECT_EQ(dib.header().biBitCount, c.bits) << name;
    ExpectRgb(dib, FixtureRgb(name + ".rgb"), name, c.tolerance);
  }
}

TEST(TiffRead, BilevelPagesInEveryScheme) {
  for (const char* picture : {"shapes", "noise"})
    for (const char* scheme : {"black", "ref", "none", "none-fill2", "packbits", "lzw", "g3",
                               "g3-fill", "g3-2d", "g3-2d-nofill", "g4", "g4-fill2-be", "mh"}) {
      std::string name = std::string("tiff-") + picture + "-" + scheme;
      Dib dib = ReadPage(Fixture(name + ".tif"));
      ASSERT_TRUE(dib) << name;
      EXPECT_EQ(dib.header().biBitCount, 1) << name;
      ExpectRgb(dib, FixtureRgb(name + ".rgb"), name);
    }
}

// Rows coded against a reference row that holds zero-length pairs of
// changes, and pages whose codes cover every run and mode code: as libtiff
// decodes them. Modified Huffman rows behind an EOL read as without it.
TEST(TiffRead, CcittPagesReadAsLibtiffReadsThem) {
  struct Case {
    const char *page, *expected;
  };
  const Case cases[] = {
      {"ccitt-g4-zero-runs", "ccitt-g4-zero-runs"},
      {"ccitt-g4-zero-runs-a", "ccitt-g4-zero-runs-a"},
      {"ccitt-g4-zero-runs-b", "ccitt-g4-zero-runs-b"},
      {"ccitt-g4-zero-runs-many", "ccitt-g4-zero-runs-many"},
      {"ccitt-codes-g4", "ccitt-codes-g4"},
      {"ccitt-codes-g4-strips", "ccitt-codes-g4"},
      {"ccitt-codes-g3", "ccitt-codes-g4"},
      {"ccitt-codes-g3-2d", "ccitt-codes-g4"},
      {"ccitt-mh-plain", "ccitt-mh-plain"},
      {"ccitt-mh-eol", "ccitt-mh-plain"},
      // Pages coded in many times 4 KB.
      {"ccitt-noise-g4", "ccitt-noise-g4"},
      {"ccitt-noise-g4-fill2", "ccitt-noise-g4"},
      {"ccitt-noise-g3", "ccitt-noise-g4"},
      {"ccitt-noise-g3-2d", "ccitt-noise-g4"},
      {"ccitt-noise-mh", "ccitt-noise-g4"},
  };
  for (const Case& c : cases) {
    Dib dib = ReadPage(Fixture(std::string(c.page) + ".tif"));
    ASSERT_TRUE(dib) << c.page;
    ExpectRgb(dib, FixtureRgb(std::string(c.expected) + ".rgb"), c.page);
  }
}

// Fax pages that claim 40 rows more than were coded, the codes ending at
// a row's end or within a row: the rest is white, as libtiff decodes them,
// from a file and from a block that holds no byte more than the file.
TEST(TiffRead, CutFaxPagesGoOnWhiteAsLibtiffReadsThem) {
  for (const char* scheme : {"mh", "g3", "g3-2d", "g4"})
    for (const char* cut : {"end", "row"}) {
      const std::string name = std::string("ccitt-cut-") + scheme + "-" + cut;
      const auto expected = FixtureRgb(name + ".rgb");
      Dib fromFile = ReadPage(Fixture(name + ".tif"));
      ASSERT_TRUE(fromFile) << name;
      ExpectRgb(fromFile, expected, name);
      auto bytes = ReadFileBytes(Fixture(name + ".tif"));
      LockedBlock block(bytes);
      Dib fromMemory;
      ASSERT_EQ(readtiffiledibstream(block.get(), block.size(), 0, 0, 0, fromMemory.out(), 0,
                                     nullptr, 0, nullptr),
                1)
          << name;
      ExpectRgb(fromMemory, expected, name + " from memory");
    }
}

TEST(TiffRead, PagesOfAMultiPageFileAndPagesPastTheEnd) {
  std::string file = Fixture("tiff-three.tif");
  for (std::string page : {"0", "1", "2"})
    ExpectRgb(ReadPage(file, std::stoi(page)), FixtureRgb("tiff-three-" + page + ".rgb"), page,
              1);  // page 2 has a colour map, as tiff-pal8
  ExpectRgb(ReadPage(file, 7), FixtureRgb("tiff-three-0.rgb"), "page past the end");
  EXPECT_FALSE(ReadPage(file, -1));

  int width = 0, height = 0, map = 0;
  short compression = 0, pages = 0, bpp = 0;
  ASSERT_EQ(getinfo(file.c_str(), 2, &width, &height, &compression, &map, &pages, &bpp), 1);
  EXPECT_EQ(width, 37);
  EXPECT_EQ(height, 23);
  EXPECT_EQ(compression, 5);
  EXPECT_NE(map, 0);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(bpp, 8);
  ASSERT_EQ(getinfo(file.c_str(), 1, &width, &height, &compression, &map, &pages, &bpp), 1);
  EXPECT_EQ(width, 203);
  EXPECT_EQ(compression, 4);
  EXPECT_EQ(map, 0);
  EXPECT_EQ(bpp, 1);
}

TEST(TiffRead, MemoryFormsReadTheSame) {
  auto bytes = ReadFileBytes(Fixture("tiff-three.tif"));
  LockedBlock block(bytes);
  Dib dib;
  ASSERT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 2, dib.out(), 0, nullptr, 0, nullptr),
      1);
  ExpectRgb(dib, FixtureRgb("tiff-three-2.rgb"), "stream page 2", 1);
  short pages = 0;
  int w = 0, h = 0, map = 0;
  short c = 0, bpp = 0;
  ASSERT_EQ(getinfostream(block.get(), block.size(), 0, &w, &h, &c, &map, &pages, &bpp), 1);
  EXPECT_EQ(pages, 3);
  // A buffer that is no global block is refused.
  std::vector<std::uint8_t> plain(bytes);
  EXPECT_EQ(readtiffiledibstream(plain.data(), int(plain.size()), 0, 0, 0, dib.out(), 0, nullptr, 0,
                                 nullptr),
            -1);
}

TEST(TiffRead, ReadingMakesABitmapPair) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readtiffile(Fixture("tiff-shapes-g4.tif").c_str(), 0, 0, 0, 100, &bitmap, &palette, 0,
                        nullptr, 0, nullptr),
            1);
  BITMAP bm{};
  ASSERT_NE(GetObjectA(bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 203);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // The monochrome bitmap holds the picture, not its negative.
  Dib back;
  void* locked = nullptr;
  ASSERT_EQ(DdbtoDib(bitmap, palette, 24, 1, &locked, 0, nullptr, 0, 0, nullptr), 1);
  back = Dib(GlobalHandle(locked));
  GlobalUnlock(back.get());
  ExpectRgb(back, FixtureRgb("tiff-shapes-g4.rgb"), "bitmap");
  DeleteObject(bitmap);
  if (palette) DeleteObject(palette);

  // At half scale the bitmap is half the size.
  ASSERT_EQ(readtiffile(Fixture("tiff-rgb-lzw.tif").c_str(), 0, 0, 0, 50, &bitmap, &palette, 0,
                        nullptr, 0, nullptr),
            1);
  ASSERT_NE(GetObjectA(bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 18);
  EXPECT_EQ(bm.bmHeight, 11);
  DeleteObject(bitmap);
}

TEST(TiffRead, ProgressReportsEveryRowFromTheStepAndCancels) {
  seen.clear();
  Dib dib;
  ASSERT_EQ(readtiffiledib(Fixture("tiff-rgb-none.tif").c_str(), 0, 0, 0, dib.out(), 77, Record, 0,
                           nullptr),
            1);
  // 23 rows: the step is 0, so every row reports, then 100.
  ASSERT_EQ(seen.size(), 24u);
  EXPECT_EQ(seen[0], 4);
  EXPECT_EQ(seen[22], 100);
  EXPECT_EQ(seen[23], 100);
  EXPECT_EQ(readtiffiledib(Fixture("tiff-rgb-none.tif").c_str(), 0, 0, 0, dib.out(), 0, Cancel, 0,
                           nullptr),
            -1);
  EXPECT_FALSE(dib);
}

TEST(TiffRead, RefusesWhatItCannotDecode) {
  for (const char* f : {"tiff-tiled.tif", "tiff-planes-lzw.tif", "bmp-24.bmp"})
    EXPECT_FALSE(ReadPage(Fixture(f))) << f;
  // A missing file is not created by trying to read it.
  std::string missing = Written("tiff-missing.tif");
  EXPECT_FALSE(ReadPage(missing));
  EXPECT_FALSE(FileExists(missing));
  int w = 1, h = 1, map = 1;
  short c = 1, pages = 1, bpp = 1;
  EXPECT_EQ(getinfo(missing.c_str(), 0, &w, &h, &c, &map, &pages, &bpp), -1);
  EXPECT_EQ(w + h + map + c + pages + bpp, 0);
  EXPECT_FALSE(FileExists(missing));

  // Odd sample sizes and more than 32 bits a pixel.
  std::vector<std::uint8_t> data(64, 0x55);
  auto page = [&](std::uint32_t bits, std::uint32_t samples, std::uint32_t photometric) {
    std::vector<std::uint32_t> bps(samples, bits);
    return BuildTiff({{256, 3, {4}},
                      {257, 3, {2}},
                      {258, 3, bps},
                      {259, 3, {1}},
                      {262, 3, {photometric}},
                      {273, 4, {8}},
                      {277, 3, {samples}},
                      {278, 3, {2}}},
                     data);
  };
  for (auto [bits, samples, ph] :
       {std::tuple{12u, 3u, 2u}, {16u, 3u, 2u}, {32u, 1u, 1u}, {6u, 1u, 1u}, {8u, 1u, 6u}}) {
    auto bytes = page(bits, samples, ph);
    LockedBlock block(bytes);
    Dib dib;
    EXPECT_EQ(
        readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
        -1)
        << bits << " x " << samples;
  }
  // Counts that the source cannot hold are refused before anything is made.
  for (std::uint32_t tag : {273u, 258u, 320u}) {
    auto bytes = page(8, 1, 1);
    for (std::size_t i = 0; i + 12 <= bytes.size(); ++i)
      if (bytes[i] == (tag & 0xFF) && bytes[i + 1] == tag >> 8) {
        std::uint32_t huge = 0x3FFFFFFF;
        std::memcpy(&bytes[i + 4], &huge, 4);
        break;
      }
    LockedBlock block(bytes);
    Dib dib;
    EXPECT_EQ(
        readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
        tag == 320 ? 1 : -1)
        << tag;
  }
  // The same picture at 8 bits is read.
  auto bytes = page(8, 1, 1);
  LockedBlock block(bytes);
  Dib dib;
  EXPECT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      1);
}

TEST(TiffRead, MemoryReadsAreBoundedByTheBlockNotByTheSizeGiven) {
  // A 9 x 1 grey page whose last pixel is the last byte of the block.
  std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 250};
  auto bytes = BuildTiff({{256, 3, {9}},
                          {257, 3, {1}},
                          {258, 3, {8}},
                          {259, 3, {1}},
                          {262, 3, {1}},
                          {273, 4, {0}},
                          {277, 3, {1}},
                          {278, 3, {1}}},
                         {});
  auto stripAt = [&](std::uint32_t at) {
    for (std::size_t i = 0; i + 12 <= bytes.size(); ++i)
      if (bytes[i] == 0x11 && bytes[i + 1] == 0x01) {
        std::memcpy(&bytes[i + 8], &at, 4);
        break;
      }
  };
  stripAt(std::uint32_t(bytes.size()));
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  {
    LockedBlock block(bytes);
    for (int size : {block.size(), 0, 50, block.size() - 1}) {
      Dib dib;
      ASSERT_EQ(readtiffiledibstream(block.get(), size, 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
                1)
          << size;
      EXPECT_EQ(dib.pixel(8, 0), 250u) << size;
      int w = 0, h = 0, map = 0;
      short c = 0, pages = 0, bpp = 0;
      EXPECT_EQ(getinfostream(block.get(), size, 0, &w, &h, &c, &map, &pages, &bpp), 1) << size;
      EXPECT_EQ(w, 9) << size;
    }
  }
  // A strip past the block: no row, no page.
  stripAt(std::uint32_t(bytes.size() + 100));
  LockedBlock block(bytes);
  Dib dib;
  EXPECT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      -1);
}

TEST(TiffRead, PhotometricValuesAndSampleCounts) {
  // 2 x 1 pages of the samples 0x10 0x20 0x30 0x40 0x50 0x60 (a bilevel
  // page's first two bits are 0 and 0).
  auto page = [](std::uint32_t bits, std::uint32_t samples, std::uint32_t photometric,
                 bool big = false) {
    std::vector<std::uint32_t> bps(samples, bits);
    return BuildTiff({{256, 3, {2}},
                      {257, 3, {1}},
                      {258, 3, bps},
                      {259, 3, {1}},
                      {262, 3, {photometric}},
                      {273, 4, {8}},
                      {277, 3, {samples}},
                      {278, 3, {1}}},
                     {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, big);
  };
  struct Case {
    std::uint32_t bits, samples, photometric;
    int dibBits;
    std::uint32_t first, second;  // 0xRRGGBB
  };
  const Case cases[] = {
      {1, 1, 4, 1, 0x000000, 0x000000},   // a transparency mask reads as a bilevel page
      {8, 1, 4, 8, 0x101010, 0x202020},   // and at 8 bits as grey
      {8, 1, 5, 8, 0x101010, 0x202020},   // inks of one sample: grey
      {8, 3, 1, 24, 0x102030, 0x405060},  // three samples are colour
      {8, 3, 0, 24, 0xEFDFCF, 0xBFAF9F},  // and, WhiteIsZero, inverted
      {8, 3, 3, 24, 0x102030, 0x405060},
  };
  for (const Case& c : cases) {
    auto bytes = page(c.bits, c.samples, c.photometric);
    LockedBlock block(bytes);
    Dib dib;
    ASSERT_EQ(
        readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
        1)
        << c.photometric << " " << c.samples;
    EXPECT_EQ(dib.header().biBitCount, c.dibBits) << c.photometric << " " << c.samples;
    EXPECT_EQ(dib.rgb(0, 0), c.first) << c.photometric << " " << c.samples;
    EXPECT_EQ(dib.rgb(1, 0), c.second) << c.photometric << " " << c.samples;
  }
  // 16-bit grey samples kept with bits 1616 are the page's bytes as they
  // are, in either byte order; at 8 bits they are read in the page's order.
  for (bool big : {false, true}) {
    auto bytes = page(16, 1, 1, big);
    LockedBlock block(bytes);
    Dib dib;
    ASSERT_EQ(readtiffiledibstream(block.get(), block.size(), 1616, 0, 0, dib.out(), 0, nullptr, 0,
                                   nullptr),
              1);
    EXPECT_EQ(dib.header().biBitCount, 16);
    EXPECT_EQ(dib.pixel(0, 0), 0x2010u) << big;  // the bytes 0x10 0x20
    EXPECT_EQ(dib.pixel(1, 0), 0x4030u) << big;
    ASSERT_EQ(
        readtiffiledibstream(block.get(), block.size(), 8, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
        1);
    EXPECT_EQ(dib.pixel(0, 0), (big ? 0x1020u : 0x2010u) * 255 / 65535) << big;
  }
}

TEST(TiffRead, ColorMapValuesAreTakenByTheirHighByte) {
  // The same colours in maps written as c x 256 and as c x 257.
  for (std::uint32_t scale : {256u, 257u}) {
    std::vector<std::uint32_t> map(3 * 256, 0);
    for (std::uint32_t i = 0; i < 256; ++i) {
      map[i] = i * scale;
      map[256 + i] = (255 - i) * scale;
      map[512 + i] = (i / 2) * scale;
    }
    auto bytes = BuildTiff({{256, 3, {2}},
                            {257, 3, {1}},
                            {258, 3, {8}},
                            {259, 3, {1}},
                            {262, 3, {3}},
                            {273, 4, {8}},
                            {277, 3, {1}},
                            {278, 3, {1}},
                            {320, 3, map}},
                           {3, 200});
    LockedBlock block(bytes);
    Dib dib;
    ASSERT_EQ(
        readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
        1);
    EXPECT_EQ(dib.rgb(0, 0), 0x03FC01u) << scale;
    EXPECT_EQ(dib.rgb(1, 0), 0xC83764u) << scale;
  }
}

TEST(TiffRead, TwoBitGreyUsesFourEvenSteps) {
  Dib dib = ReadPage(Fixture("tiff-grey2.tif"));
  ASSERT_TRUE(dib);
  auto colors = dib.colors();
  ASSERT_GE(colors.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colors[i].rgbGreen, 85 * i);
}

TEST(TiffRead, CutOffStripsGiveTheRowsSoFar) {
  auto bytes = ReadFileBytes(Fixture("tiff-rgb-none.tif"));
  // Uncompressed data starts at 8 in ImageMagick's files: keep 10 rows.
  std::size_t keep = 8 + 37 * 3 * 10 + 5;
  bytes.resize(keep < 128 ? 128 : keep);
  // The IFD is at the end of the file ImageMagick writes: rebuild one.
  auto cut = PageEndingTheFile({{256, 3, {37}},
                                {257, 3, {23}},
                                {258, 3, {8, 8, 8}},
                                {259, 3, {1}},
                                {262, 3, {2}},
                                {273, 4, {0}},
                                {277, 3, {3}},
                                {278, 3, {23}}},
                               {bytes.begin() + 8, bytes.end()});
  LockedBlock block(cut);
  Dib dib;
  ASSERT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      1);
  auto rgb = FixtureRgb("tiff-rgb-none.rgb");
  for (int x = 0; x < 37; ++x) {
    const std::uint8_t* p = &rgb[(9 * 37 + x) * 3];
    EXPECT_EQ(dib.rgb(x, 23 - 10), std::uint32_t(p[0] << 16 | p[1] << 8 | p[2]));
    EXPECT_EQ(dib.rgb(x, 0), 0u);
  }
}

TEST(TiffRead, ACutBilevelPageReadsTheSameFromMemoryAsFromAFile) {
  // 16 x 3 pixels, two bytes a row, of which the data hold two and a half.
  auto cut = PageEndingTheFile({{256, 3, {16}},
                                {257, 3, {3}},
                                {258, 3, {1}},
                                {259, 3, {1}},
                                {262, 3, {1}},
                                {273, 4, {0}},
                                {277, 3, {1}},
                                {278, 3, {3}}},
                               {0xF0, 0x0F, 0xAA, 0x55, 0xC3});
  // A block of exactly the file's bytes: a memory read ends where its block ends.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, cut.size());
  void* bytes = GlobalLock(block);
  std::memcpy(bytes, cut.data(), cut.size());
  Dib fromMemory, fromFile;
  EXPECT_EQ(readtiffiledibstream(bytes, int(cut.size()), 0, 0, 0, fromMemory.out(), 0, nullptr, 0,
                                 nullptr),
            1);
  GlobalUnlock(block);
  GlobalFree(block);
  std::string path = Written("tiff-cut-bilevel.tif");
  WriteFileBytes(path, cut);
  ASSERT_EQ(readtiffiledib(path.c_str(), 0, 0, 0, fromFile.out(), 0, nullptr, 0, nullptr), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(fromMemory.pixel(x, y), fromFile.pixel(x, y)) << x << y;
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(fromMemory.pixel(x, 2), (0xF00Fu >> (15 - x)) & 1) << x;  // the first page row
    EXPECT_EQ(fromMemory.pixel(x, 1), (0xAA55u >> (15 - x)) & 1) << x;
  }
}

// A StripOffsets shorter than the strips lends its first entry to the
// strips it leaves out; an offset past 2 GiB reads as a strip cut short.
// A file and a block read alike.
TEST(TiffRead, ShortAndFarStripOffsetsReadAlikeFromAFileAndFromMemory) {
  // 8 x 4 pixels of 8-bit grey, two rows a strip; the data hold rows 0 and 1.
  std::vector<std::uint8_t> data(16);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 10 + 5);
  struct Case {
    const char* what;
    std::vector<std::uint32_t> offsets;
    bool secondStripRepeatsTheFirst;  // else its rows stay 0
  };
  for (const Case& c : {Case{"one entry", {8}, true}, Case{"far", {8, 0x80000000u}, false},
                        Case{"farther", {8, 0xFFFFFFF0u}, false}}) {
    auto bytes = BuildTiff({{256, 3, {8}},
                            {257, 3, {4}},
                            {258, 3, {8}},
                            {259, 3, {1}},
                            {262, 3, {1}},
                            {273, 4, c.offsets},
                            {277, 3, {1}},
                            {278, 3, {2}}},
                           data);
    const std::string path = Written("tiff-strip-offsets.tif");
    WriteFileBytes(path, bytes);
    LockedBlock block(bytes);
    Dib fromFile = ReadPage(path), fromMemory;
    ASSERT_EQ(readtiffiledibstream(block.get(), block.size(), 0, 0, 0, fromMemory.out(), 0, nullptr,
                                   0, nullptr),
              1)
        << c.what;
    ASSERT_TRUE(fromFile) << c.what;
    for (int r = 0; r < 4; ++r)
      for (int x = 0; x < 8; ++x) {
        std::uint32_t want = r < 2 || c.secondStripRepeatsTheFirst ? data[(r % 2) * 8 + x] : 0;
        EXPECT_EQ(fromFile.pixel(x, 3 - r), want) << c.what << " " << x << "," << r;
        EXPECT_EQ(fromMemory.pixel(x, 3 - r), want) << c.what << " " << x << "," << r;
      }
  }
}

TEST(TiffRead, CyclesInTheChainEndTheWalk) {
  // Two IFDs that point at each other.
  auto bytes = BuildTiff({{256, 3, {8}}, {257, 3, {1}}, {273, 4, {8}}}, {0xF0});
  std::uint32_t first = bytes[4] | bytes[5] << 8;
  std::size_t nextField = first + 2 + 3 * 12;
  std::uint32_t second = std::uint32_t(bytes.size());
  std::vector<std::uint8_t> copy(bytes.begin() + first, bytes.begin() + nextField + 4);
  std::memcpy(&bytes[nextField], &second, 4);
  std::memcpy(&copy[copy.size() - 4], &first, 4);
  bytes.insert(bytes.end(), copy.begin(), copy.end());
  LockedBlock block(bytes);
  short pages = 0;
  int w = 0, h = 0, map = 0;
  short c = 0, bpp = 0;
  ASSERT_EQ(getinfostream(block.get(), block.size(), 0, &w, &h, &c, &map, &pages, &bpp), 1);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(w, 8);
}

TEST(TiffRead, ALongChainOfIfdsIsWalkedInLinearTime) {
  // One page, then 320,000 empty IFDs, the last pointing back at the second.
  constexpr std::uint32_t kIfds = 320000;
  auto bytes = BuildTiff({{256, 3, {8}}, {257, 3, {1}}, {273, 4, {8}}}, {0xF0});
  std::uint32_t first = bytes[4] | bytes[5] << 8;
  std::size_t nextField = first + 2 + 3 * 12;
  std::uint32_t start = std::uint32_t(bytes.size());
  std::memcpy(&bytes[nextField], &start, 4);
  bytes.resize(start + std::size_t(kIfds) * 6, 0);
  for (std::uint32_t i = 0; i < kIfds; ++i) {
    std::uint32_t next = i + 1 < kIfds ? start + (i + 1) * 6 : start;
    std::memcpy(&bytes[start + i * 6 + 2], &next, 4);
  }
  std::string path = Written("tiff-long-chain.tif");
  WriteFileBytes(path, bytes);
  int w = 0, h = 0, map = 0;
  short c = 0, pages = 0, bpp = 0;
  DWORD began = GetTickCount();
  ASSERT_EQ(getinfo(path.c_str(), 0, &w, &h, &c, &map, &pages, &bpp), 1);
  DWORD took = GetTickCount() - began;
  EXPECT_EQ(w, 8);
  EXPECT_EQ(pages, static_cast<short>(kIfds + 1));  // the count's low 16 bits
  EXPECT_LT(took, 1000u);
}

TEST(TiffRead, HostileStripsEndCleanly) {
  std::mt19937 random(5);
  for (std::uint32_t compression : {2u, 3u, 4u, 5u, 32773u})
    for (int round = 0; round < 20; ++round) {
      std::vector<std::uint8_t> data(300 + round * 37);
      for (auto& b : data) b = std::uint8_t(random());
      // Runs of zero bytes and of ones make EOLs and long runs.
      if (round % 3 == 0) std::fill(data.begin() + 10, data.begin() + 100, 0);
      if (round % 3 == 1) std::fill(data.begin() + 10, data.begin() + 100, 0xFF);
      std::uint32_t options = round % 2;
      auto bytes = BuildTiff({{256, 4, {1000u + round}},
                              {257, 3, {40}},
                              {259, 3, {compression}},
                              {262, 3, {0}},
                              {273, 4, {8}},
                              {278, 3, {13}},
                              {292, 4, {options}}},
                             data);
      LockedBlock block(bytes);
      Dib dib;
      short r = readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0,
                                     nullptr);
      EXPECT_TRUE(r == 1 || r == -1);
      if (r == 1) {
        EXPECT_EQ(dib.header().biWidth, 1000 + round);
      }
    }
}

TEST(TiffRead, TheConvertFlagBringsThePageToTheBitsAsked) {
  std::string bilevel = Fixture("tiff-shapes-g4.tif");
  Dib plain = ReadPage(bilevel);
  for (short bits : {4, 8, 24}) {
    Dib wide = ReadPage(bilevel, 0, bits, 1);
    ASSERT_TRUE(wide) << bits;
    EXPECT_EQ(wide.header().biBitCount, bits);
    ExpectSamePicture(wide, plain, "widened to " + std::to_string(bits));
  }
  // Without the flag the decoded depth stays.
  EXPECT_EQ(ReadPage(bilevel, 0, 24, 0).header().biBitCount, 1);
  // Colour reduced to 8 bits; grey for bits 0 or less.
  Dib reduced = ReadPage(Fixture("tiff-rgb-lzw.tif"), 0, 8, 1);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced.header().biBitCount, 8);
  Dib grey = ReadPage(Fixture("tiff-rgb-lzw.tif"), 0, 0, 1);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey.header().biBitCount, 8);
  for (int x = 0; x < 37; x += 5) {
    std::uint32_t c = grey.rgb(x, 3);
    EXPECT_EQ(c >> 16, c & 0xFF);
  }
  // 16-bit grey: 8-bit grey, 5-bit grey in a 16-bit DIB, 24-bit grey, or the samples.
  std::string g16 = Fixture("tiff-grey16.tif");
  EXPECT_EQ(ReadPage(g16, 0, 8).header().biBitCount, 8);
  EXPECT_EQ(ReadPage(g16, 0, 16).header().biBitCount, 16);
  EXPECT_EQ(ReadPage(g16, 0, 24).header().biBitCount, 24);
  Dib samples = ReadPage(g16, 0, 1616);
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples.header().biBitCount, 16);
  auto rgb = FixtureRgb("tiff-grey16.rgb");
  // Row 0 of the page is the DIB's top row; the sample scales to the grey.
  std::uint32_t v = samples.pixel(4, 22);
  EXPECT_NEAR(int(v * 255 / 65535), rgb[4 * 3], 1);
}

// 12-bit grey pages of ImageMagick, in each compression and byte order:
// their samples widened to 16 bits as libtiff's reader through ImageMagick
// gives them, kept with bits 1616 and scaled to 8-bit grey otherwise. The
// WhiteIsZero twin holds the same samples, so its greys are the inverse.
TEST(TiffRead, TwelveBitGreyIsWidenedToSixteenBits) {
  const auto expected = ReadFileBytes(Fixture("tiff-grey12.grey16"));
  ASSERT_EQ(expected.size(), 37u * 23 * 2);
  auto sample = [&](int x, int y) {
    return expected[2 * (y * 37 + x)] | expected[2 * (y * 37 + x) + 1] << 8;
  };
  for (const char* name :
       {"tiff-grey12", "tiff-grey12-lzw", "tiff-grey12-packbits-be", "tiff-grey12-white"}) {
    const std::string path = Fixture(std::string(name) + ".tif");
    const bool white = std::string(name).ends_with("white");
    if (!white) {
      EXPECT_EQ(expected, ReadFileBytes(Fixture(std::string(name) + ".grey16"))) << name;
    }
    Dib samples = ReadPage(path, 0, 1616), grey = ReadPage(path, 0, 8);
    ASSERT_TRUE(samples && grey) << name;
    ASSERT_EQ(samples.header().biBitCount, 16) << name;
    ASSERT_EQ(grey.header().biBitCount, 8) << name;
    int wrong = 0;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        std::uint32_t v = white ? 65535 - sample(x, y) : sample(x, y);
        // Page row 0 is the DIB's top row.
        wrong += samples.pixel(x, 22 - y) != v;
        wrong += grey.rgb(x, 22 - y) != (v * 255 / 65535) * 0x010101u;
      }
    EXPECT_EQ(wrong, 0) << name;
  }
  int width = 0, height = 0, map = 0;
  short compression = 0, pages = 0, bpp = 0;
  ASSERT_EQ(getinfo(Fixture("tiff-grey12.tif").c_str(), 0, &width, &height, &compression, &map,
                    &pages, &bpp),
            1);
  EXPECT_EQ(bpp, 12);
}

TEST(TiffRead, LzwCodeOfTheEntryBeingMade) {
  auto page = [](std::initializer_list<std::uint32_t> codes, std::uint32_t width = 3) {
    std::vector<std::uint8_t> strip;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::uint32_t code : codes) {
      acc = acc << 9 | code;
      bits += 9;
      while (bits >= 8) strip.push_back(std::uint8_t(acc >> (bits -= 8)));
    }
    strip.push_back(std::uint8_t(acc << (8 - bits)));
    return BuildTiff({{256, 3, {width}},
                      {257, 3, {1}},
                      {258, 3, {8}},
                      {259, 3, {5}},
                      {262, 3, {1}},
                      {273, 4, {8}},
                      {277, 3, {1}},
                      {278, 3, {1}}},
                     strip);
  };
  // Clear, 65, 258 (the code being made), end: "A", then "AA".
  auto bytes = page({256, 65, 258, 257});
  LockedBlock block(bytes);
  Dib dib;
  ASSERT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      1);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(dib.pixel(x, 0), 65u);
  // After the end code the strip's rows stay 0, also in a colour page
  // decoded through a row of its own: row 1 does not repeat row 0.
  std::vector<std::uint8_t> strip;
  {
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::uint32_t code : {256u, 10u, 20u, 30u, 257u}) {
      acc = acc << 9 | code;
      bits += 9;
      while (bits >= 8) strip.push_back(std::uint8_t(acc >> (bits -= 8)));
    }
    strip.push_back(std::uint8_t(acc << (8 - bits)));
  }
  auto colour = BuildTiff({{256, 3, {1}},
                           {257, 3, {2}},
                           {258, 3, {8, 8, 8}},
                           {259, 3, {5}},
                           {262, 3, {2}},
                           {273, 4, {8}},
                           {277, 3, {3}},
                           {278, 3, {2}}},
                          strip);
  LockedBlock rgb(colour);
  ASSERT_EQ(readtiffiledibstream(rgb.get(), rgb.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
            1);
  EXPECT_EQ(dib.rgb(0, 1), 0x0A141Eu);
  EXPECT_EQ(dib.rgb(0, 0), 0u);
  // The code after the next free one stands for the previous string and
  // its first byte too: "A", "AA", then "AAA"; any code beyond it is
  // corrupt: no picture.
  auto ahead = page({256, 65, 258, 260, 257}, 6);
  LockedBlock early(ahead);
  ASSERT_EQ(
      readtiffiledibstream(early.get(), early.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dib.pixel(x, 0), 65u) << x;
  auto broken = page({256, 65, 300, 257});
  LockedBlock bad(broken);
  EXPECT_EQ(readtiffiledibstream(bad.get(), bad.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
            -1);
}

TEST(TiffRead, LzwTableFullWithoutClearKeepsItsStrings) {
  // Rows from a small alphabet, coded by a plain LZW coder that sends one
  // clear code at the start only: once the table is full, the remaining
  // codes use its strings to the strip's end.
  const int width = 700, height = 200;
  std::vector<std::uint8_t> pixels(std::size_t(width) * height);
  std::mt19937 random(9);
  for (auto& p : pixels) p = std::uint8_t("ABCD"[random() % 4]);
  std::map<std::pair<int, int>, int> table;
  std::vector<std::uint8_t> strip;
  std::uint32_t acc = 0;
  int bits = 0, codeWidth = 9, next = 258;
  auto put = [&](int code) {
    acc = acc << codeWidth | std::uint32_t(code);
    bits += codeWidth;
    while (bits >= 8) strip.push_back(std::uint8_t(acc >> (bits -= 8)));
  };
  put(256);
  int prefix = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    auto found = table.find({prefix, pixels[i]});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    put(prefix);
    if (next < 4096) {
      table[{prefix, pixels[i]}] = next++;
      // The reader makes each entry one code later and widens one code early.
      if (next == (1 << codeWidth) && codeWidth < 12) ++codeWidth;
    }
    prefix = pixels[i];
  }
  put(prefix);
  put(257);
  strip.push_back(std::uint8_t(acc << (8 - bits)));
  ASSERT_EQ(next, 4096) << "the table must fill for this test";
  auto bytes = BuildTiff({{256, 3, {std::uint32_t(width)}},
                          {257, 3, {std::uint32_t(height)}},
                          {258, 3, {8}},
                          {259, 3, {5}},
                          {262, 3, {1}},
                          {273, 4, {8}},
                          {277, 3, {1}},
                          {278, 3, {std::uint32_t(height)}}},
                         strip);
  LockedBlock block(bytes);
  Dib dib;
  ASSERT_EQ(
      readtiffiledibstream(block.get(), block.size(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr),
      1);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      wrong += dib.pixel(x, height - 1 - y) != pixels[std::size_t(y) * width + x];
  EXPECT_EQ(wrong, 0);
}
