// The BMP codec through its exports: files from ImageMagick read pixel for
// pixel, ours read back by ImageMagick, and the stated failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/expect_pixels.h"
#include "support/files.h"

using namespace kova::test;

namespace {

// Reads four bytes with the lowest first, as BMP headers store them: 36 04 00 00 gives 0x436,
// which is 1078. The top byte is widened before its shift because b[at + 3] << 24 in a plain int
// could reach the sign bit. Nothing checks the length, so at + 3 must lie inside b.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Global because the progress callbacks are plain functions with no state of their own. It keeps
// its content from one test to the next, so a test clears it before the call it wants to observe.
std::vector<int> progressSeen;
// Logs the percentage and returns 1, which lets the operation go on to its end.
short KOVA_CALLBACK Record(int percent, int) {
  progressSeen.push_back(percent);
  return 1;
}
// Returns 0 from the first call on, which the reader takes as a cancel.
short KOVA_CALLBACK StopAtOnce(int percent, int) {
  progressSeen.push_back(percent);
  return 0;
}

// The bitmap's pixels as the display gives them at 24 bits, top row first,
// red, green, blue.
std::vector<std::uint8_t> BitmapRgb(HBITMAP bitmap, int width, int height) {
  // The zeroed fields matter too: biCompression 0 is BI_RGB, so GetDIBits delivers plain rows
  // without a coding or masks.
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A negative height asks GDI for the top row first, the order in which the raw RGB fixtures are
  // compared.
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  // DIB rows are padded to a multiple of four bytes: 13 pixels take 39 bytes, and (39 + 3) / 4 * 4
  // gives 40.
  std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * height), rgb;
  HDC screen = GetDC(nullptr);
  // GetDIBits returns the number of rows it copied, so a result below the height would mean that
  // part of the buffer is still zero.
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, UINT(height), rows.data(),
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
            height);
  ReleaseDC(nullptr, screen);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The row start is counted in padded strides and the column in 3-byte pixels, so the padding
      // does not get into the result.
      const std::uint8_t* p = rows.data() + y * stride + x * 3;
      // A 24-bit DIB pixel lies in memory as blue, green, red; taking the bytes backwards gives
      // the fixtures' order.
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  return rgb;
}

// A fixture, the raw RGB ImageMagick decodes from it, and its depth.
struct Case {
  const char* file;
  const char* rgb;
  int bits;
};

}  // namespace

