// The TIFF writer through its exports: every compression and depth, decoded
// back by our reader and, after the run, by libtiff's own tools; the layout
// and tags written; appending; the memory forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/holder.h"
#include "tiff/tiff_support.h"

using namespace kova::test;

namespace {

Dib ReadBack(const std::string& path, int page = 0) {
  Dib dib;
  if (readtiffiledib(path.c_str(), 0, 0, short(page), dib.out(), 0, nullptr, 0, nullptr) != 1)
    dib.reset();
  return dib;
}

short Write(const std::string& path, short compression, short bits, const Dib& dib,
            short append = 0) {
  return writetiffiledib(path.c_str(), compression, bits, append, dib.get(), 0, nullptr, 0,
                         nullptr);
}

Dib Palette4() {
  Dib d = MakeDib(29, 11, 4);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 29; ++x) SetPixel(d, x, y, std::uint32_t((x * 3 + y) % 16));
  {
    auto* p = static_cast<std::uint8_t*>(GlobalLock(d.get()));
    auto* t = reinterpret_cast<RGBQUAD*>(p + 40);
    for (int i = 0; i < 16; ++i) t[i] = {BYTE(i * 16), BYTE(255 - i * 9), BYTE(i * 5), 0};
    GlobalUnlock(d.get());
  }
  return d;
}

// The Compression tag value of PackBits, as the 16-bit argument carries it.
const short kPackBits = static_cast<short>(32773);

int calls = 0;
short KOVA_CALLBACK CancelAtOnce(int, int) {
  ++calls;
  return 0;
}

}  // namespace

TEST(TiffWrite, EveryCompressionAndDepthReadsBack) {
  struct Case {
    const char* name;
    Dib dib;
    short bits;
    std::vector<short> compressions;
  };
  Case cases[] = {
      {"rgb", GradientDib24(53, 41), 24, {1, 5, kPackBits}},
      {"pal8", IndexDib8(37, 29, 200), 8, {1, 5, kPackBits}},
      {"pal4", Palette4(), 4, {1, 5, kPackBits}},
      {"checker", CheckerDib1(61, 17), 1, {1, 2, 3, 4, 5, kPackBits}},
      {"noise", NoiseDib1(1003, 77, 3), 1, {1, 2, 3, 4, 5, kPackBits}},
  };
  for (Case& c : cases)
    for (short compression : c.compressions) {
      std::string path = Written("tiff-w-" + std::string(c.name) + "-" +
                                 std::to_string(compression & 0xFFFF) + ".tif");
      ASSERT_EQ(Write(path, compression, c.bits, c.dib), 1) << path;
      Dib back = ReadBack(path);
      ASSERT_TRUE(back) << path;
      EXPECT_EQ(back.header().biBitCount, c.bits) << path;
      ExpectSamePicture(back, c.dib, path);
      ExpectLibtiffReads(path, 0, c.dib);
      ExpectPeerReads(path, c.dib);  // and ImageMagick
    }
}

