// The PCX and DCX codecs through their exports: files from ImageMagick,
// netpbm and Pillow read pixel for pixel, ours read back by those tools,
// the written layout, and the stated failures.
#include <algorithm>

#include "pcx_tga_pcd/common.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

constexpr std::size_t kHeader = 128;

// A PCX header for `width` x `height` with the given depth fields.
ByteVec PcxHeader(int width, int height, int bitsPerPlane, int planes, int bytesPerLine,
                  int encoding = 1) {
  ByteVec h(kHeader, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = std::uint8_t(encoding);
  h[3] = std::uint8_t(bitsPerPlane);
  PutLe16(h, 8, unsigned(width - 1));
  PutLe16(h, 10, unsigned(height - 1));
  h[65] = std::uint8_t(planes);
  PutLe16(h, 66, unsigned(bytesPerLine));
  return h;
}

// The 256-entry palette trailer with entry i = (i, 255 - i, i / 2).
ByteVec GreyishTrailer() {
  ByteVec t{12};
  for (int i = 0; i < 256; ++i)
    t.insert(t.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
  return t;
}

Dib ReadPcx(const ByteVec& file, short expect = KOVA_OK, short bits = 0) {
  Dib dib;
  EXPECT_EQ(
      rdpcxstreamdib(Chars(file), int(file.size()), bits, 0, dib.out(), nullptr, 0, nullptr, 0),
      expect);
  return dib;
}

// Decodes the run-length scan lines of a PCX we wrote (the test's own
// reading of the layout, independent of the codec).
ByteVec ExpandRuns(const ByteVec& file, std::size_t from, std::size_t to) {
  ByteVec out;
  for (std::size_t i = from; i < to;) {
    std::uint8_t b = file[i++];
    if (b >= 0xC0) {
      out.insert(out.end(), b & 0x3F, file[i++]);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

// An 8-bit DIB whose table has `colours` entries (biClrUsed set): entry i is
// red i, green 255 - i, blue 3i; pixel (x, y) is (x + y) % colours.
Dib ColourCountDib8(int width, int height, int colours) {
  std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
  Dib dib(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 4 * colours + stride * height));
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.get()));
  *h = {40, width, height, 1, 8, BI_RGB, DWORD(stride * height), 0, 0, DWORD(colours), 0};
  auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
  for (int i = 0; i < colours; ++i) table[i] = {BYTE(3 * i), BYTE(255 - i), BYTE(i), 0};
  auto* pixels = reinterpret_cast<std::uint8_t*>(table + colours);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * stride + x] = std::uint8_t((x + y) % colours);
  GlobalUnlock(dib.get());
  return dib;
}

}  // namespace

