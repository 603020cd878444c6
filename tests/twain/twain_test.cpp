// Scanning through the exports, against the scripted source manager in the
// prefix's Windows directory and a real host window with its message loop.
// The manager and the host window write one shared timeline: the triplets in
// the order they arrive and the window messages between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/message_boxes.h"
#include "support/process_use.h"
#include "twain/scan_host.h"
#include "twain/scripted_image.h"

using namespace kova::test;

namespace {

std::string ManagerPath() { return WindowsDir() + "\\TWAIN_32.DLL"; }

// Gives the scripted manager its script and starts an empty timeline.
void Script(const std::string& text) { StartTimeline(text, "KOVA_DSM_SCRIPT", "KOVA_DSM_LOG"); }

// Every scan must end with everything closed, and no triplet may have been
// sent in a state that does not take it.
void ExpectClosedCleanly(const std::vector<std::string>& lines) {
  EXPECT_FALSE(Contains(lines, "refused")) << Joined(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "state 1") << Joined(lines);
  EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr) << "the manager is still loaded";
}

std::vector<int> progressSeen;
short KOVA_CALLBACK Record(int percent, int) {
  progressSeen.push_back(percent);
  return 1;
}

// The full scans' arguments, with a table of the cases below.
struct Full {
  HWND window = nullptr;
  short language = 0, country = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  short resolution = 0, bits = 0, dither = 0, brightness = 0, contrast = 0, pages = 1;
  short pixelType = 0;
  unsigned char flags = 0;
};

short ScanDib(const Full& a, HGLOBAL* dib, KOVA_TWAIN_DIB_CALLBACK callback = nullptr,
              KOVA_PROGRESS progress = nullptr) {
  return twain_nu_dib(a.window, a.language, a.country, a.left, a.top, a.right, a.bottom,
                      a.resolution, a.bits, a.dither, a.brightness, a.contrast, a.pages,
                      a.pixelType, a.flags, dib, callback, progress, 77, 0);
}

}  // namespace

TEST(TwainOneShot, DibScanDeliversTheScriptedPixelsWithTheStatedTimeline) {
  Host host;
  Script("pages 24\n");
  Dib dib;
  ASSERT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  ExpectPage(dib, 0, 24, 24, "scan");
  EXPECT_EQ(dib.header().biXPelsPerMeter, kScriptedPelsPerMeter);  // as the source made it
  auto lines = Timeline();
  std::vector<std::string> want = {
      "state 2",
      "PARENT/OPENDSM (manager) parent=Scan Host app=App lang=13 country=1 info=V 6.0 "
      "protocol=1.8 -> 0",
      "state 3",
      "IDENTITY/OPENDS (manager) -> 0",
      "state 4",
      "CAPABILITY/SET cap=0x0001 contype=5 type=1 item=0x0001 -> 0",
      "CAPABILITY/SET cap=0x1101 contype=5 type=7 item=0x0000 -> 0",
      "CAPABILITY/SET cap=0x1103 contype=5 type=7 item=0x0000 -> 0",
      "CAPABILITY/SET cap=0x0103 contype=5 type=4 item=0x0000 -> 0",
      "USERINTERFACE/ENABLEDS showui=2 parent=Scan Host -> 0",
      "state 5",
      "EVENT/PROCESSEVENT XFERREADY -> 4",
      "CAPABILITY/GET cap=0x1118 -> 1",
      "IMAGE IMAGENATIVEXFER/GET page=1 ok -> 6",
      "image bits=24 disabled",
      "PENDINGXFERS/ENDXFER count=0 -> 0",
      "USERINTERFACE/DISABLEDS -> 0",
      "state 4",
      "IDENTITY/CLOSEDS (manager) -> 0",
      "state 3",
      "PARENT/CLOSEDSM (manager) app=App -> 0",
      "state 2",
      "state 1",
  };
  EXPECT_EQ(lines, want) << Joined(lines);
  EXPECT_TRUE(IsWindowEnabled(host.window));
  ExpectClosedCleanly(lines);
}