TEST(TiffWrite, TheLayoutAndTagsWritten) {
  // 1728 x 2200, 216 bytes a row: 59 strips wanted of 38 rows, 58 written.
  Dib fax = NoiseDib1(1728, 2200, 9);
  std::string path = Written("tiff-w-fax-g3.tif");
  ASSERT_EQ(Write(path, 3, 1, fax), 1);
  auto file = ReadFileBytes(path);
  auto tags = TagsOf(file);
  EXPECT_EQ(tags[278].values, std::vector<std::uint32_t>{38});
  EXPECT_EQ(tags[273].count, 58u);
  EXPECT_EQ(tags[279].count, 58u);
  EXPECT_EQ(tags[273].values[0] % 2, 0u);
  EXPECT_EQ(tags[262].values[0], 0u);  // WhiteIsZero for CCITT
  EXPECT_EQ(tags[292].values[0], 4u);
  EXPECT_EQ(tags[305].count, 36u);
  EXPECT_EQ(tags[270].count, 103u);
  EXPECT_EQ(tags[315].count, 52u);
  EXPECT_EQ(tags[33432].count, 103u);
  EXPECT_EQ(tags.begin()->first, 254);
  // Each strip of a Group 3 page starts with an EOL (fill bits, then 0x001).
  for (std::uint32_t offset : tags[273].values) {
    ASSERT_LT(offset + 1, file.size());
    EXPECT_EQ(file[offset], 0x00);
    EXPECT_EQ(file[offset + 1], 0x01);
  }
  // Strips follow each other without gaps.
  for (std::size_t i = 1; i < tags[273].values.size(); ++i)
    EXPECT_EQ(tags[273].values[i], tags[273].values[i - 1] + tags[279].values[i - 1]);
  ExpectLibtiffReads(path, 0, fax);

  // Modified Huffman pages are WhiteIsZero too; no resolution means 300 dpi;
  // 2835 pixels a metre is 72 dpi.
  Dib checker = CheckerDib1(40, 9);
  path = Written("tiff-w-mh.tif");
  ASSERT_EQ(Write(path, 2, 1, checker), 1);
  tags = TagsOf(ReadFileBytes(path));
  EXPECT_EQ(tags[262].values[0], 0u);
  EXPECT_EQ(tags[282].values, (std::vector<std::uint32_t>{30000, 100}));
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(checker.get()));
  h->biXPelsPerMeter = h->biYPelsPerMeter = 2835;
  GlobalUnlock(checker.get());
  ASSERT_EQ(Write(path, 1, 1, checker), 1);
  tags = TagsOf(ReadFileBytes(path));
  EXPECT_EQ(tags[282].values, (std::vector<std::uint32_t>{7200, 100}));
  EXPECT_EQ(tags[262].values[0], 1u);

  // A 24-bit 4,000 x 3,000 picture: 200 strips of 15 rows.
  Dib big = GradientDib24(4000, 3000);
  path = Written("tiff-w-big.tif");
  ASSERT_EQ(Write(path, 5, 24, big), 1);
  tags = TagsOf(ReadFileBytes(path));
  EXPECT_EQ(tags[273].count, 200u);
  EXPECT_EQ(tags[278].values[0], 15u);
  ExpectSamePicture(ReadBack(path), big, "big");
}

TEST(TiffWrite, RowsOfAnyWidthAreWrittenWhole) {
  // Wider than the 20,000-byte change lists and the 32 KB strip buffer.
  Dib wide = NoiseDib1(40000, 7, 4);
  for (short compression : std::initializer_list<short>{3, 4, kPackBits}) {
    std::string path = Written("tiff-w-wide-" + std::to_string(compression & 0xFFFF) + ".tif");
    ASSERT_EQ(Write(path, compression, 1, wide), 1);
    ExpectSamePicture(ReadBack(path), wide, path);
    ExpectLibtiffReads(path, 0, wide);
  }
  Dib wideColour = GradientDib24(12000, 9);
  std::string path = Written("tiff-w-wide-rgb.tif");
  ASSERT_EQ(Write(path, 5, 24, wideColour), 1);
  ExpectSamePicture(ReadBack(path), wideColour, path);
  // A page taller than 32767 rows still becomes a bitmap, at full size.
  std::string tall = Written("tiff-w-tall.tif");
  ASSERT_EQ(Write(tall, 4, 1, NoiseDib1(40, 40000, 5)), 1);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readtiffile(tall.c_str(), 0, 0, 0, 100, &bitmap, &palette, 0, nullptr, 0, nullptr), 1);
  BITMAP bm{};
  ASSERT_NE(GetObjectA(bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 40);
  EXPECT_EQ(bm.bmHeight, 40000);
  DeleteObject(bitmap);
  if (palette != nullptr) DeleteObject(palette);
}

