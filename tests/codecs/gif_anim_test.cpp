// The animated GIF reader and writer through their exports: frames of
// gifsicle's and ImageMagick's animations, extensions skipped by their
// sub-blocks, failure codes, and our animations read back by peers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

using namespace kova::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One call of the reader's frame callback, with a copy of what it showed.
struct Event {
  int code = 0;
  int bits = 0;
  std::vector<RGBQUAD> colours;
  std::vector<std::uint32_t> rgb;  // top row first
  std::vector<std::uint32_t> index;
  GifScreenInfo screen{};
  GifImageInfo image{};
  GifControlInfo control{};
  int loop = 0;
  std::string comment;
};
std::vector<Event> events;
int stopAtProgress = -1;  // the progress call (counted from 0) that returns 0
int progressCalls = 0;

short KOVA_CALLBACK OnFrame(HGLOBAL dib, const GifScreenInfo* screen, const GifImageInfo* image,
                            const GifControlInfo* control, int loop, const char* comment, int code,
                            int userData) {
  EXPECT_EQ(userData, 77);
  Event e;
  e.code = code;
  if (comment) e.comment = comment;
  if (code == KOVA_GIF_FIRST_FRAME || code == KOVA_GIF_FRAME_DONE) {
    e.screen = *screen;
    e.image = *image;
    e.control = *control;
    e.loop = loop;
  } else {
    EXPECT_EQ(dib, nullptr);
    EXPECT_EQ(screen, nullptr);
  }
  if (code == KOVA_GIF_FRAME_DONE) {
    Dib d(dib);  // ours now: freed at the end of this call
    auto h = d.header();
    e.bits = h.biBitCount;
    e.colours = d.colors();
    for (int y = h.biHeight - 1; y >= 0; --y)
      for (int x = 0; x < h.biWidth; ++x) {
        e.rgb.push_back(d.rgb(x, y));
        e.index.push_back(d.pixel(x, y));
      }
  }
  events.push_back(e);
  if (code >= 0 && progressCalls++ == stopAtProgress) return 0;
  return 1;
}

short ReadFrames(const Bytes& b) {
  events.clear();
  progressCalls = 0;
  return an_rdgifstreamdib(reinterpret_cast<const char*>(b.data()), int(b.size()),
                           int(RGB(1, 2, 3)), OnFrame, 77, nullptr, 0);
}

// The codes in order, with each run of progress calls as one 0.
std::vector<int> Order() {
  std::vector<int> out;
  for (const Event& e : events) {
    int c = e.code >= 0 ? 0 : e.code;
    if (c != 0 || out.empty() || out.back() != 0) out.push_back(c);
  }
  return out;
}

std::vector<const Event*> Frames() {
  std::vector<const Event*> out;
  for (const Event& e : events)
    if (e.code == KOVA_GIF_FRAME_DONE) out.push_back(&e);
  return out;
}

std::vector<std::uint32_t> RgbOf(const Bytes& raw) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
    out.push_back(std::uint32_t(raw[i]) << 16 | raw[i + 1] << 8 | raw[i + 2]);
  return out;
}

// Where the first image descriptor of ImageMagick's two-colour animation
// starts, past the extensions before it.
std::size_t FirstFrame(const Bytes& src) {
  std::size_t frame = 13 + 6;
  while (src[frame] != 0x2C) {
    frame += 2;
    while (src[frame] != 0) frame += src[frame] + 1u;
    ++frame;
  }
  return frame;
}

// Where the frame's data end: at their terminating zero-length sub-block.
std::size_t FrameEnd(const Bytes& src, std::size_t frame) {
  std::size_t end = frame + 11;
  while (src[end] != 0) end += src[end] + 1u;
  return end;
}

}  // namespace