TEST(TwainOneShot, BitmapScanMapsBitsFiveAndNineAndConvertsTheDepth) {
  Host host;
  struct Case {
    const char* script;
    short bits;
    int sourceBits, paletteEntries;
  };
  // 9 is read as 8 and 5 as 4: an 8-bit page stays 8 bits, a 4-bit page 4.
  // 1 and 24 are converted directly; 24 bits have no palette.
  for (Case c : {Case{"pages 8\n", 9, 8, 256}, Case{"pages 4\n", 5, 4, 16},
                 Case{"pages 8\n", 24, 8, 0}, Case{"pages 1\n", 8, 1, 256}}) {
    Script(c.script);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(aquireimage(host.window, c.bits, 0, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK)
        << c.script << c.bits;
    ASSERT_NE(bitmap, nullptr);
    WORD entries = 0;
    if (palette != nullptr) GetObjectA(palette, sizeof entries, &entries);
    EXPECT_EQ(entries, c.paletteEntries) << c.script << c.bits;
    // The bitmap shows the scripted picture.
    Dib back(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 6 * 4 * 4));
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(back.get()));
    *h = {40, 6, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, 4, reinterpret_cast<std::uint8_t*>(h) + 40,
                        reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS),
              4);
    ReleaseDC(nullptr, screen);
    GlobalUnlock(back.get());
    ExpectPage(back, 0, c.sourceBits, 24, c.script);
    DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    ExpectClosedCleanly(Timeline());
  }
}

TEST(TwainOneShot, WithoutAWindowAProxyStandsInAndIsGoneAfterwards) {
  Script("pages 24\n");
  Dib dib;
  ASSERT_EQ(aquiredibimage(nullptr, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  auto lines = Timeline();
  EXPECT_TRUE(Contains(lines, "OPENDSM (manager) parent=Acquire Proxy")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "ENABLEDS showui=2 parent=Acquire Proxy")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "CLOSEDSM (manager) app=App -> 0")) << Joined(lines);
  EXPECT_EQ(FindWindowA(nullptr, "Acquire Proxy"), nullptr);
  EXPECT_FALSE(Contains(lines, "refused")) << Joined(lines);
  EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr);
}

TEST(TwainOneShot, ProductNameComesFromTheIniFileInTheWindowsDirectory) {
  Host host;
  std::string ini = WindowsDir() + "\\pvTwain.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("Pictavon Twain", "App Name",
                                         "Scan Desk Deluxe Edition Plus", ini.c_str()));
  Script("pages 24\n");
  Dib dib;
  EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
  DeleteFileA(ini.c_str());
  // At most 24 characters of it.
  EXPECT_TRUE(Contains(Timeline(), "app=Scan Desk Deluxe Edition lang")) << Joined(Timeline());
}

TEST(TwainOneShot, MultiPageWithoutCallbackReturnsTheLastPageAndLeavesTheOthersToTheHost) {
  Host host;
  Script("pages 24 8 24\n");
  Full a;
  a.window = host.window;
  a.pages = 3;
  Dib dib;
  ASSERT_EQ(ScanDib(a, dib.out()), KOVA_OK);
  ExpectPage(dib, 2, 24, 24, "last page");
  auto lines = Timeline();
  EXPECT_EQ(Starting(lines, "image"),
            (std::vector<std::string>{"image bits=24 disabled", "image bits=8 disabled",
                                      "image bits=24 disabled"}))
      << Joined(lines);
  EXPECT_EQ(Starting(lines, "PENDINGXFERS"),
            (std::vector<std::string>{"PENDINGXFERS/ENDXFER count=2 -> 0",
                                      "PENDINGXFERS/ENDXFER count=1 -> 0",
                                      "PENDINGXFERS/ENDXFER count=0 -> 0"}))
      << Joined(lines);
  // The last lent image is the one returned, unconverted; the two before it
  // are the host's, whole and apart.
  ASSERT_EQ(lentImages.size(), 3u);
  EXPECT_EQ(lentImages.back(), dib.get());
  Dib first(lentImages[0]), second(lentImages[1]);
  EXPECT_NE(first.get(), second.get());
  ExpectPage(first, 0, 24, 24, "page 1");
  ExpectPage(second, 1, 8, 8, "page 2");
  ExpectClosedCleanly(lines);

  // Asked for 8 bits, the last 24-bit page comes back reduced.
  Script("pages 8 24\n");
  a.bits = 8;
  ASSERT_EQ(ScanDib(a, dib.out()), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 8);
  lines = Timeline();
  ASSERT_EQ(Starting(lines, "image").size(), 2u) << Joined(lines);
  EXPECT_EQ(Starting(lines, "image")[1], "image bits=24 disabled");
  ExpectClosedCleanly(lines);
}

short KOVA_CALLBACK NoteProgress(int percent, int) {
  Note("progress " + std::to_string(percent));
  return 1;
}

