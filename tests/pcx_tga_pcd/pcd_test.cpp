// The Photo CD reader through its exports: packs written by ImageMagick,
// crafted packs for the colour conversion and chroma widening, portrait
// turning, messages and failures.
#include <cmath>
#include <cstring>

#include "pcx_tga_pcd/common.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

constexpr std::size_t kPackBytes = 196608 + 768 * 512 * 3 / 2;
constexpr std::size_t kAttribute = 194635;
constexpr std::size_t kBase = 0x2000;  // resolution 0 data

// A pack holding only the signature, every resolution 0 sample set to
// luma y and chroma c1, c2.
ByteVec FlatPack(int y, int c1, int c2) {
  ByteVec pack(kPackBytes, 0);
  std::memcpy(&pack[2048], "PCD_IPI", 7);
  for (int k = 0; k < 64; ++k) {
    std::uint8_t* pair = &pack[kBase + std::size_t(k) * 576];
    std::memset(pair, y, 384);
    std::memset(pair + 384, c1, 96);
    std::memset(pair + 480, c2, 96);
  }
  return pack;
}

Dib ReadPack(const ByteVec& pack, short resolution, short expect = KOVA_OK) {
  Dib dib;
  EXPECT_EQ(readpcdfiledibstream(Chars(pack), int(pack.size()), 24, 0, resolution, dib.out(), 0,
                                 nullptr, 0),
            expect);
  return dib;
}

}  // namespace

TEST(PcdRead, ImageMagickPacksReadCloseToImageMagicksOwnDecoding) {
  Dib dib;
  ASSERT_EQ(
      readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 0, 2, dib.out(), 0, nullptr, 0),
      KOVA_OK);
  auto h = dib.header();
  EXPECT_EQ(h.biWidth, 768);
  EXPECT_EQ(h.biHeight, 512);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biXPelsPerMeter, 2953);
  // Exactly the PhotoYCC formula, and close to ImageMagick's own decoding,
  // whose colour conversion differs (mean 24 levels here; a picture upside
  // down or mirrored differs by 70 and more).
  ExpectPixels(dib, FixtureRgb("pcd-landscape-r2.rgb"), "resolution 2");
  EXPECT_LT(MeanDifference(dib, FixtureRgb("pcd-landscape.rgb")), 30.0);
  for (short resolution : {0, 1}) {
    Dib low;
    ASSERT_EQ(readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 0, resolution, low.out(), 0,
                             nullptr, 0),
              KOVA_OK);
    int scale = resolution == 0 ? 4 : 2;
    EXPECT_EQ(low.header().biWidth, 768 / scale);
    EXPECT_EQ(low.header().biHeight, 512 / scale);
    if (resolution == 0) ExpectPixels(low, FixtureRgb("pcd-landscape-r0.rgb"), "resolution 0");
    // The smaller pictures show the same picture.
    int distant = 0;
    for (int y = 0; y < 512 / scale; y += 7)
      for (int x = 0; x < 768 / scale; x += 7) {
        std::uint32_t a = low.rgb(x, y), b = dib.rgb(x * scale, y * scale);
        for (int c = 0; c < 3; ++c)
          distant += std::abs(int(a >> 8 * c & 255) - int(b >> 8 * c & 255)) > 40;
      }
    EXPECT_EQ(distant, 0) << resolution;
  }
}

TEST(PcdRead, ColourConversionAndChromaWideningFollowTheFormula) {
  // Y 128, C1 156, C2 137: 1.3584 x 128 = 173.87 in every component.
  Dib grey = ReadPack(FlatPack(128, 156, 137), 0);
  ASSERT_EQ(grey.header().biWidth, 192);
  EXPECT_EQ(grey.rgb(0, 0), 0xADADADu);
  EXPECT_EQ(grey.rgb(191, 127), 0xADADADu);
  // A C1 sample of 166 at the second position of the first pair.
  ByteVec pack = FlatPack(128, 156, 137);
  pack[kBase + 384 + 1] = 166;
  Dib d = ReadPack(pack, 0);
  auto blue = [&](int x, int row) { return d.rgb(x, 127 - row) & 255; };
  EXPECT_EQ(blue(1, 0), 184u);  // (156 + 166) / 2 = 161
  EXPECT_EQ(blue(2, 0), 196u);  // 166
  EXPECT_EQ(blue(3, 0), 184u);
  EXPECT_EQ(blue(2, 1), 184u);  // (166 + 156) / 2 toward the next pair
  EXPECT_EQ(blue(1, 1), 178u);  // (156 + 166 + 156 + 156) / 4 = 158
  EXPECT_EQ(blue(2, 2), 173u);  // the next pair has its own chroma
  // Clamped at both ends.
  Dib bright = ReadPack(FlatPack(255, 255, 255), 0);
  EXPECT_EQ(bright.rgb(5, 5) >> 16, 255u);
  Dib dark = ReadPack(FlatPack(0, 0, 0), 0);
  EXPECT_EQ(dark.rgb(5, 5) & 255, 0u);
  EXPECT_EQ(dark.rgb(5, 5) >> 8 & 255, 194u);  // 0.9271435 x 137 + 0.4302726 x 156
}