TEST(BmpRead, FilesFromImageMagickReadPixelForPixel) {
  // The first three files hold the same picture under different info headers, so all of them are
  // held against one RGB fixture.
  for (Case c :
       {Case{"bmp-24.bmp", "bmp-source.rgb", 24}, Case{"bmp-24-v5.bmp", "bmp-source.rgb", 24},
        Case{"bmp-24-core.bmp", "bmp-source.rgb", 24}, Case{"bmp-8.bmp", "bmp-8.rgb", 8},
        Case{"bmp-4.bmp", "bmp-4.rgb", 4}, Case{"bmp-1.bmp", "bmp-1.rgb", 1}}) {
    // A target depth of 0 asks for the picture at its stored depth, which is why each case can
    // state the depth it expects.
    Dib dib;
    ASSERT_EQ(rdbmpfiledib(Fixture(c.file).c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << c.file;
    auto h = dib.header();
    // The DIB has a 40-byte header whatever the file's own header size, so code behind the reader
    // can find the colour table at offset 40.
    EXPECT_EQ(h.biSize, 40u) << c.file;
    EXPECT_EQ(h.biBitCount, c.bits) << c.file;
    // A positive height means that the rows run from the bottom up.
    EXPECT_GT(h.biHeight, 0) << c.file;
    // The block holds the header, a table of at most the depth's entries
    // (none for true colour) and the rows.
    std::size_t stride = (std::size_t(h.biWidth) * c.bits + 31) / 32 * 4;
    // For 4 bits the limit is 1 << 4, or 16 entries; fewer are allowed, since a file may declare a
    // shorter table.
    EXPECT_LE(h.biClrUsed, c.bits == 24 ? 0u : 1u << c.bits) << c.file;
    // The 64 spare bytes leave room for rounding by the allocator but not for a second table or
    // more than a few extra rows.
    EXPECT_LE(dib.size(), 40 + h.biClrUsed * 4 + stride * h.biHeight + 64) << c.file;
    ExpectPixels(dib, FixtureRgb(c.rgb), c.file);
  }
}

TEST(BmpRead, MemoryVariantMatchesFile) {
  auto bytes = ReadFileBytes(Fixture("bmp-24.bmp"));
  Dib dib;
  // The target equals the stored depth here, so the request for 24 bits must leave the pixels as
  // they are.
  ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 24, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  ExpectPixels(dib, FixtureRgb("bmp-source.rgb"), "stream");
}

TEST(BmpRead, TopDownRowsComeOutBottomUp) {
  auto bytes = ReadFileBytes(Fixture("bmp-24.bmp"));
  std::int32_t height;
  // The height sits at file offset 22: 14 bytes of file header, then biSize and biWidth. Copying
  // with memcpy avoids reading an int through an unaligned pointer.
  std::memcpy(&height, &bytes[22], 4);
  int stride = (13 * 3 + 3) / 4 * 4;
  // The first 54 bytes are the file header and the 40-byte info header; this fixture has no colour
  // table, so its rows follow at once.
  std::vector<std::uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
  // Whole padded rows are appended from the last to the first. Together with the negated height
  // this describes the same picture, so the same RGB fixture must come out.
  for (int r = height - 1; r >= 0; --r)
    flipped.insert(flipped.end(), bytes.begin() + 54 + r * stride,
                   bytes.begin() + 54 + (r + 1) * stride);
  height = -height;
  std::memcpy(&flipped[22], &height, 4);
  Dib dib;
  ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(flipped.data()), int(flipped.size()), 0, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  // The reader turns both the rows and the sign: -7 in the file becomes 7 in the DIB.
  EXPECT_EQ(dib.header().biHeight, 7);
  ExpectPixels(dib, FixtureRgb("bmp-source.rgb"), "top-down");
}

TEST(BmpRead, RunLengthPicturesStayCompressed) {
  Dib dib;
  // The target of 24 bits is deliberate: depth matching has to leave a run-length picture alone,
  // so the checks below still find 8 bits and BI_RLE8.
  ASSERT_EQ(
      rdbmpfiledib(Fixture("bmp-8-rle.bmp").c_str(), 24, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  auto h = dib.header();
  EXPECT_EQ(h.biCompression, DWORD(BI_RLE8));
  EXPECT_EQ(h.biBitCount, 8);
  // GDI expands what we hand back to ImageMagick's pixels.
  HDC screen = GetDC(nullptr);
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(dib.get()));
  // The coded bytes start behind the header and biClrUsed entries of four bytes, so this address
  // is right only if the reader has set biClrUsed to the real table length.
  auto* bits = reinterpret_cast<std::uint8_t*>(info) + 40 + info->bmiHeader.biClrUsed * 4;
  // CBM_INIT makes GDI decode the run-length data into the new bitmap at once, so the DIB can be
  // unlocked straight afterwards.
  HBITMAP bmp = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
  GlobalUnlock(dib.get());
  ASSERT_NE(bmp, nullptr);
  // The empty 24-bit DIB serves twice: its header tells GetDIBits which format to deliver, and its
  // pixel area at offset 40 receives the rows.
  Dib plain = MakeDib(h.biWidth, h.biHeight, 24);
  auto* pinfo = static_cast<BITMAPINFO*>(GlobalLock(plain.get()));
  EXPECT_EQ(GetDIBits(screen, bmp, 0, h.biHeight, reinterpret_cast<std::uint8_t*>(pinfo) + 40,
                      pinfo, DIB_RGB_COLORS),
            h.biHeight);
  GlobalUnlock(plain.get());
  DeleteObject(bmp);
  ReleaseDC(nullptr, screen);
  ExpectPixels(plain, FixtureRgb("bmp-8-rle.rgb"), "rle");
}

// Bit-field pictures are handed over as the file stores them: their depth,
// compression, masks (after the 40-byte header) and pixel bytes; the masks
// ending at offset 66 are no colour table. The display then decodes them to
// the colours ImageMagick reads from the files.
TEST(BmpRead, BitFieldPicturesAreHandedOverAsStored) {
  for (Case c :
       {Case{"bmp-32.bmp", "bmp-source.rgb", 32}, Case{"bmp-16-565.bmp", "bmp-16-565.rgb", 16},
        Case{"bmp-16-565-40.bmp", "bmp-16-565.rgb", 16}}) {
    auto file = ReadFileBytes(Fixture(c.file));
    std::uint32_t offset = Le32(file, 10);
    // The three masks lie at file offset 54 in both header forms used here: right behind a 40-byte
    // header, or as the fields that follow the first 40 bytes of a longer one.
    std::size_t masksAt = 14 + 40;
    // The targets 8 and 24 differ from the stored 16 and 32 bits, so the loop shows that a depth
    // request does not trigger a conversion of these pictures.
    for (short target : {0, 8, 24}) {
      Dib dib;
      ASSERT_EQ(rdbmpfiledib(Fixture(c.file).c_str(), target, 0, dib.out(), nullptr, 0, nullptr, 0),
                KOVA_OK)
          << c.file;
      auto h = dib.header();
      EXPECT_EQ(h.biSize, 40u) << c.file;
      EXPECT_EQ(h.biBitCount, c.bits) << c.file << " " << target;
      EXPECT_EQ(h.biCompression, DWORD(BI_BITFIELDS)) << c.file;
      // With a count of 0, code that looks for the pixels must add the 12 mask bytes itself; 40 +
      // 4 * biClrUsed would point at the masks.
      EXPECT_EQ(h.biClrUsed, 0u) << c.file;
      auto* base = static_cast<const std::uint8_t*>(GlobalLock(dib.get()));
      EXPECT_EQ(std::memcmp(base + 40, file.data() + masksAt, 12), 0) << c.file;
      // Everything from the data offset to the end of the file counts as pixels, so the comparison
      // covers the row padding as well.
      std::size_t pixels = file.size() - offset;
      // Checked with ASSERT because the memcmp below reads 52 + pixels bytes of the block: 40 of
      // header, 12 of masks, then the rows.
      ASSERT_GE(dib.size(), 52 + pixels) << c.file;
      EXPECT_EQ(std::memcmp(base + 52, file.data() + offset, pixels), 0) << c.file;
      GlobalUnlock(dib.get());
    }
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(readbmpfile(Fixture(c.file).c_str(), 0, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK)
        << c.file;
    // These pictures have no colour table, so there is no palette to hand out and just the bitmap
    // to delete.
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(BitmapRgb(bitmap, 13, 7), FixtureRgb(c.rgb)) << c.file;
    DeleteObject(bitmap);
  }
}

// A bit-field picture read at 24 bits stays as stored; every conversion and
// writer then widens it by its masks, to the colours ImageMagick decodes
// from the file (checked after the run for the written files; the lossy
// writers within their loss).
TEST(BmpRead, BitFieldPicturesGoOnToEveryWriter) {
  for (Case c :
       {Case{"bmp-16-565.bmp", "bmp-16-565.rgb", 16}, Case{"bmp-16-555.bmp", "bmp-16-555.rgb", 16},
        Case{"bmp-32.bmp", "bmp-source.rgb", 32}}) {
    // Drops the four characters of ".bmp", so that "bmp-16-565.bmp" gives "bmp-16-565" for the
    // messages and the output names.
    std::string name = std::string(c.file).substr(0, std::strlen(c.file) - 4);
    auto rgb = FixtureRgb(c.rgb);
    Dib dib;
    ASSERT_EQ(rdbmpfiledib(Fixture(c.file).c_str(), 24, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK);
    ASSERT_EQ(dib.header().biCompression, DWORD(BI_BITFIELDS)) << c.file;
    ASSERT_EQ(dib.header().biBitCount, c.bits) << c.file;
    // The two widening functions take different source depths, so the one matching the stored
    // depth is picked; each has to read the masks and skip them to find the pixels.
    ExpectPixels(Dib((c.bits == 16 ? DIB16To24 : DIB32To24)(dib.get())), rgb, name + " widened");
    ExpectPixels(Dib(CVTDIB(dib.get(), 24, 0)), rgb, name + " CVTDIB");
    // For the 8-bit result only success and depth are checked, since its colours cannot equal the
    // RGB fixture.
    Dib grey(CVTDIB(dib.get(), 8, 8));
    ASSERT_TRUE(grey) << c.file;
    EXPECT_EQ(grey.header().biBitCount, 8);

    // The export functions take different argument lists. Lambdas without captures convert to this
    // one function pointer type, so a single loop can drive every writer.
    struct Writer {
      const char* ext;
      const char* tool;
      // The difference allowed against the fixture: 0 demands exact pixels, while the JPEG and GIF
      // rows below allow for what those formats lose.
      int tolerance;
      short (*write)(const std::string&, HGLOBAL);
    };
    const Writer writers[] = {
        {"bmp", "magick", 0,
         [](const std::string& p, HGLOBAL d) {
           return wrbmpfiledib(p.c_str(), 24, d, 0, nullptr, 0);
         }},
        {"png", "magick", 0,
         [](const std::string& p, HGLOBAL d) {
           return wrpngfiledib(p.c_str(), 24, 0, d, 0, nullptr, 0);
         }},
        {"pcx", "magick", 0,
         [](const std::string& p, HGLOBAL d) {
           return wrpcxfiledib(p.c_str(), 24, d, 0, nullptr, 0);
         }},
        {"tga", "pil", 0,
         [](const std::string& p, HGLOBAL d) {
           return writetgafiledib(p.c_str(), 24, 0, 1, d, 0, nullptr, 0);
         }},
        {"jpg", "magick", 40,
         [](const std::string& p, HGLOBAL d) {
           return wrjpgfiledib(p.c_str(), 95, 0, 24, d, 0, nullptr, 0);
         }},
        // 256 colours of a median cut over cells of 5-6-5 bits.
        {"gif", "magick", 24,
         [](const std::string& p, HGLOBAL d) {
           return wrgiffiledib(p.c_str(), 8, d, 0, nullptr, 0, nullptr, 0);
         }},
    };
    for (const Writer& w : writers) {
      // The name carries both the source and the format, such as "bitfields-bmp-16-565.png",
      // because the files must all still exist when the other program reads them after the run.
      std::string path = Written("bitfields-" + name + "." + w.ext);
      ASSERT_EQ(w.write(path, dib.get()), KOVA_OK) << path;
      ExpectPeerReadsRgb(path, 13, 7, rgb, w.tool, w.tolerance);
    }
  }
}

// Files stored in forms that the reader copies as they stand: 2-bit pixels,
// tables longer than the depth needs, a coding it does not decode.
TEST(BmpRead, UnusualFilesAreHandedOverAsStored) {
  Dib two;
  ASSERT_EQ(rdbmpfiledib(Fixture("bmp-2.bmp").c_str(), 0, 0, two.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(two.header().biBitCount, 2);
  // Two bits can address 1 << 2, or 4, entries, and the DIB says so in its header.
  EXPECT_EQ(two.header().biClrUsed, 4u);
  auto file = ReadFileBytes(Fixture("bmp-2.bmp"));
  // The DIB is the file without its 14-byte file header. Equal sizes also keep the memcmp below
  // within both buffers.
  ASSERT_EQ(two.size(), file.size() - 14);
  auto* base = static_cast<const std::uint8_t*>(GlobalLock(two.get()));
  // File offset 54 matches DIB offset 40, so one comparison covers the colour table and the pixels
  // behind it.
  EXPECT_EQ(std::memcmp(base + 40, file.data() + 54, file.size() - 54), 0);
  GlobalUnlock(two.get());

  // A 24-bit picture keeps its 300 colours; the pixels follow them.
  Dib large;
  ASSERT_EQ(rdbmpfiledib(Fixture("bmp-24-largepal.bmp").c_str(), 0, 0, large.out(), nullptr, 0,
                         nullptr, 0),
            KOVA_OK);
  // The table is useless for 24-bit pixels but stays in the block, so the pixels start at 40 + 300
  // * 4 = 1240. A consumer that assumes offset 40 would read table entries as pixels.
  EXPECT_EQ(large.header().biClrUsed, 300u);
  ExpectPixels(large, FixtureRgb("bmp-source.rgb"), "largepal");
  // Sends the long table through a conversion; the check is only that a DIB comes back.
  Dib large8(DIB24To1(large.get()));
  EXPECT_TRUE(large8);
  // An 8-bit picture keeps the 256 entries its pixels can reach.
  Dib eight;
  ASSERT_EQ(rdbmpfiledib(Fixture("bmp-8-largepal.bmp").c_str(), 0, 0, eight.out(), nullptr, 0,
                         nullptr, 0),
            KOVA_OK);
  // Entries past 255 are dropped here, unlike in the 24-bit case. The pixel check that follows
  // would fail if the rows had not moved up behind the shortened table.
  EXPECT_EQ(eight.header().biClrUsed, 256u);
  ExpectPixels(eight, FixtureRgb("bmp-8.rgb"), "8-bit largepal");

  // A JPEG inside a BMP: header and data as stored, depth matching leaves it.
  file = ReadFileBytes(Fixture("bmp-jpeg.bmp"));
  for (short target : {0, 8, 24}) {
    Dib jpeg;
    ASSERT_EQ(rdbmpfiledib(Fixture("bmp-jpeg.bmp").c_str(), target, 0, jpeg.out(), nullptr, 0,
                           nullptr, 0),
              KOVA_OK);
    ASSERT_EQ(jpeg.size(), file.size() - 14);
    base = static_cast<const std::uint8_t*>(GlobalLock(jpeg.get()));
    EXPECT_EQ(std::memcmp(base, file.data() + 14, file.size() - 14), 0);
    GlobalUnlock(jpeg.get());
  }
}

// A run-length file cut short: the block is as long as the headers say (the
// file size less its header, the image size), the missing bytes 0.
TEST(BmpRead, CutRunLengthFileKeepsTheSizeItsHeadersGive) {
  auto file = ReadFileBytes(Fixture("bmp-8-rle.bmp"));
  std::uint32_t offset = Le32(file, 10);
  // Builds a file with 30 bytes of run-length data and two header claims that need not be true:
  // the image size at offset 34 and the file size at offset 2.
  auto cut = [&](std::uint32_t imageSize, std::uint32_t fileSize) {
    std::vector<std::uint8_t> b(file.begin(), file.begin() + offset + 30);
    // Writes the lowest byte first. The product binds tighter than the shift, so 60000, or 0xEA60,
    // is stored as 60 EA 00 00.
    for (int i = 0; i < 4; ++i) b[34 + i] = std::uint8_t(imageSize >> 8 * i);
    for (int i = 0; i < 4; ++i) b[2 + i] = std::uint8_t(fileSize >> 8 * i);
    return b;
  };
  struct Case {
    std::uint32_t imageSize, fileSize;
    std::size_t pixelBytes;
  };
  // In these cases the largest of three numbers wins: the image size, the file size less the data
  // offset, and the 30 bytes present. With 10 and 0 the result is 30. A file size of 0 must count
  // as no claim, since subtracting the offset from it would wrap around.
  for (Case c : {Case{60000, 0, 60000}, Case{0, 5000, 5000 - offset}, Case{100, 200, 100},
                 Case{10, 0, 30}, Case{7000, 9000, 9000 - offset}}) {
    auto bytes = cut(c.imageSize, c.fileSize);
    Dib dib;
    ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 8, 0,
                             dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK);
    auto h = dib.header();
    EXPECT_EQ(h.biCompression, DWORD(BI_RLE8));
    // The header keeps the file's own number even where the block is longer, as with an image size
    // of 0 and a file size of 5000.
    EXPECT_EQ(h.biSizeImage, c.imageSize);
    std::size_t head = 40 + 4 * std::size_t(h.biClrUsed);
    // An ASSERT, because the comparisons below rely on the block being this long.
    ASSERT_EQ(dib.size(), head + c.pixelBytes) << c.imageSize << " " << c.fileSize;
    auto* base = static_cast<const std::uint8_t*>(GlobalLock(dib.get()));
    EXPECT_EQ(std::memcmp(base + head, bytes.data() + offset, 30), 0);
    // ASSERT stops at the first wrong byte; EXPECT could print tens of thousands of failures.
    for (std::size_t i = head + 30; i < dib.size(); ++i) ASSERT_EQ(base[i], 0) << i;
    GlobalUnlock(dib.get());
  }
  // A claim far beyond any coding of a 13 x 7 picture is not believed: the
  // block holds the bytes there are, and the header says so.
  auto bytes = cut(0x7000000, 0);
  Dib dib;
  ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 8, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  // Even a full table gives just 40 + 1024 + 30 = 1094 bytes, far from the 117 million that the
  // header claims.
  EXPECT_LT(dib.size(), 2000u);
  // Here biSizeImage is corrected to the bytes in the block, in contrast to the believable claims
  // above, where it stays as stored.
  EXPECT_EQ(dib.size(), 40 + 4 * std::size_t(dib.header().biClrUsed) + dib.header().biSizeImage);
}

TEST(BmpRead, ColourCountFollowsTheDataOffset) {
  // A 4-bit picture whose data offset leaves room for 16 entries, biClrUsed 0.
  Dib src = MakeDib(5, 3, 4, {0x102030, 0x405060});
  std::vector<char> buffer(4096);
  // The size goes in as the room in the buffer and comes back as the bytes written, which the read
  // below uses as its input length.
  int size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 4, src.get(), 0, nullptr, 0), KOVA_OK);
  Dib back;
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  // The count is worked out from the gap between header and pixels: 16 entries of four bytes fill
  // 64 bytes, so the data offset is 54 + 64 = 118.
  EXPECT_EQ(back.header().biClrUsed, 16u);
  EXPECT_EQ(back.colors()[1].rgbRed, 0x40);
}

TEST(BmpRead, PaletteFileWithoutRoomForATableReadsBlack) {
  // An 8-bit file whose pixels start right after the header: its DIB still
  // has a (black) table before the pixels, so every later step can use it.
  Dib src = IndexDib8(6, 3, 9);
  std::vector<char> file(4096);
  int size = int(file.size());
  ASSERT_EQ(wrbmpstreamdib(file.data(), &size, 8, src.get(), 0, nullptr, 0), KOVA_OK);
  std::vector<std::uint8_t> whole(file.begin(), file.begin() + size);
  std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + 54);
  // Joins the pixels, found through the written data offset, directly to the 54 header bytes and
  // so cuts the table out.
  bytes.insert(bytes.end(), whole.begin() + Le32(whole, 10), whole.end());
  const std::uint8_t offset54[4] = {54, 0, 0, 0}, noColours[4] = {};
  // The headers must agree with the cut: the data offset at 10 becomes 54, and the colour count at
  // 46 becomes 0, which for 8 bits means the full 256.
  std::memcpy(&bytes[10], offset54, 4);
  std::memcpy(&bytes[46], noColours, 4);
  Dib back;
  ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0, 0,
                           back.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(back.header().biClrUsed, 256u);
  // The pixel values are still the original indices; it is the table alone that has lost its
  // colours.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(back.pixel(x, 1), src.pixel(x, 1)) << x;
  Dib wide(DIB8To24(back.get()));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.rgb(5, 2), 0u);
  // The earlier write left the file's length in size, so the full room is set again before the
  // buffer is reused.
  size = int(file.size());
  EXPECT_EQ(wrbmpstreamdib(file.data(), &size, 8, back.get(), 0, nullptr, 0), KOVA_OK);
}

TEST(BmpRead, BadInputGivesTheStatedCode) {
  auto good = ReadFileBytes(Fixture("bmp-24.bmp"));
  // Returns a patched copy and leaves the good file as it was. The patch overwrites bytes without
  // moving any, so every later field keeps its offset.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
    auto b = good;
    std::copy(patch.begin(), patch.end(), b.begin() + at);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    short code;
  };
  // Patched fields are the width at 18, the bit count at 28, the info header size at 14 (E8 03 is
  // 1000) and the colour count at 46 (01 01 is 257). Another 24-bit file is accepted with 300
  // entries above, so a count over 256 is not refused as such.
  std::vector<Case> cases = {
      {"one byte", {'B'}, KOVA_E_BMP_INVALID},
      {"not BM", with(0, {'B', 'N'}), KOVA_E_BMP_INVALID},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30),
       KOVA_E_BMP_INVALID},
      {"width 0", with(18, {0, 0, 0, 0}), KOVA_E_BMP_INVALID},
      {"7 bits", with(28, {7, 0}), KOVA_E_BMP_INVALID},
      {"huge", with(18, {0xFF, 0xFF, 0xFF, 0x7F}), KOVA_E_BMP_INVALID},
      {"header size 1000", with(14, {0xE8, 3, 0, 0}), KOVA_E_BMP_INVALID},
      {"colours beyond 256", with(46, {1, 1}), KOVA_E_BMP_INVALID},
  };
  for (const Case& c : cases) {
    Dib dib;
    EXPECT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(c.bytes.data()), int(c.bytes.size()), 0,
                             0, dib.out(), nullptr, 0, nullptr, 0),
              c.code)
        << c.what;
    // On failure the output handle is null, so a caller has nothing to free.
    EXPECT_EQ(dib.get(), nullptr) << c.what;
  }
  Dib dib;
  const char empty[1] = {};
  // A valid pointer with length 0 counts as a bad BMP, whereas a null pointer further down gets
  // the buffer code.
  EXPECT_EQ(rdbmpstreamdib(empty, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_E_BMP_INVALID);
  EXPECT_EQ(rdbmpfiledib("no-such-file.bmp", 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_OPEN_INPUT);
  // Opening for reading must not create the missing file as a side effect.
  EXPECT_FALSE(FileExists("no-such-file.bmp"));
  EXPECT_EQ(rdbmpfiledib(nullptr, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_E_OPEN_INPUT);
  EXPECT_EQ(rdbmpstreamdib(nullptr, 10, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  // Without a place for the result the call has to fail; which code it gives is left open here.
  EXPECT_NE(rdbmpfiledib(Fixture("bmp-24.bmp").c_str(), 0, 0, nullptr, nullptr, 0, nullptr, 0),
            KOVA_OK);
}

TEST(BmpRead, CutOffRowsStayZero) {
  auto bytes = ReadFileBytes(Fixture("bmp-24.bmp"));
  // Rows are 40 bytes, so file rows 0 and 1 are complete, and of row 2 there is the first pixel
  // and two bytes of the second.
  bytes.resize(54 + 40 * 2 + 5);  // two whole rows and a few bytes
  Dib dib;
  ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  auto rgb = FixtureRgb("bmp-source.rgb");
  // y counts from the bottom in the DIB but from the top in the fixture: row 1 of 7 here is row 5
  // there, starting at byte 5 * 13 * 3 = 195. Both sides are compared as 0xRRGGBB.
  EXPECT_EQ(dib.rgb(0, 1),
            std::uint32_t(rgb[5 * 13 * 3] << 16 | rgb[5 * 13 * 3 + 1] << 8 | rgb[5 * 13 * 3 + 2]));
  // Row 3 lies past the cut and row 6 is the top row, stored last; both must be cleared memory.
  // The partly present row 2 is left unchecked.
  EXPECT_EQ(dib.rgb(12, 3), 0u);
  EXPECT_EQ(dib.rgb(0, 6), 0u);
}

// Whole headers with the pixels cut off before they begin, or a data offset
// beyond the end: the picture is there, all 0.
TEST(BmpRead, FileCutBeforeItsPixelsReadsAsZeros) {
  auto good = ReadFileBytes(Fixture("bmp-8.bmp"));
  std::uint32_t offset = Le32(good, 10);
  // Ends after three whole entries and two bytes of the fourth, so the cut falls inside the table.
  std::vector<std::uint8_t> cutInTable(good.begin(), good.begin() + 54 + 4 * 3 + 2);
  std::vector<std::uint8_t> noPixels(good.begin(), good.begin() + offset);
  std::vector<std::uint8_t> farOffset = good;
  // Sets the low half of the data offset to FF FF, which points at least 65535 bytes into a file
  // that is much smaller.
  farOffset[10] = 0xFF, farOffset[11] = 0xFF;
  for (const auto* bytes : {&cutInTable, &noPixels, &farOffset}) {
    Dib dib;
    ASSERT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()), 0, 0,
                             dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << bytes->size();
    auto h = dib.header();
    EXPECT_EQ(h.biWidth, 13);
    EXPECT_EQ(h.biHeight, 7);
    // Compares the stored indices, not colours: index 0 may have any colour in the table.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) EXPECT_EQ(dib.pixel(x, y), 0u) << x << "," << y;
    // The entries that the file holds are there.
    EXPECT_EQ(std::memcmp(dib.colors().data(), good.data() + 54, 8), 0);
  }
}

// A depth matching that fails (here the 24-bit copy of a 576 MB picture has
// no room) leaves the DIB forms the unconverted picture with the failure's
// code, and the plain forms try to make a bitmap of it.
TEST(BmpRead, FailedDepthMatchingStillHandsThePictureOver) {
  auto good = ReadFileBytes(Fixture("bmp-8.bmp"));
  std::vector<std::uint8_t> huge(good.begin(), good.begin() + Le32(good, 10));
  for (std::size_t at : {18u, 22u}) {  // 24000 x 24000, no pixels in the file
    // 24000 is 0x5DC0, stored as C0 5D 00 00 in the width at 18 and the height at 22. At 8 bits
    // that takes 576,000,000 bytes, at 24 bits 72000 * 24000 = 1,728,000,000.
    huge[at] = 0xC0, huge[at + 1] = 0x5D, huge[at + 2] = 0, huge[at + 3] = 0;
  }
  Dib dib;
  EXPECT_EQ(rdbmpstreamdib(reinterpret_cast<const char*>(huge.data()), int(huge.size()), 24, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_DIB_ALLOC);
  // An error code together with a valid handle: a caller that ignores the handle after this code
  // would leak a 576 MB block.
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib.header().biBitCount, 8);
  EXPECT_EQ(dib.header().biWidth, 24000);
  // The next call builds the same huge picture again, so this one is let go first.
  dib = Dib();
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  // No display bitmap of that size either: the result of making it, and the
  // picture's palette all the same.
  EXPECT_EQ(readbmpstream(reinterpret_cast<const char*>(huge.data()), int(huge.size()), 24, 0,
                          &bitmap, &palette, 0, nullptr, 0),
            KOVA_FAIL);
  EXPECT_EQ(bitmap, nullptr);
  ASSERT_NE(palette, nullptr);
  WORD entries = 0;
  // For a palette, GetObject fills in a WORD with the number of entries.
  GetObjectA(palette, sizeof entries, &entries);
  // A stored colour count of 0 stands for the full 256 in an 8-bit file, so both spellings are
  // accepted.
  EXPECT_EQ(entries, Le32(good, 46) != 0 ? Le32(good, 46) : 256u);
  DeleteObject(palette);
}

TEST(BmpRead, CancelDeliversWhatWasReadWithSuccess) {
  Dib big = GradientDib24(200, 200);  // 120,000 pixel bytes: several chunks
  std::vector<char> buffer(200 * 200 * 3 + 1000);
  int size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 24, big.get(), 0, nullptr, 0), KOVA_OK);
  progressSeen.clear();
  Dib dib;
  // A cancel is reported as success, so a caller cannot tell from the code that the picture is
  // incomplete; its own callback has to remember it.
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, dib.out(), nullptr, 0, StopAtOnce, 0),
            KOVA_OK);
  EXPECT_EQ(progressSeen.size(), 1u);  // no 100 after a cancel
  // The file starts with the bottom row, so (0, 0) is read before the cancel, while the top right
  // pixel (199, 199) comes last and stays 0.
  EXPECT_EQ(dib.rgb(0, 0), big.rgb(0, 0));
  EXPECT_EQ(dib.rgb(199, 199), 0u);

  progressSeen.clear();
  ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, dib.out(), nullptr, 0, Record, 0), KOVA_OK);
  ASSERT_GE(progressSeen.size(), 4u);
  EXPECT_EQ(progressSeen.back(), 100);
  // The percentages may repeat but must not go back.
  EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
}

