// The DXF loader and renderer through their exports: hand-made drawings for
// the exact numbers, drawings written by ezdxf for the pictures, and input
// that must fail cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

using namespace kova::test;

namespace {

// A global block holding `text`, freed at scope exit.
struct Buffer {
  HGLOBAL h = nullptr;
  char* p = nullptr;
  int size = 0;
  explicit Buffer(const std::string& text) : size(int(text.size())) {
    h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    p = static_cast<char*>(GlobalLock(h));
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
  }
  explicit Buffer(const std::vector<std::uint8_t>& bytes)
      : Buffer(std::string(bytes.begin(), bytes.end())) {}
  ~Buffer() {
    GlobalUnlock(h);
    GlobalFree(h);
  }
};

// Groups as a text DXF: code lines padded to three places, LF ends.
std::string Groups(std::initializer_list<std::pair<int, std::string>> groups,
                   const char* end = "\n") {
  std::string s;
  for (auto& [code, value] : groups) {
    std::string c = std::to_string(code);
    s += std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + end + value + end;
  }
  return s;
}
std::string Entities(const std::string& body) {
  return Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Groups({{0, "ENDSEC"}, {0, "EOF"}});
}
std::string Line(double x1, double y1, double x2, double y2, int color = 7) {
  return Groups({{0, "LINE"},
                 {8, "0"},
                 {62, std::to_string(color)},
                 {10, std::to_string(x1)},
                 {20, std::to_string(y1)},
                 {11, std::to_string(x2)},
                 {21, std::to_string(y2)}});
}

struct Info {
  short result, width, height, bits;
};
Info InfoOf(const std::string& dxf) {
  Buffer b(dxf);
  Info i{0, -1, -1, -1};
  i.result = getdxfinfostream(b.p, b.size, &i.width, &i.height, &i.bits);
  return i;
}

// The metafile records of a drawing, as (function, parameters).
struct Record {
  DWORD function;
  std::vector<short> params;
};
int CALLBACK Collect(HDC, HANDLETABLE*, METARECORD* r, int, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<Record>*>(data);
  Record rec{r->rdFunction, {}};
  for (DWORD i = 0; i + 3 < r->rdSize; ++i) rec.params.push_back(short(r->rdParm[i]));
  out->push_back(rec);
  return 1;
}
std::vector<Record> RecordsOf(HMETAFILE mf) {
  std::vector<Record> out;
  HDC dc = GetDC(nullptr);
  EnumMetaFile(dc, mf, Collect, reinterpret_cast<LPARAM>(&out));
  ReleaseDC(nullptr, dc);
  return out;
}
std::vector<Record> RecordsOfDrawing(const std::string& dxf, KOVA_PROGRESS progress = nullptr) {
  Buffer b(dxf);
  HMETAFILE mf = nullptr;
  EXPECT_EQ(readdxftowmfstream(b.p, b.size, &mf, 0, progress, 0), KOVA_OK);
  if (mf == nullptr) return {};
  auto records = RecordsOf(mf);
  DeleteMetaFile(mf);
  return records;
}
int Count(const std::vector<Record>& rs, DWORD function) {
  int n = 0;
  for (auto& r : rs) n += r.function == function;
  return n;
}
const Record* Find(const std::vector<Record>& rs, DWORD function, int nth = 0) {
  for (auto& r : rs)
    if (r.function == function && nth-- == 0) return &r;
  return nullptr;
}

// A 24-bit DIB of a drawing in memory.
Dib DibOf(const std::string& dxf) {
  Buffer b(dxf);
  Dib dib;
  EXPECT_EQ(readdxftodibstream(b.p, b.size, 24, 0, dib.out(), 0, nullptr, 0), KOVA_OK);
  return dib;
}

// The colour at (x, y) counted from the top of the picture.
std::uint32_t Top(const Dib& dib, int x, int y) {
  return dib.rgb(x, dib.header().biHeight - 1 - y);
}

std::vector<int> seen;
short KOVA_CALLBACK StopAtOnce(int percent, int) {
  seen.push_back(percent);
  return 0;
}
short KOVA_CALLBACK Record100(int percent, int) {
  seen.push_back(percent);
  return 1;
}

}  // namespace