TEST(PcdRead, PortraitPacksTurnAQuarterCounterClockwise) {
  auto pack = ReadFileBytes(Fixture("pcd-landscape.pcd"));
  Dib landscape = ReadPack(pack, 1);
  pack[kAttribute] = 1;
  Dib portrait = ReadPack(pack, 1);
  ASSERT_EQ(portrait.header().biWidth, 256);
  ASSERT_EQ(portrait.header().biHeight, 384);
  for (int x = 0; x < 384; ++x)
    for (int r = 0; r < 256; ++r)
      ASSERT_EQ(portrait.rgb(r, x), landscape.rgb(x, 255 - r)) << x << "," << r;
  short w = 0, h = 0, bits = 0;
  std::string path = Written("portrait.pcd");
  WriteFileBytes(path, pack);
  EXPECT_EQ(GetpcdInfo(path.c_str(), &w, &h, &bits), KOVA_OK);
  EXPECT_EQ(w, 768);
  EXPECT_EQ(h, 512);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(GetpcdInfo(Fixture("pcx-im-24.pcx").c_str(), &w, &h, &bits), KOVA_FAIL);
  EXPECT_EQ(GetpcdInfo(Fixture("no-such.pcd").c_str(), &w, &h, &bits), KOVA_FAIL);
}

TEST(PcdRead, FailuresShowTheReadersOwnMessages) {
  auto pack = ReadFileBytes(Fixture("pcd-landscape.pcd"));
  auto pcx = ReadFileBytes(Fixture("pcx-im-24.pcx"));
  ByteVec cut(pack.begin(), pack.begin() + 300000);
  struct Case {
    const char* what;
    const ByteVec& bytes;
    short resolution;
    std::vector<std::string> texts;
  };
  std::vector<Case> cases = {
      {"resolution 3", pack, 3, {"Unknown image format!"}},
      {"not a pack", pcx, 0, {"Not a valid PCD file!"}},
      {"cut short", cut, 2, {"Error while reading PCD file!", "Error while decoding PCD!"}},
  };
  for (const Case& c : cases)
    for (short show : {1, 0}) {
      MessageBoxWatcher boxes;
      HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
      EXPECT_EQ(readpcdfiledibstream(Chars(c.bytes), int(c.bytes.size()), 24, 0, c.resolution, &dib,
                                     0, nullptr, show),
                KOVA_FAIL)
          << c.what;
      EXPECT_EQ(dib, nullptr);
      Sleep(show == 1 ? 0 : 100);
      auto seen = boxes.seen();
      ASSERT_EQ(seen.size(), show == 1 ? c.texts.size() : 0u) << c.what;
      for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].caption, "MIRLAX.DLL");
        EXPECT_EQ(seen[i].text, c.texts[i]);
      }
    }
  // A cancel fails the read.
  MessageBoxWatcher boxes;
  ProgressLog::reset(2);
  Dib dib;
  EXPECT_EQ(readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 0, 0, dib.out(), 0,
                           ProgressLog::record, 1),
            KOVA_FAIL);
  EXPECT_EQ(ProgressLog::seen.size(), 2u);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, "Error while decoding PCD!");
  EXPECT_EQ(readpcdfiledibstream(nullptr, 10, 24, 0, 0, dib.out(), 0, nullptr, 0), KOVA_FAIL);
}

TEST(PcdRead, ProgressCountsRowPairsAndEndsAtOneHundred) {
  ProgressLog::reset();
  Dib dib;
  ASSERT_EQ(readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 0, 0, dib.out(), 0,
                           ProgressLog::record, 0),
            KOVA_OK);
  // 64 pairs, a report every 6: after pairs 6, 12, ... 60, then 100.
  ASSERT_EQ(ProgressLog::seen.size(), 11u);
  EXPECT_EQ(ProgressLog::seen[0], 7);   // row 10 of 128
  EXPECT_EQ(ProgressLog::seen[9], 92);  // row 118 of 128
  EXPECT_EQ(ProgressLog::seen[10], 100);
}

TEST(PcdRead, BitmapAndDepthFollowTheArguments) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = reinterpret_cast<HPALETTE>(0x1234);
  ASSERT_EQ(
      readpcdfile(Fixture("pcd-landscape.pcd").c_str(), 24, 0, 2, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 768);  // 1,179,648 bytes: within the budget
  EXPECT_EQ(bm.bmHeight, 512);
  EXPECT_EQ(palette, nullptr);
  DeleteObject(bitmap);
  auto pack = ReadFileBytes(Fixture("pcd-landscape.pcd"));
  ASSERT_EQ(
      readpcdfilestream(Chars(pack), int(pack.size()), 8, 0, 1, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  DeleteObject(bitmap);
  // Without convert the depth asked is not looked at.
  Dib dib;
  ASSERT_EQ(readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 8, 0, 0, dib.out(), 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 24);
  // With it: 8 bits reduce to at most 256 colours, 0 gives grey, 24 keeps.
  Dib reduced, grey, same;
  ASSERT_EQ(
      readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 8, 1, 0, reduced.out(), 0, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ(reduced.header().biBitCount, 8);
  EXPECT_LT(MeanDifference(reduced, FixtureRgb("pcd-landscape-r0.rgb")), 8.0);
  ASSERT_EQ(
      readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 0, 1, 0, grey.out(), 0, nullptr, 0),
      KOVA_OK);
  for (int y = 0; y < 128; y += 9)
    for (int x = 0; x < 192; x += 9) {
      std::uint32_t c = grey.rgb(x, y);
      ASSERT_TRUE((c >> 16) == (c & 255) && (c >> 8 & 255) == (c & 255)) << std::hex << c;
    }
  ASSERT_EQ(
      readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 1, 0, same.out(), 0, nullptr, 0),
      KOVA_OK);
  ExpectPixels(same, FixtureRgb("pcd-landscape-r0.rgb"), "convert to 24");
  // A palette picture gets its palette with the bitmap.
  ASSERT_EQ(
      readpcdfilestream(Chars(pack), int(pack.size()), 4, 1, 0, &bitmap, &palette, 0, nullptr, 0),
      KOVA_OK);
  EXPECT_NE(palette, nullptr);
  DeleteObject(bitmap);
  DeleteObject(palette);
}
