// The EPS codec through its exports: files written at each level, data
// encoding, colour model and depth are rendered by Ghostscript after the
// run; hex files read back; damaged files fail with the stated message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"

using namespace kova::test;

namespace {

constexpr int kW = 30, kH = 20;  // even: the bounding box holds every pixel

Dib Picture(int bits) {
  switch (bits) {
    case 1: return CheckerDib1(kW, kH);
    case 4: {
      Dib d =
          MakeDib(kW, kH, 4,
                  {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF});
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) SetPixel(d, x, y, std::uint32_t(x * 3 + y) % 16);
      return d;
    }
    case 8: return IndexDib8(kW, kH, 200);
    default: return GradientDib24(kW, kH);
  }
}

std::uint32_t GreyOf(std::uint32_t rgb) {
  std::uint32_t g = (77 * (rgb >> 16 & 255) + 151 * (rgb >> 8 & 255) + 28 * (rgb & 255)) >> 8;
  return g << 16 | g << 8 | g;
}

// The picture as Ghostscript must render it: its colours, or their greys.
Dib Rendered(const Dib& source, bool grey) {
  auto h = source.header();
  Dib out = MakeDib(h.biWidth, h.biHeight, 24);
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      std::uint32_t c = source.rgb(x, y);
      SetPixel(out, x, y, grey ? GreyOf(c) : c);
    }
  return out;
}