TEST(DxfInfo, OneLineSpansTheStatedLogicalSpace) {
  Info i = InfoOf(Entities(Line(0, 0, 100, 50)));
  EXPECT_EQ(i.result, KOVA_OK);
  EXPECT_EQ(i.width, 31620);
  EXPECT_EQ(i.height, 15820);
  EXPECT_EQ(i.bits, 8);
}

TEST(DxfInfo, LinesEndAsTheFirstOneAndCodesAreBareNumbers) {
  auto drawing = [](const char* end, const char* lineKeyword, const char* codeTail,
                    const char* colour) {
    std::string s;
    for (auto [code, value] : std::initializer_list<std::pair<std::string, std::string>>{
             {"  0", "SECTION"},
             {"2", "ENTITIES"},
             {"0", lineKeyword},
             {" 62", colour},
             {" 10" + std::string(codeTail), "0"},
             {"20", "0"},
             {"11", "100"},
             {"21", "50"},
             {"  0", "ENDSEC"},
             {"0", "EOF"}})
      s += code + end + value + end;
    return s;
  };
  struct Case {
    const char* end;
    const char* keyword;
    const char* codeTail;
    const char* colour;
    short result;
  };
  const Case cases[] = {
      {"\r\n", "LINE", "", "1", KOVA_OK},
      {"\n", "LINE", "", "-3", KOVA_OK},
      {"\r", "LINE", "", "+3", KOVA_OK},
      {"\r\r\n", "LINE", "", "    7", KOVA_OK},
      // An integer line without digits reads 0, with or without a sign.
      {"\n", "LINE", "", "", KOVA_OK},
      {"\r\n", "LINE", "", "-", KOVA_OK},
      {"\n", "LINE", "", "  +", KOVA_OK},
      // A code or integer line with a blank after its digits is malformed.
      {"\r\n", "LINE", " ", "1", KOVA_FAIL},
      {"\n", "LINE", "", "1 ", KOVA_FAIL},
      {"\n", "LINE", "", "- 1", KOVA_FAIL},
      // A name is the whole rest of its line: "LINE " names no entity.
      {"\n", "LINE ", "", "1", KOVA_FAIL},
  };
  for (const Case& c : cases) {
    std::string text = drawing(c.end, c.keyword, c.codeTail, c.colour);
    Info i = InfoOf(text);
    EXPECT_EQ(i.result, c.result) << text;
    if (c.result == KOVA_OK) {
      EXPECT_EQ(i.width, 31620) << text;
    }
  }
}

TEST(DxfInfo, FileAndMemoryAgreeAndBadSourcesFail) {
  std::string dxf = Entities(Line(0, 0, 100, 50));
  std::string path = Written("line.dxf");
  WriteFileBytes(path, std::vector<std::uint8_t>(dxf.begin(), dxf.end()));
  short w = 0, h = 0, b = 0;
  EXPECT_EQ(getdxfinfo(path.c_str(), &w, &h, &b), KOVA_OK);
  EXPECT_EQ(w, 31620);
  // A bare name is found where OpenFile looks, the Windows folder among them.
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  std::string there = std::string(windows) + "\\kova-bare-name.dxf";
  WriteFileBytes(there, std::vector<std::uint8_t>(dxf.begin(), dxf.end()));
  w = 0;
  EXPECT_EQ(getdxfinfo("kova-bare-name.dxf", &w, &h, &b), KOVA_OK);
  EXPECT_EQ(w, 31620);
  DeleteFileA(there.c_str());
  EXPECT_EQ(getdxfinfo("kova-bare-name.dxf", &w, &h, &b), KOVA_FAIL);
  // A name longer than OpenFile takes is opened as it stands.
  std::string deep = Written(std::string(140, 'd') + ".dxf");
  WriteFileBytes(deep, std::vector<std::uint8_t>(dxf.begin(), dxf.end()));
  w = 0;
  EXPECT_EQ(getdxfinfo(deep.c_str(), &w, &h, &b), KOVA_OK);
  EXPECT_EQ(w, 31620);
  EXPECT_EQ(getdxfinfo(Written("missing.dxf").c_str(), &w, &h, &b), KOVA_FAIL);
  EXPECT_FALSE(FileExists(Written("missing.dxf")));
  EXPECT_EQ(getdxfinfo(nullptr, &w, &h, &b), KOVA_FAIL);
  EXPECT_EQ(getdxfinfo(path.c_str(), nullptr, &h, &b), KOVA_FAIL);
  // A pointer into no global block.
  char stackCopy[512] = {};
  dxf.copy(stackCopy, sizeof stackCopy - 1);
  Dib dib;
  EXPECT_EQ(readdxftodibstream(stackCopy, int(dxf.size()), 24, 0, dib.out(), 0, nullptr, 0),
            KOVA_FAIL);
  EXPECT_FALSE(dib);
}

