// Scanning through Wine's own source manager (its built-in TWAIN_32.DLL)
// with the tests' flatbed source installed where that manager looks for
// sources. The source and the host window write one shared timeline: every
// triplet the source receives, with its answer, and the window messages.
// The manager's own calls do not show in it; that it was closed shows in the
// states announced, in its module being gone, and in the next scan working.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/ui_answerer.h"
#include "twain/scan_host.h"

using namespace kova::test;

namespace {

constexpr const char* kSourceDialog = "Kova Flatbed";
constexpr int kScan = IDOK, kCancel = IDCANCEL;

void Behave(const std::string& text) { StartTimeline(text, "KOVA_DS_SCRIPT", "KOVA_DS_LOG"); }

// Presses `button` in every dialog the source shows while it lives.
std::unique_ptr<UiAnswerer> Press(int button) {
  return std::make_unique<UiAnswerer>([button](const ShownWindow& w) {
    if (w.caption == kSourceDialog) PressButton(w.window, button);
  });
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& what) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.find(what) != std::string::npos;
  return n;
}

// After every call: each source opened was closed, states went down to 1,
// the manager is unloaded and the source's dialog is gone.
// With `closeRefused` the source refused a step of the close, so only the
// manager's side is checked.
void ExpectClosed(const std::vector<std::string>& lines, bool closeRefused = false) {
  auto states = Starting(lines, "state ");
  ASSERT_FALSE(states.empty()) << Joined(lines);
  EXPECT_EQ(states.back(), "state 1") << Joined(lines);
  EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr) << "the manager is still loaded";
  if (closeRefused) return;
  EXPECT_FALSE(Contains(lines, "refused in state")) << Joined(lines);
  EXPECT_FALSE(Contains(lines, "opened again")) << Joined(lines);
  EXPECT_EQ(Count(lines, "IDENTITY/OPENDS -> 0"), Count(lines, "IDENTITY/CLOSEDS -> 0"))
      << Joined(lines);
  HWND dialog = FindWindowA(nullptr, kSourceDialog);
  EXPECT_FALSE(dialog != nullptr && IsWindowVisible(dialog))
      << "the source's dialog is still shown";
}

const std::vector<std::string> kFullRound = {"state 2", "state 3", "state 4", "state 5",
                                             "state 4", "state 3", "state 2", "state 1"};

// The 24-bit picture of a bitmap, read back through the screen.
Dib BitmapPixels(HBITMAP bitmap, int width = 6, int height = 4) {
  Dib back(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + width * 4 * height));
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(back.get()));
  *h = {40, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, height, reinterpret_cast<std::uint8_t*>(h) + 40,
                      reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS),
            height);
  ReleaseDC(nullptr, screen);
  GlobalUnlock(back.get());
  return back;
}

short FullDib(HWND window, short bits, short pages, unsigned char flags, HGLOBAL* dib,
              KOVA_TWAIN_DIB_CALLBACK callback = nullptr, KOVA_PROGRESS progress = nullptr,
              short resolution = 0) {
  return twain_nu_dib(window, 0, 0, 0, 0, 0, 0, resolution, bits, 0, 0, 0, pages, 0, flags, dib,
                      callback, progress, 77, 0);
}

int progressCalls = 0;
short KOVA_CALLBACK CountProgress(int percent, int) {
  EXPECT_EQ(percent, 100);
  ++progressCalls;
  return 1;
}

}  // namespace