TEST(TiffWrite, CcittRunsOfEveryLengthClassReadAsLibtiffReadsThem) {
  // Runs just below, at and above a multiple of 64 and the longest make-up
  // (1728), and runs longer than it, in both colours: from the row's start
  // (a black first pixel starts with a white run of 0), in the middle, and
  // to the row's end. 5003 pixels, so the last word of a row is partial.
  const int lengths[] = {1,    2,    63,   64,   65,   127,  128,  1663, 1727,
                         1728, 1729, 1791, 1792, 1793, 3455, 3456, 3457, 5003};
  const int width = 5003;
  Dib dib = MakeDib(width, 3 * int(std::size(lengths)), 1, {0x000000, 0xFFFFFF});
  for (int y = 0; y < 3 * int(std::size(lengths)); ++y) {
    int run = lengths[y / 3], from = y % 3 == 0 ? 0 : y % 3 == 1 ? (width - run) / 2 : width - run;
    // Black runs on white in even rows, white runs on black in odd ones.
    std::uint32_t ground = y % 2 == 0 ? 1 : 0;
    for (int x = 0; x < width; ++x)
      SetPixel(dib, x, y, x >= from && x < from + run ? 1 - ground : ground);
  }
  for (short compression : {2, 3, 4}) {
    std::string path = Written("tiff-w-runs-" + std::to_string(compression) + ".tif");
    ASSERT_EQ(Write(path, compression, 1, dib), 1) << path;
    ExpectSamePicture(ReadBack(path), dib, path);
    ExpectLibtiffReads(path, 0, dib);
  }
}

TEST(TiffWrite, ColoursOfTheCallersDibAreKept) {
  // A 1-bit DIB whose entry 0 is the lighter colour is not its negative.
  Dib light = MakeDib(19, 5, 1, {0xFFFFFF, 0x000000});
  for (int x = 0; x < 19; x += 3) SetPixel(light, x, 2, 1);
  for (short compression : {1, 4}) {
    std::string path = Written("tiff-w-light-" + std::to_string(compression & 0xFFFF) + ".tif");
    ASSERT_EQ(Write(path, compression, 1, light), 1);
    ExpectSamePicture(ReadBack(path), light, path);
    ExpectLibtiffReads(path, 0, light);
  }
  // 16- and 32-bit DIBs are colour, stored as 24 bits.
  Dib c16 = MakeDib(7, 3, 16), c32 = MakeDib(7, 3, 32), want = MakeDib(7, 3, 24);
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 3; ++y) {
      unsigned r = x * 4, g = y * 10, b = 31 - x;
      SetPixel(c16, x, y, r << 10 | g << 5 | b);
      std::uint32_t rgb = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
      SetPixel(c32, x, y, rgb);
      SetPixel(want, x, y, rgb);
    }
  for (auto* dib : {&c16, &c32})
    for (short bits : {0, 16, 24, 32}) {
      std::string path = Written("tiff-w-deep.tif");
      ASSERT_EQ(Write(path, 1, bits, *dib), 1);
      int w, h, map;
      short c, pages, bpp;
      ASSERT_EQ(getinfo(path.c_str(), 0, &w, &h, &c, &map, &pages, &bpp), 1);
      EXPECT_EQ(bpp, 24);
      ExpectSamePicture(ReadBack(path), want, "deep");
    }
  // A 16-bit picture asked for 8 bits becomes 8-bit grey.
  Dib grey = MakeDib(7, 3, 24);
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 3; ++y) {
      std::uint32_t c = want.rgb(x, y);
      std::uint32_t g = ((c & 0xFF) * 11 + (c >> 8 & 0xFF) * 59 + (c >> 16) * 30) / 100;
      SetPixel(grey, x, y, g << 16 | g << 8 | g);
    }
  std::string greyPath = Written("tiff-w-16-grey.tif");
  ASSERT_EQ(Write(greyPath, 1, 8, c16), 1);
  Dib back = ReadBack(greyPath);
  EXPECT_EQ(back.header().biBitCount, 8);
  ExpectSamePicture(back, grey, "16 bits at 8");
  ExpectLibtiffReads(greyPath, 0, grey);
  // A 24-bit picture asked as 1 bit under Group 3 becomes a bilevel page.
  std::string path = Written("tiff-w-g3-from-24.tif");
  ASSERT_EQ(Write(path, 3, 8, GradientDib24(20, 20)), 1);
  EXPECT_EQ(ReadBack(path).header().biBitCount, 1);
}