TEST(DxfInfo, InputWithoutEntitiesFails) {
  for (std::string text : {std::string(), std::string("BM not a drawing at all"), Entities(""),
                           Groups({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}}),
                           // the block ends inside the first entity
                           Entities(Line(0, 0, 1, 1)).substr(0, 30)}) {
    EXPECT_EQ(InfoOf(text).result, KOVA_FAIL) << text;
  }
}

TEST(DxfInfo, MemorySourceIsTheWholeBlock) {
  // The block is read to its end whatever size the caller gives, 0 too.
  std::string dxf = Entities(Line(0, 0, 100, 50) + Line(0, 0, 200, 100));
  Info whole = InfoOf(dxf);
  ASSERT_EQ(whole.result, KOVA_OK);
  EXPECT_NE(whole.width, 31620);
  Buffer b(dxf);
  for (int size : {0, 40, int(dxf.size()) - 1, -5}) {
    short w = 0, h = 0, bits = 0;
    EXPECT_EQ(getdxfinfostream(b.p, size, &w, &h, &bits), KOVA_OK) << size;
    EXPECT_EQ(w, whole.width) << size;
    EXPECT_EQ(h, whole.height) << size;
    HMETAFILE mf = nullptr;
    EXPECT_EQ(readdxftowmfstream(b.p, size, &mf, 0, nullptr, 0), KOVA_OK) << size;
    EXPECT_EQ(Count(RecordsOf(mf), META_LINETO), 2) << size;
    DeleteMetaFile(mf);
  }
  // A value that ends with the very last byte still counts: the line before
  // it ends there and is kept. An entity whose groups the end of the input
  // cuts short is dropped; what came before stays.
  std::string line = Groups({{0, "SECTION"},
                             {2, "ENTITIES"},
                             {0, "LINE"},
                             {10, "0"},
                             {20, "0"},
                             {11, "100"},
                             {21, "50"}});
  for (std::string tail : {std::string("  0\nLINE"), Line(0, 0, 400, 400) + " 21\n5"}) {
    Info i = InfoOf(line + tail);
    EXPECT_EQ(i.result, KOVA_OK) << tail;
    EXPECT_EQ(i.width, 31620) << tail;
    EXPECT_EQ(i.height, 15820) << tail;
  }
}

TEST(DxfInfo, ArcExtentsWidenAtTheAxisPointsBetweenItsAngles) {
  // Arcs of radius 1 about the origin: the outer box is always the circle's
  // (scale 32000 / 3), the tight box gives the size.
  struct Case {
    const char* start;
    const char* end;
    int width, height;  // of the tight box
    bool clockwise = false;
  };
  const Case cases[] = {
      {"0", "90", 1, 1},    {"0", "360", 2, 2},  {"90", "0", 2, 2},       {"270", "90", 1, 2},
      {"270", "180", 2, 2}, {"-90", "90", 1, 2}, {"0", "90", 2, 2, true},
  };
  const int scale = 32000 / 3;
  auto side = [&](double span) { return int(std::trunc(span * scale)) + (scale + 15) / 16; };
  for (const Case& c : cases) {
    std::string header =
        c.clockwise
            ? Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ANGDIR"}, {70, "1"}, {0, "ENDSEC"}})
            : std::string();
    Info i = InfoOf(
        header + Entities(Groups(
                     {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, c.start}, {51, c.end}})));
    ASSERT_EQ(i.result, KOVA_OK) << c.start << " " << c.end;
    EXPECT_EQ(i.width, side(c.width)) << c.start << " " << c.end;
    EXPECT_EQ(i.height, side(c.height)) << c.start << " " << c.end;
  }
}