TEST(WineManager, OneShotScansDeliverThePagesTheSourceMade) {
  Host host;
  enum Call { kDibImage, kBitmapImage, kFullDib, kFullBitmap };
  struct Case {
    Call call;
    int sourceBits;
    short bits;
    int deliveredBits;
  };
  for (Case c : {Case{kDibImage, 24, 0, 24}, Case{kDibImage, 8, 24, 24}, Case{kDibImage, 1, 0, 1},
                 Case{kBitmapImage, 8, 9, 8}, Case{kFullDib, 1, 8, 8}, Case{kFullDib, 24, 24, 24},
                 Case{kFullBitmap, 24, 24, 24}}) {
    std::string what = "call " + std::to_string(c.call) + " from " + std::to_string(c.sourceBits) +
                       " to " + std::to_string(c.bits);
    Behave("pages " + std::to_string(c.sourceBits) + "\nmono-inverted\n");
    auto press = Press(kScan);
    Dib dib;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    short result = 0;
    switch (c.call) {
      case kDibImage:
        result = aquiredibimage(host.window, c.bits, 0, 0, dib.out(), nullptr, 0, nullptr, 0);
        break;
      case kBitmapImage:
        result = aquireimage(host.window, c.bits, 0, 0, &bitmap, &palette, 0, nullptr, 0);
        break;
      case kFullDib: result = FullDib(host.window, c.bits, 1, 2, dib.out()); break;
      case kFullBitmap:
        result = twain_nu_ddb(host.window, 0, 0, 0, 0, 0, 0, 0, c.bits, 0, 0, 0, 1, 0, 2, &bitmap,
                              &palette, nullptr, nullptr, 0, 0);
        break;
    }
    ASSERT_EQ(result, KOVA_OK) << what << "\n" << Joined(Timeline());
    if (bitmap != nullptr) {
      ExpectPage(BitmapPixels(bitmap), 0, c.sourceBits, 24, what);
      WORD entries = 0;
      if (palette != nullptr) GetObjectA(palette, sizeof entries, &entries);
      EXPECT_EQ(entries, c.deliveredBits == 8 ? 256 : 0) << what;
      DeleteObject(bitmap);
      if (palette != nullptr) DeleteObject(palette);
    } else {
      ExpectPage(dib, 0, c.sourceBits, c.deliveredBits, what);
      // Without a callback the page keeps the resolution the source gave it.
      EXPECT_EQ(dib.header().biXPelsPerMeter, kScriptedPelsPerMeter) << what;
      if (c.deliveredBits == 1) {  // a white, black table was turned round
        auto colors = dib.colors();
        EXPECT_EQ(colors[0].rgbRed | colors[0].rgbGreen | colors[0].rgbBlue, 0) << what;
        EXPECT_EQ(colors[1].rgbRed & colors[1].rgbGreen & colors[1].rgbBlue, 255) << what;
      }
    }
    auto lines = Timeline();
    auto states = Starting(lines, "state ");
    EXPECT_EQ(states, kFullRound) << what << "\n" << Joined(lines);
    EXPECT_EQ(Starting(lines, "image "),
              std::vector<std::string>{"image bits=" + std::to_string(c.sourceBits) + " disabled"})
        << what;
    EXPECT_TRUE(Contains(lines, "ENABLEDS showui=2 -> 0")) << what << Joined(lines);
    EXPECT_TRUE(IsWindowEnabled(host.window)) << what;
    ExpectClosed(lines);
  }
}

namespace {

// What a source does, and what every scanning export must make of it.
struct Behaviour {
  const char* script;
  int button;        // pressed in the source's dialog
  bool askDialog;    // the scan asks for the source's dialog
  int limit;         // pages the source gives at most, whatever is asked
  int abortAt;       // the page whose transfer is cancelled or fails, 0 none
  const char* mark;  // a pattern that a line of the timeline must match
};

// Without a window manager Wine takes two seconds for every window that
// goes away, so the source's dialog is asked for only where it matters (the
// one-page exports always ask for it).
const Behaviour kBehaviours[] = {
    {"pages 24 8 1\n", kScan, true, 3, 0, "dialog scan"},
    {"pages 8\n", kCancel, true, 0, 0, "EVENT/PROCESSEVENT CLOSEDSREQ -> 4"},
    // Asked for no dialog (or any), the source shows it all the same.
    {"pages 24 24 8\nenable checkstatus\n", kScan, false, 3, 0, "ENABLEDS showui=. -> 2"},
    // Every set-up value answered TWRC_CHECKSTATUS, the count cut to 2.
    {"pages 24 8 1\ncaps checkstatus\nxfercount 2\n", kScan, false, 2, 0,
     "CAPABILITY/SET cap=0x0001 item=0x000[13] -> 2"},
    // More than asked: what is left is dropped with a reset.
    {"pages 1 8 24 24\nxfercount 5\n", kScan, false, 4, 0, "PENDINGXFERS/RESET -> 0"},
    // Fewer sheets than asked.
    {"pages 8\n", kScan, false, 1, 0, "PENDINGXFERS/ENDXFER count=0 -> 0"},
    {"pages 24 8\nxfer 2 cancel\n", kScan, false, 2, 2, "IMAGENATIVEXFER/GET page=1 ok -> 6"},
    {"pages 24\nxfer 1 fail\n", kScan, false, 1, 1, "STATUS/GET -> 0"},
};

enum Export {
  kDibImage,
  kBitmapImage,
  kFullDib,
  kFullDibCallback,
  kFullBitmap,
  kFullBitmapCallback,
  kHandle
};

// The depths of the sheets in a behaviour's script.
std::vector<int> Sheets(const char* script) {
  std::vector<int> depths;
  std::istringstream line(std::string(script).substr(0, std::string(script).find('\n')));
  std::string word;
  line >> word;
  for (int d; line >> d;) depths.push_back(d);
  return depths;
}

}  // namespace

