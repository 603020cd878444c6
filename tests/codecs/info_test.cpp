// fileinfo and streaminfo on files made by ImageMagick and libtiff's tools,
// and on data that no probe may claim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

struct Reported {
  short result = 0;
  char format[5] = {};
  short width = 0, height = 0, bits = 0, planes = 0, colours = 0;
  char compression[20] = {};
};

Reported OfFile(const std::string& path, short show = 0) {
  Reported r;
  r.result = fileinfo(path.c_str(), r.format, &r.width, &r.height, &r.bits, &r.planes, &r.colours,
                      r.compression, show);
  return r;
}
Reported OfMemory(const std::vector<std::uint8_t>& bytes, short show = 0) {
  Reported r;
  r.result = streaminfo(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), r.format,
                        &r.width, &r.height, &r.bits, &r.planes, &r.colours, r.compression, show);
  return r;
}

struct Expected {
  const char* file;
  const char* format;
  short width, height, bits, planes, colours;
  const char* compression;
};

const Expected kFiles[] = {
    {"info-24.bmp", "BMP", 37, 21, 24, 1, 0, "None"},
    {"info-8rle.bmp", "BMP", 37, 21, 8, 1, 256, "RLE 8-bit"},
    {"info-24.pcx", "PCX", 37, 21, 8, 3, 0, "RLE"},
    {"info-8.pcx", "PCX", 37, 21, 8, 1, 256, "RLE"},
    {"info-8.dcx", "DCX", 37, 21, 8, 1, 256, "RLE"},
    {"info-rgb.png", "PNG", 37, 21, 24, 3, 0, "RGB"},
    {"info-pal.png", "PNG", 37, 21, 8, 1, 7, "Palette"},
    {"info-gray.png", "PNG", 37, 21, 8, 1, 0, "GRAYSCALE"},
    {"info-graya.png", "PNG", 37, 21, 16, 2, 0, "GRAY ALPHA"},
    {"info-rgba.png", "PNG", 37, 21, 32, 4, 0, "RGB ALPHA"},
    {"info-macbinary.png", "PNG", 37, 21, 24, 3, 0, "RGB"},
    {"info-lzw.tif", "TIFF", 37, 21, 24, 0, 0, "RGB LZW"},
    {"info-msb.tif", "TIFF", 37, 21, 24, 0, 0, "RGB NONE"},
    {"info-packbits.tif", "TIFF", 37, 21, 24, 0, 0, "RGB PACKBITS"},
    {"info-g4.tif", "TIFF", 37, 21, 1, 0, 2, "GRAYSCALE GRP4FAX"},
    {"info-plain.gif", "GIF", 37, 21, 5, 1, 32, "LZW"},
    {"info-interlaced.gif", "GIF", 37, 21, 5, 1, 32, "LZW, Interlaced"},
    {"info-rgb.jpg", "JPEG", 37, 21, 24, 1, 0, "RGB"},
    {"info-progressive.jpg", "JPEG", 37, 21, 24, 1, 0, "RGB"},
    {"info-grey.jpg", "JPEG", 37, 21, 8, 1, 256, "GRAYSCALE"},
    {"info-cmyk.jpg", "JPEG", 37, 21, 32, 1, 0, "CMYK"},
    {"info-macbinary.jpg", "JPEG", 37, 21, 8, 1, 256, "GRAYSCALE"},
    // Headers that reach far beyond the first piece of a file read.
    {"info-long-text.png", "PNG", 37, 21, 24, 3, 0, "RGB"},
    {"info-long-comment.jpg", "JPEG", 37, 21, 24, 1, 0, "RGB"},
    {"info-long-comment.gif", "GIF", 37, 21, 5, 1, 32, "LZW"},
    {"info-24.tga", "TGA", 37, 21, 24, 1, 0, "TGA_RGB"},
    {"info.pcd", "PCD", 768, 512, 24, 1, 0, "None"},
    // Its first EGA palette byte reads as a TGA depth: still a PCX.
    {"info-pcx16.pcx", "PCX", 37, 21, 8, 1, 256, "RLE"},
};