TEST(TwainOneShot, WithoutCallbackTheKeptPageIsConvertedBeforeTheSourceCloses) {
  Host host;
  Script("pages 24\n");
  Full a;
  a.window = host.window;
  a.bits = 8;
  Dib dib;
  ASSERT_EQ(ScanDib(a, dib.out(), nullptr, NoteProgress), KOVA_OK);
  EXPECT_EQ(dib.header().biBitCount, 8);
  auto lines = Timeline();
  auto at = std::find(lines.begin(), lines.end(), "progress 100");
  ASSERT_NE(at, lines.end()) << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "progress 100"), 1) << Joined(lines);
  // The source is still enabled then: its closing follows.
  EXPECT_EQ(std::vector<std::string>(at + 1, lines.end()),
            (std::vector<std::string>{
                "USERINTERFACE/DISABLEDS -> 0", "state 4", "IDENTITY/CLOSEDS (manager) -> 0",
                "state 3", "PARENT/CLOSEDSM (manager) app=App -> 0", "state 2", "state 1"}))
      << Joined(lines);
  ExpectClosedCleanly(lines);
}

// Frees what the host's window was given, but the page returned.
void FreeLentPages(HGLOBAL returned) {
  for (HGLOBAL h : lentImages)
    if (h != returned) GlobalFree(h);
  lentImages.clear();
}

TEST(TwainOneShot, NothingStaysBehindButThePagesTheHostWasGiven) {
  Host host;
  // Pages of about 2 MB: the pages the host frees, and those the library
  // frees when only its stand-in window saw them, would show as committed
  // memory.
  Script("size 800 800\npages 24 24 24\n");
  Full a;
  a.window = host.window;
  a.pages = 3;
  {  // one run first, so that the heap has grown to its working size
    Dib warm;
    ASSERT_EQ(ScanDib(a, warm.out()), KOVA_OK);
    FreeLentPages(warm.get());
  }
  std::size_t before = CommittedBytes();
  for (int i = 0; i < 3; ++i) {
    Dib dib;
    ASSERT_EQ(ScanDib(a, dib.out()), KOVA_OK);
    EXPECT_EQ(lentImages.size(), 3u);
    FreeLentPages(dib.get());
  }
  Full proxied = a;
  proxied.window = nullptr;
  for (int i = 0; i < 3; ++i) {
    Dib dib;
    ASSERT_EQ(ScanDib(proxied, dib.out()), KOVA_OK);
  }
  EXPECT_TRUE(lentImages.empty());
  Script("size 800 800\npages 24 24\nxfer 2 cancel\n");
  for (int i = 0; i < 3; ++i) {
    Dib dib;
    EXPECT_EQ(ScanDib(a, dib.out()), -1);
    EXPECT_FALSE(dib);
    EXPECT_EQ(lentImages.size(), 1u);  // the page before the cancel
    FreeLentPages(nullptr);
  }
  std::size_t after = CommittedBytes();
  EXPECT_LT(after, before + 4'000'000) << before << " -> " << after;
}

TEST(TwainOneShot, SetUpIsSentInItsOrderAndSmallFramesAreNot) {
  Host host;
  Script("pages 24\n");
  Full a;
  a.window = host.window;
  a.language = 7;
  a.country = 49;
  a.left = 0.5f, a.top = 0.5f, a.right = 4.0f, a.bottom = 6.0f;
  a.resolution = 200;
  a.brightness = -20;
  a.contrast = 30;
  a.pixelType = 2;
  a.flags = 1 | 4;  // feeder and duplex, no dialog
  Dib dib;
  ASSERT_EQ(ScanDib(a, dib.out()), KOVA_OK);
  auto lines = Timeline();
  std::vector<std::string> sets;
  for (const auto& l : lines)
    if (l.find("/SET") != std::string::npos) sets.push_back(l);
  EXPECT_EQ(sets, (std::vector<std::string>{
                      "CAPABILITY/SET cap=0x0001 contype=5 type=1 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x0101 contype=5 type=4 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x112b contype=5 type=4 item=0x0008 -> 0",
                      "IMAGE IMAGELAYOUT/SET frame=0.32768,0.32768,4.0,6.0 numbers=0xffffffff -> 0",
                      "CAPABILITY/SET cap=0x1101 contype=5 type=7 item=0xffec -> 0",
                      "CAPABILITY/SET cap=0x1103 contype=5 type=7 item=0x001e -> 0",
                      "CAPABILITY/SET cap=0x1002 contype=5 type=6 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x1007 contype=5 type=6 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x1013 contype=5 type=6 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x1119 contype=5 type=7 item=0x00c8 -> 0",
                      "CAPABILITY/SET cap=0x1118 contype=5 type=7 item=0x00c8 -> 0",
                      "CAPABILITY/SET cap=0x0103 contype=5 type=4 item=0x0000 -> 0",
                  }))
      << Joined(lines);
  EXPECT_TRUE(Contains(lines, "lang=7 country=49")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "ENABLEDS showui=0")) << Joined(lines);
  ExpectClosedCleanly(lines);

  // A frame under one inch on every edge is not sent; pages 10000 go as 1.
  Script("pages 24\n");
  a.left = 0.25f, a.top = 0.25f, a.right = 0.75f, a.bottom = 0.75f;
  a.pages = 10000;
  a.flags = 0;
  ASSERT_EQ(ScanDib(a, dib.out()), KOVA_OK);
  lines = Timeline();
  EXPECT_FALSE(Contains(lines, "IMAGELAYOUT")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "cap=0x0001 contype=5 type=1 item=0x0001")) << Joined(lines);
}