TEST(WineManager, EveryScanningExportMeetsEveryBehaviourOfTheSource) {
  Host host;
  const short kAsked = 3;  // the multi-page exports; the one-page ones ask 1
  for (const Behaviour& b : kBehaviours) {
    for (Export e : {kDibImage, kBitmapImage, kFullDib, kFullDibCallback, kFullBitmap,
                     kFullBitmapCallback, kHandle}) {
      std::string what = std::string(b.script) + "export " + std::to_string(e);
      std::vector<int> sheets = Sheets(b.script);
      bool onePage = e == kDibImage || e == kBitmapImage;
      bool callback = e == kFullDibCallback || e == kFullBitmapCallback || e == kHandle;
      int asked = onePage ? 1 : kAsked;
      int transferred = std::min(asked, b.limit);  // pages that came over
      bool aborted = b.abortAt != 0 && b.abortAt <= transferred;
      if (aborted) transferred = b.abortAt - 1;
      unsigned char flags = b.askDialog ? 2 : 0;

      Behave(b.script);
      delivered.clear();
      deliveredPairs.clear();
      Dib dib;
      HBITMAP bitmap = nullptr;
      HPALETTE palette = nullptr;
      short result = 0;
      {
        auto press = Press(b.button);
        switch (e) {
          case kDibImage:
            result = aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0);
            break;
          case kBitmapImage:
            result = aquireimage(host.window, 0, 0, 0, &bitmap, &palette, 0, nullptr, 0);
            break;
          case kFullDib: result = FullDib(host.window, 0, kAsked, flags, dib.out()); break;
          case kFullDibCallback:
            result = FullDib(host.window, 0, kAsked, flags, nullptr, KeepDib);
            break;
          case kFullBitmap:
          case kFullBitmapCallback:
            result = twain_nu_ddb(host.window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kAsked, 0, flags,
                                  callback ? nullptr : &bitmap, &palette,
                                  callback ? KeepPair : nullptr, nullptr, 0, 0);
            break;
          case kHandle: {
            KOVA_TWAIN scan = pv_open_twain(host.window);
            ASSERT_NE(scan, nullptr) << what;
            EXPECT_EQ(pv_setpages_twain(scan, kAsked), 1) << what;
            // A value the source changed is not taken as set as sent.
            EXPECT_EQ(pv_setcap_uint16_twain(scan, 0x101, 2, 0),
                      Contains({b.script}, "caps checkstatus") ? 0 : 1)
                << what;
            EXPECT_EQ(pv_enablesource_twain(scan, b.askDialog ? 1 : 0), 1) << what;
            result = pv_scan_twain(scan, 77, nullptr, KeepDib);
            EXPECT_EQ(pv_close_twain(scan), 1) << what;
            break;
          }
        }
      }
      auto lines = Timeline();
      what += '\n';
      what += Joined(lines);

      // The result each export gives for the outcome.
      short want = e == kHandle ? 1 : aborted ? -1 : callback ? 0 : transferred > 0 ? KOVA_OK : 0;
      EXPECT_EQ(result, want) << what;
      // The pages: every one through a callback, the last one returned.
      std::vector<Dib> got;
      for (HGLOBAL h : delivered) got.emplace_back(h);
      for (auto [bm, pal] : deliveredPairs) {
        got.push_back(BitmapPixels(bm));
        DeleteObject(bm);
        if (pal) DeleteObject(pal);
      }
      if (bitmap != nullptr) {
        got.push_back(BitmapPixels(bitmap));
        DeleteObject(bitmap);
        if (palette != nullptr) DeleteObject(palette);
      }
      if (dib) got.push_back(std::move(dib));
      bool asPairs = e == kBitmapImage || e == kFullBitmap || e == kFullBitmapCallback;
      std::size_t pagesBack = callback ? transferred : (!aborted && transferred > 0);
      ASSERT_EQ(got.size(), pagesBack) << what;
      for (std::size_t i = 0; i < got.size(); ++i) {
        int page = callback ? int(i) : transferred - 1;
        // The handle functions bring every page to the first one's depth;
        // a page made deeper shows the same picture.
        int bits = asPairs ? 24 : e == kHandle ? sheets[0] : sheets[page];
        if (bits < sheets[page]) {
          EXPECT_EQ(got[i].header().biBitCount, bits) << what;
          continue;
        }
        ExpectPage(got[i], page, sheets[page], bits, what);
        // A callback's page carries the source's resolution, 150 dpi.
        if (callback && !asPairs) {
          EXPECT_EQ(got[i].header().biXPelsPerMeter, 5905) << what;
        }
      }
      // Every page was shown to the host's window as it came; those it was
      // not given otherwise are its own, whole.
      EXPECT_EQ(lentImages.size(), std::size_t(transferred)) << what;
      if (!callback) {
        for (std::size_t i = 0; i + (aborted ? 0 : 1) < lentImages.size(); ++i)
          ExpectPage(Dib(lentImages[i]), int(i), sheets[i], sheets[i], what + " lent page");
      }
      lentImages.clear();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return std::regex_search(l, std::regex(b.mark));
      })) << what;
      EXPECT_EQ(Starting(lines, "state "), kFullRound) << what;
      EXPECT_TRUE(IsWindowEnabled(host.window)) << what;
      ExpectClosed(lines);
    }
  }
}