TEST(TiffWrite, AConversionThatGivesNothingWritesAndReadsThePageAsItIs) {
  // Widening a 1-bit page this large to 24 bits is refused.
  Dib page = CheckerDib1(2310, 2310);
  std::string path = Written("tiff-w-not-widened.tif");
  ASSERT_EQ(Write(path, 5, 24, page), 1);
  int w, h, map;
  short c, pages, bpp;
  ASSERT_EQ(getinfo(path.c_str(), 0, &w, &h, &c, &map, &pages, &bpp), 1);
  EXPECT_EQ(bpp, 1);
  ExpectLibtiffReads(path, 0, page);
  Dib read;
  ASSERT_EQ(readtiffiledib(path.c_str(), 24, 1, 0, read.out(), 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(read.header().biBitCount, 1);
  ExpectSamePicture(read, page, "read at 24 bits");
}

TEST(TiffWrite, AppendingBuildsMultiPageFiles) {
  std::string path = Written("tiff-w-three.tif");
  Dib pages[] = {GradientDib24(31, 7), CheckerDib1(45, 13), IndexDib8(9, 9, 30)};
  ASSERT_EQ(Write(path, 5, 24, pages[0]), 1);
  ASSERT_EQ(Write(path, 4, 1, pages[1], 1), 1);
  ASSERT_EQ(Write(path, kPackBits, 8, pages[2], 1), 1);
  for (int i = 0; i < 3; ++i) {
    ExpectSamePicture(ReadBack(path, i), pages[i], "page " + std::to_string(i));
    ExpectLibtiffReads(path, i, pages[i]);
  }
  // Appending to an empty file makes a new TIFF; to one that is no TIFF fails.
  std::string empty = Written("tiff-w-empty.tif");
  WriteFileBytes(empty, {});
  ASSERT_EQ(Write(empty, 1, 1, pages[1], 1), 1);
  ExpectSamePicture(ReadBack(empty), pages[1], "was empty");
  std::string other = Written("tiff-w-other.bmp");
  std::vector<std::uint8_t> bmp = ReadFileBytes(Fixture("bmp-24.bmp"));
  WriteFileBytes(other, bmp);
  EXPECT_EQ(Write(other, 1, 1, pages[1], 1), -1);
  EXPECT_EQ(ReadFileBytes(other), bmp);

  // A cancelled append links no page and leaves the file as it was.
  auto before = ReadFileBytes(path);
  calls = 0;
  EXPECT_EQ(writetiffiledib(path.c_str(), 5, 24, 1, GradientDib24(100, 100).get(), 0, CancelAtOnce,
                            0, nullptr),
            -1);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(ReadFileBytes(path), before);

  // Appending keeps a big-endian file big-endian.
  std::string be = Written("tiff-w-be.tif");
  WriteFileBytes(be, ReadFileBytes(Fixture("tiff-rgb-lzw-pred-be.tif")));
  ASSERT_EQ(Write(be, 5, 24, pages[0], 1), 1);
  auto file = ReadFileBytes(be);
  EXPECT_EQ(file[0], 'M');
  ExpectRgb(ReadBack(be, 0), FixtureRgb("tiff-rgb-lzw-pred-be.rgb"), "old page");
  ExpectSamePicture(ReadBack(be, 1), pages[0], "new page");
  ExpectLibtiffReads(be, 1, pages[0]);
}

TEST(TiffWrite, FailuresLeaveTheTargetAlone) {
  Dib dib = CheckerDib1(8, 8);
  // A folder cannot be written, nor a file in a folder that is missing, nor
  // one that another program holds open.
  EXPECT_EQ(Write(Written(""), 1, 1, dib), -1);
  EXPECT_EQ(Write(Written("missing-folder/x.tif"), 1, 1, dib, 1), -1);
  std::string locked = Written("tiff-w-held.tif");
  ASSERT_EQ(Write(locked, 1, 1, dib), 1);
  auto before = ReadFileBytes(locked);
  HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Write(locked, 1, 1, dib, 1), -1);
  EXPECT_EQ(Write(locked, 1, 1, dib, 0), -1);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(locked), before);
  // A DIB that promises more than its block holds is refused before anything is written.
  Dib broken(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 60));
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(broken.get()));
  *h = {40, 100, 100, 1, 24, 0, 0, 0, 0, 0, 0};
  GlobalUnlock(broken.get());
  EXPECT_EQ(Write(locked, 1, 24, broken), -1);
  EXPECT_EQ(ReadFileBytes(locked), before);
  EXPECT_EQ(writetiffiledib(locked.c_str(), 1, 1, 0, nullptr, 0, nullptr, 0, nullptr), -1);
  // Replacing a file that is then cancelled keeps the old one, and leaves
  // no copy behind.
  EXPECT_EQ(writetiffiledib(locked.c_str(), 1, 24, 0, GradientDib24(90, 90).get(), 0, CancelAtOnce,
                            0, nullptr),
            -1);
  EXPECT_EQ(ReadFileBytes(locked), before);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Written("*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  // Replacing it for real.
  ASSERT_EQ(Write(locked, 1, 24, GradientDib24(5, 5)), 1);
  ExpectSamePicture(ReadBack(locked), GradientDib24(5, 5), "replaced");
  EXPECT_EQ(writetiffile(locked.c_str(), 1, 1, 0, nullptr, nullptr, 0, nullptr, 0, nullptr), -1);
  // Other GDI objects are no bitmap either.
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(writetiffile(locked.c_str(), 1, 1, 0, reinterpret_cast<HBITMAP>(pen), nullptr, 0,
                         nullptr, 0, nullptr),
            -1);
  DeleteObject(pen);
  ExpectSamePicture(ReadBack(locked), GradientDib24(5, 5), "kept");
}