std::string Text(const std::string& path) {
  auto b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// Reads an EPS held in `text` from memory.
short ReadText(std::string text, Dib& dib, short bits = 24, short show = 0) {
  return readepsfiledibstream(text.data(), int(text.size()), bits, 0, dib.out(), 0, nullptr, show);
}

// A small level-2 grey EPS whose data are `data`.
std::string GreyEps(int w, int h, const std::string& data) {
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n%%LanguageLevel: 2\r\n/ConvEpsX      " + std::to_string(w) +
         " def\r\n/ConvEpsY      " + std::to_string(h) +
         " def\r\n/DeviceGray setcolorspace\r\n  /DataSource currentfile /ASCIIHexDecode "
         "filter\r\n>>\r\nimage\r\n" +
         data + "\r\n> % EOD\r\n%%EOF\r\n";
}

// Files the system's temporary folder holds whose names start with "tif".
std::vector<std::string> TempTifs() {
  char dir[MAX_PATH] = {};
  GetTempPathA(sizeof dir, dir);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  std::string pattern(dir);
  pattern.append("tif*");
  HANDLE h = FindFirstFileA(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.emplace_back(found.cFileName);
  while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}
std::uint32_t Le32At(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::vector<int> seen;
short KOVA_CALLBACK Stop(int percent, int) {
  seen.push_back(percent);
  return 0;
}

}  // namespace

TEST(EpsWrite, EveryFormRendersInGhostscript) {
  for (int level : {1, 2})
    for (int compression : {1, 2})
      for (int grey : {0, 1})
        for (int bits : {1, 4, 8, 24}) {
          Dib pic = Picture(bits);
          std::string name = "eps-l" + std::to_string(level) +
                             (compression == 2 ? "-lzw" : "-hex") + (grey ? "-grey-" : "-colour-") +
                             std::to_string(bits) + ".eps";
          std::string path = Written(name);
          ASSERT_EQ(writeepsfiledib(path.c_str(), short(bits), short(level), 0, short(grey),
                                    short(compression), 0, pic.get(), 0, nullptr, 0),
                    KOVA_OK)
              << name;
          ExpectPeerReads(path, Rendered(pic, grey),
                          compression == 2 && level == 2 ? "eps-lzw-strict" : "ghostscript");
          std::string text = Text(path);
          EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u) << name;
          EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n") << name;
          EXPECT_EQ(text.find("%%LanguageLevel: 2") != std::string::npos, level == 2) << name;
          EXPECT_EQ(text.find("%%Extensions: CMYK") != std::string::npos, level == 1 && !grey)
              << name;

          // Hex data read back at the depth written; LZW data are refused,
          // but a level-1 LZW file is still told by the information
          // functions, which decode nothing (a level-2 one names no depth
          // that they know).
          short w = 0, h = 0, b = 0, c = 0, r = 0;
          short info = getepsinfo(path.c_str(), &w, &h, &b, &c, &r);
          int depth = grey ? 8 : level == 1 ? 24 : bits;
          Dib back;
          short read = readepsfiledib(path.c_str(), short(depth), 0, back.out(), 0, nullptr, 0);
          char format[5] = {}, compressionText[20] = {};
          short fw, fh, fb, fp, fc;
          short probed =
              fileinfo(path.c_str(), format, &fw, &fh, &fb, &fp, &fc, compressionText, 0);
          if (compression == 2 && level == 2) {
            EXPECT_EQ(info, 0) << name;
            EXPECT_EQ(probed, KOVA_FAIL) << name;
            EXPECT_EQ(read, KOVA_FAIL) << name;
            continue;
          }
          EXPECT_EQ(info, 1) << name;
          EXPECT_EQ(w, kW);
          EXPECT_EQ(h, kH);
          EXPECT_EQ(b, depth) << name;
          EXPECT_EQ(c, depth == 24 ? 0 : 1 << depth) << name;
          EXPECT_EQ(probed, KOVA_OK) << name;
          EXPECT_STREQ(format, "EPS") << name;
          EXPECT_EQ(fw, kW) << name;
          EXPECT_EQ(fb, depth) << name;
          if (compression == 2) {
            EXPECT_EQ(read, KOVA_FAIL) << name;
            continue;
          }
          ASSERT_EQ(read, KOVA_OK) << name;
          EXPECT_EQ(back.header().biBitCount, depth) << name;
          EXPECT_EQ(back.header().biXPelsPerMeter, 2953);
          Dib want = Rendered(pic, grey);
          int wrong = 0;
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += back.rgb(x, y) != want.rgb(x, y);
          EXPECT_EQ(wrong, 0) << name;
        }
}

TEST(EpsWrite, LayoutNumbersAndPalette) {
  Dib pic = MakeDib(101, 50, 8, {0xFF0000, 0x00FF00});
  std::string path = Written("eps-layout.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 8, 2, 0, 0, 1, 1, pic.get(), 0, nullptr, 0), KOVA_OK);
  std::string t = Text(path);
  EXPECT_NE(t.find("%%BoundingBox: 36 36 86 61\r\n"), std::string::npos);
  EXPECT_NE(t.find("/ConvEpsX      101 def\r\n/ConvEpsY      50 def\r\n/ConvEpsWidth  50 def\r\n"
                   "/ConvEpsHeight 25 def\r\n"),
            std::string::npos);
  EXPECT_NE(t.find("%%Creator: PVEPSXX.DLL V1.0 Quorvel EPS export\r\n"), std::string::npos);
  EXPECT_NE(t.find("%%Title: " + path + "\r\n"), std::string::npos);
  // 256 entries, those beyond the two colours black.
  EXPECT_NE(t.find("[/Indexed /DeviceRGB 255 <\r\nFF000000FF00000000"), std::string::npos);
  EXPECT_NE(t.find("% Rahmen\r\n0.5 setlinewidth\r\n"), std::string::npos);

  // Pixels follow a short colour table; an index beyond it is black.
  Dib shortTable = MakeDib(20, 10, 8, {0xFF0000, 0x00FF00}, true);
  for (int x = 0; x < 20; ++x) SetPixel(shortTable, x, 3, std::uint32_t(x % 3));
  std::string evenPath = Written("eps-short-table.eps");
  ASSERT_EQ(writeepsfiledib(evenPath.c_str(), 8, 2, 0, 0, 2, 0, shortTable.get(), 0, nullptr, 0),
            KOVA_OK);
  ExpectPeerReads(evenPath, Rendered(shortTable, false), "ghostscript");
}

// The size a 1-byte block reaches when `text` is written into it line by
// line (every line is one write), growing by 32 KB where a write passes
// its end, or by the write itself when that is larger.
std::size_t SteppedSize(const std::string& text) {
  std::size_t size = 1, pos = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    std::size_t n = (end == std::string::npos ? text.size() : end + 2) - start;
    if (n > size - pos) size += n <= 32768 ? 32768 : n;
    pos += n;
    start += n;
  }
  return size;
}

TEST(EpsWrite, StreamGrowsTheCallersBlockInTheWritersSteps) {
  // Small writes grow the block by 32 KB; a row of 7000 pixels is one
  // write of 42002 bytes, which grows it by exactly that.
  for (auto [w, h] : {std::pair{kW, kH}, std::pair{200, 300}, std::pair{7000, 3}}) {
    Dib big = GradientDib24(w, h);
    HGLOBAL grown = GlobalAlloc(GMEM_MOVEABLE, 1);
    char* at = static_cast<char*>(GlobalLock(grown));
    ASSERT_EQ(writeepsfiledibstream(at, 1, 24, 2, 0, 0, 1, 0, big.get(), 0, nullptr, 0), KOVA_OK);
    GlobalUnlock(grown);  // the block stays locked once, as the caller left it
    EXPECT_EQ(GlobalFlags(grown) & GMEM_LOCKCOUNT, 0u) << w;
    char* q = static_cast<char*>(GlobalLock(grown));
    std::string text(q, std::strlen(q));
    GlobalUnlock(grown);
    EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n") << w;
    EXPECT_EQ(GlobalSize(grown), SteppedSize(text)) << w;
    GlobalFree(grown);
  }
  EXPECT_EQ(SteppedSize(std::string(42000, 'x') + "\r\n"), 1u + 42002u);

  Dib pic = GradientDib24(kW, kH);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1);
  char* p = static_cast<char*>(GlobalLock(block));
  ASSERT_EQ(writeepsfiledibstream(p, 1, 24, 2, 0, 0, 1, 0, pic.get(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(GlobalSize(block), 1u + 32768u);
  char* q = static_cast<char*>(GlobalLock(block));
  std::string text(q, std::strlen(q));
  GlobalUnlock(block);
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%Title: \r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
  Dib back;
  EXPECT_EQ(readepsfiledibstream(q, int(text.size()), 24, 0, back.out(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(back.rgb(5, 7), pic.rgb(5, 7));
  GlobalUnlock(block);
  GlobalFree(block);

  EXPECT_EQ(writeepsfiledibstream(nullptr, 10, 24, 2, 0, 0, 1, 0, pic.get(), 0, nullptr, 0),
            KOVA_FAIL);
  short w, h, b, c, r;
  EXPECT_EQ(getepsinfostream(nullptr, 10, &w, &h, &b, &c, &r), KOVA_FAIL);
  EXPECT_EQ(getepsinfostream(q, 0, &w, &h, &b, &c, &r), KOVA_FAIL);
}

TEST(EpsWrite, BadArgumentsLeaveTheTargetAlone) {
  std::string path = Written("eps-untouched.eps");
  WriteFileBytes(path, {'k', 'e', 'e', 'p'});
  Dib sixteen = MakeDib(4, 4, 16);
  // A 12-byte header (width, height, planes and depth in 16 bits) and its
  // two-entry table of triples.
  Dib core(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12 + 6 + 16));
  {
    auto* p = static_cast<std::uint8_t*>(GlobalLock(core.get()));
    const std::uint8_t head[] = {12, 0, 0, 0, 4, 0, 4, 0, 1, 0, 1, 0};
    std::memcpy(p, head, sizeof head);
    GlobalUnlock(core.get());
  }
  struct Case {
    HGLOBAL dib;
    short bits;
    const char* message;  // null: none
  };
  const Case cases[] = {{sixteen.get(), 16, "Failure to write EPS data!"},
                        {core.get(), 1, "OS/2 Bitmap!"},
                        {core.get(), 8, "OS/2 Bitmap!"},
                        {nullptr, 8, nullptr}};
  for (const Case& c : cases) {
    MessageBoxWatcher boxes;
    EXPECT_EQ(writeepsfiledib(path.c_str(), c.bits, 2, 0, 0, 1, 0, c.dib, 0, nullptr, 1),
              KOVA_FAIL);
    EXPECT_EQ(Text(path), "keep");
    auto shown = boxes.seen();
    ASSERT_EQ(shown.size(), c.message ? 1u : 0u) << (c.message ? c.message : "no box");
    if (c.message) {
      EXPECT_EQ(shown[0].text, c.message);
      EXPECT_EQ(shown[0].caption, "PVEPSXX.DLL");
    }
  }
}

// What a memory writer left in its block: the PostScript text, and with a
// DOS header everything up to the end of the preview it names.
std::string BlockText(HGLOBAL block) {
  const char* p = static_cast<const char*>(GlobalLock(block));
  std::string t(p, GlobalSize(block));
  GlobalUnlock(block);
  if (Le32At(t, 0) != 0xC6D3D0C5u) return t.substr(0, std::strlen(t.c_str()));
  std::size_t end = std::size_t(Le32At(t, 4)) + Le32At(t, 8);
  if (Le32At(t, 20) != 0) end = std::size_t(Le32At(t, 20)) + Le32At(t, 24);
  return t.substr(0, end);
}

TEST(EpsWrite, ACancelEndsTheDataButTheDocumentIsWholeAndAFileKeepsItsOldBytes) {
  // Hex and LZW, level 1 and 2, with and without a preview: in memory the
  // rest of the layout, the preview and the final header still follow; the
  // write fails, and a file written over stays as it was.
  Dib pic = GradientDib24(kW, 40);
  for (int compression : {1, 2})
    for (int level : {1, 2})
      for (int preview : {0, 4}) {
        std::string name = "eps-cancel-" + std::to_string(compression) + "-" +
                           std::to_string(level) + "-" + std::to_string(preview) + ".eps";
        std::string path = Written(name);
        WriteFileBytes(path, {'k', 'e', 'e', 'p'});
        seen.clear();
        // The message once; a box costs the watcher seconds.
        bool show = compression == 2 && level == 2 && preview == 4;
        MessageBoxWatcher boxes;
        EXPECT_EQ(writeepsfiledib(path.c_str(), 24, short(level), short(preview), 0,
                                  short(compression), 1, pic.get(), 0, Stop, short(show)),
                  KOVA_FAIL)
            << name;
        EXPECT_EQ(seen.size(), 1u) << name;
        auto shown = boxes.seen();
        ASSERT_EQ(shown.size(), show ? 1u : 0u) << name;
        if (show) {
          EXPECT_EQ(shown[0].text, "Failure to write EPS data!");
        }
        EXPECT_EQ(Text(path), "keep") << name;

        seen.clear();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
        char* into = static_cast<char*>(GlobalLock(block));
        EXPECT_EQ(writeepsfiledibstream(into, 1, 24, short(level), short(preview), 0,
                                        short(compression), 1, pic.get(), 0, Stop, 0),
                  KOVA_FAIL)
            << name;
        GlobalUnlock(block);
        EXPECT_EQ(seen.size(), 1u) << name;
        std::string t = BlockText(block);
        GlobalFree(block);
        std::size_t ps = preview ? 30 : 0;
        std::size_t end = t.find("%%EOF\r\n");
        ASSERT_NE(end, std::string::npos) << name;
        EXPECT_EQ(t.substr(ps, 23), "%!PS-Adobe-3.0 EPSF-3.0") << name;
        EXPECT_EQ(t.find("> % EOD\r\nConvEpsObj restore") != std::string::npos,
                  level == 2 && compression == 1)
            << name;
        EXPECT_NE(t.find("closepath\r\nstroke\r\n\r\nshowpage\r\n\r\n%%EOF"), std::string::npos)
            << name;
        if (preview) {
          EXPECT_EQ(Le32At(t, 8), end + 7 - 30) << name;  // the PostScript length
          EXPECT_EQ(Le32At(t, 20), end + 7) << name;      // the preview follows it
          EXPECT_EQ(Le32At(t, 24), t.size() - end - 7) << name;
          EXPECT_EQ(t.substr(end + 7, 4), std::string("II*\0", 4)) << name;
        } else {
          EXPECT_EQ(end + 7, t.size()) << name;
        }
      }
}

TEST(EpsWrite, RunLengthDibsAreExpandedFirst) {
  Dib rle;
  ASSERT_EQ(rdbmpfiledib(Fixture("bmp-8-rle.bmp").c_str(), 0, 0, rle.out(), nullptr, 0, nullptr, 0),
            KOVA_OK);
  ASSERT_EQ(rle.header().biCompression, DWORD(BI_RLE8));
  std::string path = Written("eps-rle8.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 8, 2, 0, 0, 1, 0, rle.get(), 0, nullptr, 0), KOVA_OK);
  Dib back;
  ASSERT_EQ(readepsfiledib(path.c_str(), 8, 0, back.out(), 0, nullptr, 0), KOVA_OK);
  auto want = FixtureRgb("bmp-8-rle.rgb");
  auto h = back.header();
  ASSERT_EQ(want.size(), std::size_t(h.biWidth) * h.biHeight * 3);
  int wrong = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = &want[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      wrong += back.rgb(x, y) != (std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_EQ(wrong, 0);

  // Hostile runs: past the row, deltas past the picture, a literal past the
  // block. Written without harm, nothing outside the bitmap.
  Dib bad = MakeDib(4, 2, 8, {0xFFFFFF, 0xFF0000});
  {
    auto* base = static_cast<std::uint8_t*>(GlobalLock(bad.get()));
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(base);
    hd->biCompression = BI_RLE8;
    std::uint8_t* d = base + 40 + 256 * 4;
    const std::uint8_t runs[] = {255, 1, 0, 2, 200, 200, 3, 1, 0, 0, 0, 250, 1, 1};
    std::memcpy(d, runs, sizeof runs);
    hd->biSizeImage = sizeof runs;
    GlobalUnlock(bad.get());
  }
  std::string badPath = Written("eps-rle-hostile.eps");
  ASSERT_EQ(writeepsfiledib(badPath.c_str(), 8, 2, 0, 0, 1, 0, bad.get(), 0, nullptr, 0), KOVA_OK);
  Dib badBack;
  ASSERT_EQ(readepsfiledib(badPath.c_str(), 8, 0, badBack.out(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(badBack.pixel(0, 0), 1u);  // the first run, cut at the row's end
  EXPECT_EQ(badBack.pixel(3, 0), 1u);
  EXPECT_EQ(badBack.pixel(0, 1), 0u);
}

TEST(EpsRead, DamagedFilesFailWithTheirMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  std::string dos(30, '\0');
  const std::uint8_t magic[] = {0xC5, 0xD0, 0xD3, 0xC6, 30, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  std::memcpy(dos.data(), magic, sizeof magic);
  const Case cases[] = {
      {GreyEps(4, 2, "00112233\r\n4455"), "Failure to decode EPS data!"},  // data end early
      {GreyEps(4, 2, "00112233\r\n44556677").replace(0, 2, "XY"),
       "Cannot determine EPS data type!"},
      {dos + "%!PS", "Failed to read EPS data!"},  // a PostScript length beyond the file
      {"%!PS\r\n/ConvEpsX 4 def\r\n/ConvEpsY 2 def\r\n/LZWDecode filter\r\nimage\r\n00",
       "Cannot interpret LZW encoded data!"},  // level 1 with LZW
      {"%!PS\r\n%%LanguageLevel: 2\r\n/ConvEpsX 2 def\r\n/ConvEpsY 1 def\r\n[/Indexed "
       "/DeviceRGB 15 <\r\nFF0000\r\n>\r\n/ASCIIHexDecode\r\nimage\r\n01",
       "Failure to decode EPS data!"},  // a palette that ends early
      // A negative size is none, and is not replaced by the screen's.
      {GreyEps(-4, 2, "00"), "Failure to aquire image dimensions!"},
      {"%!PS-Adobe-3.0\r\n%ImageData: 3 -2 8 1 0 1 1 \"b\"\r\nb\r\n00\r\n",
       "Failure to aquire image dimensions!"},
      // A size beyond 32767 is taken; data that do not fill it fail, before
      // a picture of 1.8 GB is made.
      {GreyEps(60000, 30000, "00"), "Failure to decode EPS data!"},
  };
  for (const Case& c : cases) {
    MessageBoxWatcher boxes;
    Dib dib;
    EXPECT_EQ(ReadText(c.text, dib, 8, 1), KOVA_FAIL) << c.message;
    EXPECT_FALSE(dib);
    auto shown = boxes.seen();
    ASSERT_EQ(shown.size(), 1u) << c.message;
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].caption, "PVEPSXX.DLL");
  }
  short w, h, b, cl, r;
  std::string missing = Written("no-such.eps");
  {
    MessageBoxWatcher boxes;
    Dib dib;
    EXPECT_EQ(readepsfiledib(missing.c_str(), 8, 0, dib.out(), 0, nullptr, 1), KOVA_FAIL);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "EPS-File does not exist!");
  }
  EXPECT_EQ(getepsinfo(missing.c_str(), &w, &h, &b, &cl, &r), -1);
  EXPECT_FALSE(FileExists(missing));
  std::string other = GreyEps(4, 2, "").replace(0, 2, "XY");
  EXPECT_EQ(getepsinfostream(other.data(), int(other.size()), &w, &h, &b, &cl, &r), -1);
  EXPECT_EQ(w, -1);
}

TEST(EpsRead, OnlyTheFilterInFrontOfTheDataDecidesOnLzw) {
  // A prolog that names the LZW filter, data behind the hex filter: read.
  std::string prolog =
      "%!PS-Adobe-3.0 EPSF-3.0\r\n%%LanguageLevel: 2\r\n%%BeginProlog\r\n/lzw? { /LZWDecode "
      "resourcestatus } bind def\r\n%%EndProlog\r\n";
  std::string hex = GreyEps(2, 1, "40C0");
  hex.insert(hex.find("/ConvEpsX"), prolog.substr(prolog.find("%%BeginProlog")));
  Dib dib;
  MessageBoxWatcher boxes;
  ASSERT_EQ(ReadText(hex, dib, 8, 1), KOVA_OK);
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_EQ(dib.pixel(0, 0), 0x40u);
  EXPECT_EQ(dib.pixel(1, 0), 0xC0u);
  // The other way round: the LZW filter is the data's, the hex one only
  // named before it.
  std::string lzw = hex;
  lzw.replace(lzw.find("/LZWDecode"), 10, "/ASCIIHexDecode");
  lzw.replace(lzw.rfind("/ASCIIHexDecode"), 15, "/LZWDecode");
  Dib none;
  EXPECT_EQ(ReadText(lzw, none, 8, 1), KOVA_FAIL);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, "Cannot interpret LZW encoded data!");
  short w, h, b, c, r;
  EXPECT_EQ(getepsinfostream(lzw.data(), int(lzw.size()), &w, &h, &b, &c, &r), 1);
  EXPECT_EQ(w, 2);
}

TEST(EpsRead, KeysAndDataAcrossTheReadersPiecesAreFound) {
  // A comment in front moves the keys, the search word and the data over
  // the places where the text is read in pieces (every 64 KB, a key's value
  // taken from up to 512 bytes after it): "/ConvEpsX" starts at 48 + pad.
  for (int pad : {65000, 65480, 65485, 65488, 65490, 65995, 66000, 66005, 131000}) {
    std::string text = GreyEps(4, 2, "00112233\r\n44556677");
    std::string comment(std::size_t(pad) + 3, 'x');
    comment.front() = '%';
    comment.replace(comment.size() - 2, 2, "\r\n");
    text.insert(text.find("/ConvEpsX"), comment);
    Dib dib;
    ASSERT_EQ(ReadText(text, dib, 8), KOVA_OK) << pad;
    EXPECT_EQ(dib.pixel(0, 0), 0x00u) << pad;
    EXPECT_EQ(dib.pixel(3, 1), 0x77u) << pad;
    short w = 0, h = 0, b = 0, c = 0, r = 0;
    EXPECT_EQ(getepsinfostream(text.data(), int(text.size()), &w, &h, &b, &c, &r), 1) << pad;
    EXPECT_EQ(w, 4) << pad;
    EXPECT_EQ(h, 2) << pad;
  }
}

TEST(EpsRead, ALargeFileIsToldFromTheTextInFrontOfItsData) {
  // 1.6 GB (sparse: zeros after the picture's data, which end the text):
  // more than an ordinary process could hold, told and read all the same.
  std::string path = Written("eps-large.eps");
  std::string text = GreyEps(4, 2, "00112233\r\n44556677");
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = 1600LL << 20;
  EXPECT_TRUE(SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f));
  CloseHandle(f);
  short w = 0, h = 0, b = 0, c = 0, r = 0;
  EXPECT_EQ(getepsinfo(path.c_str(), &w, &h, &b, &c, &r), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(b, 8);
  Dib dib;
  ASSERT_EQ(readepsfiledib(path.c_str(), 8, 0, dib.out(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(dib.pixel(3, 1), 0x77u);
  DeleteFileA(path.c_str());
}

TEST(EpsRead, SizesBeyond32767AreReadButNotToldIn16Bits) {
  // 33000 x 2 from the size keys, 2 x 40000 from an "%ImageData:" comment.
  std::string wideRows(33000 * 2, 'A');
  wideRows.replace(0, 2, "01");
  wideRows.append("\r\n").append(std::string(33000 * 2 - 2, 'B')).append("02");
  std::string tall = "%!PS-Adobe-3.0\r\n%ImageData: 2 40000 8 1 0 1 1 \"b\"\r\nb\r\n";
  for (int y = 0; y < 40000; ++y) tall.append(y == 39999 ? "0304\r\n" : "CCCC\r\n");
  struct Case {
    std::string text;
    int width, height;
    int x, y;
    std::uint8_t value;  // at (x, y), y counted from the first data row
  };
  const Case cases[] = {{GreyEps(33000, 2, wideRows), 33000, 2, 32999, 1, 0x02},
                        {tall, 2, 40000, 1, 39999, 0x04}};
  for (const Case& c : cases) {
    Dib dib;
    ASSERT_EQ(ReadText(c.text, dib, 8), KOVA_OK) << c.width;
    EXPECT_EQ(dib.header().biWidth, c.width);
    EXPECT_EQ(dib.header().biHeight, c.height);
    EXPECT_EQ(dib.pixel(0, 0), c.width == 2 ? 0xCCu : 0x01u);
    EXPECT_EQ(dib.pixel(c.x, c.y), c.value);
    short w, h, b, cl, r;
    std::string text = c.text;
    EXPECT_EQ(getepsinfostream(text.data(), int(text.size()), &w, &h, &b, &cl, &r), 0);
    EXPECT_EQ(w, -1);
    // Image information still names the file EPS, its size unknown.
    std::string path = Written("eps-" + std::to_string(c.width) + "-wide.eps");
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    char format[5] = {}, compression[20] = {};
    short fw, fh, fb, fp, fc;
    EXPECT_EQ(fileinfo(path.c_str(), format, &fw, &fh, &fb, &fp, &fc, compression, 0), KOVA_FAIL);
    EXPECT_STREQ(format, "EPS");
    EXPECT_EQ(fw, -1);
    EXPECT_EQ(fh, -1);
    EXPECT_EQ(fb, 8);
  }
}

TEST(EpsRead, WhiteSpaceInsideRowsAndImageDataComments) {
  Dib dib;
  ASSERT_EQ(ReadText(GreyEps(4, 2, "00 11\t22\r\n33\r\n4 4556677"), dib, 8), KOVA_OK);
  EXPECT_EQ(dib.pixel(0, 0), 0x00u);
  EXPECT_EQ(dib.pixel(3, 0), 0x33u);
  EXPECT_EQ(dib.pixel(0, 1), 0x44u);
  EXPECT_EQ(dib.pixel(3, 1), 0x77u);

  // No size keys: the "%ImageData:" comment gives the size and the word
  // after which the data begin.
  std::string t =
      "%!PS-Adobe-3.0\r\n%ImageData: 3 1 8 1 0 1 1 \"beginimage\"\r\nimage beginimage "
      "image\r\nbeginimage\r\nA0B0C0\r\n";
  seen.clear();
  Dib d2;
  ASSERT_EQ(ReadText(t, d2, 8), KOVA_OK);
  EXPECT_EQ(d2.header().biWidth, 3);
  EXPECT_EQ(d2.pixel(0, 0), 0xA0u);
  EXPECT_EQ(d2.pixel(2, 0), 0xC0u);
}

TEST(EpsWrite, LzwCrossesTableResetsAndLongRuns) {
  // Noise fills the code table many times over; a flat picture makes one
  // long run; widths 1 to 9 let the last code end anywhere in a byte.
  Dib noise = MakeDib(128, 64, 24);
  std::uint32_t seed = 12345;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      seed = seed * 1103515245 + 12345;
      SetPixel(noise, x, y, seed >> 8 & 0xFFFFFF);
    }
  std::string path = Written("eps-lzw-noise.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 24, 2, 0, 0, 2, 0, noise.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, noise, "eps-lzw-strict");
  Dib flat = MakeDib(200, 100, 24);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) SetPixel(flat, x, y, 0x336699);
  path = Written("eps-lzw-flat.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 24, 1, 0, 0, 2, 0, flat.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, flat, "ghostscript");
  for (int w = 2; w <= 18; w += 2) {
    Dib small = MakeDib(w, 2, 8, {0x000000, 0xFFFFFF, 0x808080});
    for (int x = 0; x < w; ++x) SetPixel(small, x, 1, std::uint32_t(x % 3));
    path = Written(std::string("eps-lzw-w").append(std::to_string(w)).append(".eps"));
    ASSERT_EQ(writeepsfiledib(path.c_str(), 8, 2, 0, 0, 2, 0, small.get(), 0, nullptr, 0), KOVA_OK);
    ExpectPeerReads(path, Rendered(small, false), "eps-lzw-strict");
  }
  // Rows 0..127 and 123..250: the last code leaves the filter's table one
  // entry short of 511, so the end code must already take 10 bits.
  Dib edge = IndexDib8(128, 2, 256);
  for (int x = 0; x < 128; ++x) {
    SetPixel(edge, x, 0, std::uint32_t(x));
    SetPixel(edge, x, 1, std::uint32_t(123 + x));
  }
  path = Written("eps-lzw-end-width.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 8, 2, 0, 0, 2, 0, edge.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(path, Rendered(edge, false), "eps-lzw-strict");
}

TEST(EpsPreview, UnknownKindKeepsThePostScriptAndLeavesNoTemporaryFile) {
  auto before = TempTifs();
  Dib pic = GradientDib24(kW, kH);
  // The write fails: a file written over keeps its old bytes.
  std::string path = Written("eps-preview-5.eps");
  WriteFileBytes(path, {'k', 'e', 'e', 'p'});
  {
    MessageBoxWatcher boxes;
    EXPECT_EQ(writeepsfiledib(path.c_str(), 24, 2, 5, 0, 1, 0, pic.get(), 0, nullptr, 1),
              KOVA_FAIL);
    auto shown = boxes.seen();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unknown preview size!");
  }
  EXPECT_EQ(Text(path), "keep");
  EXPECT_EQ(TempTifs(), before);
  // In memory the PostScript is complete behind a header without a preview.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
  char* into = static_cast<char*>(GlobalLock(block));
  EXPECT_EQ(writeepsfiledibstream(into, 1, 24, 2, 5, 0, 1, 0, pic.get(), 0, nullptr, 0), KOVA_FAIL);
  GlobalUnlock(block);
  std::string t = BlockText(block);
  GlobalFree(block);
  ASSERT_GT(t.size(), 30u);
  EXPECT_EQ(Le32At(t, 0), 0xC6D3D0C5u);
  EXPECT_EQ(Le32At(t, 4), 30u);
  EXPECT_EQ(Le32At(t, 8), t.size() - 30);  // the PostScript, complete
  EXPECT_EQ(Le32At(t, 20), 0u);
  EXPECT_EQ(Le32At(t, 24), 0u);
  EXPECT_EQ(t.substr(30, 23), "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(t.substr(t.size() - 7), "%%EOF\r\n");
  EXPECT_EQ(TempTifs(), before);
  // The reader takes the PostScript behind the header.
  Dib back;
  ASSERT_EQ(ReadText(t, back), KOVA_OK);
  EXPECT_EQ(back.rgb(3, 4), pic.rgb(3, 4));
  std::string kept = Written("eps-preview-5-memory.eps");
  WriteFileBytes(kept, std::vector<std::uint8_t>(t.begin(), t.end()));
  ExpectPeerReads(kept, pic, "ghostscript");
}

TEST(EpsPreview, EachKindEmbedsATiffThatLibtiffReads) {
  auto before = TempTifs();
  Dib colour = GradientDib24(kW, kH);
  Dib indexed = IndexDib8(kW, kH, 200);
  Dib four = Picture(4);
  Dib oneBit(DIB24To1(colour.get()));
  ASSERT_TRUE(oneBit);
  struct Case {
    int kind;
    const Dib& picture;
    const Dib& preview;  // what the TIFF must hold
    int bits;
  };
  // Kinds 3 and 4 keep the source's depth, whatever the screen's is.
  const Case cases[] = {{1, colour, oneBit, 1},   {2, colour, oneBit, 1}, {3, colour, colour, 24},
                        {3, indexed, indexed, 8}, {3, four, four, 4},     {4, indexed, indexed, 8}};
  for (const Case& c : cases) {
    std::string path = Written(std::string("eps-preview-")
                                   .append(std::to_string(c.kind))
                                   .append("-")
                                   .append(std::to_string(c.bits))
                                   .append(".eps"));
    ASSERT_EQ(writeepsfiledib(path.c_str(), short(c.picture.header().biBitCount), 2, short(c.kind),
                              0, 1, 0, c.picture.get(), 0, nullptr, 0),
              KOVA_OK)
        << c.kind;
    std::string t = Text(path);
    std::uint32_t psLength = Le32At(t, 8), offset = Le32At(t, 20), length = Le32At(t, 24);
    EXPECT_EQ(offset, 30 + psLength) << c.kind;
    EXPECT_EQ(std::size_t(offset) + length, t.size()) << c.kind;
    ASSERT_GT(length, 8u);
    EXPECT_EQ(t.substr(offset, 4), std::string("II*\0", 4)) << c.kind;
    EXPECT_EQ(t.substr(offset - 7, 7), "%%EOF\r\n") << c.kind;
    // A palette preview of the screen's colours is the TIFF writer's
    // reduction of them: close to the picture's colours, not exact.
    int tolerance = c.kind == 3 && c.bits < 24 ? 8 : 0;
    ExpectPeerReads(path, c.preview, ("eps-preview-" + std::to_string(c.bits)).c_str(), tolerance);
    // The PostScript is whole as well.
    std::string ps = Written(std::string("eps-preview-ps-")
                                 .append(std::to_string(c.kind))
                                 .append("-")
                                 .append(std::to_string(c.bits))
                                 .append(".eps"));
    WriteFileBytes(ps, std::vector<std::uint8_t>(t.begin() + 30, t.begin() + offset));
    ExpectPeerReads(ps, Rendered(c.picture, false), "ghostscript");
  }
  EXPECT_EQ(TempTifs(), before);
}

TEST(EpsBitmaps, BitmapVariantsGoThroughTheDibRoads) {
  Dib pic = GradientDib24(kW, kH);
  std::string path = Written("eps-from-bitmap.eps");
  ASSERT_EQ(writeepsfiledib(path.c_str(), 24, 2, 0, 0, 1, 0, pic.get(), 0, nullptr, 0), KOVA_OK);
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(readepsfile(path.c_str(), 24, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK);
  ASSERT_NE(bitmap, nullptr);
  std::string again = Written("eps-from-bitmap-again.eps");
  EXPECT_EQ(writeepsfile(again.c_str(), 24, 1, 0, 0, 1, 0, bitmap, palette, 0, nullptr, 0),
            KOVA_OK);
  ExpectPeerReads(again, pic, "ghostscript");
  DeleteObject(bitmap);
  if (palette != nullptr) DeleteObject(palette);
  EXPECT_EQ(readepsfile(path.c_str(), 24, 0, nullptr, &palette, 0, nullptr, 0), KOVA_FAIL);
  // Bits 0 reads a grey copy.
  Dib grey;
  ASSERT_EQ(readepsfiledib(path.c_str(), 0, 0, grey.out(), 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(grey.header().biBitCount, 8);
}