void ExpectReported(const Reported& r, const Expected& e, const char* how) {
  SCOPED_TRACE(std::string(e.file) + " " + how);
  EXPECT_EQ(r.result, KOVA_OK);
  EXPECT_STREQ(r.format, e.format);
  EXPECT_EQ(r.width, e.width);
  EXPECT_EQ(r.height, e.height);
  EXPECT_EQ(r.bits, e.bits);
  EXPECT_EQ(r.planes, e.planes);
  EXPECT_EQ(r.colours, e.colours);
  EXPECT_STREQ(r.compression, e.compression);
}

}  // namespace

TEST(ImageInfo, NamesFilesOfIndependentTools) {
  for (const Expected& e : kFiles) {
    ExpectReported(OfFile(Fixture(e.file)), e, "file");
    ExpectReported(OfMemory(ReadFileBytes(Fixture(e.file))), e, "memory");
  }
}

TEST(ImageInfo, TgaProbeDoesNotClaimOtherFormats) {
  // The TGA probe alone takes this PCX for a TGA ...
  Reported t;
  std::string pcx = Fixture("info-pcx16.pcx");
  EXPECT_EQ(gettgainfo(pcx.c_str(), t.format, &t.width, &t.height, &t.bits, &t.planes, &t.colours,
                       t.compression, 0),
            KOVA_OK);
  // ... the image information does not (see the table above for what it
  // reports instead).
  EXPECT_STREQ(OfFile(pcx).format, "PCX");
  EXPECT_STREQ(OfMemory(ReadFileBytes(pcx)).format, "PCX");
}

TEST(ImageInfo, GifWithoutImageAndEpsFiles) {
  // A GIF that ends before any image: found, but nothing to name.
  Reported g = OfFile(Fixture("info-no-image.gif"));
  EXPECT_EQ(g.result, KOVA_OK);
  EXPECT_STREQ(g.format, "None");
  EXPECT_STREQ(g.compression, "None");
  // A file that ends inside a long comment: the same, although the first
  // piece read of it ends inside the comment too.
  Reported cut = OfFile(Fixture("info-cut-comment.gif"));
  EXPECT_EQ(cut.result, KOVA_OK);
  EXPECT_STREQ(cut.format, "None");
  EXPECT_EQ(cut.bits, 5);
  // Our own EPS is named; one from Ghostscript's writer carries no image
  // data we could read and is not.
  std::string path = Written("info-ours.eps");
  Dib pic = IndexDib8(20, 10, 16);
  ASSERT_EQ(writeepsfiledib(path.c_str(), 8, 2, 0, 0, 1, 0, pic.get(), 0, nullptr, 0), KOVA_OK);
  Reported e = OfFile(path);
  EXPECT_EQ(e.result, KOVA_OK);
  EXPECT_STREQ(e.format, "EPS");
  EXPECT_EQ(e.width, 20);
  EXPECT_EQ(e.height, 10);
  EXPECT_EQ(e.bits, 8);
  EXPECT_EQ(e.colours, 256);
  EXPECT_EQ(e.planes, 1);
  EXPECT_STREQ(e.compression, "BI_RGB");
  // There is no EPS probe in memory.
  EXPECT_EQ(OfMemory(ReadFileBytes(path)).result, KOVA_E_NOT_GRAPHIC);
  Reported gs = OfFile(Fixture("info-gs.eps"));
  EXPECT_EQ(gs.result, KOVA_FAIL);
  EXPECT_STREQ(gs.format, "None");
}