TEST(TwainOneShot, CallbackScanDeliversEveryPageAtTheRequestedDepth) {
  Host host;
  // X resolution as a one-value, Y as a range: each read by its own type.
  Script(
      "pages 24 8 1 4\n"
      "cap 0x1118 onevalue 7 150.75\n"
      "cap 0x1119 range 7 50 1200 1 300 300.5\n");
  Full a;
  a.window = host.window;
  a.bits = 24;
  a.pages = 10000;  // as many as the source has
  delivered.clear();
  progressSeen.clear();
  EXPECT_EQ(ScanDib(a, nullptr, KeepDib, Record), 0);  // success is 0 here
  ASSERT_EQ(delivered.size(), 4u);
  int sourceBits[] = {24, 8, 1, 4};
  for (int i = 0; i < 4; ++i) {
    Dib dib(delivered[i]);
    ExpectPage(dib, i, sourceBits[i], 24, "page " + std::to_string(i));
    EXPECT_EQ(dib.header().biXPelsPerMeter, 5905);   // 150 dpi
    EXPECT_EQ(dib.header().biYPelsPerMeter, 11811);  // 300 dpi
  }
  EXPECT_EQ(progressSeen, (std::vector<int>{100, 100, 100, 100}));
  auto lines = Timeline();
  EXPECT_EQ(Starting(lines, "image").size(), 4u);
  EXPECT_EQ(Starting(lines, "image")[1], "image bits=8 disabled");  // before conversion
  ExpectClosedCleanly(lines);
}

TEST(TwainOneShot, BitmapCallbackReceivesEachPageAsAPair) {
  Host host;
  Script("pages 8 8\n");
  deliveredPairs.clear();
  Full a;
  a.window = host.window;
  a.pages = 2;
  a.bits = 8;
  HPALETTE none = nullptr;
  EXPECT_EQ(twain_nu_ddb(a.window, 0, 0, 0, 0, 0, 0, 0, a.bits, 0, 0, 0, a.pages, 0, 0, nullptr,
                         &none, KeepPair, nullptr, 0, 0),
            0);
  ASSERT_EQ(deliveredPairs.size(), 2u);
  for (auto [bitmap, palette] : deliveredPairs) {
    EXPECT_NE(bitmap, nullptr);
    WORD entries = 0;
    EXPECT_NE(GetObjectA(palette, sizeof entries, &entries), 0);
    EXPECT_EQ(entries, 256);
    DeleteObject(bitmap);
    DeleteObject(palette);
  }
  ExpectClosedCleanly(Timeline());

  // Without a callback the last page comes back as the pair.
  Script("pages 8 24\n");
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(twain_nu_ddb(a.window, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, a.pages, 0, 0, &bitmap,
                         &palette, nullptr, nullptr, 0, 0),
            KOVA_OK);
  EXPECT_NE(bitmap, nullptr);
  EXPECT_EQ(palette, nullptr);  // 24 bits
  DeleteObject(bitmap);
  ExpectClosedCleanly(Timeline());
}

TEST(TwainOneShot, OneBitPagesAlwaysComeBlackThenWhite) {
  Host host;
  for (const char* script : {"pages 1\nmono-inverted\n", "pages 1\n"}) {
    Script(script);
    Dib dib;
    ASSERT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK);
    auto colors = dib.colors();
    ASSERT_GE(colors.size(), 2u);
    EXPECT_EQ(colors[0].rgbRed | colors[0].rgbGreen | colors[0].rgbBlue, 0) << script;
    EXPECT_EQ(colors[1].rgbRed & colors[1].rgbGreen & colors[1].rgbBlue, 255) << script;
    ExpectPage(dib, 0, 1, 1, script);
    // Index and colour agree: white pixels have index 1.
    EXPECT_EQ(dib.pixel(1, 0), std::uint32_t(ScriptedBit(0, 1, 0))) << script;
  }
}