TEST(TiffWrite, AReplacedFileKeepsItsAttributesAndAFailedOneStaysWhole) {
  const std::string path = Written("tiff-w-attributes.tif");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(Write(path, 1, 1, CheckerDib1(8, 8)), 1);
  ASSERT_EQ(Write(path, 1, 1, CheckerDib1(8, 8), 1), 1);
  ASSERT_EQ(deletepage(path.c_str(), 0), 1);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Packing and overwriting both replace the file.
  ASSERT_EQ(packtiff(path.c_str(), 0, nullptr), 1);
  EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
  {
    // Another program's C runtime reader lets others write: the new file
    // is written in place.
    FileHolder held(path, FileHolder::Way::kCrtReader);
    ASSERT_TRUE(held.holding());
    ASSERT_EQ(Write(path, 5, 24, GradientDib24(20, 10)), 1);
  }
  EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
  ExpectSamePicture(ReadBack(path), GradientDib24(20, 10), "written in place");
  ExpectLibtiffReads(path, 0, GradientDib24(20, 10));
  // A read-only file is refused.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto before = ReadFileBytes(path);
  EXPECT_EQ(Write(path, 1, 1, CheckerDib1(8, 8)), -1);
  EXPECT_EQ(ReadFileBytes(path), before);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

  // A file no program may change (made so by the run script) stays whole,
  // and nothing is left beside it.
  const char* immutable = std::getenv("KOVA_IMMUTABLE");
  if (immutable == nullptr) GTEST_SKIP() << "no immutable file was made for this run";
  const std::string folder = std::string(immutable) + "/tiff";
  const std::string kept = folder + "/kept.tif";
  const auto whole = ReadFileBytes(kept);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(Write(kept, 1, 1, CheckerDib1(8, 8)), -1);
  EXPECT_EQ(ReadFileBytes(kept), whole);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "/*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST(TiffWrite, MemoryFormsGrowAndHandBackTheBlock) {
  // The block comes back at the size its 256 KB steps reach: room for the
  // TIFF bytes and one more, however it grew meanwhile.
  auto inSteps = [](int bytes) { return (std::size_t(bytes) + 1 + 0x3FFFF) / 0x40000 * 0x40000; };
  Dib big = GradientDib24(490, 490);  // about 720 KB uncompressed
  void* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 0, big.get(), 0, nullptr, 0, nullptr), 1);
  EXPECT_GT(size, 0x80000);
  EXPECT_EQ(GlobalSize(GlobalHandle(buffer)), inSteps(size));
  ASSERT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 1, big.get(), 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(GlobalSize(GlobalHandle(buffer)), inSteps(size));
  GlobalUnlock(GlobalHandle(buffer));
  GlobalFree(GlobalHandle(buffer));

  Dib dib = GradientDib24(300, 300);  // more than one 256 KB step uncompressed
  buffer = nullptr;
  size = 0;
  ASSERT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 0, dib.get(), 0, nullptr, 0, nullptr), 1);
  ASSERT_NE(buffer, nullptr);
  HGLOBAL block = GlobalHandle(buffer);
  EXPECT_EQ(GlobalSize(block), inSteps(size));
  EXPECT_GT(size, 270000);
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer),
                                  static_cast<std::uint8_t*>(buffer) + size);
  // Append a second page in memory.
  ASSERT_EQ(writetiffiledibstream(&buffer, &size, 4, 1, 1, CheckerDib1(33, 5).get(), 0, nullptr, 0,
                                  nullptr),
            1);
  Dib page;
  ASSERT_EQ(readtiffiledibstream(buffer, size, 0, 0, 1, page.out(), 0, nullptr, 0, nullptr), 1);
  ExpectSamePicture(page, CheckerDib1(33, 5), "memory page 1");
  ASSERT_EQ(readtiffiledibstream(buffer, size, 0, 0, 0, page.out(), 0, nullptr, 0, nullptr), 1);
  ExpectSamePicture(page, dib, "memory page 0");
  std::string path = Written("tiff-w-memory.tif");
  WriteFileBytes(path, std::vector<std::uint8_t>(static_cast<std::uint8_t*>(buffer),
                                                 static_cast<std::uint8_t*>(buffer) + size));
  ExpectLibtiffReads(path, 1, CheckerDib1(33, 5));
  // A failed write keeps the caller's block and size.
  void* kept = buffer;
  int keptSize = size;
  EXPECT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 1, nullptr, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(buffer, kept);
  EXPECT_EQ(size, keptSize);
  GlobalUnlock(GlobalHandle(buffer));
  GlobalFree(GlobalHandle(buffer));
}