TEST(DxfInfo, ExtentsBeyond32000AndHugeDrawings) {
  // The same line far from the origin fits the same way.
  Info distant = InfoOf(Entities(Line(40000, -50000, 40100, -49950)));
  EXPECT_EQ(distant.result, KOVA_OK);
  EXPECT_EQ(distant.width, 31620);
  EXPECT_EQ(distant.height, 15820);
  // A drawing larger than 32000 units gets a fractional scale, not a blank.
  Info huge = InfoOf(Entities(Line(0, 0, 100000, 50000)));
  EXPECT_EQ(huge.result, KOVA_OK);
  EXPECT_GT(huge.width, 31000);
  EXPECT_LE(huge.width, 32000);
  EXPECT_GT(huge.height, 15000);
  Dib dib = DibOf(Entities(Line(0, 0, 100000, 50000)));
  ASSERT_TRUE(dib);
  int lit = 0;
  for (int x = 0; x < 800; x += 4) lit += Top(dib, x, 599 - x * 599 / 799) != 0;
  EXPECT_GT(lit, 150);
  // A drawing of exactly 1 unit gets scale 16000.
  EXPECT_EQ(InfoOf(Entities(Line(0, 0, 1, 1))).width, 16000 + 1000);
}

TEST(DxfRender, LinesBecomeOnePathWithTheStatedCoordinates) {
  auto rs = RecordsOfDrawing(Entities(Line(0, 0, 100, 50)));
  const Record* ext = Find(rs, META_SETWINDOWEXT);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->params, (std::vector<short>{15820, 31620}));  // y first
  const Record* move = Find(rs, META_MOVETO);
  const Record* line = Find(rs, META_LINETO);
  ASSERT_TRUE(move && line);
  EXPECT_EQ(move->params, (std::vector<short>{15800, 0}));
  EXPECT_EQ(line->params, (std::vector<short>{0, 31600}));

  for (auto second : {Line(10, 0, 10, 10), Line(10, 10, 10, 0)}) {
    auto chain = RecordsOfDrawing(Entities(Line(0, 0, 10, 0) + second));
    EXPECT_EQ(Count(chain, META_MOVETO), 1);
    EXPECT_EQ(Count(chain, META_LINETO), 2);
  }
}

TEST(DxfRender, TextFontFollowsTheTextTransform) {
  auto text = [](const char* rotation) {
    return Groups({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "2.5"}, {50, rotation}, {1, "AB"}});
  };
  // With a 320-unit line the scale is 100.
  auto rs = RecordsOfDrawing(Entities(Line(-5, 0, 314, 0) + text("0")));
  const Record* font = Find(rs, META_CREATEFONTINDIRECT);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->params[0], 250);  // height
  EXPECT_EQ(font->params[1], 187);  // width
  EXPECT_EQ(font->params[2], 0);    // escapement
  // A rotated text keeps its size and gets its angle.
  rs = RecordsOfDrawing(Entities(Line(-5, 0, 314, 0) + text("30")));
  font = Find(rs, META_CREATEFONTINDIRECT);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->params[0], 250);
  EXPECT_EQ(font->params[1], 187);
  EXPECT_EQ(font->params[2], 300);
  // A text in a block inserted mirrored (x scale -1) is not turned over.
  std::string blocks =
      Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "T"}, {10, "0"}, {20, "0"}}) +
      text("0") + Groups({{0, "ENDBLK"}, {0, "ENDSEC"}});
  rs = RecordsOfDrawing(
      blocks + Entities(Line(-5, 0, 314, 0) +
                        Groups({{0, "INSERT"}, {2, "T"}, {10, "100"}, {20, "0"}, {41, "-1"}})));
  font = Find(rs, META_CREATEFONTINDIRECT);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->params[0], -250);  // the y scale follows the mirror's sign
  EXPECT_EQ(font->params[2], 0);
}