TEST(BmpWrite, LayoutFollowsTheDib) {
  Dib two = MakeDib(2, 2, 24);
  std::string path = Written("two.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 24, two.get(), 0, nullptr, 0), KOVA_OK);
  auto b = ReadFileBytes(path);
  // Two pixels take 6 bytes, padded to 8; two such rows behind 54 header bytes make 70.
  ASSERT_EQ(b.size(), 70u);
  EXPECT_EQ(Le32(b, 2), 70u);
  EXPECT_EQ(Le32(b, 10), 54u);

  Dib eight = IndexDib8(3, 2, 7);
  path = Written("eight.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 8, eight.get(), 0, nullptr, 0), KOVA_OK);
  b = ReadFileBytes(path);
  // The pixels follow a full table of 256 entries: 54 + 1024 = 1078. Three 8-bit pixels are then
  // padded to 4 bytes a row.
  EXPECT_EQ(Le32(b, 10), 1078u);
  EXPECT_EQ(b.size(), 1078u + 2 * 4);
  Dib back;
  ASSERT_EQ(rdbmpfiledib(path.c_str(), 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(back.header().biClrUsed, 256u);
}

TEST(BmpWrite, SixteenAndThirtyTwoBitDibsKeepTheirSize) {
  for (int bits : {16, 32}) {
    Dib d = MakeDib(3, 2, bits);
    SetPixel(d, 2, 1, 0x123456);
    std::vector<char> buffer(200);
    int size = int(buffer.size());
    ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, short(bits), d.get(), 0, nullptr, 0), KOVA_OK);
    // At 16 bits (48 + 31) / 32 * 4 gives 8 bytes, at 32 bits 12, so the files take 70 and 78
    // bytes, with no table or masks after the headers.
    int stride = (3 * bits + 31) / 32 * 4;
    EXPECT_EQ(size, 54 + 2 * stride) << bits;
    Dib back;
    ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0),
              KOVA_OK);
    // Compared with what the DIB holds, not with the constant, because 0x123456 does not fit into
    // 16 bits.
    EXPECT_EQ(back.pixel(2, 1), d.pixel(2, 1)) << bits;
  }
}