TEST(TwainOneShot, CancelFailureAndAClosedDialogEndWithEverythingClosed) {
  Host host;
  struct Case {
    const char* script;
    short result;
    const char* mark;  // a line the timeline must hold
  };
  for (Case c : {
           Case{"pages 24 24\nxfer 2 cancel\n", -1, "IMAGE IMAGENATIVEXFER/GET page=2 cancel -> 3"},
           Case{"pages 24\nxfer 1 fail\n", -1, "STATUS/GET -> 0"},
           Case{"pages 24\nxfer 1 null\n", -1, "IMAGE IMAGENATIVEXFER/GET page=1 null -> 6"},
           Case{"pages 24\nevent closereq\n", 0, "EVENT/PROCESSEVENT CLOSEDSREQ -> 4"},
           // The manager was loaded but not opened: it is not told to close.
           Case{"pages 24\nrefuse 0x301\n", KOVA_E_DIB_INVALID, "PARENT/OPENDSM (manager) -> 1"},
           Case{"pages 24\nrefuse 0x401\n", KOVA_E_DIB_INVALID, "IDENTITY/OPENDS (manager) -> 1"},
       }) {
    Script(c.script);
    Full a;
    a.window = host.window;
    a.pages = 2;
    Dib dib;
    EXPECT_EQ(ScanDib(a, dib.out()), c.result) << c.script;
    EXPECT_FALSE(dib) << c.script;
    auto lines = Timeline();
    EXPECT_TRUE(Contains(lines, c.mark)) << c.script << Joined(lines);
    EXPECT_TRUE(IsWindowEnabled(host.window)) << c.script;
    ExpectClosedCleanly(lines);
  }
  // With a callback, a dialog closed before any page returns its code
  // without a message.
  {
    Script("pages 24\nevent closereq\n");
    MessageBoxWatcher boxes;
    EXPECT_EQ(twain_nu_dib(host.window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, nullptr, KeepDib,
                           nullptr, 0, 1),
              0);
    EXPECT_TRUE(boxes.seen().empty());
    ExpectClosedCleanly(Timeline());
  }
  // With nothing asked for and no dialog to end the scan, it ends at once
  // instead of waiting for ever.
  {
    Script("pages 24\n");
    Full none;
    none.window = host.window;
    none.pages = 0;
    Dib dib;
    EXPECT_EQ(ScanDib(none, dib.out()), 0);
    EXPECT_FALSE(dib);
    ExpectClosedCleanly(Timeline());
  }
  // A failed transfer drops the source's pending transfers before it is
  // disabled, so the source can be closed.
  Script("pages 24\nxfer 1 fail\n");
  Full a;
  a.window = host.window;
  Dib dib;
  EXPECT_EQ(ScanDib(a, dib.out()), -1);
  auto tail = Timeline();
  auto at = std::find(tail.begin(), tail.end(), "IMAGE IMAGENATIVEXFER/GET page=1 fail -> 1");
  ASSERT_NE(at, tail.end()) << Joined(tail);
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
            (std::vector<std::string>{"STATUS/GET -> 0", "PENDINGXFERS/RESET -> 0",
                                      "USERINTERFACE/DISABLEDS -> 0"}))
      << Joined(tail);
}