TEST(DxfRender, ColoursResolveThroughInsertsAndLayers) {
  auto solid = [](int color, int x) {
    std::string xs = std::to_string(x), xe = std::to_string(x + 10);
    return Groups({{0, "SOLID"},
                   {8, "L"},
                   {62, std::to_string(color)},
                   {10, xs},
                   {20, "0"},
                   {11, xe},
                   {21, "0"},
                   {12, xs},
                   {22, "10"},
                   {13, xe},
                   {23, "10"}});
  };
  std::string tables = Groups({{0, "SECTION"},
                               {2, "TABLES"},
                               {0, "TABLE"},
                               {2, "LAYER"},
                               {70, "1"},
                               {0, "LAYER"},
                               {2, "L"},
                               {62, "5"},
                               {0, "ENDTAB"},
                               {0, "ENDSEC"}});
  std::string blocks =
      Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}}) +
      solid(0, 0) + Groups({{0, "ENDBLK"}, {0, "ENDSEC"}});
  std::string ents = solid(0, 0) + solid(256, 20) +
                     Groups({{0, "INSERT"}, {2, "B"}, {62, "3"}, {10, "40"}, {20, "0"}}) +
                     solid(300, 60) + solid(-1, 80);
  Dib dib = DibOf(tables + blocks + Entities(ents));
  ASSERT_TRUE(dib);
  // Five 10-unit squares across 90 units: centres at x = 5, 25, 45, 65, 85.
  auto at = [&](int unitX) { return Top(dib, unitX * 800 / 90, 300); };
  EXPECT_EQ(at(5), 0xFFFFFFu);   // BYBLOCK outside any insert: white
  EXPECT_EQ(at(25), 0x0000FFu);  // BYLAYER: the layer's blue
  EXPECT_EQ(at(45), 0x00FF00u);  // BYBLOCK inside an insert of colour 3
  EXPECT_EQ(at(65), 0xFFFFFFu);  // beyond the palette: the default white
  EXPECT_EQ(at(85), 0xFF0000u);  // negative: the colour of a layer that is off
}

TEST(DxfRender, CancelKeepsWhatWasDrawn) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += Line(i, 0, i, 10 + i);
  seen.clear();
  auto rs = RecordsOfDrawing(Entities(body), StopAtOnce);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 5);
  EXPECT_LT(Count(rs, META_LINETO), 40);
  seen.clear();
  rs = RecordsOfDrawing(Entities(body), Record100);
  EXPECT_EQ(Count(rs, META_LINETO), 40);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
}

TEST(DxfRobustness, HostileNumbersAndNestingEndCleanly) {
  // Non-finite coordinates and radii, negative table counts, colours far
  // outside the palette: loaded or refused, never harmful.
  std::string odd = Groups({{0, "SECTION"},
                            {2, "TABLES"},
                            {0, "TABLE"},
                            {2, "LAYER"},
                            {70, "-5"},
                            {0, "LAYER"},
                            {2, "X"},
                            {0, "ENDTAB"},
                            {0, "ENDSEC"}}) +
                    Entities(Line(0, 0, 10, 10, 32767) + Line(0, 0, 1e300, 1, -32768) +
                             Groups({{0, "CIRCLE"}, {10, "nan"}, {20, "0"}, {40, "inf"}}) +
                             Groups({{0, "INSERT"}, {2, "NONE"}, {41, "1e39"}}));
  Dib dib = DibOf(odd);
  EXPECT_TRUE(dib);

  // Each block inserts the one before it ten times: 10^12 entities.
  std::string blocks = Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B0"}}) +
                       Line(0, 0, 1, 1) + Groups({{0, "ENDBLK"}});
  auto name = [](int level) { return std::string(1, 'B').append(std::to_string(level)); };
  for (int level = 1; level <= 12; ++level) {
    blocks += Groups({{0, "BLOCK"}, {2, name(level)}});
    for (int k = 0; k < 10; ++k) blocks += Groups({{0, "INSERT"}, {2, name(level - 1)}});
    blocks += Groups({{0, "ENDBLK"}});
  }
  blocks += Groups({{0, "ENDSEC"}});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(InfoOf(blocks + Entities(Groups({{0, "INSERT"}, {2, "B12"}}))).result, KOVA_FAIL);
  // A block that names itself reaches only blocks defined before it.
  std::string self = Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "S"}}) +
                     Line(0, 0, 1, 1) +
                     Groups({{0, "INSERT"}, {2, "S"}, {0, "ENDBLK"}, {0, "ENDSEC"}});
  EXPECT_EQ(InfoOf(self + Entities(Groups({{0, "INSERT"}, {2, "S"}}))).result, KOVA_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // A table holding more entries than it announced.
  std::string full = Groups({{0, "SECTION"},
                             {2, "TABLES"},
                             {0, "TABLE"},
                             {2, "LAYER"},
                             {70, "2"},
                             {0, "LAYER"},
                             {2, "A"},
                             {0, "LAYER"},
                             {2, "B"},
                             {0, "LAYER"},
                             {2, "C"},
                             {0, "ENDTAB"},
                             {0, "ENDSEC"}});
  EXPECT_EQ(InfoOf(full + Entities(Line(0, 0, 1, 1))).result, KOVA_FAIL);
  // Malformed code lines, and a long name taken whole.
  EXPECT_EQ(InfoOf(Entities(" 10 x\n0\n")).result, KOVA_FAIL);
  std::string longName(400, 'N');
  EXPECT_EQ(InfoOf(Entities(Groups({{0, "LINE"}, {8, longName}, {10, "0"}, {11, "5"}}))).result,
            KOVA_OK);
}

