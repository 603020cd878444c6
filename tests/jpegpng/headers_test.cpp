// The header readers that the image-information functions use; no export
// reaches them, so this test compiles them in.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/jpeg/jpeg_glue.h"
#include "codecs/png/png_glue.h"
#include "jpegpng/pixels.h"

using namespace kova::test;

namespace {
// The result borrows the vector's storage, so the vector must outlive it. A temporary passed
// straight into a reader call, as below, lives to the end of that full expression, which is long
// enough.
kova::Bytes View(const std::vector<std::uint8_t>& b) { return {b.data(), b.size()}; }
}  // namespace

TEST(JpegHeader, TellsSizeColourSpaceAndProgression) {
  struct Case {
    const char* file;
    J_COLOR_SPACE space;
    int components;
    bool progressive;
  };
  // The MacBinary file must give the same numbers as the plain baseline one.
  for (Case c :
       {Case{"jpg-base.jpg", JCS_RGB, 3, false}, Case{"jpg-prog.jpg", JCS_RGB, 3, true},
        Case{"jpg-grey.jpg", JCS_GRAYSCALE, 1, false}, Case{"jpg-cmyk.jpg", JCS_CMYK, 4, false},
        Case{"jpg-macbinary.jpg", JCS_RGB, 3, false}}) {
    auto bytes = Bytes(c.file);
    kova::JpegHeader h;
    ASSERT_TRUE(kova::ReadJpegHeader(View(bytes), h)) << c.file;
    EXPECT_EQ(h.width, 61) << c.file;
    EXPECT_EQ(h.height, 37) << c.file;
    EXPECT_EQ(h.outputSpace, c.space) << c.file;
    EXPECT_EQ(h.components, c.components) << c.file;
    EXPECT_EQ(h.progressive, c.progressive) << c.file;
  }
  kova::JpegHeader h;
  // One entry is a valid picture of the other format.
  for (const char* bad : {"jpg-garbage.jpg", "jpg-empty.jpg", "png-c2-d8.png"})
    EXPECT_FALSE(kova::ReadJpegHeader(View(Bytes(bad)), h)) << bad;
}

TEST(PngHeader, TellsSizeTypeDepthAndPalette) {
  kova::PngHeader h;
  ASSERT_TRUE(kova::ReadPngHeader(View(Bytes("png-c3-d4-i.png")), h));
  EXPECT_EQ(h.width, 13u);
  EXPECT_EQ(h.height, 12u);
  EXPECT_EQ(h.bitDepth, 4);
  EXPECT_EQ(h.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(h.channels, 1);
  // Five entries, though 4 bits could index 16: the count comes from the file, not from the depth.
  EXPECT_EQ(h.paletteEntries, 5);
  EXPECT_TRUE(h.interlaced);
  // The same header object is used again, so the 0 palette entries expected below also show that
  // the 5 from the first read does not linger.
  ASSERT_TRUE(kova::ReadPngHeader(View(Bytes("png-macbinary.png")), h));
  EXPECT_EQ(h.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(h.channels, 3);
  EXPECT_EQ(h.paletteEntries, 0);
  for (const char* bad : {"png-badcrc.png", "jpg-base.jpg", "jpg-empty.jpg"})
    EXPECT_FALSE(kova::ReadPngHeader(View(Bytes(bad)), h)) << bad;
}