TEST(TwainOneShot, APageThatIsNoDibIsRefusedAndOneWithoutABitmapIsToldApart) {
  Host host;
  // The source hands over a block whose header promises more than it holds.
  Script("pages 24\nxfer 1 truncated\n");
  Dib dib;
  EXPECT_EQ(aquiredibimage(host.window, 8, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_FALSE(dib);
  ExpectClosedCleanly(Timeline());
  // The block stays with the host, who was given it.
  ASSERT_EQ(lentImages.size(), 1u);
  EXPECT_GT(Dib(lentImages[0]).size(), 0u);
  lentImages.clear();

  Script("pages 24\nxfer 1 truncated\n");
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(aquireimage(host.window, 0, 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(bitmap, nullptr);

  // A page no bitmap can be made of: the bitmap scans say so.
  Script("pages 24\nxfer 1 undrawable\n");
  EXPECT_EQ(aquireimage(host.window, 0, 0, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_FAIL);
  EXPECT_EQ(bitmap, nullptr);
  // With a callback the pair goes out all the same, its bitmap null, and
  // the scan ends as the source ended it.
  Script("pages 24 24\nxfer 1 undrawable\n");
  deliveredPairs.clear();
  EXPECT_EQ(twain_nu_ddb(host.window, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 2, 0, 0, nullptr, nullptr,
                         KeepPair, nullptr, 0, 0),
            0);
  ASSERT_EQ(deliveredPairs.size(), 2u);
  EXPECT_EQ(deliveredPairs[0].first, nullptr);
  EXPECT_NE(deliveredPairs[1].first, nullptr);
  for (auto [b, p] : deliveredPairs) DeleteObject(b);
  ExpectClosedCleanly(Timeline());

  // With a callback the broken page is not delivered, and the scan says so.
  Script("pages 24 24\nxfer 1 truncated\n");
  Full a;
  a.window = host.window;
  a.pages = 2;
  a.bits = 24;
  delivered.clear();
  EXPECT_EQ(ScanDib(a, nullptr, KeepDib), KOVA_E_DIB_INVALID);
  ASSERT_EQ(delivered.size(), 1u);
  ExpectPage(Dib(delivered[0]), 1, 24, 24, "the sound page");
}

TEST(TwainLoop, ForeignMessagesAreDispatchedAndAQuitIsPostedAgain) {
  Host host;
  Script("pages 24\nforeign\nquit 9\nevent none\n");
  Dib dib;
  EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), 0);
  auto lines = Timeline();
  EXPECT_TRUE(Contains(lines, "foreign message dispatched")) << Joined(lines);
  EXPECT_TRUE(IsWindowEnabled(host.window));
  ExpectClosedCleanly(lines);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 9u);
}

TEST(TwainManager, MissingManagerEndsEveryCallInItsStatedResult) {
  Host host;
  std::string away = ManagerPath() + ".away";
  ASSERT_TRUE(MoveFileA(ManagerPath().c_str(), away.c_str()));
  Script("pages 24\n");
  Dib dib;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  Full a;
  a.window = host.window;
  short ids[] = {0x1118};
  EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(aquireimage(host.window, 0, 0, 0, &bitmap, &palette, 0, nullptr, 0),
            KOVA_E_DIB_INVALID);
  EXPECT_EQ(ScanDib(a, dib.out()), KOVA_E_DIB_INVALID);
  EXPECT_EQ(ScanDib(a, nullptr, KeepDib), KOVA_E_DIB_INVALID);
  EXPECT_EQ(twainavailable(host.window, 1), 0);
  EXPECT_EQ(selectsource(host.window, 0), 1);
  EXPECT_EQ(pv_open_twain(host.window), nullptr);
  EXPECT_EQ(GetTwainCaps(ids, 1, 0,
                         [](const char*, short, int, double, int, int, int, int, int, int, int,
                            short, int) { ADD_FAILURE(); }),
            1);
  EXPECT_EQ(twain_nu_file(0, host.window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  {
    // Asked to, a scan shows its failure; the availability test never does.
    MessageBoxWatcher boxes;
    EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 1),
              KOVA_E_DIB_INVALID);
    EXPECT_EQ(twainavailable(host.window, 1), 0);
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Error");
    EXPECT_EQ(seen[0].text, "Invalid DIB data");
  }
  ASSERT_TRUE(MoveFileA(away.c_str(), ManagerPath().c_str()));
  EXPECT_TRUE(Timeline().empty()) << Joined(Timeline());  // no state was ever reached

  // A manager that refuses to load counts as missing; a present one is found.
  Script("loadfail\n");
  EXPECT_EQ(twainavailable(host.window, 0), 0);
  Script("");
  EXPECT_EQ(twainavailable(host.window, 0), 1);
  EXPECT_EQ(Timeline(), (std::vector<std::string>{"state 2", "state 1"}));
}

TEST(TwainManager, SourcesAreListedInTheManagersOrder) {
  Host host;
  std::vector<std::string> seen;
  static std::vector<std::string>* sink;
  sink = &seen;
  auto keep = [](const char* m, const char* f, const char* p, int userData) {
    sink->push_back(std::string(m) + "|" + f + "|" + p + "|" + std::to_string(userData));
  };
  Script("sources 3\n");
  EXPECT_EQ(getallsources(host.window, 5, keep, 0), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Maker 1|Family 1|Scripted Scanner 1|5",
                                            "Maker 2|Family 2|Scripted Scanner 2|5",
                                            "Maker 3|Family 3|Scripted Scanner 3|5"}));
  ExpectClosedCleanly(Timeline());
  seen.clear();
  Script("sources 3\n");
  EXPECT_EQ(getactivesource(host.window, 6, keep, 0), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Maker 2|Family 2|Scripted Scanner 2|6"}));
  Script("sources 3\n");
  EXPECT_EQ(selectsource(host.window, 0), 0);
  auto lines = Timeline();
  EXPECT_TRUE(Contains(lines, "IDENTITY/GETDEFAULT (manager) -> 0")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "IDENTITY/USERSELECT (manager) -> 0")) << Joined(lines);
  ExpectClosedCleanly(lines);
  EXPECT_EQ(getallsources(host.window, 0, nullptr, 0), 0);
}