TEST(PcxRead, FilesFromThreeToolsReadPixelForPixel) {
  struct Case {
    const char* file;
    const char* rgb;
    int bits;
  };
  for (Case c :
       {Case{"pcx-im-24.pcx", "pt-source.rgb", 24}, Case{"pcx-im-8.pcx", "pt-40.rgb", 8},
        Case{"pcx-nb-1.pcx", "pt-mono.rgb", 1}, Case{"pcx-nb-4.pcx", "pt-16.rgb", 4},
        Case{"pcx-nb-8.pcx", "pt-40.rgb", 8}, Case{"pcx-nb-24.pcx", "pt-source.rgb", 24},
        Case{"pcx-pil-1.pcx", "pt-mono.rgb", 1}, Case{"pcx-pil-8.pcx", "pt-40.rgb", 8},
        Case{"pcx-pil-grey.pcx", "pt-grey.rgb", 8}, Case{"pcx-pil-24.pcx", "pt-source.rgb", 24}}) {
    Dib dib;
    ASSERT_EQ(rdpcxfiledib(Fixture(c.file).c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << c.file;
    auto h = dib.header();
    EXPECT_EQ(h.biBitCount, c.bits) << c.file;
    EXPECT_EQ(h.biXPelsPerMeter, 2953) << c.file;
    EXPECT_EQ(h.biClrUsed, c.bits == 24 ? 0u : 1u << c.bits) << c.file;
    ExpectPixels(dib, FixtureRgb(c.rgb), c.file);
  }
}

TEST(PcxRead, MemoryAndBitmapFormsDeliverTheSamePicture) {
  auto file = ReadFileBytes(Fixture("pcx-im-8.pcx"));
  ExpectPixels(ReadPcx(file), FixtureRgb("pt-40.rgb"), "stream");
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readpcxstream(Chars(file), int(file.size()), 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_OK);
  BITMAP bm{};
  ASSERT_NE(bitmap, nullptr);
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmHeight, 7);
  EXPECT_NE(palette, nullptr);
  DeleteObject(bitmap);
  DeleteObject(palette);
  // A 24-bit picture read with its own depth as the target.
  Dib dib;
  ASSERT_EQ(
      rdpcxfiledib(Fixture("pcx-nb-24.pcx").c_str(), 24, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  ExpectPixels(dib, FixtureRgb("pt-source.rgb"), "24 asked");
}

TEST(PcxRead, DamagedOrRefusedFilesGiveNotAGraphic) {
  auto good8 = ReadFileBytes(Fixture("pcx-nb-8.pcx"));
  auto good4 = ReadFileBytes(Fixture("pcx-nb-4.pcx"));
  auto patched = [](ByteVec b, std::size_t at, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  struct Case {
    const char* what;
    ByteVec bytes;
  };
  std::vector<Case> cases = {
      {"shorter than the header", ByteVec(good8.begin(), good8.begin() + 100)},
      {"8 bits shorter than header and trailer", ByteVec(good8.begin(), good8.begin() + 600)},
      {"wrong manufacturer", patched(good8, 0, {11})},
      {"inverted window", patched(good8, 4, {9, 0, 0, 0, 3, 0})},
      {"bytes per line below the need", patched(good8, 66, {12, 0})},
      {"depth of 2 bits", patched(good8, 3, {2})},
      {"4 bits in one plane", patched(good4, 3, {4})},
      {"8 bits in two planes", patched(good8, 3, {4})},
      {"missing palette mark", patched(good8, good8.size() - 769, {7})},
  };
  cases[6].bytes[65] = 1;  // one plane of 4 bits
  cases[7].bytes[65] = 2;  // two planes of 4 bits
  for (const Case& c : cases) {
    HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(
        rdpcxstreamdib(Chars(c.bytes), int(c.bytes.size()), 0, 0, &dib, nullptr, 0, nullptr, 0),
        KOVA_E_NOT_GRAPHIC)
        << c.what;
    EXPECT_EQ(dib, nullptr) << c.what;
  }
  Dib dib;
  EXPECT_EQ(rdpcxfiledib(Fixture("no-such.pcx").c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(rdpcxstreamdib(nullptr, 10, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(readpcxstream(Chars(good4), 60, 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_E_NOT_GRAPHIC);
  EXPECT_EQ(bitmap, nullptr);
}

TEST(PcxRead, DataEndingEarlyLeavesTheRemainingRowsZero) {
  auto file = ReadFileBytes(Fixture("pcx-nb-24.pcx"));
  // Raw rows make the cut exact: header, then three whole scan lines.
  int width = 13, height = 7, line = 13;
  ByteVec raw = PcxHeader(width, height, 8, 3, line, 0);
  Dib full = ReadPcx(file);
  for (int y = height - 1; y >= height - 3; --y)
    for (int p = 2; p >= 0; --p)
      for (int x = 0; x < width; ++x) raw.push_back(std::uint8_t(full.rgb(x, y) >> (8 * p)));
  raw.push_back(0x55);  // a lone byte of the fourth line
  Dib cut = ReadPcx(raw);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t want = y >= height - 3               ? full.rgb(x, y)
                           : (y == height - 4 && x == 0) ? 0x550000
                                                         : 0;
      ASSERT_EQ(cut.rgb(x, y), want) << x << "," << y;
    }
  // Cut-off run-length data likewise.
  Dib rle = ReadPcx(ByteVec(file.begin(), file.begin() + 140));
  EXPECT_EQ(rle.header().biHeight, 7);
  EXPECT_EQ(rle.rgb(5, 0), 0u);
}

TEST(PcxRead, LargeBytesPerLineAndPackedRowsDecode) {
  // 8 bits, 5 x 3, pixel value x + 10y, with 300 bytes per line in runs.
  ByteVec rle = PcxHeader(5, 3, 8, 1, 300);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) rle.push_back(std::uint8_t(x + 10 * y));
    for (int left = 295; left > 0; left -= 63)
      rle.insert(rle.end(), {std::uint8_t(0xC0 | std::min(left, 63)), 0x77});
  }
  auto trailer = GreyishTrailer();
  rle.insert(rle.end(), trailer.begin(), trailer.end());
  // The same picture raw, with the first byte 205: lines without padding.
  ByteVec packed = PcxHeader(5, 3, 8, 1, 300, 0);
  packed[0] = 205;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) packed.push_back(std::uint8_t(x + 10 * y));
  packed.insert(packed.end(), trailer.begin(), trailer.end());
  for (const ByteVec* file : {&rle, &packed}) {
    Dib dib = ReadPcx(*file);
    ASSERT_EQ(dib.header().biWidth, 5);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(dib.pixel(x, 2 - y), std::uint32_t(x + 10 * y));
    EXPECT_EQ(dib.colors()[20].rgbGreen, 235);
  }
}

TEST(PcxRead, PalettesFollowVersionAndDepth) {
  auto four = ReadFileBytes(Fixture("pcx-nb-4.pcx"));
  four[1] = 3;  // version 3: the default table, whatever the header holds
  Dib standard = ReadPcx(four);
  auto colors = standard.colors();
  ASSERT_EQ(colors.size(), 16u);
  EXPECT_EQ(colors[8].rgbRed, 192);
  EXPECT_EQ(colors[9].rgbBlue, 255);
  EXPECT_EQ(colors[9].rgbRed, 0);
  EXPECT_EQ(standard.header().biClrImportant, 16u);
  // 1 bit: black and white even when the header palette says otherwise.
  auto one = ReadFileBytes(Fixture("pcx-nb-1.pcx"));
  for (int i = 16; i < 22; ++i) one[i] = 0x80;
  Dib bw = ReadPcx(one);
  EXPECT_EQ(bw.colors()[0].rgbRed, 0);
  EXPECT_EQ(bw.colors()[1].rgbGreen, 255);
  ExpectPixels(bw, FixtureRgb("pt-mono.rgb"), "1 bit");
}

TEST(PcxRead, CancelKeepsTheRowsSoFarAndSucceeds) {
  ProgressLog::reset(3);  // 7 rows: a call before each; the third stops
  Dib dib;
  ASSERT_EQ(rdpcxfiledib(Fixture("pcx-nb-24.pcx").c_str(), 24, 0, dib.out(), nullptr, 0,
                         ProgressLog::record, 0),
            KOVA_OK);
  EXPECT_EQ(ProgressLog::seen, (std::vector<int>{0, 14, 28}));
  auto rgb = FixtureRgb("pt-source.rgb");
  for (int x = 0; x < 13; ++x) {
    const std::uint8_t* p = &rgb[x * 3];
    EXPECT_EQ(dib.rgb(x, 6), std::uint32_t(p[0] << 16 | p[1] << 8 | p[2]));
    EXPECT_EQ(dib.rgb(x, 4), 0u);
  }
  // Uncancelled: every row, then 100.
  ProgressLog::reset();
  ASSERT_EQ(rdpcxfiledib(Fixture("pcx-nb-24.pcx").c_str(), 24, 0, dib.out(), nullptr, 0,
                         ProgressLog::record, 0),
            KOVA_OK);
  EXPECT_EQ(ProgressLog::seen, (std::vector<int>{0, 14, 28, 42, 57, 71, 85, 100}));
}

TEST(PcxRead, ReductionsGetTheLastTwoThirdsOfTheProgress) {
  ProgressLog::reset();
  Dib dib;
  ASSERT_EQ(rdpcxfiledib(Fixture("pcx-nb-24.pcx").c_str(), 8, 0, dib.out(), nullptr, 0,
                         ProgressLog::record, 0),
            KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 8);
  ExpectPixels(dib, FixtureRgb("pt-source.rgb"), "reduced", 24);
  auto& seen = ProgressLog::seen;
  ASSERT_GT(seen.size(), 8u);
  EXPECT_EQ((std::vector<int>(seen.begin(), seen.begin() + 7)),
            (std::vector<int>{0, 4, 9, 14, 19, 23, 28}));  // rows x 100 / (3 x 7)
  EXPECT_EQ(seen.back(), 100);
}

TEST(PcxWrite, PeersReadWhatWeWrite) {
  struct Case {
    const char* name;
    Dib dib;
    short bits;
    std::vector<const char*> tools;
  };
  Dib four =
      MakeDib(21, 9, 4,
              {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080,
               0x400000, 0x004000, 0x000040, 0x404000, 0x004040, 0x400040, 0xC0C0C0, 0xFFFFFF});
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x) SetPixel(four, x, y, std::uint32_t(x + y) % 16);
  // Peers read our 8-bit files only when the height is a multiple of 8: the
  // zero scan lines that pad it stand between the rows and the palette.
  // This ImageMagick reads 1-bit files inverted (netpbm's too), and this
  // Pillow misplaces 4-bit pixels when the lines carry padding (ImageMagick
  // and netpbm read those).
  std::vector<Case> cases;
  cases.push_back({"pcx-ours-24.pcx", GradientDib24(37, 11), 24, {"magick", "netpbm", "pil"}});
  cases.push_back({"pcx-ours-8.pcx", IndexDib8(37, 16, 200), 8, {"magick", "netpbm", "pil"}});
  cases.push_back({"pcx-ours-4.pcx", std::move(four), 4, {"magick", "netpbm"}});
  cases.push_back({"pcx-ours-1.pcx", CheckerDib1(19, 5), 1, {"netpbm", "pil"}});
  for (const Case& c : cases) {
    for (const char* tool : c.tools) {
      std::string path = Written(std::string(tool) + "-" + c.name);
      ProgressLog::reset();
      ASSERT_EQ(wrpcxfiledib(path.c_str(), c.bits, c.dib.get(), 0, ProgressLog::record, 0), KOVA_OK)
          << c.name;
      EXPECT_EQ(ProgressLog::seen.back(), 100);
      ExpectPeerReads(path, c.dib, tool);
    }
    // And our reader agrees with the picture.
    auto bytes = ReadFileBytes(Written(std::string(c.tools[0]) + "-" + c.name));
    Dib back = ReadPcx(bytes);
    for (int y = 0; y < c.dib.header().biHeight; ++y)
      for (int x = 0; x < c.dib.header().biWidth; ++x)
        ASSERT_EQ(back.rgb(x, y), c.dib.rgb(x, y)) << c.name << " " << x << "," << y;
  }
}

TEST(PcxWrite, BytesFollowTheLayout) {
  // 10 rows of an 8-bit DIB with 200 colours: 16 scan lines, the last six 0.
  Dib dib = ColourCountDib8(33, 10, 200);
  ByteVec buffer(20000);
  int size = int(buffer.size());
  ASSERT_EQ(
      wrpcxstreamdib(reinterpret_cast<char*>(buffer.data()), &size, 8, dib.get(), 0, nullptr, 0),
      KOVA_OK);
  buffer.resize(std::size_t(size));
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(buffer[2], 1);
  EXPECT_EQ(buffer[3], 8);
  EXPECT_EQ(Le16(buffer, 4), 0);
  EXPECT_EQ(Le16(buffer, 8), 32);
  EXPECT_EQ(Le16(buffer, 10), 9);
  EXPECT_EQ(Le16(buffer, 12), 640);
  EXPECT_EQ(Le16(buffer, 14), 480);
  EXPECT_EQ(buffer[65], 1);
  EXPECT_EQ(Le16(buffer, 66), 34);
  EXPECT_EQ(Le16(buffer, 68), 1);
  ByteVec lines = ExpandRuns(buffer, kHeader, buffer.size() - 769);
  ASSERT_EQ(lines.size(), 16u * 34);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 33; ++x) ASSERT_EQ(lines[y * 34 + x], (x + 9 - y) % 200) << x << "," << y;
  EXPECT_TRUE(std::all_of(lines.begin() + 10 * 34, lines.end(), [](int v) { return v == 0; }));
  std::size_t t = buffer.size() - 769;
  EXPECT_EQ(buffer[t], 12);
  EXPECT_EQ(buffer[t + 1 + 3 * 199], 199);  // red of entry 199
  EXPECT_TRUE(
      std::all_of(buffer.begin() + t + 1 + 600, buffer.end(), [](int v) { return v == 0; }));

  // Run-length codes: 100 equal bytes are 0xFF v 0xE5 v; a lone 0xC5 is 0xC1 0xC5.
  Dib runs = MakeDib(101, 1, 8);
  for (int x = 0; x < 100; ++x) SetPixel(runs, x, 0, 7);
  SetPixel(runs, 100, 0, 0xC5);
  buffer.assign(20000, 0);
  size = int(buffer.size());
  ASSERT_EQ(
      wrpcxstreamdib(reinterpret_cast<char*>(buffer.data()), &size, 8, runs.get(), 0, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ((ByteVec(buffer.begin() + kHeader, buffer.begin() + kHeader + 7)),
            (ByteVec{0xFF, 7, 0xE5, 7, 0xC1, 0xC5, 0}));  // 0: the padding byte
}

TEST(PcxWrite, ProgressCoversGatheringThenEncoding) {
  // 10 rows: gathered with a report before each row (of 2 x 10 in all), then
  // 16 scan lines encoded with a report before each, then 100.
  Dib dib = GradientDib24(12, 10);
  ByteVec buffer(8000);
  int size = int(buffer.size());
  ProgressLog::reset();
  ASSERT_EQ(wrpcxstreamdib(reinterpret_cast<char*>(buffer.data()), &size, 24, dib.get(), 0,
                           ProgressLog::record, 0),
            KOVA_OK);
  // Row i of 20 gathered, then scan line j as (16 + j) of 32.
  std::vector<int> want{0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50, 53, 56, 59,
                        62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 96, 100};
  EXPECT_EQ(ProgressLog::seen, want);
}

TEST(PcxWrite, FailuresGiveTheirCodesAndLeaveTargetsAlone) {
  Dib dib = GradientDib24(40, 20);
  // Too small for the header, for the pixels, for the trailer: all 20140.
  for (int capacity : {50, 200}) {
    ByteVec buffer(static_cast<std::size_t>(capacity));
    int size = capacity;
    EXPECT_EQ(
        wrpcxstreamdib(reinterpret_cast<char*>(buffer.data()), &size, 24, dib.get(), 0, nullptr, 0),
        KOVA_E_WRITE)
        << capacity;
  }
  Dib eight = IndexDib8(8, 8, 4);
  ByteVec buffer(kHeader + 64 + 100);  // header and pixels fit, the trailer does not
  int size = int(buffer.size());
  EXPECT_EQ(
      wrpcxstreamdib(reinterpret_cast<char*>(buffer.data()), &size, 8, eight.get(), 0, nullptr, 0),
      KOVA_E_WRITE);

  std::string target = Written("pcx-untouched.pcx");
  WriteFileBytes(target, {1, 2, 3});
  Dib sixteen = MakeDib(4, 4, 16);
  Dib rle = MakeDib(4, 4, 8);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(rle.get()));
    h->biCompression = BI_RLE8;
    GlobalUnlock(rle.get());
  }
  ProgressLog::reset();
  EXPECT_EQ(wrpcxfiledib(target.c_str(), 16, sixteen.get(), 0, ProgressLog::record, 0),
            KOVA_E_PCX_BAD_DIB);
  EXPECT_EQ(wrpcxfiledib(target.c_str(), 8, rle.get(), 0, ProgressLog::record, 0),
            KOVA_E_PCX_RLE_DIB);
  EXPECT_EQ(wrpcxfiledib(target.c_str(), 24, nullptr, 0, ProgressLog::record, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(ProgressLog::seen, (std::vector<int>{100, 100, 100}));  // 100 whatever the result
  EXPECT_EQ(ReadFileBytes(target), (ByteVec{1, 2, 3}));
  EXPECT_EQ(wrpcxfiledib((Written("") + "no-such-dir/x.pcx").c_str(), 24, dib.get(), 0, nullptr, 0),
            KOVA_E_CREATE_OUTPUT);
}

TEST(PcxWrite, BitmapFormsReadTheBitmapAtTheDepthAsked) {
  Dib dib = GradientDib24(23, 6);
  HDC screen = GetDC(nullptr);
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(dib.get()));
  HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                  reinterpret_cast<std::uint8_t*>(info) + 40, info, DIB_RGB_COLORS);
  GlobalUnlock(dib.get());
  ReleaseDC(nullptr, screen);
  ByteVec buffer(4000);
  int size = int(buffer.size());
  ProgressLog::reset();
  ASSERT_EQ(writepcxstream(reinterpret_cast<char*>(buffer.data()), &size, 24, bitmap, nullptr, 0,
                           ProgressLog::record, 0),
            KOVA_OK);
  DeleteObject(bitmap);
  EXPECT_EQ(ProgressLog::seen.back(), 100);
  buffer.resize(std::size_t(size));
  Dib back = ReadPcx(buffer);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 23; ++x) ASSERT_EQ(back.rgb(x, y), dib.rgb(x, y)) << x << "," << y;
}

// ---- DCX

TEST(DcxRead, PagesAreChosenByIndex) {
  std::string file = Fixture("dcx-three.dcx");
  for (short index : {0, 1, 2, 3, -1}) {
    Dib dib;
    ASSERT_EQ(rddcxfiledib(file.c_str(), 24, 0, index, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK)
        << index;
    int page = index >= 0 && index <= 2 ? index : 0;
    ExpectPixels(dib, FixtureRgb("dcx-page" + std::to_string(page) + ".rgb"),
                 "page " + std::to_string(index));
  }
  auto bytes = ReadFileBytes(file);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(
      readdcxstream(Chars(bytes), int(bytes.size()), 24, 0, 2, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 6);
  EXPECT_EQ(bm.bmHeight, 11);
  DeleteObject(bitmap);
}

TEST(DcxRead, PrefixedContainersKeepOffsetsFromTheStart) {
  auto bytes = ReadFileBytes(Fixture("dcx-three.dcx"));
  ByteVec prefixed(128, 0);
  prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
  for (int i = 0; i < 3; ++i) PutLe32(prefixed, 128 + 4 + 4 * i, Le32(bytes, 4 + 4 * i) + 128);
  Dib dib;
  ASSERT_EQ(rddcxstreamdib(Chars(prefixed), int(prefixed.size()), 24, 0, 2, dib.out(), nullptr, 0,
                           nullptr, 0),
            KOVA_OK);
  ExpectPixels(dib, FixtureRgb("dcx-page2.rgb"), "prefixed, last page to the end");
}

// A page whose end lies beyond the data is read with zeros in place of the
// missing bytes and decoded as far as its data go.
TEST(DcxRead, PagesRunningPastTheDataAreReadWithZeros) {
  auto bytes = ReadFileBytes(Fixture("dcx-three.dcx"));
  ByteVec last = bytes;
  PutLe32(last, 16, std::uint32_t(bytes.size() + 1000));  // the last page ends outside
  Dib dib;
  ASSERT_EQ(
      rddcxstreamdib(Chars(last), int(last.size()), 24, 0, 2, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  ExpectPixels(dib, FixtureRgb("dcx-page2.rgb"), "last page with its end outside");
  // Cut inside the second page: its top row is there, its size too.
  std::uint32_t second = Le32(bytes, 8), third = Le32(bytes, 12);
  ByteVec cut(bytes.begin(), bytes.begin() + second + 128 + (third - second - 128) / 2);
  ASSERT_EQ(
      rddcxstreamdib(Chars(cut), int(cut.size()), 24, 0, 1, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  auto want = FixtureRgb("dcx-page1.rgb");
  auto h = dib.header();
  ASSERT_EQ(want.size(), std::size_t(h.biWidth) * h.biHeight * 3);
  for (int x = 0; x < h.biWidth; ++x) {
    std::uint32_t c = dib.rgb(x, h.biHeight - 1);
    EXPECT_EQ(c, std::uint32_t(want[3 * x] << 16 | want[3 * x + 1] << 8 | want[3 * x + 2])) << x;
  }
  // The third page now starts beyond the data and ends before its start.
  EXPECT_EQ(
      rddcxstreamdib(Chars(cut), int(cut.size()), 24, 0, 2, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_FAIL);
}

TEST(DcxRead, BadContainersGiveMinusOne) {
  auto bytes = ReadFileBytes(Fixture("dcx-three.dcx"));
  auto pcx = ReadFileBytes(Fixture("pcx-im-24.pcx"));
  ByteVec empty(bytes.begin(), bytes.begin() + 8);
  PutLe32(empty, 4, 0);
  ByteVec beyond = bytes;
  PutLe32(beyond, 4, std::uint32_t(bytes.size() + 10));
  ByteVec backwards = bytes;
  PutLe32(backwards, 8, Le32(bytes, 4) - 1);
  for (const ByteVec* b : {&pcx, &empty, &beyond, &backwards}) {
    Dib dib;
    EXPECT_EQ(
        rddcxstreamdib(Chars(*b), int(b->size()), 24, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
        KOVA_FAIL);
    EXPECT_FALSE(dib);
  }
  Dib dib;
  EXPECT_EQ(
      rddcxfiledib(Fixture("no-such.dcx").c_str(), 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_E_OPEN_INPUT);
  EXPECT_EQ(rddcxstreamdib(nullptr, 5, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
}

TEST(PcxMessages, ReadersShowNotAGraphicAndWritersOnlyWhatPrecedesEncoding) {
  ByteVec junk(300, 0x55);
  for (short show : {1, 0}) {
    MessageBoxWatcher boxes;
    Dib dib;
    EXPECT_EQ(
        rdpcxstreamdib(Chars(junk), int(junk.size()), 0, 0, dib.out(), nullptr, 0, nullptr, show),
        KOVA_E_NOT_GRAPHIC);
    // The encoder's own failures stay silent; so does a DCX without its signature.
    ByteVec small(20);
    int size = int(small.size());
    Dib picture = GradientDib24(9, 9);
    EXPECT_EQ(wrpcxstreamdib(reinterpret_cast<char*>(small.data()), &size, 24, picture.get(), 0,
                             nullptr, show),
              KOVA_E_WRITE);
    EXPECT_EQ(rddcxstreamdib(Chars(junk), int(junk.size()), 0, 0, 0, dib.out(), nullptr, 0, nullptr,
                             show),
              KOVA_FAIL);
    // A file that cannot be created is the encoder's failure too; no DIB
    // fails before the target is looked at.
    EXPECT_EQ(wrpcxfiledib("no-such-folder/x.pcx", 24, picture.get(), 0, nullptr, show),
              KOVA_E_CREATE_OUTPUT);
    EXPECT_EQ(wrpcxfiledib("no-such-folder/x.pcx", 24, nullptr, 0, nullptr, show),
              KOVA_E_DIB_INVALID);
    Sleep(show == 1 ? 0 : 100);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), show == 1 ? 1u : 0u);
    if (show == 1) {
      EXPECT_EQ(seen[0].caption, "Error");
      EXPECT_EQ(seen[0].text, "Not a valid graphic image");
    }
  }
}