TEST(TiffWrite, AFixedOrUnlockedBlockGrowsWhereItMoves) {
  Dib dib = GradientDib24(300, 300);
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    HGLOBAL given = GlobalAlloc(flags, 64);
    void* buffer = GlobalLock(given);
    if (flags == GMEM_MOVEABLE) GlobalUnlock(given);  // left unlocked by the caller
    int size = 0;
    ASSERT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 0, dib.get(), 0, nullptr, 0, nullptr),
              1);
    HGLOBAL block = GlobalHandle(buffer);
    ASSERT_NE(block, nullptr) << flags;
    ASSERT_GE(GlobalSize(block), std::size_t(size));
    Dib back;
    ASSERT_EQ(readtiffiledibstream(buffer, size, 0, 0, 0, back.out(), 0, nullptr, 0, nullptr), 1);
    ExpectSamePicture(back, dib, "grown block");
    GlobalFree(block);
  }
}

TEST(TiffWrite, BitmapWritersTakeTheBitmapsDepth) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readtiffile(Fixture("tiff-rgb-lzw.tif").c_str(), 0, 0, 0, 100, &bitmap, &palette, 0,
                        nullptr, 0, nullptr),
            1);
  std::string path = Written("tiff-w-bitmap.tif");
  ASSERT_EQ(writetiffile(path.c_str(), 5, 24, 0, bitmap, palette, 0, nullptr, 0, nullptr), 1);
  ExpectRgb(ReadBack(path), FixtureRgb("tiff-rgb-lzw.rgb"), "bitmap writer");
  void* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(writetiffilestream(&buffer, &size, 1, 24, 0, bitmap, palette, 0, nullptr, 0, nullptr),
            1);
  Dib back;
  ASSERT_EQ(readtiffiledibstream(buffer, size, 0, 0, 0, back.out(), 0, nullptr, 0, nullptr), 1);
  ExpectRgb(back, FixtureRgb("tiff-rgb-lzw.rgb"), "bitmap stream writer");
  GlobalUnlock(GlobalHandle(buffer));
  GlobalFree(GlobalHandle(buffer));
  DeleteObject(bitmap);
  // Something that is no bitmap.
  EXPECT_EQ(writetiffile(path.c_str(), 5, 24, 0, reinterpret_cast<HBITMAP>(palette), nullptr, 0,
                         nullptr, 0, nullptr),
            -1);
}