TEST(DxfRender, EzdxfDrawingsRenderAlikeInTextBinaryAndCrText) {
  Dib text, binary, cr;
  ASSERT_EQ(readdxftodib(Fixture("dxf-ezdxf.dxf").c_str(), 24, 0, text.out(), 0, nullptr, 0),
            KOVA_OK);
  ASSERT_EQ(
      readdxftodib(Fixture("dxf-ezdxf-binary.dxf").c_str(), 24, 0, binary.out(), 0, nullptr, 0),
      KOVA_OK);
  ASSERT_EQ(readdxftodib(Fixture("dxf-ezdxf-cr.dxf").c_str(), 24, 0, cr.out(), 0, nullptr, 0),
            KOVA_OK);
  auto h = text.header();
  EXPECT_EQ(h.biWidth, 800);
  EXPECT_EQ(h.biHeight, 600);
  int differ = 0, red = 0, cyan = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      differ += text.pixel(x, y) != binary.pixel(x, y) || text.pixel(x, y) != cr.pixel(x, y);
      red += text.rgb(x, y) == 0xFF0000;
      cyan += text.rgb(x, y) == 0x00FFFF;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(red, 1300);   // the frame: its top and left edges at least
  EXPECT_GT(cyan, 4000);  // the filled SOLID
  // Written for a look; ImageMagick must read it back as it is.
  std::string out = Written("dxf-ezdxf.bmp");
  ASSERT_EQ(wrbmpfiledib(out.c_str(), 24, text.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(out, text);
}

TEST(DxfRender, EzdxfTracesRunRoundTheirOutlineAsSolidsDo) {
  // A trace stores its corners in the order 1, 2, 4, 3 round its outline,
  // a 3D face in the order 1, 2, 3, 4: both squares have four edges along
  // the axes, no diagonal.
  HMETAFILE mf = nullptr;
  ASSERT_EQ(readdxftowmf(Fixture("dxf-ezdxf-faces.dxf").c_str(), &mf, 0, nullptr, 0), KOVA_OK);
  auto rs = RecordsOf(mf);
  DeleteMetaFile(mf);
  ASSERT_EQ(Count(rs, META_POLYGON), 2);
  for (int n = 0; n < 2; ++n) {
    const Record* polygon = Find(rs, META_POLYGON, n);
    ASSERT_EQ(polygon->params[0], 4);
    for (int i = 0; i < 4; ++i) {
      int j = (i + 1) % 4;
      short x1 = polygon->params[1 + 2 * i], y1 = polygon->params[2 + 2 * i];
      short x2 = polygon->params[1 + 2 * j], y2 = polygon->params[2 + 2 * j];
      EXPECT_TRUE(x1 == x2 || y1 == y2) << "polygon " << n << " edge " << i;
    }
  }
  // The trace is hollow: the middle of its square stays black.
  Dib dib;
  ASSERT_EQ(readdxftodib(Fixture("dxf-ezdxf-faces.dxf").c_str(), 24, 0, dib.out(), 0, nullptr, 0),
            KOVA_OK);
  EXPECT_EQ(Top(dib, 120, 300), 0u);
  EXPECT_EQ(Top(dib, 0, 300), 0xFF0000u);
  std::string out = Written("dxf-ezdxf-faces.bmp");
  ASSERT_EQ(wrbmpfiledib(out.c_str(), 24, dib.get(), 0, nullptr, 0), KOVA_OK);
  ExpectPeerReads(out, dib);
}

TEST(DxfRender, PolylineWhoseSeqendTheInputCutsShortIsDrawn) {
  auto polylines = [](const char* name) {
    HMETAFILE mf = nullptr;
    EXPECT_EQ(readdxftowmf(Fixture(name).c_str(), &mf, 0, nullptr, 0), KOVA_OK) << name;
    if (mf == nullptr) return std::vector<Record>{};
    auto rs = RecordsOf(mf);
    DeleteMetaFile(mf);
    std::vector<Record> out;
    for (auto& r : rs)
      if (r.function == META_POLYLINE) out.push_back(r);
    return out;
  };
  auto whole = polylines("dxf-ezdxf-seqend.dxf");
  auto cut = polylines("dxf-ezdxf-seqend-cut.dxf");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].params[0], 3);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].params, whole[0].params);
}