TEST(AniGifRead, GifsicleAnimationComesInOrder) {
  ASSERT_EQ(
      an_rdgiffiledib(Fixture("gif-anim.gif").c_str(), int(RGB(1, 2, 3)), OnFrame, 77, nullptr, 0),
      KOVA_OK);
  EXPECT_EQ(Order(), (std::vector<int>{-50, 0, -20, 0, -80, 0, -80, 0, -80, 0}));
  EXPECT_EQ(events.back().code, 100);
  // The comment comes first in this file; it is passed on with every frame.
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (const Event* f : frames) {
    EXPECT_EQ(f->loop, 3);
    EXPECT_EQ(f->comment, "frames for the tests");
    EXPECT_EQ(f->screen.width, 10);
    EXPECT_EQ(f->screen.globalTableFlag, 1);
    EXPECT_EQ(f->screen.globalTableSize, 3);
    EXPECT_EQ(f->bits, 4);
  }
  EXPECT_EQ(frames[1]->image.interlaceFlag, 1);
  EXPECT_EQ(frames[0]->rgb, RgbOf(FixtureRgb("gif-anim-0.rgb")));
  EXPECT_EQ(frames[1]->rgb, RgbOf(FixtureRgb("gif-anim-1.rgb")));
  // The last frame's transparent index 0 shows the caller's colour.
  EXPECT_EQ(frames[2]->control.transparencyFlag, 1);
  EXPECT_EQ(frames[2]->control.transparentIndex, 0);
  EXPECT_EQ(frames[2]->colours[0].rgbRed, 1);
  EXPECT_EQ(frames[2]->colours[0].rgbGreen, 2);
  EXPECT_EQ(frames[2]->colours[0].rgbBlue, 3);
  auto want = RgbOf(FixtureRgb("gif-anim-2.rgb"));
  for (std::size_t i = 0; i < want.size(); ++i)
    if (frames[2]->index[i] != 0) {
      EXPECT_EQ(frames[2]->rgb[i], want[i]) << i;
    }
  EXPECT_EQ(frames[0]->colours[0].rgbRed, 255);  // earlier frames keep their colour
}

TEST(AniGifRead, LocalTablesGiveEachFrameItsDepth) {
  auto bytes = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  ASSERT_EQ(ReadFrames(bytes), KOVA_OK);
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]->bits, 1);
  EXPECT_EQ(frames[1]->bits, 1);
  EXPECT_EQ(frames[1]->image.localTableFlag, 1);
  EXPECT_EQ(frames[2]->bits, 8);  // 8 colours: 8 bits with 8 entries
  EXPECT_EQ(frames[2]->colours.size(), 8u);
  EXPECT_EQ(frames[0]->control.delay, 7);
  EXPECT_EQ(frames[2]->control.delay, 9);
  EXPECT_EQ(frames[0]->loop, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(frames[std::size_t(i)]->rgb,
              RgbOf(FixtureRgb("gif-anim-magick-" + std::to_string(i) + ".rgb")))
        << i;
  // The file form sees the same.
  auto fromMemory = events;
  events.clear();
  ASSERT_EQ(an_rdgiffiledib(Fixture("gif-anim-magick.gif").c_str(), int(RGB(1, 2, 3)), OnFrame, 77,
                            nullptr, 0),
            KOVA_OK);
  ASSERT_EQ(events.size(), fromMemory.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].code, fromMemory[i].code);
    EXPECT_EQ(events[i].rgb, fromMemory[i].rgb);
  }
}