namespace {

// Walks an LZW strip as a strict reader does: the code width follows the
// table, every code is known, and the end code comes at the width a reader
// expects, followed only by padding. Returns the decoded bytes.
std::vector<std::uint8_t> StrictLzw(const std::vector<std::uint8_t>& strip, bool& ok,
                                    bool& endJustWidened) {
  ok = endJustWidened = false;
  std::vector<std::vector<std::uint8_t>> table;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {std::uint8_t(i)};
  };
  reset();
  std::vector<std::uint8_t> out;
  std::size_t bit = 0;
  int width = 9, previous = -1;
  auto read = [&](int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= strip.size()) return -1;
      v = v << 1 | (strip[bit / 8] >> (7 - bit % 8) & 1);
    }
    return v;
  };
  for (;;) {
    int code = read(width);
    if (code < 0) return out;
    if (code == 257) {
      // The entry made for the last code is what took the width to 10 bits.
      endJustWidened = width == 10 && table.size() == 511;
      break;
    }
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    std::vector<std::uint8_t> s;
    if (code < int(table.size())) {
      s = table[code];
    } else if (code == int(table.size()) && previous >= 0) {
      s = table[previous];
      s.push_back(table[previous][0]);
    } else {
      return out;
    }
    if (previous >= 0) {
      auto entry = table[previous];
      entry.push_back(s[0]);
      table.push_back(entry);
    }
    out.insert(out.end(), s.begin(), s.end());
    previous = code;
    if (table.size() + 1 >= (1u << width) && width < 12) ++width;
  }
  // After the end code, padding bits only, within the last byte.
  ok = (bit + 7) / 8 == strip.size();
  return out;
}

}  // namespace

TEST(TiffWrite, LzwEndCodeHasTheWidthAReaderExpects) {
  // Random rows of many lengths: at some of them the last code fills the
  // table to the point where the width grows just before the end code.
  std::mt19937 random(11);
  int grown = 0;
  for (int width = 240; width < 300; ++width) {
    Dib dib = MakeDib(width, 1, 8);
    std::vector<std::uint8_t> row(width);
    for (int x = 0; x < width; ++x) {
      row[x] = std::uint8_t(random());
      SetPixel(dib, x, 0, row[x]);
    }
    std::string path = Written("tiff-w-lzw-end.tif");
    ASSERT_EQ(Write(path, 5, 8, dib), 1);
    auto file = ReadFileBytes(path);
    auto tags = TagsOf(file);
    std::vector<std::uint8_t> strip(file.begin() + tags[273].values[0],
                                    file.begin() + tags[273].values[0] + tags[279].values[0]);
    bool ok = false, widened = false;
    EXPECT_EQ(StrictLzw(strip, ok, widened), row) << width;
    EXPECT_TRUE(ok) << width;
    grown += widened;
  }
  EXPECT_GE(grown, 1);  // the case that matters was among them
}

