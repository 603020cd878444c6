// The TGA codec through its exports: files from ImageMagick, netpbm and
// Pillow, crafted files for what no tool writes, ours read back by netpbm
// and Pillow, the written layout, diagnostics and failures.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pcx_tga_pcd/common.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

// An 18-byte header; the rest of the file is appended by the test.
ByteVec TgaHeader(int type, int width, int height, int pixelBits, int descriptor = 0,
                  int mapType = 0, int mapLength = 0, int mapEntryBits = 0) {
  // Byte 0, the length of the image ID, stays zero, so whatever the test appends starts right at
  // offset 18: first the colour map if there is one, then the pixels. The index of the first map
  // entry and the picture origin stay zero too.
  ByteVec h(18, 0);
  h[1] = std::uint8_t(mapType);
  h[2] = std::uint8_t(type);
  PutLe16(h, 5, unsigned(mapLength));
  h[7] = std::uint8_t(mapEntryBits);
  PutLe16(h, 12, unsigned(width));
  PutLe16(h, 14, unsigned(height));
  h[16] = std::uint8_t(pixelBits);
  // The descriptor holds the row order: 0x20 puts the first row at the top, and the two highest
  // bits choose the interleave, 0x40 for two-way and 0x80 for four-way. Zero means rows from the
  // bottom up.
  h[17] = std::uint8_t(descriptor);
  return h;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// failed read is recorded and the test goes on with whatever the Dib holds, so callers that depend
// on it check it themselves.
Dib ReadTga(const ByteVec& file, short bits = 24) {
  Dib dib;
  EXPECT_EQ(readtgafilestreamdib(Chars(file), int(file.size()), bits, 0, dib.out(), 0, nullptr, 0),
            KOVA_OK);
  return dib;
}

// Everything printed on standard output while it lives.
class StdoutCapture {
 public:
  // path_ is declared before saved_ and so is ready when the body opens it. The flush sends text
  // that is still buffered to the real output before descriptor 1 changes hands.
  StdoutCapture() : path_(Written("tga-stdout.txt")) {
    std::fflush(stdout);
    saved_ = _dup(1);
    // Binary mode keeps each newline a single byte, so that the lines the test searches for, which
    // end in one, match the bytes read back.
    int fd =
        _open(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(fd, 1);
    // Descriptor 1 now has its own reference to the file, so the first one can go. The last
    // reference is closed when restore() points descriptor 1 back.
    _close(fd);
  }
  ~StdoutCapture() { restore(); }
  // Ends the capture before reading: restore() flushes what stdio still holds and lets go of the
  // file. Output printed after this call goes to the real stdout.
  std::string text() {
    restore();
    auto b = ReadFileBytes(path_);
    return std::string(b.begin(), b.end());
  }

 private:
  void restore() {
    // Makes a second call harmless: text() restores first, and the destructor then finds saved_ at
    // -1.
    if (saved_ < 0) return;
    // Must come before the _dup2, or text still in the buffer would land in the real output
    // instead of the file.
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// Counts matches anywhere in the text, not just at the start of a line. The search resumes one
// character after the last hit, so overlapping matches count as well.
int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(TgaRead, FilesFromThreeToolsReadPixelForPixel) {
  struct Case {
    const char* name;
    int bits;
  };
  for (Case c :
       {Case{"tga-im-24", 24}, Case{"tga-im-24-rle", 24}, Case{"tga-im-32", 32},
        Case{"tga-im-8", 8}, Case{"tga-im-8-rle", 8}, Case{"tga-im-grey", 8}, Case{"tga-nb-8", 8},
        Case{"tga-pil-top", 24}, Case{"tga-pil-rle", 24}, Case{"tga-pil-grey-rle", 8}}) {
    std::string file = Fixture(std::string(c.name) + ".tga");
    Dib dib;
    // Asks for 24 bits each time, yet the expected depth below is that of the file: a 32-bit file
    // stays 32-bit and an 8-bit one, mapped or grey, stays 8-bit with a full table of 256 colours.
    ASSERT_EQ(readtgafiledib(file.c_str(), 24, 0, dib.out(), 0, nullptr, 0), KOVA_OK) << c.name;
    auto h = dib.header();
    EXPECT_EQ(h.biBitCount, c.bits) << c.name;
    EXPECT_EQ(h.biXPelsPerMeter, 2953) << c.name;
    EXPECT_EQ(h.biClrUsed, c.bits == 8 ? 256u : 0u) << c.name;
    ExpectPixels(dib, FixtureRgb(std::string(c.name) + ".rgb"), c.name);
  }
  // The memory form reads the same.
  auto bytes = ReadFileBytes(Fixture("tga-pil-rle.tga"));
  ExpectPixels(ReadTga(bytes), FixtureRgb("tga-pil-rle.rgb"), "stream");
}

TEST(TgaRead, InterleaveOriginAndRunsFollowTheHeader) {
  // Four-way interleave, top origin, 8 rows of one grey pixel: file row i
  // holds the value i and lands in picture rows 0, 4, 1, 5, 2, 6, 3, 7.
  ByteVec four = TgaHeader(3, 1, 8, 8, 0x80 | 0x20);
  for (int i = 0; i < 8; ++i) four.push_back(std::uint8_t(i));
  Dib d = ReadTga(four);
  const int rowOfFileRow[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  // pixel() counts rows from the bottom, picture rows count from the top. File row 1 belongs in
  // picture row 4, which is y = 7 - 4 = 3.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.pixel(0, 7 - rowOfFileRow[i]), std::uint32_t(i)) << i;
  // Interleaved pictures shorter than the interleave stay inside.
  for (int interleave : {1, 2})
    for (int height : {1, 2, 3}) {
      ByteVec f = TgaHeader(3, 2, height, 8, interleave << 6);
      // Both pixels of file row n hold 10 + n, so a row can be recognised wherever it ends up.
      for (int i = 0; i < 2 * height; ++i) f.push_back(std::uint8_t(10 + i / 2));
      Dib s = ReadTga(f);
      std::vector<std::uint32_t> rows;
      for (int y = 0; y < height; ++y) rows.push_back(s.pixel(1, y));
      // Sorting drops the order of the rows: the check is that each file row arrives exactly once,
      // not where. A row lost or written twice would leave a gap in 10, 11, 12.
      std::sort(rows.begin(), rows.end());
      for (int y = 0; y < height; ++y) EXPECT_EQ(rows[y], std::uint32_t(10 + y)) << height;
    }

  // 16-bit pixels and a 16-bit colour map: 0x7FFF is white.
  ByteVec sixteen = TgaHeader(2, 2, 1, 16);
  // Little-endian pixels with five bits per channel and blue lowest: FF 7F is 0x7FFF, white, and
  // 1F 00 is 0x001F, pure blue. Each 5-bit maximum must widen to a full 255.
  sixteen.insert(sixteen.end(), {0xFF, 0x7F, 0x1F, 0x00});
  Dib s16 = ReadTga(sixteen);
  EXPECT_EQ(s16.rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(s16.rgb(1, 0), 0x0000FFu);
  ByteVec mapped = TgaHeader(1, 2, 1, 8, 0, 1, 2, 16);
  // Two map entries, 0x7C00 (red) and 0x7FFF (white), then the pixel indexes 1 and 0. The first
  // pixel is therefore white and the second red.
  mapped.insert(mapped.end(), {0x00, 0x7C, 0xFF, 0x7F, 1, 0});
  Dib m = ReadTga(mapped);
  EXPECT_EQ(m.rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(m.rgb(1, 0), 0xFF0000u);

  // Runs: 0x83 repeats its pixel 4 times, on into the next row; 0x01 two
  // literal pixels follow.
  ByteVec rle = TgaHeader(10, 3, 2, 24, 0x20);
  rle.insert(rle.end(), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
  Dib r = ReadTga(rle);
  // The first file row is the top one here, so it is y = 1. The run's four pixels fill its three
  // columns and the first column of y = 0. Bytes are stored blue, green, red, so 1, 2, 3 becomes
  // 0x030201.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(r.rgb(x, 1), 0x030201u);
  EXPECT_EQ(r.rgb(0, 0), 0x030201u);
  EXPECT_EQ(r.rgb(1, 0), 0x060504u);
  EXPECT_EQ(r.rgb(2, 0), 0x090807u);
  ByteVec literal = TgaHeader(11, 4, 1, 8);
  // 0x03 has its top bit clear, so 3 + 1 = 4 literal pixels follow.
  literal.insert(literal.end(), {0x03, 9, 8, 7, 6});
  Dib l = ReadTga(literal);
  EXPECT_EQ(l.pixel(3, 0), 6u);
  EXPECT_EQ(l.colors()[200].rgbGreen, 200);  // grey ramp
}

TEST(TgaRead, DamageIsDescribedOnceAndTheRestReadsAsZero) {
  // Has to exist before the first read. Until text() ends the capture, gtest's own failure
  // messages go into the captured file too.
  StdoutCapture out;
  // A header that promises a million pixels, and no data.
  ByteVec empty = TgaHeader(2, 1000, 1000, 24);
  // ReadTga expects KOVA_OK, so missing pixel data counts as damage to be reported and not as a
  // failed read.
  Dib big = ReadTga(empty);
  ASSERT_TRUE(big);
  EXPECT_EQ(big.rgb(999, 999), 0u);
  // An unknown type and pixel size: said once each, then read as black.
  ByteVec odd = TgaHeader(5, 40, 40, 1);
  // The 40 x 40 picture has 1600 pixels that could each raise the same complaint. It has no data
  // after its header either, so the single read error counted below is the total for both files.
  Dib o = ReadTga(odd);
  ASSERT_TRUE(o);
  std::string text = out.text();
  EXPECT_EQ(Count(text, "EOF / read error\n"), 1) << text.substr(0, 200);
  EXPECT_EQ(Count(text, "unknown Targa image type 5\n"), 1);
  // The two pixel size messages differ before the dash, so neither search can match the other's
  // line.
  EXPECT_EQ(Count(text, "unknown pixel size - 1\n"), 1);
  EXPECT_EQ(Count(text, "unknown pixel size (#2) - 1\n"), 1);
}

TEST(TgaRead, FailuresGiveMinusOne) {
  auto good = ReadFileBytes(Fixture("tga-pil-rle.tga"));
  ByteVec noWidth = good, noHeight = good;
  PutLe16(noWidth, 12, 0);
  PutLe16(noHeight, 14, 0);
  for (const ByteVec* b : {&noWidth, &noHeight}) {
    // A handle value that is neither null nor real: finding nullptr afterwards proves that the
    // failing call cleared it.
    HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(readtgafilestreamdib(Chars(*b), int(b->size()), 24, 0, &dib, 0, nullptr, 0),
              KOVA_FAIL);
    EXPECT_EQ(dib, nullptr);
  }
  Dib dib;
  // Each of the next calls breaks one thing: no data, a length of zero, a file that does not
  // exist, and no place for the result.
  EXPECT_EQ(readtgafilestreamdib(nullptr, 100, 24, 0, dib.out(), 0, nullptr, 0), KOVA_FAIL);
  EXPECT_EQ(readtgafilestreamdib(Chars(good), 0, 24, 0, dib.out(), 0, nullptr, 0), KOVA_FAIL);
  EXPECT_EQ(readtgafiledib(Fixture("no-such.tga").c_str(), 24, 0, dib.out(), 0, nullptr, 0),
            KOVA_FAIL);
  EXPECT_EQ(readtgafilestreamdib(Chars(good), int(good.size()), 24, 0, nullptr, 0, nullptr, 0),
            KOVA_FAIL);
  // Only an 8-bit picture needs somewhere to put its palette.
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(
      readtgafilestream(Chars(good), int(good.size()), 24, 0, &bitmap, nullptr, 0, nullptr, 0),
      KOVA_OK);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  auto eight = ReadFileBytes(Fixture("tga-nb-8.tga"));
  // The same call with a null palette pointer that succeeded for true colour has to fail here,
  // because an 8-bit bitmap cannot be handed back without its palette.
  EXPECT_EQ(
      readtgafilestream(Chars(eight), int(eight.size()), 8, 0, &bitmap, nullptr, 0, nullptr, 0),
      KOVA_FAIL);
  // Never a message box, whatever showErrors says.
  MessageBoxWatcher boxes;
  // The last argument, showErrors, is 1 in these two calls and 0 in the rest of this test.
  EXPECT_EQ(readtgafiledib(Fixture("no-such.tga").c_str(), 24, 0, dib.out(), 0, nullptr, 1),
            KOVA_FAIL);
  EXPECT_EQ(writetgafiledib(Written("tga-none.tga").c_str(), 24, 0, 0, nullptr, 0, nullptr, 1),
            KOVA_FAIL);
  // Leaves time for a box to turn up before the watcher's list is checked.
  Sleep(100);
  EXPECT_TRUE(boxes.seen().empty());
}

TEST(TgaRead, ProgressAfterEveryStepOfRowsThenOneHundred) {
  ProgressLog::reset(1);  // the result is not looked at
  Dib dib;
  ASSERT_EQ(
      readtgafiledib(Fixture("tga-im-24.tga").c_str(), 24, 0, dib.out(), 0, ProgressLog::record, 0),
      KOVA_OK);
  // The picture has 7 rows, so each row is a step: 100 x 1 / 7 gives 14, 100 x 2 / 7 gives 28,
  // both rounded down. The last row gives 100 and the end of the read reports 100 again.
  EXPECT_EQ(ProgressLog::seen, (std::vector<int>{14, 28, 42, 57, 71, 85, 100, 100}));
  ExpectPixels(dib, FixtureRgb("tga-im-24.rgb"), "after a cancel");
  ByteVec tall = TgaHeader(3, 1, 40, 8);
  // Adds 40 zero bytes, one for each one-pixel row.
  tall.resize(18 + 40);
  ProgressLog::reset();
  ASSERT_EQ(readtgafilestreamdib(Chars(tall), int(tall.size()), 24, 0, dib.out(), 0,
                                 ProgressLog::record, 0),
            KOVA_OK);
  // 40 rows reported in pairs give 20 calls, plus the closing 100. The first comes after 2 of 40
  // rows, which is 5 percent.
  ASSERT_EQ(ProgressLog::seen.size(), 21u);  // every second row, then 100
  EXPECT_EQ(ProgressLog::seen[0], 5);
}

TEST(TgaRead, BitmapFormsMakeABitmapAndAPaletteForEightBits) {
  auto bytes = ReadFileBytes(Fixture("tga-nb-8.tga"));
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(
      readtgafilestream(Chars(bytes), int(bytes.size()), 24, 0, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmHeight, 7);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY e[256];
  // The palette has all 256 entries, and the caller owns both objects and deletes them.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 256, e), 256u);
  DeleteObject(bitmap);
  DeleteObject(palette);
  // No palette for true colour: the caller's value stays.
  HPALETTE mine = reinterpret_cast<HPALETTE>(0x1234);
  ASSERT_EQ(readtgafile(Fixture("tga-im-24.tga").c_str(), 24, 0, &bitmap, &mine, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(mine, reinterpret_cast<HPALETTE>(0x1234));
  DeleteObject(bitmap);
}

TEST(TgaRead, TrueColourIsReducedToTwoToTheBitsColours) {
  for (short bits : {0, 1, 4, 8, -3, 12}) {
    Dib dib;
    ASSERT_EQ(readtgafiledib(Fixture("tga-im-24.tga").c_str(), bits, 1, dib.out(), 0, nullptr, 0),
              KOVA_OK)
        << bits;
    ASSERT_TRUE(dib) << bits;
    auto h = dib.header();
    // Depths outside 0 to 8 leave the picture at 24 bits. Skipping them here also keeps the shift
    // below in range, since shifting by -3 would be undefined.
    if (bits < 0 || bits > 8) {
      EXPECT_EQ(h.biBitCount, 24) << bits;
      continue;
    }
    EXPECT_EQ(h.biBitCount, 8) << bits;
    EXPECT_EQ(h.biClrUsed, 256u) << bits;
    // The depth limits the indexes in use, not the format: the DIB is 8-bit with 256 table entries
    // even for fewer colours. With 4 the indexes stay below 16, and with 0 each pixel has index 0.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_LT(dib.pixel(x, y), 1u << bits) << bits;
  }
  // The reduced picture stays close to the original.
  Dib dib;
  ASSERT_EQ(readtgafiledib(Fixture("tga-im-24.tga").c_str(), 8, 0, dib.out(), 0, nullptr, 0),
            KOVA_OK);
  EXPECT_LT(MeanDifference(dib, FixtureRgb("tga-im-24.rgb")), 8.0);
  // 8-bit pictures stay 8-bit whatever is asked.
  Dib eight;
  ASSERT_EQ(readtgafiledib(Fixture("tga-nb-8.tga").c_str(), 4, 0, eight.out(), 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(eight.header().biBitCount, 8);
  ExpectPixels(eight, FixtureRgb("tga-nb-8.rgb"), "8 bits kept");
}

TEST(TgaWrite, PeersReadWhatWeWrite) {
  Dib four =
      MakeDib(21, 9, 4,
              {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080,
               0x400000, 0x004000, 0x000040, 0x404000, 0x004040, 0x400040, 0xC0C0C0, 0xFFFFFF});
  // Row 1 alone runs through the indexes 0 to 15, so the whole colour table is exercised.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x) SetPixel(four, x, y, std::uint32_t(x * y) % 16);
  Dib runs = GradientDib24(150, 4);
  // 140 equal pixels are more than the 128 one packet can hold, so this row needs more than one
  // run.
  for (int x = 0; x < 140; ++x) SetPixel(runs, x, 1, 0x123456);
  struct Case {
    const char* name;
    const Dib& dib;
    short bits;
    short rle;
  };
  // Case keeps references to these DIBs, so they must outlive the table below.
  Dib grad = GradientDib24(37, 11), index = IndexDib8(37, 11, 200), checker = CheckerDib1(19, 5);
  // True colour written colour-mapped goes through the quantizer: the peers
  // must see the colours our reader sees.
  {
    std::string path = Written("pil-tga-ours-24-as-8.tga");
    ASSERT_EQ(writetgafiledib(path.c_str(), 8, 1, 1, grad.get(), 0, nullptr, 0), KOVA_OK);
    auto f = ReadFileBytes(path);
    // Type 9 is a colour-mapped picture with run-length packets, though the source is true colour:
    // bits 8 and rle 1 asked for it.
    EXPECT_EQ(f[2], 9);
    Dib back;
    ASSERT_EQ(readtgafiledib(path.c_str(), 24, 0, back.out(), 0, nullptr, 0), KOVA_OK);
    EXPECT_EQ(back.header().biBitCount, 8);
    // Compares against our own reading of the file, not against the gradient, because reducing the
    // colours has already changed the pixels.
    ExpectPeerReads(path, back, "pil");
    std::string twin = Written("netpbm-tga-ours-24-as-8.tga");
    // The second tool gets a byte-for-byte copy, so both judge the same output of the quantizer.
    WriteFileBytes(twin, f);
    ExpectPeerReads(twin, back, "netpbm");
  }
  for (Case c : {Case{"tga-ours-24.tga", grad, 24, 0}, Case{"tga-ours-24-rle.tga", runs, 24, 1},
                 Case{"tga-ours-8.tga", index, 8, 0}, Case{"tga-ours-8-rle.tga", index, 24, -1},
                 Case{"tga-ours-1-24.tga", checker, 24, 1}, Case{"tga-ours-4-8.tga", four, 8, 1}}) {
    for (const char* tool : {"netpbm", "pil"}) {
      std::string path = Written(std::string(tool) + "-" + c.name);
      ASSERT_EQ(writetgafiledib(path.c_str(), c.bits, 0, c.rle, c.dib.get(), 0, nullptr, 0),
                KOVA_OK)
          << c.name;
      // No colours are lost in these cases, so the peers are held to the source DIB itself.
      ExpectPeerReads(path, c.dib, tool);
    }
    Dib back;
    ASSERT_EQ(readtgafiledib(Written(std::string("pil-") + c.name).c_str(), 24, 0, back.out(), 0,
                             nullptr, 0),
              KOVA_OK);
    // Compares colours, not indexes, because the depth may change on the way: the 1-bit checker,
    // for one, is written as true colour.
    for (int y = 0; y < c.dib.header().biHeight; ++y)
      for (int x = 0; x < c.dib.header().biWidth; ++x)
        ASSERT_EQ(back.rgb(x, y), c.dib.rgb(x, y)) << c.name << " " << x << "," << y;
  }
}

TEST(TgaWrite, BytesFollowTheLayout) {
  Dib index = IndexDib8(3, 2, 5);
  std::string path = Written("tga-layout.tga");
  ASSERT_EQ(writetgafiledib(path.c_str(), 24, 0, 0, index.get(), 0, nullptr, 0), KOVA_OK);
  auto f = ReadFileBytes(path);
  // 18 bytes of header, 40 of image ID, 256 map entries of 3 bytes although the DIB uses 5
  // colours, and 3 x 2 pixels.
  ASSERT_EQ(f.size(), 18u + 40 + 768 + 6);
  // Read in order: ID length 40, map present, type 1, first entry 0, map length 0x0100 = 256 in
  // entries of 24 bits, origin 0, 0, width 3, height 2, 8 bits a pixel, and a zero descriptor for
  // rows from the bottom up.
  EXPECT_EQ((ByteVec(f.begin(), f.begin() + 18)),
            (ByteVec{40, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0}));
  EXPECT_EQ(std::string(f.begin() + 18, f.begin() + 58),
            "created using Pictavon by Quorvel Tools/");
  EXPECT_EQ(f[58 + 3 * 4], 12);                                             // entry 4: blue 3 x 4
  EXPECT_EQ(f[58 + 3 * 4 + 2], 4);                                          // red 4
  // The rows follow each other without a gap: the padding that rounds a DIB row of 3 bytes up to 4
  // must not reach the file.
  EXPECT_EQ((ByteVec(f.end() - 6, f.end())), (ByteVec{0, 1, 2, 1, 2, 3}));  // bottom row first

  Dib checker = CheckerDib1(2, 2);
  ASSERT_EQ(writetgafiledib(path.c_str(), 24, 0, 0, checker.get(), 0, nullptr, 0), KOVA_OK);
  f = ReadFileBytes(path);
  EXPECT_EQ(f[1], 0);
  // A 1-bit DIB written at 24 bits becomes plain true colour without a map: 2 x 2 pixels of 3
  // bytes are the 12 bytes after the ID.
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f[16], 24);
  EXPECT_EQ(f.size(), 18u + 40 + 12);

  // 300 equal pixels: runs of 128, 128 and 44; 3 different: one literal of 3.
  Dib rows = MakeDib(300, 2, 24);
  for (int x = 0; x < 300; ++x) SetPixel(rows, x, 0, 0x010203);
  for (int x = 0; x < 3; ++x) SetPixel(rows, x, 1, 0x0A0B0C + std::uint32_t(x));
  for (int x = 3; x < 300; ++x) SetPixel(rows, x, 1, 0x050505);
  ASSERT_EQ(writetgafiledib(path.c_str(), 24, 0, 1, rows.get(), 0, nullptr, 0), KOVA_OK);
  f = ReadFileBytes(path);
  EXPECT_EQ(f[2], 10);
  // A run's first byte is 0x80 plus its length less one: 0xFF is 128 and 0xAB is 44. The literal
  // packet starts with 3 - 1 = 2. The other 297 pixels of the second row are two runs of 128 and
  // one of 41, which is 0xA8.
  EXPECT_EQ((ByteVec(f.begin() + 58, f.end())),
            (ByteVec{0xFF, 3,  2,  1,  0xFF, 3,    2, 1, 0xAB, 3,    2, 1, 2, 12,   11, 10, 13,
                     11,   10, 14, 11, 10,   0xFF, 5, 5, 5,    0xFF, 5, 5, 5, 0xA8, 5,  5,  5}));
}

TEST(TgaWrite, RowsOfAlternatingSinglesAndPairsEncodeInFull) {
  // One literal and one run packet per three pixels: the worst case of the
  // encoder, 4 bytes for every 3 pixels of an 8-bit row.
  Dib dib = MakeDib(3000, 3, 8);
  // The single values stay within 0 to 199, so none can equal the 250 of the pairs and merge with
  // a neighbouring run.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3000; ++x)
      SetPixel(dib, x, y, x % 3 == 0 ? std::uint32_t(x / 3 % 200) : 250u);
  std::string path = Written("tga-worst-case.tga");
  ASSERT_EQ(writetgafiledib(path.c_str(), 8, 0, 1, dib.get(), 0, nullptr, 0), KOVA_OK);
  // Each row has 1000 groups of three pixels. A group costs 2 bytes for the literal packet and 2
  // for the run, so a row takes 4000 bytes.
  EXPECT_EQ(ReadFileBytes(path).size(), 18u + 40 + 768 + 3 * 4000);
  Dib back;
  ASSERT_EQ(readtgafiledib(path.c_str(), 8, 0, back.out(), 0, nullptr, 0), KOVA_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3000; ++x) ASSERT_EQ(back.pixel(x, y), dib.pixel(x, y)) << x << "," << y;
}

TEST(TgaWrite, MemoryFormsGrowTheCallersBlock) {
  Dib dib = GradientDib24(60, 50);
  std::string path = Written("tga-memory-twin.tga");
  ASSERT_EQ(writetgafiledib(path.c_str(), 24, 0, 1, dib.get(), 0, nullptr, 0), KOVA_OK);
  auto file = ReadFileBytes(path);
  // The block is movable and far too small on purpose, so the writer has to grow it on the way.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  char* buffer = static_cast<char*>(GlobalLock(block));
  int size = 16;
  ProgressLog::reset();
  ASSERT_EQ(writetgafilestreamdib(buffer, &size, 24, 0, 1, dib.get(), 0, ProgressLog::record, 0),
            KOVA_OK);
  // After every fifth of the 50 rows, then 100 at the end.
  EXPECT_EQ(ProgressLog::seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}));
  EXPECT_EQ(std::size_t(size), GlobalSize(block));
  // The header's write passes the 16 bytes: one step of 32 KB holds it all.
  EXPECT_EQ(size, 16 + 32768);
  // Growing may have moved the block, so the old buffer pointer must not be used again. The handle
  // is still good, and locking it gives the current address.
  const char* now = static_cast<const char*>(GlobalLock(block));
  ASSERT_NE(now, nullptr);
  // Compares just the length of the file form, because the block is longer than the picture.
  EXPECT_EQ(0, std::memcmp(now, file.data(), file.size()));
  GlobalUnlock(block);
  // Two unlocks for two locks: the one taken before the write, which is still held afterwards, and
  // the one taken to look at the result.
  GlobalUnlock(block);
  GlobalFree(block);
}

// The block grows by 32 KB, or by a write's size when that is larger, and
// the caller sees the size those steps reach, however the writer grew it.
TEST(TgaWrite, MemoryFormsHandBackTheSizeOfTheirSteps) {
  struct Case {
    int width, height, start;
  };
  // The first case has rows of 36,000 bytes, more than a 32 KB step, so it grows by whole rows:
  // 100, 36,100, 72,100, 108,100. The second grows in many 32 KB steps. The third starts with room
  // for the header, the ID and six rows, and first grows at the seventh.
  for (Case c : {Case{12000, 3, 100}, Case{700, 400, 16}, Case{2000, 300, 40000}}) {
    Dib dib = GradientDib24(c.width, c.height);
    // Raw true colour: the header, the image ID, then one write per row.
    std::vector<std::size_t> writes = {18, 40};
    writes.insert(writes.end(), std::size_t(c.height), std::size_t(c.width) * 3);
    std::size_t expected = std::size_t(c.start), at = 0;
    for (std::size_t n : writes) {
      // One step is enough: the data so far fits in the block, and the step is at least as large
      // as the next write.
      if (at + n > expected) expected += std::max<std::size_t>(32768, n);
      at += n;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::size_t(c.start));
    char* buffer = static_cast<char*>(GlobalLock(block));
    int size = c.start;
    ASSERT_EQ(writetgafilestreamdib(buffer, &size, 24, 0, 0, dib.get(), 0, nullptr, 0), KOVA_OK);
    EXPECT_EQ(std::size_t(size), expected) << c.width << "x" << c.height;
    EXPECT_EQ(GlobalSize(block), expected);
    // The caller's single lock must survive the growing: no lock left over from the writer and
    // none lost.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
    const auto* now = static_cast<const std::uint8_t*>(GlobalLock(block));
    // The last row's last pixel, then zeros to the end of the block.
    const std::uint8_t* last = now + at - 3;
    // Puts the file's blue, green and red bytes together into one value. The last row written is
    // the top of the picture, hence y = height - 1.
    EXPECT_EQ(std::uint32_t(last[2]) << 16 | last[1] << 8 | last[0],
              dib.pixel(c.width - 1, c.height - 1));
    for (std::size_t i = at; i < expected; ++i) ASSERT_EQ(now[i], 0) << i;
    GlobalUnlock(block);
    GlobalUnlock(block);
    GlobalFree(block);
  }
}

TEST(TgaWrite, FailuresGiveMinusOneAndLeaveTargetsAlone) {
  std::string target = Written("tga-untouched.tga");
  WriteFileBytes(target, {1, 2, 3});
  Dib rle = MakeDib(4, 4, 8);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(rle.get()));
    // Changes just the header to claim run-length compression. The pixels stay as they were, so it
    // is this field that the writer must refuse.
    h->biCompression = BI_RLE8;
    GlobalUnlock(rle.get());
  }
  for (HGLOBAL dib : {rle.get(), HGLOBAL(nullptr)})
    EXPECT_EQ(writetgafiledib(target.c_str(), 24, 0, 0, dib, 0, nullptr, 0), KOVA_FAIL);
  // The DIB has to be checked before the target is opened for writing, or its three bytes would
  // already be gone.
  EXPECT_EQ(ReadFileBytes(target), (ByteVec{1, 2, 3}));
  Dib good = GradientDib24(4, 4);
  EXPECT_EQ(writetgafiledib((Written("") + "no-such-dir/x.tga").c_str(), 24, 0, 0, good.get(), 0,
                            nullptr, 0),
            KOVA_FAIL);
  int size = 10;
  EXPECT_EQ(writetgafilestreamdib(nullptr, &size, 24, 0, 0, good.get(), 0, nullptr, 0), KOVA_FAIL);
  EXPECT_EQ(writetgafile(target.c_str(), 24, 0, 0, nullptr, nullptr, 0, nullptr, 0), KOVA_FAIL);
}

TEST(TgaWrite, BitmapFormsWriteTheBitmap) {
  Dib dib = GradientDib24(23, 6);
  HDC screen = GetDC(nullptr);
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(dib.get()));
  // The pixels start 40 bytes in, right behind the header, because this 24-bit DIB has no colour
  // table. The bitmap takes the screen's format, so a display with fewer colours would round the
  // pixels and upset the comparison below.
  HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                  reinterpret_cast<std::uint8_t*>(info) + 40, info, DIB_RGB_COLORS);
  GlobalUnlock(dib.get());
  ReleaseDC(nullptr, screen);
  std::string path = Written("pil-tga-from-bitmap.tga");
  ASSERT_EQ(writetgafile(path.c_str(), 24, 0, 1, bitmap, nullptr, 0, nullptr, 0), KOVA_OK);
  DeleteObject(bitmap);
  ExpectPeerReads(path, dib, "pil");
}

TEST(TgaInfo, ReportsTheHeaderOfATgaOnly) {
  struct Case {
    const char* file;
    const char* compression;
    short bits, colours;
  };
  for (Case c :
       {Case{"tga-im-24-rle.tga", "TGA_RLERGB", 24, 0}, Case{"tga-im-8.tga", "TGA_MAP", 8, 256},
        Case{"tga-im-grey.tga", "TGA_MONO", 8, 256}, Case{"tga-im-32.tga", "TGA_RGB", 32, 0},
        Case{"tga-pil-grey-rle.tga", "TGA_RLEMONO", 8, 256}}) {
    // The buffers start with values the call has to replace. TGA_RLEMONO is 11 characters, so with
    // its final zero it fills the 12 bytes exactly.
    char format[5] = "xxxx", compression[12] = {};
    short w = 0, h = 0, bits = 0, planes = 0, colours = -1;
    ASSERT_EQ(gettgainfo(Fixture(c.file).c_str(), format, &w, &h, &bits, &planes, &colours,
                         compression, 0),
              KOVA_OK)
        << c.file;
    EXPECT_STREQ(format, "TGA");
    EXPECT_STREQ(compression, c.compression);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(colours, c.colours);
  }
  char format[5], compression[12];
  short w, h, bits, planes, colours;
  auto info = [&](const ByteVec& b) {
    // Puts text in place before each call, so that an empty string afterwards was written by the
    // call itself.
    std::strcpy(format, "xxx");
    return gettgainfostream(Chars(b), int(b.size()), format, &w, &h, &bits, &planes, &colours,
                            compression, 0);
  };
  for (short size : {1, 15}) {  // other pixel sizes come back as they are, 1 too
    EXPECT_EQ(info(TgaHeader(2, 5, 5, size)), size);
    EXPECT_EQ(bits, size);
  }
  EXPECT_STREQ(format, "TGA");
  EXPECT_EQ(info(TgaHeader(7, 5, 5, 24)), KOVA_FAIL);
  EXPECT_EQ(format[0], 0);
  EXPECT_STREQ(compression, "TGA_");
  // A cut-off header reads as zeros: an unknown type.
  std::strcpy(compression, "QQQ");
  ByteVec cut = TgaHeader(2, 5, 5, 24);
  // Two bytes keep the ID length and the map type. The image type at offset 2 is cut off, so it
  // reads as 0.
  cut.resize(2);  // ends before the image type
  EXPECT_EQ(info(cut), KOVA_FAIL);
  EXPECT_EQ(format[0], 0);
  EXPECT_STREQ(compression, "TGA_");
  EXPECT_EQ(gettgainfo(Fixture("no-such.tga").c_str(), format, &w, &h, &bits, &planes, &colours,
                       compression, 0),
            KOVA_FAIL);
  auto good = TgaHeader(2, 5, 5, 24);
  // The header is valid this time. The missing place for the width is what makes the call fail.
  EXPECT_EQ(gettgainfostream(Chars(good), 18, format, nullptr, &h, &bits, &planes, &colours,
                             compression, 0),
            KOVA_FAIL);
}

// Rules every writer keeps: a DIB whose header promises more than its block
// holds is refused; pixels come after the colour table, also in a 24-bit DIB
// that has one.
TEST(TgaAndPcxWrite, DibsAreReadOnlyWithinTheirBlockAndAfterTheirTable) {
  // 60 bytes hold the 40-byte header and 20 more, while the header promises 100 rows of 300 bytes,
  // which is 30,000.
  Dib shortBlock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 60));
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock.get()));
    *h = {40, 100, 100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GlobalUnlock(shortBlock.get());
  }
  std::string path = Written("short-block.out");
  EXPECT_EQ(writetgafiledib(path.c_str(), 24, 0, 0, shortBlock.get(), 0, nullptr, 0), KOVA_FAIL);
  EXPECT_EQ(wrpcxfiledib(path.c_str(), 24, shortBlock.get(), 0, nullptr, 0), KOVA_E_DIB_INVALID);
  // The refusal must come before the output is created, so that neither writer leaves an empty
  // file behind.
  EXPECT_FALSE(FileExists(path));

  Dib tabled = MakeDib(5, 3, 24, {0x111111, 0x222222}, true);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      SetPixel(tabled, x, y, 0x102030u * std::uint32_t(x + 1) + std::uint32_t(y));
  std::string tga = Written("tabled-24.tga"), pcx = Written("tabled-24.pcx");
  ASSERT_EQ(writetgafiledib(tga.c_str(), 24, 0, 0, tabled.get(), 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(wrpcxfiledib(pcx.c_str(), 24, tabled.get(), 0, nullptr, 0), KOVA_OK);
  Dib fromTga, fromPcx;
  ASSERT_EQ(readtgafiledib(tga.c_str(), 24, 0, fromTga.out(), 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(rdpcxfiledib(pcx.c_str(), 24, 0, fromPcx.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(fromTga.rgb(x, y), tabled.rgb(x, y)) << x << "," << y;
      EXPECT_EQ(fromPcx.rgb(x, y), tabled.rgb(x, y)) << x << "," << y;
    }
}

TEST(TgaRead, BitmapsStayUnderTheDisplayBudget) {
  // 4,000 x 3,000 true-colour pixels would take 36,000,000 bytes: the scale
  // starts at 8,000,000 / 36,000,000, giving 888 x 666.
  ByteVec file = TgaHeader(10, 4000, 3000, 24);
  // Each row is 32 packets of 125 pixels. 127 + 125 = 252 sets the run bit and leaves 124, one
  // less than the length. Packed like this, the 12 million pixels take just 384,000 bytes.
  for (int y = 0; y < 3000; ++y)
    for (int packet = 0; packet < 4000 / 125; ++packet)
      file.insert(file.end(), {std::uint8_t(127 + 125), 10, 20, std::uint8_t(y % 256)});
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(
      readtgafilestream(Chars(file), int(file.size()), 24, 0, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  // 8 / 36 of 4,000 is 888.9 and of 3,000 is 666.7, and both are rounded down.
  EXPECT_EQ(bm.bmWidth, 888);
  EXPECT_EQ(bm.bmHeight, 666);
  DeleteObject(bitmap);
}