TEST(AniGifRead, ExtensionsAndLeftoverDataAreSkippedBySubBlocks) {
  auto src = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  std::size_t frame = FirstFrame(src);
  Bytes b(src.begin(), src.begin() + 19);
  auto add = [&](std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(std::uint8_t(v));
  };
  // Sub-blocks holding zeros and introducers, in an application extension
  // and in one with a label nobody knows.
  add({0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'});
  add({5, 0, 0x2C, 0, 0x3B, 0, 3, 0, 0, 0, 0});
  add({0x21, 0x99, 2, 0, 0x2C, 0});
  // A comment of 3000 characters with zeros past the part that is kept.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += char('a' + i % 26);
  for (std::size_t i = 2100; i < 3000; i += 100) text[i] = 0;
  add({0x21, 0xFE});
  for (std::size_t at = 0; at < text.size(); at += 250) {
    std::size_t n = std::min<std::size_t>(250, text.size() - at);
    b.push_back(std::uint8_t(n));
    b.insert(b.end(), text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(at + n));
  }
  b.push_back(0);
  // A graphic control block longer than 4 bytes, and the loop count.
  add({0x21, 0xF9, 6, 0x08, 5, 0, 0, 0, 0, 0});
  add({0x21, 0xFF, 11, 'n', 'e', 't', 's', 'c', 'a', 'p', 'e', '2', '.', '0', 3, 1, 5, 0, 0});
  // The first frame, with a sub-block of stray bytes after its end code.
  std::size_t end = FrameEnd(src, frame);
  b.insert(b.end(), src.begin() + std::ptrdiff_t(frame), src.begin() + std::ptrdiff_t(end));
  add({4, 0, 0x2C, 0, 0x3B, 0});
  b.push_back(0x3B);

  ASSERT_EQ(ReadFrames(b), KOVA_OK);
  EXPECT_EQ(Order(), (std::vector<int>{-50, 0, -20, 0, -80, 0}));
  EXPECT_EQ(events.back().code, 100);  // the trailer was found
  ASSERT_EQ(events[0].comment.size(), 2039u);
  EXPECT_EQ(events[0].comment, text.substr(0, 2039));
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->loop, 5);
  EXPECT_EQ(frames[0]->control.blockSize, 6);
  EXPECT_EQ(frames[0]->control.disposal, 2);
  EXPECT_EQ(frames[0]->control.delay, 5);
  EXPECT_EQ(frames[0]->rgb, RgbOf(FixtureRgb("gif-anim-magick-0.rgb")));
}

TEST(AniGifRead, FrameWithoutPixelsGetsAnEmptyDibAndTheWalkGoesOn) {
  auto src = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  std::size_t frame = FirstFrame(src), end = FrameEnd(src, frame);
  ASSERT_EQ(src.back(), 0x3B);
  Bytes b(src.begin(), src.end() - 1);
  // A frame 0 pixels wide with some data, then the first frame once more.
  for (int v : {0x2C, 0, 0, 0, 0, 0, 0, 3, 0, 0, 2, 2, 0x44, 0x01, 0}) b.push_back(std::uint8_t(v));
  b.insert(b.end(), src.begin() + std::ptrdiff_t(frame), src.begin() + std::ptrdiff_t(end) + 1);
  b.push_back(0x3B);

  ASSERT_EQ(ReadFrames(b), KOVA_OK);
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[3]->image.width, 0);
  EXPECT_EQ(frames[3]->image.height, 3);
  EXPECT_TRUE(frames[3]->rgb.empty());
  EXPECT_FALSE(frames[3]->colours.empty());
  EXPECT_EQ(frames[4]->rgb, RgbOf(FixtureRgb("gif-anim-magick-0.rgb")));
  EXPECT_EQ(events.back().code, 100);
}