namespace {
short KOVA_CALLBACK CancelLate(int percent, int) { return percent < 90; }
}  // namespace

TEST(TiffWrite, AFailedStreamWriteLeavesTheCallersBlockUsable) {
  // A small block of the caller's holding one page; the append grows it
  // past 256 KB and is then cancelled.
  void* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(writetiffiledibstream(&buffer, &size, 1, 1, 0, CheckerDib1(16, 16).get(), 0, nullptr, 0,
                                  nullptr),
            1);
  HGLOBAL small = GlobalReAlloc(GlobalHandle(buffer), std::size_t(size), GMEM_MOVEABLE);
  ASSERT_NE(small, nullptr);
  buffer = GlobalLock(small);
  GlobalUnlock(small);
  int keptSize = size;
  std::vector<std::uint8_t> kept(static_cast<std::uint8_t*>(buffer),
                                 static_cast<std::uint8_t*>(buffer) + size);
  EXPECT_EQ(writetiffiledibstream(&buffer, &size, 1, 24, 1, GradientDib24(400, 400).get(), 0,
                                  CancelLate, 0, nullptr),
            -1);
  EXPECT_EQ(size, keptSize);
  // The buffer argument is the block's locked address, wherever it is now.
  HGLOBAL block = GlobalHandle(buffer);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), buffer);
  GlobalUnlock(block);
  EXPECT_EQ(std::memcmp(buffer, kept.data(), kept.size()), 0);
  Dib page;
  ASSERT_EQ(readtiffiledibstream(buffer, size, 0, 0, 0, page.out(), 0, nullptr, 0, nullptr), 1);
  ExpectSamePicture(page, CheckerDib1(16, 16), "the page before");
  int w, h, map;
  short c, pages = 0, bpp;
  ASSERT_EQ(getinfostream(buffer, size, 0, &w, &h, &c, &map, &pages, &bpp), 1);
  EXPECT_EQ(pages, 1);
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST(TiffWrite, PackBitsRunsAndLiterals) {
  struct Case {
    std::vector<std::uint8_t> row, packed;
  };
  std::vector<std::uint8_t> distinct(129), equal(130, 7);
  for (int i = 0; i < 129; ++i) distinct[i] = std::uint8_t(i * 3);
  std::vector<std::uint8_t> literals = {0x7F};
  literals.insert(literals.end(), distinct.begin(), distinct.begin() + 128);
  literals.insert(literals.end(), {0x00, distinct[128]});
  const Case cases[] = {
      {{0, 0, 0, 1, 2}, {0xFE, 0x00, 0x01, 0x01, 0x02}},
      {equal, {0x81, 7, 0xFF, 7}},
      {distinct, literals},
  };
  for (const Case& c : cases) {
    int width = int(c.row.size());
    Dib dib = MakeDib(width, 1, 8);
    for (int x = 0; x < width; ++x) SetPixel(dib, x, 0, c.row[x]);
    std::string path = Written("tiff-w-packbits-row.tif");
    ASSERT_EQ(Write(path, kPackBits, 8, dib), 1);
    auto file = ReadFileBytes(path);
    auto tags = TagsOf(file);
    std::vector<std::uint8_t> strip(file.begin() + tags[273].values[0],
                                    file.begin() + tags[273].values[0] + tags[279].values[0]);
    EXPECT_EQ(strip, c.packed) << width;
  }
}