TEST(BmpWrite, DeepColourIsWrittenAtTheDepthAsked) {
  Dib wide = MakeDib(3, 2, 32);
  SetPixel(wide, 1, 1, 0xC08040);
  Dib five = MakeDib(3, 2, 16);
  // 0x7C00 sets all five red bits of a 5-5-5 pixel.
  SetPixel(five, 1, 1, 0x7C00);
  for (const Dib* d : {&wide, &five}) {
    std::vector<char> buffer(400);
    int size = int(buffer.size());
    ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 24, d->get(), 0, nullptr, 0), KOVA_OK);
    Dib back;
    ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0),
              KOVA_OK);
    EXPECT_EQ(back.header().biBitCount, 24);
    // Full red of five bits must widen to 255; a mere shift by three would give 248, or 0xF80000.
    EXPECT_EQ(back.rgb(1, 1), d == &wide ? 0xC08040u : 0xFF0000u);
    size = int(buffer.size());
    ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 1, d->get(), 0, nullptr, 0), KOVA_OK);
    ASSERT_EQ(rdbmpstreamdib(buffer.data(), size, 0, 0, back.out(), nullptr, 0, nullptr, 0),
              KOVA_OK);
    EXPECT_EQ(back.header().biBitCount, 1);
  }
}

TEST(BmpWrite, RunLengthDibsKeepAllTheirBytes) {
  // Read still compressed; written back whole, also when its header leaves
  // biSizeImage 0 (the block's size then says how much there is).
  for (bool zeroSize : {false, true}) {
    Dib rle;
    ASSERT_EQ(
        rdbmpfiledib(Fixture("bmp-8-rle.bmp").c_str(), 0, 0, rle.out(), nullptr, 0, nullptr, 0),
        KOVA_OK);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(rle.get()));
    // Taken from the block's size, not from biSizeImage, so that the number holds for both passes
    // of the loop.
    std::size_t pixelBytes = rle.size() - 40 - h->biClrUsed * 4;
    if (!zeroSize) {
      EXPECT_EQ(h->biSizeImage, pixelBytes);
    }
    if (zeroSize) h->biSizeImage = 0;
    GlobalUnlock(rle.get());
    std::string path = Written(zeroSize ? "rle-nosize.bmp" : "rle.bmp");
    ASSERT_EQ(wrbmpfiledib(path.c_str(), 8, rle.get(), 0, nullptr, 0), KOVA_OK) << zeroSize;
    auto b = ReadFileBytes(path);
    // The file is the 14-byte file header plus the whole block, so no coded byte is lost when
    // biSizeImage is 0.
    EXPECT_EQ(b.size(), 14 + rle.size()) << zeroSize;
    EXPECT_EQ(Le32(b, 2), b.size()) << zeroSize;
  }
}

