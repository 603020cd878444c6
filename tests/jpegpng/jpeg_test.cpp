// The JPEG codec through its exports: files from cjpeg read to djpeg's
// pixels (full size, scaled, quantized), the stated failures, progress and
// cancel, the display reader, and what we write read back by djpeg.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jpegpng/pixels.h"
#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/process_use.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

// Neither side is a multiple of 8, so the last blocks across and down are partly filled, and a
// 24-bit row of 61 x 3 = 183 bytes needs padding.
constexpr int kWidth = 61, kHeight = 37;

struct Size {
  int width, height;
};

Size SizeOf(const Dib& dib) {
  auto h = dib.header();
  return {h.biWidth, h.biHeight};
}

// Records the report as the other callbacks do, in the list that the tests share, so a test must
// clear that list before the read it wants to measure.
short KOVA_CALLBACK GoOnButStop(int percent, int) {
  ProgressSeen().push_back(percent);
  return 2;
}

// Joins each box as "caption: text", in the order seen, so that one comparison checks the wording,
// the order and the number of boxes together.
std::vector<std::string> Texts(const MessageBoxWatcher& boxes) {
  std::vector<std::string> texts;
  for (const ShownBox& b : boxes.seen()) {
    std::string t = b.caption;
    t.append(": ").append(b.text);
    texts.push_back(t);
  }
  return texts;
}

}  // namespace