TEST(WineManager, ASourceThatRefusesToCloseStillLeavesEverythingClosed) {
  Host host;
  for (const char* refusal : {"refuse 0x501\n", "refuse 0x402\n", "refuse 0x501\nrefuse 0x402\n"}) {
    Behave(std::string("pages 24\n") + refusal);
    Dib dib;
    {
      auto press = Press(kScan);
      EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK)
          << refusal;
    }
    ExpectPage(dib, 0, 24, 24, refusal);
    auto lines = Timeline();
    EXPECT_TRUE(Contains(lines, "DISABLEDS -> ")) << refusal << Joined(lines);
    EXPECT_TRUE(Contains(lines, "CLOSEDS -> ")) << refusal << Joined(lines);
    EXPECT_EQ(Starting(lines, "state "), kFullRound) << refusal << Joined(lines);
    ExpectClosed(lines, /*closeRefused=*/true);

    // The manager forgets the source without closing it again, so the
    // source is still open on its side: one that will not be opened twice
    // is gone for the next scan, which ends without a page, all closed.
    Behave("pages 1\nstrict\n");
    EXPECT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), 0)
        << refusal;
    EXPECT_FALSE(dib);
    lines = Timeline();
    EXPECT_TRUE(Contains(lines, "IDENTITY/OPENDS -> 1 refused in state")) << Joined(lines);
    EXPECT_EQ(Starting(lines, "state "),
              (std::vector<std::string>{"state 2", "state 3", "state 2", "state 1"}))
        << Joined(lines);
    EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr);

    // The manager was closed: the next scan opens it again, and a source
    // that allows it starts afresh.
    Behave("pages 1\n");
    auto press = Press(kScan);
    ASSERT_EQ(aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0), KOVA_OK)
        << "after " << refusal << Joined(Timeline());
    ExpectPage(dib, 0, 1, 1, "the next scan");
    lines = Timeline();
    EXPECT_TRUE(Contains(lines, "opened again")) << Joined(lines);
    EXPECT_EQ(Starting(lines, "state "), kFullRound) << Joined(lines);
    EXPECT_TRUE(Contains(lines, "IDENTITY/CLOSEDS -> 0")) << Joined(lines);
  }
}