TEST(AniGifRead, FailuresHaveTheirCodes) {
  auto good = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  Bytes bad = good;
  bad[1] = 'X';
  EXPECT_EQ(ReadFrames(bad), KOVA_E_GIF_INVALID);
  EXPECT_EQ(Order(), (std::vector<int>{0}));  // only the final 100
  EXPECT_EQ(ReadFrames(cut(12)), KOVA_E_READ);
  EXPECT_EQ(ReadFrames(cut(15)), KOVA_E_READ);  // in the global table
  EXPECT_EQ(Frames().size(), 0u);
  // A frame too large for memory.
  Bytes huge = cut(19);
  huge.insert(huge.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x87});
  huge.insert(huge.end(), 768, 0);
  huge.insert(huge.end(), {8, 1, 0, 0, 0x3B});
  EXPECT_EQ(ReadFrames(huge), KOVA_E_DIB_ALLOC);
  EXPECT_EQ(an_rdgiffiledib("no-such-file.gif", 0, OnFrame, 77, nullptr, 0), KOVA_E_OPEN_INPUT);
  EXPECT_EQ(an_rdgifstreamdib(nullptr, 5, 0, OnFrame, 77, nullptr, 0), KOVA_E_INPUT_BUFFER);
  EXPECT_EQ(an_rdgifstreamdib(reinterpret_cast<const char*>(good.data()), int(good.size()), 0,
                              nullptr, 77, nullptr, 0),
            KOVA_OK);

  // Cut off inside the last frame's data: that frame is still delivered,
  // and the final 100 is not sent.
  ASSERT_EQ(ReadFrames(cut(good.size() - 6)), KOVA_OK);
  EXPECT_EQ(Frames().size(), 3u);
  EXPECT_NE(events.back().code, 100);
  EXPECT_EQ(events.back().code, KOVA_GIF_FRAME_DONE);
}

TEST(AniGifRead, CancelEndsTheFrameAndReadingAfterTheNextBlock) {
  stopAtProgress = 1;  // the first call made while rows are stored
  Bytes bytes = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  ASSERT_EQ(ReadFrames(bytes), KOVA_OK);
  stopAtProgress = -1;
  EXPECT_EQ(Order(), (std::vector<int>{0, -20, 0, -80}));
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  // One row of six was stored: the 1-bit frame reports every row.
  auto want = RgbOf(FixtureRgb("gif-anim-magick-0.rgb"));
  EXPECT_EQ(std::vector<std::uint32_t>(frames[0]->rgb.begin(), frames[0]->rgb.begin() + 10),
            std::vector<std::uint32_t>(want.begin(), want.begin() + 10));
  EXPECT_EQ(frames[0]->index[59], 0u);
}

TEST(AniGifRead, TransparentIndexBeyondTheTableChangesNothing) {
  auto src = ReadFileBytes(Fixture("gif-anim-magick.gif"));
  std::size_t frame = 19;
  while (src[frame] != 0x2C) {
    frame += 2;
    while (src[frame] != 0) frame += src[frame] + 1u;
    ++frame;
  }
  Bytes b(src.begin(), src.begin() + std::ptrdiff_t(frame));
  b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, 200, 0});
  b.insert(b.end(), src.begin() + std::ptrdiff_t(frame), src.end());
  ASSERT_EQ(ReadFrames(b), KOVA_OK);
  auto frames = Frames();
  ASSERT_GE(frames.size(), 1u);
  ASSERT_EQ(frames[0]->colours.size(), 2u);
  EXPECT_EQ(frames[0]->colours[0].rgbRed, 255);
  EXPECT_EQ(frames[0]->colours[1].rgbBlue, 255);
}

