// The GIF header probe, which no export reaches directly: its file and
// memory forms over peer files and cut-off headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/gif/gif_probe.h"
#include "support/files.h"

using namespace kova::test;

namespace {

struct Probe {
  char format[5] = {};
  char compression[20] = {};
  short width = 0, height = 0, bits = 0, planes = 0, background = 0, colours = 0, interlace = 0;
  short run(const std::vector<std::uint8_t>& b, bool file) {
    auto f = file ? kova::GifInfoFromStream : kova::GifInfoFromMemory;
    return f(kova::Bytes(b), format, &width, &height, &bits, &planes, &background, &colours,
             compression, &interlace);
  }
};

}  // namespace

TEST(GifProbe, ReportsSizeDepthAndCompression) {
  for (bool file : {true, false}) {
    Probe p;
    auto b = ReadFileBytes(Fixture("gif-pil.gif"));
    b[11] = 9;
    ASSERT_EQ(p.run(b, file), 1) << file;
    EXPECT_STREQ(p.format, "GIF");
    EXPECT_STREQ(p.compression, "LZW");
    EXPECT_EQ(p.width, 13);
    EXPECT_EQ(p.height, 7);
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.colours, 256);
    EXPECT_EQ(p.planes, 1);
    EXPECT_EQ(p.background, 9);
    EXPECT_EQ(p.interlace, 0);

    ASSERT_EQ(p.run(ReadFileBytes(Fixture("gif-8-interlaced.gif")), file), 1);
    EXPECT_STREQ(p.compression, "LZW, Interlaced");
    EXPECT_EQ(p.interlace, 1);
    EXPECT_EQ(p.bits, 6);
  }
}

TEST(GifProbe, BadAndCutOffHeadersFail) {
  auto good = ReadFileBytes(Fixture("gif-8.gif"));
  auto cut = [&](std::size_t n) {
    return std::vector<std::uint8_t>(good.begin(), good.begin() + n);
  };
  for (bool file : {true, false}) {
    Probe p;
    EXPECT_EQ(p.run(cut(5), file), -1);
    auto b = good;
    b[3] = '9';
    EXPECT_EQ(p.run(b, file), -1);
    b = good;
    b[0] = 'J';
    EXPECT_EQ(p.run(b, file), -1);
    EXPECT_STREQ(p.format, "None");
    // Ends right after the screen descriptor, or after the colour table.
    EXPECT_EQ(p.run(cut(13), file), -1);
    EXPECT_EQ(p.run(cut(13 + 3 * 64), file), -1);
    EXPECT_EQ(p.bits, 6);  // what was found before stays
  }
  // Ending inside an extension: still a GIF for the file form only.
  std::vector<std::uint8_t> b = cut(13 + 3 * 64);
  b.insert(b.end(), {0x21, 0xFE, 10, 'a', 'b'});
  Probe p;
  EXPECT_EQ(p.run(b, true), 1);
  EXPECT_EQ(p.run(b, false), -1);
}