TEST(WineManager, WithoutACallbackTheEarlierPagesStayWithTheHost) {
  Host host;
  Behave("pages 24 8 24\n");
  Dib last;
  ASSERT_EQ(FullDib(host.window, 0, 3, 0, last.out()), KOVA_OK) << Joined(Timeline());
  ExpectPage(last, 2, 24, 24, "the last page");
  ASSERT_EQ(lentImages.size(), 3u);
  EXPECT_EQ(lentImages[2], last.get());
  // The two earlier pages are live blocks of their own, holding their
  // pictures: the library freed none of them.
  Dib first(lentImages[0]), second(lentImages[1]);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), last.get());
  EXPECT_NE(second.get(), last.get());
  ExpectPage(first, 0, 24, 24, "page 1");
  ExpectPage(second, 1, 8, 8, "page 2");
  ExpectClosed(Timeline());
}

TEST(WineManager, CallbackScansDeliverEveryPageAtTheDepthAskedWithItsResolution) {
  Host host;
  Behave("pages 24 8 1\ndpi 200 300\n");
  delivered.clear();
  EXPECT_EQ(FullDib(host.window, 24, 10000, 0, nullptr, KeepDib), 0);
  // 10000 goes to the source as a count of 1.
  ASSERT_EQ(delivered.size(), 1u) << Joined(Timeline());
  Dib only(delivered[0]);
  ExpectPage(only, 0, 24, 24, "page 1");
  // 200 x 39.37 and 300 x 39.37 in doubles, truncated: 7873.99... and 11811.00...
  EXPECT_EQ(only.header().biXPelsPerMeter, 7873);
  EXPECT_EQ(only.header().biYPelsPerMeter, 11811);
  ExpectClosed(Timeline());

  Behave("pages 24 8 1\n");
  delivered.clear();
  EXPECT_EQ(FullDib(host.window, 8, 3, 0, nullptr, KeepDib), 0);
  ASSERT_EQ(delivered.size(), 3u) << Joined(Timeline());
  ExpectPage(Dib(delivered[1]), 1, 8, 8, "page 2");
  ExpectPage(Dib(delivered[2]), 2, 1, 8, "page 3");
  Dib reduced(delivered[0]);
  EXPECT_EQ(reduced.header().biBitCount, 8);
  EXPECT_EQ(Starting(Timeline(), "image "),
            (std::vector<std::string>{"image bits=24 disabled", "image bits=8 disabled",
                                      "image bits=1 disabled"}));
  ExpectClosed(Timeline());

  Behave("pages 8 8\n");
  deliveredPairs.clear();
  HPALETTE none = nullptr;
  EXPECT_EQ(twain_nu_ddb(host.window, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, nullptr, &none,
                         KeepPair, nullptr, 0, 0),
            0);
  ASSERT_EQ(deliveredPairs.size(), 2u) << Joined(Timeline());
  for (int i = 0; i < 2; ++i) {
    ExpectPage(BitmapPixels(deliveredPairs[i].first), i, 8, 24, "pair " + std::to_string(i));
    WORD entries = 0;
    GetObjectA(deliveredPairs[i].second, sizeof entries, &entries);
    EXPECT_EQ(entries, 256);
    DeleteObject(deliveredPairs[i].first);
    DeleteObject(deliveredPairs[i].second);
  }
  ExpectClosed(Timeline());
}