namespace {

// What the writer's callback hands over for each frame.
struct Supply {
  HGLOBAL dib = nullptr;
  short left = 0, top = 0, delay = 0;
  unsigned char local = 0, interlace = 0, disposal = 0, transparency = 0, transparent = 0;
};
std::vector<Supply> supplies;
std::vector<std::string> comments;
std::size_t nextComment = 0;
std::vector<int> writeProgress;
std::vector<unsigned char> sizeFieldsSeen;

short KOVA_CALLBACK Supplier(HGLOBAL* dib, short* left, short* top, short*, short*,
                             unsigned char* local, unsigned char* interlace, unsigned char* sort,
                             unsigned char* tableSize, unsigned char*, unsigned char* disposal,
                             unsigned char* userInput, unsigned char* transparency, short* delay,
                             unsigned char* transparent, char* comment, short index, int code,
                             int userData) {
  EXPECT_EQ(userData, 55);
  if (code == KOVA_GIF_FRAME) {
    if (index > 0) sizeFieldsSeen.push_back(*tableSize);
    const Supply& s = supplies.at(std::size_t(index));
    *dib = s.dib;
    *left = s.left;
    *top = s.top;
    *local = s.local;
    *interlace = s.interlace;
    *sort = 0;
    *disposal = s.disposal;
    *userInput = 0;
    *transparency = s.transparency;
    *delay = s.delay;
    *transparent = s.transparent;
  } else if (code == KOVA_GIF_COMMENT) {
    std::strcpy(comment, comments.at(nextComment++).c_str());
  } else {
    EXPECT_EQ(dib, nullptr);
    writeProgress.push_back(code);
  }
  return 1;
}

Bytes WriteFrames(short lastFrame, int width, int height, short bits, short commentCount, int loop,
                  short expect = KOVA_OK) {
  nextComment = 0;
  writeProgress.clear();
  sizeFieldsSeen.clear();
  Bytes out(200000);
  int size = int(out.size());
  EXPECT_EQ(an_wtgifstreamdib(reinterpret_cast<char*>(out.data()), &size, lastFrame, width, height,
                              3, bits, commentCount, loop, Supplier, 55, 0, 0),
            expect);
  out.resize(std::size_t(size));
  return out;
}

// Leaves an expectation that every frame, composed on the screen, shows
// the given pictures in turn.
void ExpectPeerFrames(const std::string& path, const std::vector<const Dib*>& frames) {
  Bytes rgb;
  auto h = frames[0]->header();
  for (const Dib* f : frames)
    for (int y = h.biHeight - 1; y >= 0; --y)
      for (int x = 0; x < h.biWidth; ++x) {
        std::uint32_t c = f->rgb(x, y);
        rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
      }
  WriteFileBytes(path + ".rgb", rgb);
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  std::string text = "width=" + std::to_string(h.biWidth) +
                     "\nheight=" + std::to_string(h.biHeight) + "\npixels=" + name +
                     ".rgb\ntool=magick-frames\n";
  WriteFileBytes(path + ".expect", Bytes(text.begin(), text.end()));
}

const char kCredit[] = "Written with Pictavon by Quorvel, a library for animated GIF89a pictures.";

}  // namespace

TEST(AniGifWrite, TwoFramesFollowTheLayout) {
  Dib a = IndexDib8(6, 4, 200), b = IndexDib8(6, 4, 37);
  supplies = {{a.get(), 0, 0, 10}, {b.get(), 0, 0, 20}};
  Bytes out = WriteFrames(1, 6, 4, 8, 0, 0);
  ASSERT_GT(out.size(), 900u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");
  const std::uint8_t screen[] = {6, 0, 4, 0, 0xF7, 3, 0};
  EXPECT_EQ(std::memcmp(&out[6], screen, 7), 0);
  auto colours = a.colors();
  EXPECT_EQ(out[13 + 3 * 5], colours[5].rgbRed);
  EXPECT_EQ(out[13 + 3 * 5 + 2], colours[5].rgbBlue);
  const std::uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                               'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  EXPECT_EQ(std::memcmp(&out[13 + 768], loop, sizeof loop), 0);
  std::size_t at = 13 + 768 + sizeof loop;
  const std::uint8_t control[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&out[at], control, sizeof control), 0);
  const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 6, 0, 4, 0, 7, 8};
  EXPECT_EQ(std::memcmp(&out[at + 8], descriptor, sizeof descriptor), 0);
  // The credit and the trailer end the file.
  std::string credit = std::string("\x21\xFF\x0BQUORVEL 1.0") + char(73) + kCredit + '\0' + ';';
  ASSERT_EQ(sizeof kCredit - 1, 73u);
  EXPECT_EQ(std::string(out.end() - std::ptrdiff_t(credit.size()), out.end()), credit);
  std::string path = Written("anim-two.gif");
  WriteFileBytes(path, out);
  ExpectPeerFrames(path, {&a, &b});
  // The progress calls of each frame: rows 3 to 0 counted from the bottom.
  EXPECT_EQ(writeProgress, (std::vector<int>{100, 100}));
}