TEST(DxfBitmap, PaletteIsMadeOnceAndReused) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  std::string path = Fixture("dxf-ezdxf.dxf");
  ASSERT_EQ(readdxftoddb(path.c_str(), 8, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 800);
  EXPECT_EQ(info.bmHeight, 600);
  DeleteObject(bitmap);
  HPALETTE first = palette;
  ASSERT_EQ(readdxftoddb(path.c_str(), 8, 0, &bitmap, &palette, 0, nullptr, 0), KOVA_OK);
  EXPECT_EQ(palette, first);
  DeleteObject(bitmap);
  DeleteObject(palette);
}

TEST(WmfToDdb, PlaysIntoTheTopLeft800x600) {
  HDC rec = CreateMetaFileA(nullptr);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  SelectObject(rec, white);
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 1601, 1201);
  HMETAFILE mf = CloseMetaFile(rec);
  DeleteObject(white);

  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1600, 1200);
  {
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 1600, 1200};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  HPALETTE none = nullptr;
  EXPECT_EQ(WMFtoDDB(mf, &bitmap, &none), KOVA_OK);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 798, 598), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 900, 700), RGB(255, 0, 0));
  SelectObject(dc, old);

  // A figure that chooses no pen or brush of its own draws with the black
  // ones of the background: the inside of this frame stays black.
  HDC framed = CreateMetaFileA(nullptr);
  SelectObject(framed, GetStockObject(WHITE_PEN));
  Rectangle(framed, 100, 100, 400, 400);
  HMETAFILE frame = CloseMetaFile(framed);
  EXPECT_EQ(WMFtoDDB(frame, &bitmap, &none), KOVA_OK);
  old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 255, 255));  // the frame's edge
  EXPECT_EQ(GetPixel(dc, 100, 100), RGB(0, 0, 0));      // its inside
  EXPECT_EQ(GetPixel(dc, 250, 250), RGB(0, 0, 0));      // the background
  SelectObject(dc, old);
  DeleteMetaFile(frame);

  HBITMAP missing = nullptr;
  EXPECT_EQ(WMFtoDDB(mf, &missing, &none), KOVA_FAIL);
  EXPECT_EQ(WMFtoDDB(mf, nullptr, nullptr), KOVA_FAIL);
  EXPECT_EQ(WMFtoDDB(nullptr, &bitmap, &none), KOVA_FAIL);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  DeleteMetaFile(mf);
}