TEST(ImageInfo, UnknownDataAndMissingFiles) {
  std::vector<std::uint8_t> junk(300, 0x55);
  Reported f;
  {
    MessageBoxWatcher boxes;
    std::string path = Written("junk.bin");
    WriteFileBytes(path, junk);
    f = OfFile(path, 1);
    EXPECT_TRUE(boxes.seen().empty());  // fileinfo stays silent
  }
  EXPECT_EQ(f.result, KOVA_FAIL);
  EXPECT_STREQ(f.format, "None");
  EXPECT_EQ(f.width, -1);
  EXPECT_STREQ(f.compression, "None");
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(OfMemory(junk, 1).result, KOVA_E_NOT_GRAPHIC);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Not a valid graphic image");
  }
  EXPECT_EQ(OfFile(Written("no-such-file.png")).result, KOVA_E_OPEN_INPUT);
  EXPECT_FALSE(FileExists(Written("no-such-file.png")));
  Reported r;
  EXPECT_EQ(streaminfo(nullptr, 10, r.format, &r.width, &r.height, &r.bits, &r.planes, &r.colours,
                       r.compression, 0),
            KOVA_E_INPUT_BUFFER);
  EXPECT_EQ(fileinfo(Fixture("info-24.bmp").c_str(), nullptr, &r.width, &r.height, &r.bits,
                     &r.planes, &r.colours, r.compression, 0),
            KOVA_FAIL);
}

TEST(ImageInfo, TiffProbeChecksEveryOffset) {
  auto tiff = ReadFileBytes(Fixture("info-lzw.tif"));
  ASSERT_GT(tiff.size(), 16u);
  auto withIfd = [&](std::uint32_t offset) {
    auto t = tiff;
    t[4] = std::uint8_t(offset);
    t[5] = std::uint8_t(offset >> 8);
    t[6] = std::uint8_t(offset >> 16);
    t[7] = std::uint8_t(offset >> 24);
    // A directory at the very end claims five entries.
    t[t.size() - 4] = 5;
    t[t.size() - 3] = 0;
    return t;
  };
  // No directory, one beyond the end, one whose entries run past the end.
  for (std::uint32_t offset : {0u, 0xFFFFFFF0u, std::uint32_t(tiff.size() - 4)}) {
    Reported r = OfMemory(withIfd(offset));
    EXPECT_NE(r.result, KOVA_OK) << offset;
    EXPECT_STRNE(r.format, "TIFF") << offset;
  }
  // Cut short inside its first directory.
  auto header = ReadFileBytes(Fixture("info-msb.tif"));
  std::uint32_t ifd = std::uint32_t(header[4]) << 24 | header[5] << 16 | header[6] << 8 | header[7];
  header.resize(ifd + 20);
  EXPECT_NE(OfMemory(header).result, KOVA_OK);
}

namespace {
std::vector<int> percents;
short KOVA_CALLBACK Note(int percent, int) {
  percents.push_back(percent);
  return 1;
}
}  // namespace

TEST(JpegTestReader, DecodesWithoutKeepingHandles) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  HPALETTE callers = CreateHalftonePalette(nullptr);
  HPALETTE palette = callers;
  percents.clear();
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(
        readjpgfile_test(Fixture("info-rgb.jpg").c_str(), 8, 1, 0, &bitmap, &palette, 0, Note, 0),
        KOVA_OK);
    EXPECT_TRUE(boxes.seen().empty());
  }
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(palette, nullptr);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // The caller's palette was not deleted.
  EXPECT_EQ(GetObjectType(callers), DWORD(OBJ_PAL));
  DeleteObject(callers);

  // A file that cannot be opened: fileinfo's message even when silent ...
  std::string missing = Written("no-such.jpg");
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(readjpgfile_test(missing.c_str(), 8, 1, 0, &bitmap, &palette, 0, nullptr, 0),
              KOVA_E_OPEN_INPUT);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Cannot open the input file");
  }
  // ... and the reader's own as well when asked.
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(readjpgfile_test(missing.c_str(), 8, 1, 0, &bitmap, &palette, 0, nullptr, 1),
              KOVA_E_OPEN_INPUT);
    EXPECT_EQ(boxes.seen().size(), 2u);
  }
  EXPECT_EQ(
      readjpgfile_test(Fixture("info-rgb.jpg").c_str(), 8, 1, 0, nullptr, &palette, 0, nullptr, 0),
      KOVA_E_DIB_INVALID);
}