TEST(AniGifWrite, CommentsGoInSubBlocks) {
  Dib a = IndexDib8(2, 2, 4);
  supplies = {{a.get()}};
  comments = {std::string(300, 'x'), std::string(510, 'y'), "", std::string(2400, 'z')};
  Bytes out = WriteFrames(0, 2, 2, 8, 4, 1);
  auto block = [](char c, std::initializer_list<std::size_t> sizes) {
    std::string s = "\x21\xFE";
    for (std::size_t n : sizes) s += char(n) + std::string(n, c);
    return s + '\0';
  };
  // 2400 characters are cut to 2040: eight full sub-blocks.
  std::string want = block('x', {255, 45}) + block('y', {255, 255}) + block(' ', {}) +
                     block('z', {255, 255, 255, 255, 255, 255, 255, 255});
  std::string s(out.begin(), out.end());
  std::size_t credit = s.rfind("\x21\xFF\x0BQUORVEL");
  ASSERT_NE(credit, std::string::npos);
  ASSERT_GE(credit, want.size());
  EXPECT_EQ(s.substr(credit - want.size(), want.size()), want);
}

TEST(AniGifWrite, LocalTablesInterlaceAndOwnDepths) {
  // Frame 0 sets the global table; frame 1 brings its own 16 colours and is
  // interlaced; frame 2 is a 4-bit DIB read at its own depth against the
  // global table; frame 3 a 1-bit one.
  Dib a = IndexDib8(5, 10, 256);
  Dib b = MakeDib(5, 10, 4);
  {
    auto* t = reinterpret_cast<RGBQUAD*>(static_cast<std::uint8_t*>(GlobalLock(b.get())) + 40);
    for (int i = 0; i < 16; ++i) t[i] = {BYTE(i * 16), BYTE(200 - i * 8), BYTE(i * 5), 0};
    GlobalUnlock(b.get());
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(b, x, y, std::uint32_t(y + x) % 16);
  Dib c = MakeDib(5, 10, 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(c, x, y, std::uint32_t(x * 3 + y) % 16);
  Dib d = MakeDib(5, 10, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(d, x, y, std::uint32_t(x + y) & 1);
  supplies = {{a.get()}, {b.get(), 0, 0, 0, 1, 1}, {c.get()}, {d.get()}};
  Bytes out = WriteFrames(3, 5, 10, 8, 0, 0);
  EXPECT_EQ(sizeFieldsSeen, (std::vector<unsigned char>{7, 3, 3}));
  // Frame 1's descriptor: local table of 16 (48 bytes), interlaced, code size 4.
  std::size_t first = 13 + 768 + 19;
  std::size_t at = first + 8 + 11;
  while (out[at] != 0) at += out[at] + 1u;
  at += 1 + 8;
  ASSERT_EQ(out[at], 0x2C);
  EXPECT_EQ(out[at + 9], 0x80 | 0x40 | 3);
  EXPECT_EQ(out[at + 10 + 3], b.colors()[1].rgbRed);
  EXPECT_EQ(out[at + 10 + 48], 4);
  std::string path = Written("anim-local.gif");
  WriteFileBytes(path, out);
  // Against the global table, frame 2's indices mean the first frame's
  // colours, and so do frame 3's.
  Dib cShown = IndexDib8(5, 10, 256), dShown = IndexDib8(5, 10, 256);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) {
      SetPixel(cShown, x, y, c.pixel(x, y));
      SetPixel(dShown, x, y, d.pixel(x, y));
    }
  ExpectPeerFrames(path, {&a, &b, &cShown, &dShown});
}

TEST(AniGifWrite, FailuresHaveTheirCodes) {
  Dib a = IndexDib8(4, 4, 16);
  std::string path = Written("anim-fail.gif");
  DeleteFileA(path.c_str());
  EXPECT_EQ(an_wtgiffiledib(path.c_str(), 0, 4, 4, 0, 8, 0, 0, nullptr, 55, 0, 0),
            KOVA_E_DIB_INVALID);
  supplies = {{a.get()}, {nullptr}};
  EXPECT_EQ(an_wtgiffiledib(path.c_str(), -1, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(an_wtgiffiledib(path.c_str(), 1, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_DIB_INVALID);
  Dib rgb = GradientDib24(4, 4);
  supplies = {{rgb.get()}};
  EXPECT_EQ(an_wtgiffiledib(path.c_str(), 0, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_FALSE(FileExists(path));
  // A target that cannot be made fails before the frames are coded.
  supplies = {{a.get()}, {a.get()}};
  writeProgress.clear();
  sizeFieldsSeen.clear();
  EXPECT_EQ(an_wtgiffiledib("no-such-folder/a.gif", 1, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_CREATE_OUTPUT);
  EXPECT_TRUE(writeProgress.empty());
  EXPECT_TRUE(sizeFieldsSeen.empty());
  supplies = {{a.get()}};
  EXPECT_EQ(an_wtgiffiledib(nullptr, 0, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_CREATE_OUTPUT);
  int size = 10;
  EXPECT_EQ(an_wtgifstreamdib(nullptr, &size, 0, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0),
            KOVA_E_INPUT_BUFFER);
  char small[100];
  size = sizeof small;
  EXPECT_EQ(an_wtgifstreamdib(small, &size, 0, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0), KOVA_E_WRITE);
  EXPECT_EQ(size, 100);
  // Full within the colour table: the run ends there, no progress follows
  // and no further frame is asked for.
  supplies = {{a.get()}, {a.get()}};
  writeProgress.clear();
  sizeFieldsSeen.clear();
  size = 20;
  EXPECT_EQ(an_wtgifstreamdib(small, &size, 1, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0), KOVA_E_WRITE);
  EXPECT_EQ(size, 20);
  EXPECT_TRUE(writeProgress.empty());
  EXPECT_TRUE(sizeFieldsSeen.empty());
  supplies = {{a.get()}};
  ASSERT_EQ(an_wtgiffiledib(path.c_str(), 0, 4, 4, 0, 8, 0, 0, Supplier, 55, 0, 0), KOVA_OK);
  ExpectPeerReads(path, a, "gif-strict");
}

TEST(AniGifWrite, AnySizeRoundTripsThroughPeersAndOurReader) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (Case c : {Case{"anim-h1.gif", 7, 1}, Case{"anim-h2.gif", 7, 2}, Case{"anim-h3.gif", 7, 3},
                 Case{"anim-h4.gif", 7, 4}, Case{"anim-wide.gif", 4000, 3},
                 Case{"anim-tall.gif", 3, 6000}}) {
    Dib a = IndexDib8(c.width, c.height, 200);
    Dib b = IndexDib8(c.width, c.height, 7);
    supplies = {{a.get(), 0, 0, 0, 0, 1}, {b.get(), 0, 0, 0, 0, 1}};  // both interlaced
    Bytes out = WriteFrames(1, c.width, c.height, 8, 0, 0);
    std::string path = Written(c.name);
    WriteFileBytes(path, out);
    ExpectPeerFrames(path, {&a, &b});
    ASSERT_EQ(ReadFrames(out), KOVA_OK) << c.name;
    auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[0]->image.interlaceFlag, 1);
    std::vector<std::uint32_t> want;
    for (int y = c.height - 1; y >= 0; --y)
      for (int x = 0; x < c.width; ++x) want.push_back(b.rgb(x, y));
    EXPECT_TRUE(frames[1]->rgb == want) << c.name;
  }
}