TEST(JpegRead, BaselineProgressiveAndGreyGiveDjpegsPixels) {
  struct Case {
    const char* file;
    const char* rgb;
    int bits;
  };
  for (Case c :
       {Case{"jpg-base.jpg", "jpg-base.rgb", 24}, Case{"jpg-prog.jpg", "jpg-prog.rgb", 24},
        Case{"jpg-grey.jpg", "jpg-grey.rgb", 8}, Case{"jpg-macbinary.jpg", "jpg-base.rgb", 24}}) {
    Dib dib;
    ASSERT_EQ(rdjpgfiledib(Fixture(c.file).c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_OK)
        << c.file;
    auto h = dib.header();
    EXPECT_EQ(h.biBitCount, c.bits) << c.file;
    // Rows are padded to 4 bytes. At 24 bits, 183 becomes (183 + 3) / 4 * 4 = 184 and the image
    // 184 x 37 = 6808 bytes; at 8 bits, 61 becomes 64 and the image 2368 bytes.
    EXPECT_EQ(h.biSizeImage, std::uint32_t((kWidth * c.bits / 8 + 3) / 4 * 4 * kHeight)) << c.file;
    EXPECT_EQ(h.biXPelsPerMeter, 0) << c.file;
    // A grey file read at its own depth comes with a full 256-entry table in which the index is
    // the grey level; entry 200 stands as the sample.
    if (c.bits == 8) {
      auto table = dib.colors();
      ASSERT_EQ(table.size(), 256u);
      EXPECT_EQ(table[200].rgbRed, 200);
      EXPECT_EQ(table[200].rgbBlue, 200);
    }
    ExpectRgb(dib, Bytes(c.rgb), c.file);
  }
}

TEST(JpegRead, ScaleDenominatorsAskForHalfQuarterOrEighth) {
  struct Case {
    short scale;
    const char* rgb;
    Size size;
  };
  // A denominator between two powers of two falls to the lower one: 3 acts as 2 and 7 as 4, while
  // 0 acts as 1 and 16 as 8. Sizes round up: 61 / 8 = 7.6 gives 8 and 37 / 8 = 4.6 gives 5.
  for (Case c : {Case{0, "jpg-base.rgb", {61, 37}}, Case{1, "jpg-base.rgb", {61, 37}},
                 Case{2, "jpg-base-s2.rgb", {31, 19}}, Case{3, "jpg-base-s2.rgb", {31, 19}},
                 Case{4, "jpg-base-s4.rgb", {16, 10}}, Case{7, "jpg-base-s4.rgb", {16, 10}},
                 Case{8, "jpg-base-s8.rgb", {8, 5}}, Case{16, "jpg-base-s8.rgb", {8, 5}}}) {
    Dib dib;
    ASSERT_EQ(rdjpgfiledib(Fixture("jpg-base.jpg").c_str(), 24, c.scale, 0, dib.out(), nullptr, 0,
                           nullptr, 0),
              KOVA_OK);
    Size s = SizeOf(dib);
    EXPECT_EQ(s.width, c.size.width) << "scale " << c.scale;
    EXPECT_EQ(s.height, c.size.height) << "scale " << c.scale;
    ExpectRgb(dib, Bytes(c.rgb), "scale " + std::to_string(c.scale));
  }
}

TEST(JpegRead, MemoryAndBitmapVariantsGiveTheSamePicture) {
  auto bytes = Bytes("jpg-base.jpg");
  Dib dib;
  ASSERT_EQ(rdjpgstreamdib(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0, 1, 0,
                           dib.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  ExpectRgb(dib, Bytes("jpg-base.rgb"), "stream");

  // The bitmap form hands out GDI objects, which the test must delete itself.
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readjpgstream(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 24, 1, 0,
                          &bitmap, &palette, 0, nullptr, 0),
            KOVA_OK);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, kWidth);
  EXPECT_EQ(info.bmHeight, kHeight);
  EXPECT_EQ(palette, nullptr);  // 24 bits need none
  DeleteObject(bitmap);
}

TEST(JpegRead, GreyComesBackAt24BitsWhenAsked) {
  Dib dib;
  ASSERT_EQ(
      rdjpgfiledib(Fixture("jpg-grey.jpg").c_str(), 24, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 24);
  ExpectRgb(dib, Bytes("jpg-grey.rgb"), "grey at 24");
}

TEST(JpegRead, WidthBeyond32767IsDecodedWhole) {
  Dib dib;
  ASSERT_EQ(
      rdjpgfiledib(Fixture("jpg-wide.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  // 40000 does not fit a signed 16-bit value, so a width carried in a short anywhere on the way
  // would come out wrong here.
  EXPECT_EQ(SizeOf(dib).width, 40000);
  ExpectRgb(dib, Bytes("jpg-wide.rgb"), "wide");
}

TEST(JpegRead, CmykDropsTheKSample) {
  Dib dib;
  ASSERT_EQ(
      rdjpgfiledib(Fixture("jpg-cmyk.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 24);
  ExpectRgb(dib, Bytes("jpg-cmyk.cmy"), "C, M and Y as stored", 0);
}

TEST(JpegRead, EmptyGarbageAndMissingInputGiveTheirCodes) {
  MessageBoxWatcher boxes;  // only the one call that asks shows a message
  std::string empty = Fixture("jpg-empty.jpg");
  Dib dib;
  EXPECT_EQ(rdjpgfiledib(empty.c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_JPEG_EMPTY);
  EXPECT_FALSE(dib);
  // A valid address with length 0 reaches the check for empty input; the null pointer with length
  // 10 further down gets the buffer's code instead.
  char none = 0;
  EXPECT_EQ(rdjpgstreamdib(&none, 0, 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_JPEG_EMPTY);
  EXPECT_EQ(
      rdjpgfiledib(Fixture("jpg-garbage.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
      20057);  // "Invalid JPG image": no start-of-image marker
  EXPECT_EQ(
      rdjpgfiledib(Fixture("no-such.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
      KOVA_E_OPEN_INPUT);
  EXPECT_EQ(rdjpgstreamdib(nullptr, 10, 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_INPUT_BUFFER);
  // Both the input and the output argument are bad here. The expected code shows that a missing
  // output pointer is reported ahead of the empty file.
  EXPECT_EQ(rdjpgfiledib(empty.c_str(), 0, 1, 0, nullptr, nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(readjpgfile(empty.c_str(), 0, 1, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_E_JPEG_EMPTY);
  EXPECT_EQ(bitmap, nullptr);

  // The last argument turns message boxes on. The calls above pass 0, so the list below must hold
  // this one text and no other.
  EXPECT_EQ(rdjpgfiledib(empty.c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 1),
            KOVA_E_JPEG_EMPTY);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: Empty input file"});
}

// Damage that the decoder can work around is a warning: the call still returns success and a DIB
// of full height, and the message is the one sign of trouble.
TEST(JpegRead, CutFileDecodesAndWarnsOnce) {
  MessageBoxWatcher boxes;
  Dib dib;
  ASSERT_EQ(
      rdjpgfiledib(Fixture("jpg-cut.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 1),
      KOVA_OK);
  EXPECT_EQ(SizeOf(dib).height, kHeight);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: Premature end of JPEG file"});
  ExpectRgb(dib, Bytes("jpg-cut.rgb"), "as djpeg decodes the cut file");
}

// The fault sits behind the picture data, so all pixels are decoded by the time it is met. The
// ordinary reader still has to return the error and leave no handle with the caller.
TEST(JpegRead, ErrorAfterTheLastRowFreesTheImage) {
  MessageBoxWatcher boxes;
  Dib dib;
  EXPECT_EQ(
      rdjpgfiledib(Fixture("jpg-badend.jpg").c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 1),
      20065);  // "two SOI markers"
  EXPECT_FALSE(dib);
  EXPECT_EQ(Texts(boxes),
            std::vector<std::string>{"Error: Invalid JPEG file structure: two SOI markers"});
}

// A fatal error raised while decoding starts (djpeg: "Quantization table
// 0x00 was not defined") comes back as the library's own message id, the one
// its message box shows, from every reader that starts the decoder.
TEST(JpegRead, FatalErrorOnStartGivesTheLibraryMessage) {
  MessageBoxWatcher boxes;
  std::string file = Fixture("jpg-no-dqt.jpg");
  constexpr short kNoQuantTable = 20056;
  Dib dib;
  // Boxes are asked for in this call alone; the two bitmap readers below must return the same code
  // silently.
  EXPECT_EQ(rdjpgfiledib(file.c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 1), kNoQuantTable);
  EXPECT_FALSE(dib);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: A Quantization table was not defined"});
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(readjpgfile(file.c_str(), 24, 1, 0, &bitmap, &palette, 0, nullptr, 0), kNoQuantTable);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(readjpgfile_test(file.c_str(), 24, 1, 0, &bitmap, &palette, 0, nullptr, 0),
            kNoQuantTable);
}

TEST(JpegRead, ProgressRunsToOneHundredAndCancelKeepsTheDecodedDepth) {
  Dib dib;
  ProgressSeen().clear();
  ASSERT_EQ(rdjpgfiledib(Fixture("jpg-base.jpg").c_str(), 24, 1, 0, dib.out(), nullptr, 0,
                         RecordProgress, 0),
            KOVA_OK);
  // Fewer than 25 rows a step: a report before every row, then 100.
  ASSERT_EQ(ProgressSeen().size(), std::size_t(kHeight + 1));
  EXPECT_EQ(ProgressSeen().front(), 0);
  EXPECT_EQ(ProgressSeen()[1], 2);             // 1 x 100 / 37
  EXPECT_EQ(ProgressSeen()[kHeight - 1], 97);  // 36 x 100 / 37
  EXPECT_EQ(ProgressSeen().back(), 100);

  // Grey asked at 24 bits but stopped at once: no depth matching, no 100,
  // and success with the rows still black.
  ProgressSeen().clear();
  ASSERT_EQ(rdjpgfiledib(Fixture("jpg-grey.jpg").c_str(), 24, 1, 0, dib.out(), nullptr, 0,
                         StopProgress, 0),
            KOVA_OK);
  // One report of 0 and nothing after it: the callback's answer stops the read before the first
  // row.
  EXPECT_EQ(ProgressSeen(), std::vector<int>{0});
  // The file's own 8 bits, not the 24 asked for, because the depth is matched only after a read
  // that was not stopped.
  EXPECT_EQ(dib.header().biBitCount, 8);
  auto rgb = RgbOf(dib);
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), std::ptrdiff_t(rgb.size()));

  // An answer of 2 goes on to the last row but ends there: no finish, no
  // depth matching, no 100.
  ProgressSeen().clear();
  ASSERT_EQ(rdjpgfiledib(Fixture("jpg-grey.jpg").c_str(), 24, 1, 0, dib.out(), nullptr, 0,
                         GoOnButStop, 0),
            KOVA_OK);
  // One report for each of the 37 rows. A completed read gives 38, the last being the closing 100.
  EXPECT_EQ(ProgressSeen().size(), std::size_t(kHeight));
  EXPECT_EQ(dib.header().biBitCount, 8);
  ExpectRgb(dib, Bytes("jpg-grey.rgb"), "answer 2");
}

TEST(JpegRead, ReductionsFollowTheReadersFirstThird) {
  for (short bits : {8, 4}) {
    Dib dib;
    ProgressSeen().clear();
    // Reducing colours takes more work after decoding, so reading the rows fills just the first
    // third of the scale. The same reports are expected for 8 and for 4 bits, both with dithering
    // on.
    ASSERT_EQ(rdjpgfiledib(Fixture("jpg-base.jpg").c_str(), bits, 1, 1, dib.out(), nullptr, 0,
                           RecordProgress, 0),
              KOVA_OK);
    EXPECT_EQ(dib.header().biBitCount, bits);
    // 37 rows, a report every 4 (3 x 37 / 25) of a third of the scale.
    auto& seen = ProgressSeen();
    // Guards the nine-element range taken below, and requires at least one more report from the
    // steps after reading.
    ASSERT_GT(seen.size(), 9u);
    // Rows k = 36, 32, ..., 4 still to read: (37 - k) x 100 / 111.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 9),
              (std::vector<int>{0, 4, 8, 11, 15, 18, 22, 26, 29}));
    // The last report of the reading phase is (37 - 4) x 100 / 111 = 29, still inside the first
    // third.
    EXPECT_LE(seen[8], 33);
    EXPECT_EQ(seen.back(), 100);
  }
}

TEST(JpegDisplay, BackgroundFirstThenDjpegsPixels) {
  // The display callback writes into this shared record. Clearing it first makes the call count
  // and the handle belong to this read alone.
  Shown() = {};
  ProgressSeen().clear();
  ASSERT_EQ(rdjpgfiledibprog(Fixture("jpg-base.jpg").c_str(), 24, 0, RecordProgress, RecordDisplay,
                             0, RGB(255, 0, 0)),
            KOVA_OK);
  ASSERT_EQ(Shown().calls, 1);
  EXPECT_EQ(Shown().bitsAtDisplay, 24);
  std::vector<std::uint8_t> red;
  for (int i = 0; i < kWidth * kHeight; ++i) red.insert(red.end(), {255, 0, 0});
  // The callback's snapshot was taken before any row was decoded, so every pixel must still have
  // the background colour given in the call.
  EXPECT_EQ(Shown().rgbAtDisplay, red);
  // The handle seen by the callback is the one that receives the rows afterwards, so the finished
  // picture is read from it.
  Dib dib(Shown().dib);  // the caller's
  ExpectRgb(dib, Bytes("jpg-base.rgb"), "display");
  EXPECT_EQ(ProgressSeen().back(), 100);
}

TEST(JpegDisplay, OtherTargetsGetTheLibrarysTwoPassColours) {
  Shown() = {};
  auto bytes = Bytes("jpg-base.jpg");
  ASSERT_EQ(rdjpgstreamdibprog(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 8, 0,
                               nullptr, RecordDisplay, 0, RGB(0, 0, 0)),
            KOVA_OK);
  Dib dib(Shown().dib);
  EXPECT_EQ(dib.header().biBitCount, 8);
  // Before decoding: the table colour nearest to the black background.
  const auto& first = Shown().rgbAtDisplay;
  ASSERT_EQ(first.size(), std::size_t(kWidth) * kHeight * 3);
  // Comparing each byte with the same channel of the first pixel proves that the whole area has
  // one colour, whatever colour that is.
  for (std::size_t i = 3; i < first.size(); ++i) ASSERT_EQ(first[i], first[i % 3]) << i;
  // The table need not contain pure black. A channel sum under 192, an average under 64, is dark
  // enough to accept.
  EXPECT_LT(first[0] + first[1] + first[2], 3 * 64);
  ExpectRgb(dib, Bytes("jpg-base-q256.rgb"), "quantized");
}

TEST(JpegDisplay, GreyGetsTheNearestGreyAndCmykComesAt24Bits) {
  // The background 100, 100, 100 is itself a grey level, so the nearest entry matches it exactly.
  Shown() = {};
  ASSERT_EQ(rdjpgfiledibprog(Fixture("jpg-grey.jpg").c_str(), 8, 0, nullptr, RecordDisplay, 0,
                             RGB(100, 100, 100)),
            KOVA_OK);
  Dib grey(Shown().dib);
  EXPECT_EQ(Shown().bitsAtDisplay, 8);
  std::vector<std::uint8_t> level(std::size_t(kWidth) * kHeight * 3, 100);
  EXPECT_EQ(Shown().rgbAtDisplay, level);
  ExpectRgb(grey, Bytes("jpg-grey.rgb"), "grey display");

  // 8 bits are asked for, yet a CMYK file is shown and decoded at 24.
  Shown() = {};
  ASSERT_EQ(rdjpgfiledibprog(Fixture("jpg-cmyk.jpg").c_str(), 8, 0, nullptr, RecordDisplay, 0, 0),
            KOVA_OK);
  Dib cmyk(Shown().dib);
  EXPECT_EQ(Shown().bitsAtDisplay, 24);
  ExpectRgb(cmyk, Bytes("jpg-cmyk.cmy"), "CMYK display");
}

TEST(JpegDisplay, ALaterErrorLeavesTheDibWithTheCaller) {
  Shown() = {};
  // The same damaged file makes the ordinary reader free its DIB. Here the callback has already
  // passed the handle to the host, so freeing it on the error would leave the host with a dead
  // one.
  ASSERT_EQ(rdjpgfiledibprog(Fixture("jpg-badend.jpg").c_str(), 24, 0, nullptr, RecordDisplay, 0,
                             RGB(0, 0, 255)),
            20065);
  ASSERT_EQ(Shown().calls, 1);
  Dib dib(Shown().dib);
  ASSERT_NE(GlobalSize(dib.get()), 0u);  // still a live block
  // The reader must drop its own lock on the error path too, or the host could not release the
  // block properly.
  EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_LOCKCOUNT, 0u);
  ExpectRgb(dib, Bytes("jpg-base.rgb"), "decoded before the error");
  // Without a display callback nobody would receive the DIB, so the call is refused.
  EXPECT_EQ(rdjpgfiledibprog(Fixture("jpg-base.jpg").c_str(), 24, 0, nullptr, nullptr, 0, 0),
            KOVA_E_DIB_INVALID);
  // The host's own lock is left alone, after success and after an error.
  for (const char* f : {"jpg-base.jpg", "jpg-badend.jpg"}) {
    // This callback leaves one lock of its own on the block. A count of exactly 1 afterwards means
    // that the reader undid its own locks and no more: 0 would mean that it took the host's, 2
    // that it kept one.
    rdjpgfiledibprog(Fixture(f).c_str(), 24, 0, nullptr, LockDisplay, 0, 0);
    EXPECT_EQ(GlobalFlags(Shown().dib) & GMEM_LOCKCOUNT, 1u) << f;
    // No Dib object takes over the handle in this loop, so the test unlocks and frees it by hand,
    // before the next round overwrites the record.
    GlobalUnlock(Shown().dib);
    GlobalFree(Shown().dib);
  }
  std::vector<std::uint8_t> png = Bytes("png-c2-d8.png");
  ASSERT_EQ(rdpngstreamdibprog(reinterpret_cast<const char*>(png.data()), int(png.size()), 24, 0, 0,
                               nullptr, LockDisplay, 0, 0),
            KOVA_OK);
  EXPECT_EQ(GlobalFlags(Shown().dib) & GMEM_LOCKCOUNT, 1u);
  GlobalUnlock(Shown().dib);
  GlobalFree(Shown().dib);
}

namespace {

// Leaves an expectation that djpeg decodes `path` to within `tolerance` of
// the picture (JPEG is lossy).
void ExpectDjpegReads(const std::string& path, const Dib& picture, int tolerance) {
  // This call must come first: it leaves the .expect file that is read back below, extended by the
  // tolerance line and written again whole.
  ExpectPeerReads(path, picture, "djpeg");
  auto text = ReadFileBytes(path + ".expect");
  std::string more = "tolerance=";
  more.append(std::to_string(tolerance)).append("\n");
  text.insert(text.end(), more.begin(), more.end());
  WriteFileBytes(path + ".expect", text);
}

bool StartsWithJfif(const std::vector<std::uint8_t>& b) {
  // The length test comes first and covers bytes 6 to 10, which memcmp reads. Bytes 4 and 5 hold
  // the segment length and are skipped; the fifth byte compared is the zero that ends "JFIF".
  return b.size() > 11 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0 &&
         std::memcmp(b.data() + 6, "JFIF", 5) == 0;
}

// The component count of the baseline frame header; 0 without one.
int BaselineComponents(const std::vector<std::uint8_t>& b) {
  // Starts behind the two-byte start marker. From the frame marker FF C0, the length takes 2
  // bytes, the precision 1, and height and width 2 each, so the component count stands at offset
  // 9. A progressive frame has the marker FF C2 and so gives 0.
  for (std::size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) return b[i + 9];
  return 0;
}

// A smooth picture: JPEG keeps it within a few levels.
Dib SmoothDib24(int width, int height) {
  // Both sides must be at least 2, because the ramps divide by width - 1 and height - 1. Red runs
  // from 0 to 255 across, green down and blue along the diagonal; at width 40, x = 1 gives red 6
  // and x = 39 gives 255.
  Dib d = MakeDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixel(d, x, y,
               std::uint32_t(x * 255 / (width - 1)) << 16 |
                   std::uint32_t(y * 255 / (height - 1)) << 8 |
                   std::uint32_t((x + y) * 255 / (width + height - 2)));
  return d;
}

Dib GreyOf(const Dib& colour) {
  auto h = colour.header();
  Dib grey = MakeDib(h.biWidth, h.biHeight, 24);
  // Counts up to biHeight, so the source must have a positive height.
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      std::uint32_t c = colour.rgb(x, y);
      // The library's RGB to Y weights, rounded.
      int v =
          (19595 * int(c >> 16 & 255) + 38470 * int(c >> 8 & 255) + 7471 * int(c & 255) + 32768) >>
          16;
      // The multiplication copies the level into all three channels: 76 is 0x4C and becomes
      // 0x4C4C4C.
      SetPixel(grey, x, y, std::uint32_t(v * 0x010101));
    }
  return grey;
}

}  // namespace

TEST(JpegWrite, ColourAndGreyFilesAreBaselineJfifThatDjpegReads) {
  Dib picture = SmoothDib24(40, 30);
  std::string colour = Written("jpeg-colour.jpg"), grey = Written("jpeg-grey.jpg");
  ProgressSeen().clear();
  ASSERT_EQ(wrjpgfiledib(colour.c_str(), 95, 0, 24, picture.get(), 0, RecordProgress, 0), KOVA_OK);
  // The driver's 100 and the export's.
  ASSERT_GE(ProgressSeen().size(), 2u);
  EXPECT_EQ(ProgressSeen()[ProgressSeen().size() - 2], 100);
  EXPECT_EQ(ProgressSeen().back(), 100);
  // The same 24-bit picture with a target of 8 bits is written as a one-component file, hence the
  // comparison with its grey version below.
  ASSERT_EQ(wrjpgfiledib(grey.c_str(), 95, 0, 8, picture.get(), 0, nullptr, 0), KOVA_OK);
  auto c = ReadFileBytes(colour), g = ReadFileBytes(grey);
  EXPECT_TRUE(StartsWithJfif(c));
  EXPECT_TRUE(StartsWithJfif(g));
  EXPECT_EQ(BaselineComponents(c), 3);
  EXPECT_EQ(BaselineComponents(g), 1);
  ExpectDjpegReads(colour, picture, 12);
  ExpectDjpegReads(grey, GreyOf(picture), 12);

  // Sharp detail makes the quality setting show in the file size: quality 10 must take less than a
  // third of the bytes of quality 100.
  Dib detailed = IndexDib8(64, 64, 97);
  std::string low = Written("jpeg-q10.jpg"), high = Written("jpeg-q100.jpg");
  ASSERT_EQ(wrjpgfiledib(low.c_str(), 10, 0, 24, detailed.get(), 0, nullptr, 0), KOVA_OK);
  ASSERT_EQ(wrjpgfiledib(high.c_str(), 100, 0, 24, detailed.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_LT(ReadFileBytes(low).size() * 3, ReadFileBytes(high).size());
  EXPECT_TRUE(StartsWithJfif(ReadFileBytes(low)));
}

TEST(JpegWrite, MemoryGetsTheExactCountOrFailsWithoutChangingIt) {
  Dib picture = SmoothDib24(40, 30);
  std::vector<char> buffer(100000);
  // The size goes in as the buffer's capacity and comes back as the number of bytes written.
  int size = int(buffer.size());
  ASSERT_EQ(wrjpgstreamdib(buffer.data(), &size, 90, 0, 24, picture.get(), 0, nullptr, 0), KOVA_OK);
  ASSERT_GT(size, 4);
  // A JPEG stream ends with the marker FF D9. Finding it right at the returned count shows that
  // the count is neither short nor too long.
  EXPECT_EQ(std::uint8_t(buffer[size - 2]), 0xFF);
  EXPECT_EQ(std::uint8_t(buffer[size - 1]), 0xD9);
  std::vector<std::uint8_t> file(buffer.begin(), buffer.begin() + size);
  std::string path = Written("jpeg-memory.jpg");
  WriteFileBytes(path, file);
  ExpectDjpegReads(path, picture, 12);

  // One byte less than the picture needs is the tightest failing case. The caller's value must
  // stay as it was, so that it cannot be taken for a written length.
  int small = size - 1;
  EXPECT_EQ(wrjpgstreamdib(buffer.data(), &small, 90, 0, 24, picture.get(), 0, nullptr, 0),
            KOVA_E_JPEG_WRITE);
  EXPECT_EQ(small, size - 1);
}

TEST(JpegWrite, OtherDepthsAreWrittenFromACopy) {
  Dib indexed = IndexDib8(20, 10, 50);
  // Taken before the write, since the comparison is meant to show that the conversion to 24 bits
  // did not touch the caller's DIB.
  auto before = RgbOf(indexed);
  std::string path = Written("jpeg-from-8.jpg");
  ASSERT_EQ(wrjpgfiledib(path.c_str(), 95, 0, 24, indexed.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(indexed.header().biBitCount, 8);
  EXPECT_EQ(RgbOf(indexed), before);
  ExpectDjpegReads(path, indexed, 40);  // sharp colour steps blur

  // Each of these two calls has one bad argument, so each code can be traced to its cause: first
  // no DIB, then no output path.
  EXPECT_EQ(wrjpgfiledib(path.c_str(), 95, 0, 24, nullptr, 0, nullptr, 0), KOVA_E_DIB_INVALID);
  EXPECT_EQ(wrjpgfiledib(nullptr, 95, 0, 24, indexed.get(), 0, nullptr, 0), KOVA_E_CREATE_OUTPUT);
}

TEST(JpegWrite, BitmapVariantsWriteTheBitmap) {
  Dib picture = SmoothDib24(32, 16);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  {
    // DibtoDdb is given the locked address, not the handle, so the block must stay locked until
    // the call returns.
    void* p = GlobalLock(picture.get());
    ASSERT_EQ(DibtoDdb(p, &bitmap, &palette), KOVA_OK);
    GlobalUnlock(picture.get());
  }
  std::string path = Written("jpeg-bitmap.jpg");
  ASSERT_EQ(writejpgfile(path.c_str(), 95, 0, 24, bitmap, palette, 0, nullptr, 0), KOVA_OK);
  ExpectDjpegReads(path, picture, 12);
  std::vector<char> buffer(50000);
  int size = int(buffer.size());
  EXPECT_EQ(writejpgstream(buffer.data(), &size, 95, 0, 24, bitmap, palette, 0, nullptr, 0),
            KOVA_OK);
  // The same bitmap at the same quality must take as many bytes in memory as in the file.
  EXPECT_EQ(std::size_t(size), ReadFileBytes(path).size());
  DeleteObject(bitmap);
  // The palette can be null for a 24-bit picture, so it is deleted only if one was made.
  if (palette) DeleteObject(palette);
}

TEST(JpegPngErrors, LibraryFailuresLeakNothing) {
  // Each read allocates a 40000-pixel-wide DIB before the library fails; a
  // hundred of them would hold 8 MB or more if any stayed.
  std::string jpeg = Fixture("jpg-wide-badend.jpg"), png = Fixture("png-wide-cut.png");
  Dib dib;
  auto once = [&] {
    EXPECT_EQ(rdjpgfiledib(jpeg.c_str(), 0, 1, 0, dib.out(), nullptr, 0, nullptr, 0), 20065);
    EXPECT_EQ(rdpngfiledib(png.c_str(), 0, 0, dib.out(), nullptr, 0, nullptr, 0),
              KOVA_E_NOT_GRAPHIC);
    // Checked in every round, because the next one reuses the same object.
    EXPECT_FALSE(dib);
  };
  // A first round outside the measurement lets one-time allocations settle before the starting
  // figure is taken.
  once();
  std::size_t before = CommittedBytes();
  for (int i = 0; i < 100; ++i) once();
  std::size_t after = CommittedBytes();
  EXPECT_GT(before, 0u);
  // The limit leaves room for ordinary heap movement but not for a leak: even 40000 bytes kept per
  // round would add 4,000,000 over the hundred rounds, against 2,097,152 allowed.
  EXPECT_LT(after, before + 2 * 1024 * 1024) << before << " -> " << after;
}

TEST(JpegPngErrors, DamagedBytesGiveACodeOrAPicture) {
  // Bytes changed at pseudo-random places: every read ends with success or
  // one of the stated codes, never a crash or a hang.
  auto jpeg = Bytes("jpg-prog.jpg"), png = Bytes("png-c6-d16-i.png");
  // A fixed seed damages the same bytes in every run, so the round number in a failure message is
  // enough to repeat it.
  std::uint32_t seed = 12345;
  // Steps a linear congruential generator and returns the state without its low 8 bits, which
  // repeat after short periods in such a generator.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 1000; ++round) {
    auto j = jpeg, p = png;
    // One to four changes a round: round 4 makes one, round 7 makes four.
    for (int n = 0; n < 1 + round % 4; ++n) {
      j[next() % j.size()] = std::uint8_t(next());
      // The first 8 bytes are the PNG signature. They are spared so that the damage lands in the
      // chunks behind it instead of ending the read at once.
      p[8 + next() % (p.size() - 8)] = std::uint8_t(next());
    }
    Dib dib;
    short s = rdjpgstreamdib(reinterpret_cast<const char*>(j.data()), int(j.size()), 0, 1, 0,
                             dib.out(), nullptr, 0, nullptr, 0);
    EXPECT_TRUE(s == KOVA_OK || (s >= KOVA_E_JPEG_FIRST && s <= KOVA_E_JPEG_LAST))
        << "jpeg round " << round << ": " << s;
    if (s == KOVA_OK) {
      // A BITMAPINFOHEADER alone takes 40 bytes, so a successful read has to return more than a
      // bare header.
      EXPECT_GT(dib.size(), 40u);
    }
    s = rdpngstreamdib(reinterpret_cast<const char*>(p.data()), int(p.size()), 0, 0, dib.out(),
                       nullptr, 0, nullptr, 0);
    EXPECT_TRUE(s == KOVA_OK || s == KOVA_E_NOT_GRAPHIC) << "png round " << round << ": " << s;
    // Cleared in every round: if the reader fails before it displays anything, the handle stays
    // null and the previous round's block is not freed twice.
    Shown() = {};
    s = rdjpgstreamdibprog(reinterpret_cast<const char*>(j.data()), int(j.size()), 8, 0, nullptr,
                           RecordDisplay, 0, 0);
    EXPECT_TRUE(s == KOVA_OK || (s >= KOVA_E_JPEG_FIRST && s <= KOVA_E_JPEG_LAST))
        << "display round " << round;
    // This does not depend on the returned code, since a read that fails after the display has
    // still left its DIB with the caller.
    if (Shown().dib != nullptr) GlobalFree(Shown().dib);
  }
}