TEST(BmpWrite, ImageMagickReadsWhatWeWrite) {
  // The widths are chosen so that rows do not fill whole 4-byte units: 17 pixels at 24 bits, 19 at
  // 1 bit, 11 at 8 bits and 7 at 4 bits all need padding, which a wrong stride would expose.
  Dib gradient = GradientDib24(17, 9);
  std::string path = Written("peer-24.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 24, gradient.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, gradient);

  Dib checker = CheckerDib1(19, 5);
  path = Written("peer-1.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 1, checker.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, checker);

  Dib indexed = IndexDib8(11, 6, 50);
  path = Written("peer-8.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 8, indexed.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, indexed);

  Dib four = MakeDib(7, 3, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  // Draws one pixel per column, stepping through the three rows and the four colours: x = 5 lands
  // in row 2 with index 1.
  for (int x = 0; x < 7; ++x) SetPixel(four, x, x % 3, std::uint32_t(x % 4));
  path = Written("peer-4.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 4, four.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, four);
}

// A file of more than a few MB goes through a temporary file on its way to
// the target; the target gets every byte and nothing is left behind.
TEST(BmpWrite, LargeFilesPassThroughATemporaryFileAndLeaveNone) {
  auto temporaries = [] {
    char dir[MAX_PATH + 1];
    // The returned path ends in a backslash, so the search pattern can be appended directly.
    GetTempPathA(sizeof dir, dir);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(dir) + "kva*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first match, so the name is taken before the next
    // one is asked for.
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
  };
  // Taken before the write, so that files left by some other run do not count against this one.
  auto before = temporaries();
  Dib big = GradientDib24(1500, 1100);  // 4.95 MB of pixels
  std::string path = Written("spooled-24.bmp");
  ASSERT_EQ(wrbmpfiledib(path.c_str(), 24, big.get(), 0, nullptr, 0), KOVA_OK);
  auto file = ReadFileBytes(path);
  // 1500 pixels take 4500 bytes, already a multiple of four, so the size has no padding in it.
  ASSERT_EQ(file.size(), 54 + std::size_t(4500) * 1100);
  auto* base = static_cast<const std::uint8_t*>(GlobalLock(big.get()));
  // A 24-bit file behind its 14-byte file header is byte for byte the DIB: header, then rows.
  EXPECT_EQ(std::memcmp(file.data() + 14, base, file.size() - 14), 0);
  GlobalUnlock(big.get());
  ExpectPeerReads(path, big);
  EXPECT_EQ(temporaries(), before);
}

TEST(BmpWrite, ShortBufferIsAWriteError) {
  Dib d = GradientDib24(4, 4);
  std::vector<char> buffer(200);
  // 54 header bytes and four rows of 12 make 102, exactly the size needed, so a writer that asks
  // for a spare byte would fail here.
  int size = 54 + 4 * 12;
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 24, d.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(size, 102);
  // The vector still has 200 bytes; it is the passed size that must limit the writer.
  size = 10;
  EXPECT_EQ(wrbmpstreamdib(buffer.data(), &size, 24, d.get(), 0, nullptr, 0), KOVA_E_WRITE);
  // A failed write leaves the caller's size as it was and does not report the length needed.
  EXPECT_EQ(size, 10);
  EXPECT_EQ(buffer[0], 'B');
}

TEST(BmpWrite, BadDibLeavesTheTargetAlone) {
  std::string path = Written("keep.bmp");
  WriteFileBytes(path, {'k', 'e', 'e', 'p'});
  // A header that promises more rows than the block holds.
  Dib liar = MakeDib(4, 4, 24);
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(liar.get()));
    // 4000 rows of 12 bytes would be 48,000, while the block was made for 48.
    h->biHeight = 4000;
    GlobalUnlock(liar.get());
  }
  EXPECT_EQ(wrbmpfiledib(path.c_str(), 24, liar.get(), 0, nullptr, 0), KOVA_E_DIB_INVALID);
  EXPECT_EQ(wrbmpfiledib(path.c_str(), 24, nullptr, 0, nullptr, 0), KOVA_E_DIB_INVALID);
  // The DIB has to be checked before the target is opened, since opening it for writing would
  // already have emptied the file.
  EXPECT_EQ(ReadFileBytes(path).size(), 4u);
  Dib d = MakeDib(2, 2, 24);
  // A file that cannot be made fails before any work is reported.
  progressSeen.clear();
  EXPECT_EQ(wrbmpfiledib("no-such-folder/x.bmp", 24, d.get(), 0, Record, 0), KOVA_E_CREATE_OUTPUT);
  EXPECT_TRUE(progressSeen.empty());
  // A missing output buffer gets the same code as a missing input buffer in the stream reader.
  EXPECT_EQ(wrbmpstreamdib(nullptr, nullptr, 24, d.get(), 0, nullptr, 0), KOVA_E_INPUT_BUFFER);
}

TEST(BmpBitmaps, PlainVariantsExchangeBitmapPairs) {
  Dib gradient = GradientDib24(9, 5);
  std::vector<char> buffer(1000);
  int size = int(buffer.size());
  ASSERT_EQ(wrbmpstreamdib(buffer.data(), &size, 24, gradient.get(), 0, nullptr, 0), KOVA_OK);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readbmpstream(buffer.data(), size, 24, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(palette, nullptr);
  std::string path = Written("from-bitmap.bmp");
  // The null palette from the read goes straight back in, so the writer must accept a bitmap
  // without one.
  ASSERT_EQ(writebmpfile(path.c_str(), 24, bitmap, palette, 0, nullptr, 0), KOVA_OK);
  DeleteObject(bitmap);
  Dib back;
  ASSERT_EQ(rdbmpfiledib(path.c_str(), 0, 0, back.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  // No tolerance is allowed, so the way through stream, bitmap and file has to keep all 24 bits of
  // each pixel as well as the row order.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(back.rgb(x, y), gradient.rgb(x, y)) << x << "," << y;
}