namespace {
std::vector<std::string> capsSeen;
void KOVA_CALLBACK KeepCap(const char* text, short small, int value, double fix, int container,
                           int type, int mn, int mx, int step, int def, int cur, short cap,
                           int userData) {
  std::ostringstream s;
  s << std::hex << "0x" << cap << std::dec << " c" << container << " t" << type << " ["
    << (text ? text : "-") << "] " << small << " " << value << " " << fix << " " << mn << " " << mx
    << " " << step << " " << def << " " << cur << " u" << userData;
  capsSeen.push_back(s.str());
}
}  // namespace

TEST(TwainCaps, ContainersAreReadByTheirOwnTypeAndWithinTheirBlock) {
  Host host;
  Script(
      "cap 0x1118 range 7 50 1200 1 300 300.5\n"
      "cap 0x101 enum 4 1 0 0 1 2\n"
      "cap 0x1101 onevalue 7 -12.5\n"
      "cap 0x1119 range 4 10 20 2 12 14\n"
      "cap 0x1002 array 9 alpha beta\n"
      "cap 0x1002 claim 100000\n"
      "cap 0x1003 onevalue 9 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n");
  short ids[] = {0x1118, 0x101, 0x1234, 0x1101, 0x1119, 0x1002, 0x1003};
  capsSeen.clear();
  EXPECT_EQ(GetTwainCaps(ids, 7, 3, KeepCap), 1);
  EXPECT_EQ(capsSeen, (std::vector<std::string>{
                          "0x1118 c6 t7 [-] 0 0 0 50 1200 1 300 300 u3",
                          "0x101 c4 t4 [-] 0 0 0 0 0 0 0 0 u3",
                          "0x101 c4 t4 [-] 1 0 0 0 0 0 0 0 u3",
                          "0x101 c4 t4 [-] 2 0 0 0 0 0 0 0 u3",
                          "0x1101 c5 t7 [-] 0 0 -12.5 0 0 0 0 0 u3",
                          "0x1119 c6 t2 [-] 0 0 0 10 20 2 12 14 u3",
                          "0x1002 c3 t9 [alpha] 0 0 0 0 0 0 0 0 u3",
                          "0x1002 c3 t9 [beta] 0 0 0 0 0 0 0 0 u3",
                          "0x1003 c5 t9 [ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567] 0 0 0 0 0 0 0 0 u3",
                      }));
  auto lines = Timeline();
  // The active window is told of each state, up to 4 and back.
  EXPECT_EQ(Starting(lines, "state"), (std::vector<std::string>{"state 2", "state 3", "state 4",
                                                                "state 3", "state 2", "state 1"}))
      << Joined(lines);
  EXPECT_TRUE(Contains(lines, "app=Pictavon lang=13 country=1 info=V 5.0")) << Joined(lines);
  ExpectClosedCleanly(lines);

  // Every container is freed once it was read: 4 MB answers, asked for
  // again and again, leave no memory behind.
  Script("cap 0x1004 frames 250000\n");
  short big[] = {0x1004, 0x1004, 0x1004, 0x1004};
  capsSeen.clear();
  EXPECT_EQ(GetTwainCaps(big, 1, 0, KeepCap), 1);
  std::size_t before = CommittedBytes();
  EXPECT_EQ(GetTwainCaps(big, 4, 0, KeepCap), 1);
  EXPECT_EQ(GetTwainCaps(big, 4, 0, KeepCap), 1);
  EXPECT_LT(CommittedBytes(), before + 4'000'000);
  EXPECT_TRUE(capsSeen.empty());  // frames are not reported

  Script("");
  EXPECT_EQ(GetTwainCaps(ids, 1, 0, nullptr), 0);
  EXPECT_TRUE(Timeline().empty());  // nothing was loaded
}

namespace {
std::vector<std::string> hostDibs;
KOVA_TWAIN scanning = nullptr;
void KOVA_CALLBACK KeepHandleScan(HGLOBAL dib, int userData) {
  // Closing the scan from inside its own callback is refused, not a crash.
  EXPECT_EQ(pv_close_twain(scanning), 0);
  Dib d(dib);
  hostDibs.push_back(std::to_string(d.header().biBitCount) + "@" + std::to_string(userData) + " " +
                     std::to_string(d.header().biXPelsPerMeter));
}
}  // namespace