TEST(WineManager, AFailedConversionDeliversThePageAsItCame) {
  Host host;
  // A 1-bit page of 128 MB asked for at 24 bits would need 3 GB.
  const char* huge = "pages 1\nsize 65536 16384\nplain\n";
  Behave(huge);
  Dib dib;
  progressCalls = 0;
  EXPECT_EQ(FullDib(host.window, 24, 1, 0, dib.out(), nullptr, CountProgress), KOVA_OK)
      << Joined(Timeline());
  EXPECT_EQ(dib.header().biBitCount, 1);
  EXPECT_EQ(dib.header().biWidth, 65536);
  EXPECT_EQ(progressCalls, 0);  // no conversion was done
  ExpectClosed(Timeline());
  dib.reset();

  Behave(huge);
  delivered.clear();
  EXPECT_EQ(FullDib(host.window, 24, 1, 0, nullptr, KeepDib, CountProgress), 0);
  ASSERT_EQ(delivered.size(), 1u);
  Dib page(delivered[0]);
  EXPECT_EQ(page.header().biBitCount, 1);
  EXPECT_EQ(progressCalls, 0);
  ExpectClosed(Timeline());
}

namespace {
std::vector<std::string> sources;
void KOVA_CALLBACK KeepSource(const char* m, const char* f, const char* p, int userData) {
  sources.push_back(std::string(m) + "|" + f + "|" + p + "|" + std::to_string(userData));
}
std::vector<std::string> caps;
void KOVA_CALLBACK KeepCap(const char*, short small, int, double, int container, int type, int mn,
                           int mx, int, int, int cur, short cap, int) {
  caps.push_back(std::to_string(cap) + " c" + std::to_string(container) + " t" +
                 std::to_string(type) + " " + std::to_string(small) + " " + std::to_string(mn) +
                 ".." + std::to_string(mx) + " " + std::to_string(cur));
}
}  // namespace

TEST(WineManager, TheManagersQueriesFindTheSource) {
  Host host;
  Behave("pages 8\ndpi 300 300\n");
  EXPECT_EQ(twainavailable(host.window, 0), 1);
  EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr);
  sources.clear();
  EXPECT_EQ(getallsources(host.window, 5, KeepSource, 0), 0);
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources[0], "Kova Test Works|Flatbed|Kova Flatbed|5");
  sources.clear();
  EXPECT_EQ(getactivesource(host.window, 6, KeepSource, 0), 0);
  EXPECT_EQ(sources, std::vector<std::string>{"Kova Test Works|Flatbed|Kova Flatbed|6"});
  ExpectClosed(Timeline());

  caps.clear();
  short ids[] = {0x1118, 0x0101, 0x1234};
  EXPECT_EQ(GetTwainCaps(ids, 3, 0, KeepCap), 1);
  EXPECT_EQ(caps, (std::vector<std::string>{"4376 c6 t7 0 50..1200 300", "257 c5 t4 1 0..0 0"}));
  ExpectClosed(Timeline());
  // A source that refuses its close does not keep the manager loaded.
  Behave("pages 8\nrefuse 0x402\n");
  caps.clear();
  EXPECT_EQ(GetTwainCaps(ids, 1, 0, KeepCap), 1);
  EXPECT_EQ(caps.size(), 1u);
  auto lines = Timeline();
  EXPECT_TRUE(Contains(lines, "IDENTITY/CLOSEDS -> 1")) << Joined(lines);
  ExpectClosed(lines, /*closeRefused=*/true);
  // The next query opens the manager and the source again, and closes both.
  Behave("pages 8\n");
  caps.clear();
  EXPECT_EQ(GetTwainCaps(ids, 1, 0, KeepCap), 1);
  EXPECT_EQ(caps.size(), 1u);
  lines = Timeline();
  EXPECT_TRUE(Contains(lines, "opened again")) << Joined(lines);
  EXPECT_TRUE(Contains(lines, "IDENTITY/CLOSEDS -> 0")) << Joined(lines);
  EXPECT_EQ(Starting(lines, "state ").back(), "state 1");

  // The manager's own choice dialog, cancelled as a user would.
  std::vector<std::string> shown;
  {
    UiAnswerer answer([&](const ShownWindow& w) {
      shown.push_back(w.caption);
      PressButton(w.window, IDCANCEL);
    });
    EXPECT_EQ(selectsource(host.window, 0), 0);
  }
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(GetModuleHandleA("TWAIN_32.DLL"), nullptr);
}

TEST(WineManager, AHeldScanHandleSurvivesEveryOtherScanningCall) {
  Host host;
  Behave("pages 24\n");
  KOVA_TWAIN held = pv_open_twain(host.window);
  ASSERT_NE(held, nullptr) << Joined(Timeline());
  // The manager keeps one session per process, and the held handle has it:
  // every other call finds the manager taken, gives its result for a
  // manager that cannot be opened, and leaves the held source alone.
  short ids[] = {0x1118};
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  Dib dib;
  struct Call {
    const char* name;
    std::function<short()> run;
    short want;
    bool loads;  // the manager is loaded (states 2 and 1 announced)
  };
  const Call calls[] = {
      {"pv_open_twain",
       [&] {
         KOVA_TWAIN second = pv_open_twain(host.window);
         if (second != nullptr) pv_close_twain(second);
         return short(second != nullptr);
       },
       0, true},
      {"getallsources", [&] { return getallsources(host.window, 5, KeepSource, 0); }, 1, true},
      {"getactivesource", [&] { return getactivesource(host.window, 6, KeepSource, 0); }, 1, true},
      {"selectsource", [&] { return selectsource(host.window, 0); }, 1, true},
      {"GetTwainCaps", [&] { return GetTwainCaps(ids, 1, 0, KeepCap); }, 1, true},
      {"twain_nu_dib", [&] { return FullDib(host.window, 0, 1, 0, dib.out()); }, KOVA_E_DIB_INVALID,
       true},
      {"twain_nu_dib with a callback",
       [&] { return FullDib(host.window, 0, 1, 0, nullptr, KeepDib); }, KOVA_E_DIB_INVALID, true},
      {"twain_nu_ddb",
       [&] {
         return twain_nu_ddb(host.window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, &bitmap,
                             &palette, nullptr, nullptr, 0, 0);
       },
       KOVA_E_DIB_INVALID, true},
      {"aquiredibimage",
       [&] { return aquiredibimage(host.window, 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0); },
       KOVA_E_DIB_INVALID, true},
      {"aquireimage",
       [&] { return aquireimage(host.window, 0, 0, 0, &bitmap, &palette, 0, nullptr, 0); },
       KOVA_E_DIB_INVALID, true},
      {"twainavailable", [&] { return twainavailable(host.window, 0); }, 1, true},
      {"twain_nu_file",
       [&] {
         return twain_nu_file(0, host.window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
       },
       0, false},
  };
  std::vector<std::string> shown;
  {
    // Neither the manager's choice nor a source's dialog may come up.
    UiAnswerer answer([&](const ShownWindow& w) {
      shown.push_back(w.caption);
      PressButton(w.window, IDCANCEL);
    });
    sources.clear();
    caps.clear();
    delivered.clear();
    for (const Call& c : calls) {
      std::size_t before = Timeline().size();
      EXPECT_EQ(c.run(), c.want) << c.name;
      auto lines = Timeline();
      std::vector<std::string> added(lines.begin() + std::ptrdiff_t(before), lines.end());
      // The source heard nothing of it.
      std::vector<std::string> want;
      if (c.loads) want = {"state 2", "state 1"};
      EXPECT_EQ(added, want) << c.name << "\n" << Joined(lines);
      EXPECT_EQ(pv_getstatus_twain(held), 4) << c.name;
      EXPECT_NE(pv_getdllhandle_twain(held), nullptr) << c.name;
    }
  }
  EXPECT_TRUE(shown.empty()) << shown.size() << " dialogs, the first " << shown.front();
  EXPECT_TRUE(sources.empty());
  EXPECT_TRUE(caps.empty());
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(dib);
  EXPECT_EQ(bitmap, nullptr);

  // The held source still scans, and closes.
  EXPECT_EQ(pv_enablesource_twain(held, 0), 1) << Joined(Timeline());
  EXPECT_EQ(pv_scan_twain(held, 77, nullptr, KeepDib), 1);
  EXPECT_EQ(delivered.size(), 1u) << Joined(Timeline());
  if (!delivered.empty()) ExpectPage(Dib(delivered[0]), 0, 24, 24, "the held scan's page");
  EXPECT_EQ(pv_close_twain(held), 1);
  auto lines = Timeline();
  EXPECT_EQ(Count(lines, "IDENTITY/OPENDS -> 0"), 1u) << Joined(lines);
  ExpectClosed(lines);
}