TEST(TwainHandle, StepByStepScanFollowsTheStates) {
  Host host;
  Script("pages 24 8\ncap 0x1118 range 7 50 1200 1 300 300\n");
  KOVA_TWAIN scan = pv_open_twain(host.window);
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(pv_getstatus_twain(scan), 4);
  EXPECT_EQ(pv_getdllhandle_twain(scan), GetModuleHandleA("TWAIN_32.DLL"));
  EXPECT_EQ(pv_setcap_fix32_as_long_twain(scan, 0x1118, 300, 0), 1);
  EXPECT_EQ(pv_setcap_fix32_as_long_twain(scan, 0x1118, int(0x80000000u), 0), 1);
  EXPECT_EQ(pv_setcap_uint16_twain(scan, 0x1234, 40000, 0), 1);
  EXPECT_EQ(pv_setcap_bool_twain(scan, 0x1002, 5, 0), 1);
  EXPECT_EQ(pv_setpages_twain(scan, 10000), 1);
  EXPECT_EQ(pv_setpixeltype_twain(scan, 4), 1);
  EXPECT_EQ(pv_setscanArea_twain(scan, 1.0f, 1.0f, 3.5f, 5.0f), 1);
  short ids[] = {0x1118};
  capsSeen.clear();
  EXPECT_EQ(pv_getcaps_twain(scan, ids, 1, 4, KeepCap), 1);
  EXPECT_EQ(capsSeen.size(), 1u);
  EXPECT_EQ(pv_getcaps_twain(scan, ids, 1, 4, nullptr), 1);
  EXPECT_EQ(
      pv_register_application_twain(scan, 9, 2, "V 9.9", "Host Maker", "Hosts", "Renamed Host"), 1);
  // A transfer asked for in state 4 is refused by the source.
  HGLOBAL nothing = nullptr;
  EXPECT_EQ(pv_triplet_twain(scan, 2, 0x104, 1, &nothing), 0);
  std::uint16_t status[2] = {};
  EXPECT_EQ(pv_twain_mgr(scan, 1, 8, 1, status), 1);

  EXPECT_EQ(pv_scan_twain(scan, 1, nullptr, nullptr), 1);  // no callback: nothing
  EXPECT_EQ(pv_enablesource_twain(scan, 0), 1);
  EXPECT_EQ(pv_getstatus_twain(scan), 5);
  EXPECT_EQ(pv_setcap_bool_twain(scan, 0x1002, 1, 0), 0);  // only in state 4
  hostDibs.clear();
  scanning = scan;
  EXPECT_EQ(pv_scan_twain(scan, 8, nullptr, KeepHandleScan), 1);
  // The scan's first page sets the depth of every later one. The source
  // answers only the X resolution, so both count as 100 dpi.
  EXPECT_EQ(hostDibs, (std::vector<std::string>{"24@8 3936", "24@8 3936"}));
  EXPECT_EQ(pv_disablesource_twain(scan), 1);
  EXPECT_EQ(pv_getstatus_twain(scan), 4);
  EXPECT_EQ(pv_close_twain(scan), 1);
  EXPECT_EQ(pv_getstatus_twain(scan), 0);  // the handle is gone
  EXPECT_EQ(pv_close_twain(scan), 0);

  auto lines = Timeline();
  auto sets = Starting(lines, "CAPABILITY/SET");
  EXPECT_EQ(sets, (std::vector<std::string>{
                      "CAPABILITY/SET cap=0x1118 contype=5 type=7 item=0x012c -> 0",
                      "CAPABILITY/SET cap=0x1118 contype=5 type=7 item=0x80000000 -> 0",
                      "CAPABILITY/SET cap=0x1234 contype=5 type=4 item=0x9c40 -> 0",
                      "CAPABILITY/SET cap=0x1002 contype=5 type=6 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x0001 contype=5 type=1 item=0x0001 -> 0",
                      "CAPABILITY/SET cap=0x0101 contype=5 type=4 item=0x0002 -> 0",
                  }))
      << Joined(lines);
  EXPECT_TRUE(Contains(lines, "IMAGE IMAGELAYOUT/SET frame=1.0,1.0,3.32768,5.0")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "IMAGE IMAGENATIVEXFER/GET -> 1 refused in state 4"))
      << Joined(lines);
  EXPECT_TRUE(Contains(lines, "PARENT/CLOSEDSM (manager) app=Renamed Host -> 0")) << Joined(lines);
  EXPECT_EQ(Starting(lines, "state"),
            (std::vector<std::string>{"state 2", "state 3", "state 4", "state 5", "state 4",
                                      "state 3", "state 2", "state 1"}))
      << Joined(lines);
  EXPECT_EQ(lines.back(), "state 1");
  EXPECT_EQ(pv_getstatus_twain(nullptr), 0);
  EXPECT_EQ(pv_getdllhandle_twain(reinterpret_cast<KOVA_TWAIN>(&ids)), nullptr);
}
