// Page operations and tags through the exports, on files and on memory:
// the page order after swap, move, delete and pack, read by us and by
// libtiff; failures that leave the file as it was; the tag API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "tiff/tiff_support.h"

using namespace kova::test;

namespace {

// Page i of the test files is i + 1 pixels wide: the width names the page.
Dib PageDib(int i) {
  // Height, palette and pixels depend on i as well, so a mixed-up page shows in the picture and
  // not just in its width. Page 2 is 3 by 5.
  Dib d = MakeDib(i + 1, 3 + i, 8);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(d.get()));
  // The palette follows the 40-byte header. Green moves by 40 per page: entry 1 of page 2 has 7 +
  // 80 = 87.
  auto* t = reinterpret_cast<RGBQUAD*>(p + 40);
  for (int k = 0; k < 256; ++k) t[k] = {BYTE(k), BYTE(k * 7 + i * 40), BYTE(255 - k), 0};
  GlobalUnlock(d.get());
  for (int y = 0; y < 3 + i; ++y)
    for (int x = 0; x < i + 1; ++x) SetPixel(d, x, y, std::uint32_t(x * 30 + y * 11 + i));
  return d;
}

std::string MakeFile(const std::string& name, int pages) {
  // Even pages are written with compression 32773 (PackBits) and odd ones with 5 (LZW), so page
  // operations meet both. The append flag is false for the first page only.
  std::string path = Written(name);
  for (int i = 0; i < pages; ++i)
    EXPECT_EQ(writetiffiledib(path.c_str(), i % 2 ? 5 : 32773, 8, i > 0, PageDib(i).get(), 0,
                              nullptr, 0, nullptr),
              1);
  return path;
}

// The page order by width (page i was written i + 1 wide), through getinfo.
std::vector<int> Order(const std::string& path) {
  std::vector<int> order;
  int w = 0, h = 0, map = 0;
  short c = 0, pages = 0, bpp = 0;
  // A file that cannot be read gives an empty order, which no expected list in these tests equals.
  if (getinfo(path.c_str(), 0, &w, &h, &c, &map, &pages, &bpp) != 1) return order;
  for (short i = 0; i < pages; ++i) {
    getinfo(path.c_str(), i, &w, &h, &c, &map, &pages, &bpp);
    order.push_back(w - 1);
  }
  return order;
}

Dib Read(const std::string& path, int page) {
  Dib dib;
  // A failed read gives back an empty Dib, whatever the call may have left in it.
  if (readtiffiledib(path.c_str(), 0, 0, short(page), dib.out(), 0, nullptr, 0, nullptr) != 1)
    dib.reset();
  return dib;
}

// Checks the pages by our reader; libtiff, which counts deleted IFDs as
// pages, checks a copy of the file as it is now when none is deleted.
void ExpectPages(const std::string& path, const std::vector<int>& order) {
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(Order(path), order) << path;
  for (std::size_t i = 0; i < order.size(); ++i)
    ExpectSamePicture(Read(path, int(i)), PageDib(order[i]), path + " page " + std::to_string(i));
  auto bytes = ReadFileBytes(path);
  // The IFD chain still holds pages marked as deleted while Order does not, so unequal counts mean
  // that libtiff would number the pages differently.
  if (IfdOffsets(bytes).size() != order.size()) return;
  // The counter gives each check its own copy, even when one test checks the same path several
  // times.
  static int copies = 0;
  std::string copy = path + "-now" + std::to_string(copies++) + ".tif";
  WriteFileBytes(copy, bytes);
  for (std::size_t i = 0; i < order.size(); ++i)
    ExpectLibtiffReads(copy, int(i), PageDib(order[i]));
}

// Goes on while percent is below 10 and then returns 0, which asks the caller to stop.
short KOVA_CALLBACK StopAtSecondStep(int percent, int) { return percent < 10; }

}  // namespace

TEST(TiffPages, SwapAndMoveRewriteTheOrder) {
  std::string path = MakeFile("tiff-p-swap.tif", 4);
  auto original = ReadFileBytes(path);
  // Indices are positions in the current order, not the numbers the pages were written with.
  ASSERT_EQ(swappages(path.c_str(), 1, 2), 1);
  ExpectPages(path, {0, 2, 1, 3});
  ASSERT_EQ(swappages(path.c_str(), 2, 1), 1);
  EXPECT_EQ(ReadFileBytes(path), original);  // swapping back restores every byte
  ASSERT_EQ(swappages(path.c_str(), 0, 3), 1);
  // The file is back at 0 1 2 3 here, so exchanging the ends gives 3 1 2 0.
  EXPECT_EQ(Order(path), (std::vector<int>{3, 1, 2, 0}));
  // Equal indices and an index past the last page are both refused.
  EXPECT_EQ(swappages(path.c_str(), 1, 1), -1);
  EXPECT_EQ(swappages(path.c_str(), 1, 9), -1);

  path = MakeFile("tiff-p-move.tif", 4);
  ASSERT_EQ(movepage(path.c_str(), 3, 0), 1);
  // The first index is the target and the second the page to move in front of it: page 0 goes
  // before page 3, giving 1 2 0 3.
  EXPECT_EQ(Order(path), (std::vector<int>{1, 2, 0, 3}));
  path = MakeFile("tiff-p-move2.tif", 4);
  ASSERT_EQ(movepage(path.c_str(), 0, 3), 1);
  ExpectPages(path, {3, 0, 1, 2});
  auto before = ReadFileBytes(path);
  // Position 1 already stands right before position 2, so the call succeeds without changing a
  // byte. Equal indices below are an error instead.
  ASSERT_EQ(movepage(path.c_str(), 2, 1), 1);  // already in front of it
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(movepage(path.c_str(), 2, 2), -1);
  EXPECT_EQ(movepage(path.c_str(), 0, 4), -1);
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(TiffPages, DeleteMarksAndPackRemoves) {
  std::string path = MakeFile("tiff-p-delete.tif", 3);
  ASSERT_EQ(deletepage(path.c_str(), 1), 1);
  EXPECT_EQ(Order(path), (std::vector<int>{0, 2}));
  // Indices count live pages only: with one of three deleted, 0 and 1 remain and 2 is out of
  // range.
  EXPECT_EQ(deletepage(path.c_str(), 2), -1);
  auto marked = ReadFileBytes(path);
  // Deleting only marks the page; its IFD stays in the chain until the file is packed.
  EXPECT_EQ(IfdOffsets(marked).size(), 3u);
  // A cancelled pack keeps the file.
  EXPECT_EQ(packtiff(path.c_str(), 0, StopAtSecondStep), -1);
  EXPECT_EQ(ReadFileBytes(path), marked);
  ASSERT_EQ(packtiff(path.c_str(), 0, nullptr), 1);
  EXPECT_EQ(IfdOffsets(ReadFileBytes(path)).size(), 2u);
  EXPECT_LT(ReadFileBytes(path).size(), marked.size());
  // With two IFDs for two live pages, this check now includes libtiff, on a copy of the file. The
  // calls below read the packed file itself.
  ExpectPages(path, {0, 2});
  // The packed chain as libtiff walks it: each page appended where the one
  // before ended it.
  ExpectLibtiffReads(path, 0, PageDib(0));
  ExpectLibtiffReads(path, 1, PageDib(2));
  // Nothing deleted: the file is not touched.
  auto packed = ReadFileBytes(path);
  ASSERT_EQ(packtiff(path.c_str(), 0, nullptr), 1);
  EXPECT_EQ(ReadFileBytes(path), packed);
  // Packing a path this test has not written is an error, unlike packing a file with nothing to
  // remove.
  EXPECT_EQ(packtiff(Written("tiff-p-none.tif").c_str(), 0, nullptr), -1);
}

TEST(TiffPages, PackFailsWhenAPageCannotBeCopied) {
  // The second page's strip data are LZW garbage: packing must keep the file.
  std::string path = MakeFile("tiff-p-broken.tif", 3);
  auto bytes = ReadFileBytes(path);
  auto tags = TagsOf(bytes, 1);
  // Tag 273 holds the strip offsets and 279 the strip byte counts. The first strip of page 1 is
  // overwritten over its whole length, while its directory stays valid.
  std::uint32_t strip = tags[273].values[0];
  for (std::uint32_t i = 0; i < tags[279].values[0]; ++i) bytes[strip + i] = 0xFF;
  WriteFileBytes(path, bytes);
  // Without a deleted page, packing would return 1 and copy nothing, so the broken strip would not
  // be met.
  ASSERT_EQ(deletepage(path.c_str(), 0), 1);
  auto before = ReadFileBytes(path);
  EXPECT_EQ(packtiff(path.c_str(), 0, nullptr), -1);
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(TiffPages, PageWritersInsertAndReplace) {
  std::string path = MakeFile("tiff-p-insert.tif", 3);
  // Pages 5, 6 and 7 are not in the starting file, so the order shows where each new one went.
  // Index 0 inserts in front of all others.
  ASSERT_EQ(
      writetiffiledibpage(path.c_str(), 32773, 8, 0, PageDib(5).get(), 0, nullptr, 0, nullptr), 1);
  ExpectPages(path, {5, 0, 1, 2});
  // Index 9 lies past the four pages present, so the page goes to the end.
  ASSERT_EQ(writetiffiledibpage(path.c_str(), 5, 8, 9, PageDib(6).get(), 0, nullptr, 0, nullptr),
            1);
  EXPECT_EQ(Order(path), (std::vector<int>{5, 0, 1, 2, 6}));
  // Replacing keeps the page count: 5 0 1 2 6 becomes 5 7 1 2 6.
  ASSERT_EQ(
      writetiffiledibpagereplace(path.c_str(), 5, 8, 1, PageDib(7).get(), 0, nullptr, 0, nullptr),
      1);
  ExpectPages(path, {5, 7, 1, 2, 6});
  // A negative index appends the page and replaces none.
  ASSERT_EQ(writetiffiledibpage(path.c_str(), 5, 8, -1, PageDib(3).get(), 0, nullptr, 0, nullptr),
            1);
  ASSERT_EQ(
      writetiffiledibpagereplace(path.c_str(), 5, 8, -2, PageDib(4).get(), 0, nullptr, 0, nullptr),
      1);
  ExpectPages(path, {5, 7, 1, 2, 6, 3, 4});
  // The new page lands in a file whose IFDs lack NewSubfileType: the move
  // fails, and the file keeps its pages.
  std::string foreign = Written("tiff-p-foreign.tif");
  WriteFileBytes(foreign, ReadFileBytes(Fixture("tiff-three.tif")));
  auto before = ReadFileBytes(foreign);
  EXPECT_EQ(writetiffiledibpage(foreign.c_str(), 5, 8, 0, PageDib(1).get(), 0, nullptr, 0, nullptr),
            -1);
  EXPECT_EQ(ReadFileBytes(foreign), before);
  // At the end no move is needed: it is appended.
  ASSERT_EQ(writetiffiledibpage(foreign.c_str(), 5, 8, 3, PageDib(1).get(), 0, nullptr, 0, nullptr),
            1);
  ExpectSamePicture(Read(foreign, 3), PageDib(1), "appended to a foreign file");
  // Both calls name pages that came with the foreign file, and both are refused.
  EXPECT_EQ(swappages(foreign.c_str(), 0, 1), -1);
  EXPECT_EQ(deletepage(foreign.c_str(), 0), -1);
}

TEST(TiffPages, MemoryFormsChangeTheBlock) {
  // A null buffer with size 0 starts a new file in memory. The writers take the addresses of both,
  // as the block may move and grow with each page.
  void* buffer = nullptr;
  int size = 0;
  // Index 9 is past the end on every round, so the pages are appended as 0 1 2 3.
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(writetiffiledibpagestream(&buffer, &size, 5, 8, 9, PageDib(i).get(), 0, nullptr, 0,
                                        nullptr),
              1);
  ASSERT_EQ(writetiffiledibpagereplacestream(&buffer, &size, 5, 8, 2, PageDib(6).get(), 0, nullptr,
                                             0, nullptr),
            1);
  // Swap, move and delete take the pointer and size by value: they work inside the block and
  // change neither.
  ASSERT_EQ(swappagesstream(buffer, size, 0, 3), 1);
  ASSERT_EQ(movepagestream(buffer, size, 0, 2), 1);
  ASSERT_EQ(deletepagestream(buffer, size, 1), 1);
  void* old = buffer;
  // Packing takes both by address and hands back a different block, so a pointer saved earlier
  // must not be used afterwards.
  ASSERT_EQ(packtiffstream(&buffer, &size, 0, nullptr), 1);
  EXPECT_NE(buffer, old);
  std::string path = Written("tiff-p-memory.tif");
  WriteFileBytes(path, std::vector<std::uint8_t>(static_cast<std::uint8_t*>(buffer),
                                                 static_cast<std::uint8_t*>(buffer) + size));
  // 0 1 2 3 -> replace 2: 0 1 6 3 -> swap 0,3: 3 1 6 0 -> move 2 before 0:
  // 6 3 1 0 -> delete 1: 6 1 0.
  ExpectPages(path, {6, 1, 0});
  ExpectLibtiffReads(path, 2, PageDib(0));
  // The caller owns the block and holds it locked. GlobalHandle finds its handle from the pointer,
  // for the unlock and then the free.
  GlobalUnlock(GlobalHandle(buffer));
  GlobalFree(GlobalHandle(buffer));
}

namespace {
struct SeenTag {
  int tag, count, value;
  // The text is copied, so a record does not depend on the callback's pointer after the call.
  std::string text;
};
// The callback is a plain function and cannot carry a list, so the records go here. Tests that
// look at them clear the list first.
std::vector<SeenTag> tagsSeen;
void KOVA_CALLBACK RecordTag(int tag, int count, int value, const char* text, int userData) {
  // The caller's number must come back unchanged with every tag.
  EXPECT_EQ(userData, 42);
  tagsSeen.push_back({tag, count, value, text ? text : ""});
}
}  // namespace

TEST(TiffTags, ListReadAndRewrite) {
  std::string path = MakeFile("tiff-t-tags.tif", 2);
  tagsSeen.clear();
  ASSERT_EQ(returntags(path.c_str(), 1, 42, RecordTag), 1);
  ASSERT_FALSE(tagsSeen.empty());
  // Directory entries are sorted by tag number, and 254 is the lowest one written.
  EXPECT_EQ(tagsSeen[0].tag, 254);
  bool sawWidth = false, sawSoftware = false;
  for (const SeenTag& t : tagsSeen) {
    // Page 1 is 2 pixels wide. A numeric tag arrives with its value and no text.
    if (t.tag == 256) sawWidth = t.count == 1 && t.value == 2 && t.text.empty();
    // The count is the size of the field, not the length of the text: 36 here for 31 characters,
    // the text ending at its first zero.
    if (t.tag == 305) sawSoftware = t.count == 36 && t.text == "Pictavon by Quorvel Tools, Inc.";
  }
  EXPECT_TRUE(sawWidth);
  EXPECT_TRUE(sawSoftware);

  short count = 0;
  int value = 0;
  // Tag 282 is a fraction in the file, read back as one whole number.
  ASSERT_EQ(readtag(path.c_str(), 0, 282, &count, &value, nullptr), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(value, 300);
  ASSERT_EQ(writetag(path.c_str(), 0, 282, 200), 1);
  ASSERT_EQ(readtag(path.c_str(), 0, 282, &count, &value, nullptr), 1);
  EXPECT_EQ(value, 200);
  // Writing 200 stores the fraction as numerator 200 and denominator 1.
  EXPECT_EQ(TagsOf(ReadFileBytes(path))[282].values, (std::vector<std::uint32_t>{200, 1}));

  // Text: handed out zero-terminated; asked for with a non-null pointer.
  char marker = 0;
  // The address of marker only serves as a non-null request. The call replaces it with a block
  // that the caller must unlock and free.
  char* text = &marker;
  ASSERT_EQ(readtag(path.c_str(), 0, 315, &count, &value, &text), 1);
  // 13 characters and 38 spaces make 51, and the ending zero makes 52.
  EXPECT_EQ(count, 52);
  EXPECT_EQ(std::string(text), "50 CHARACTERS" + std::string(38, ' '));
  GlobalUnlock(GlobalHandle(text));
  GlobalFree(GlobalHandle(text));
  // With a null text pointer the call still succeeds, but count and value are both -1 and no text
  // is handed out.
  text = nullptr;
  ASSERT_EQ(readtag(path.c_str(), 0, 315, &count, &value, &text), 1);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(value, -1);

  ASSERT_EQ(writetagstring(path.c_str(), 0, 315, "Jane Roe 1"), 1);
  auto file = ReadFileBytes(path);
  auto artist = TagsOf(file)[315];
  EXPECT_EQ(artist.count, 52u);
  // The field keeps its 52 bytes: the ten new characters are followed by zeros, so nothing of the
  // older, longer text remains.
  std::vector<std::uint32_t> want(52, 0);
  for (int i = 0; i < 10; ++i) want[i] = std::uint8_t("Jane Roe 1"[i]);
  EXPECT_EQ(artist.values, want);
  // A text as long as the field fills it; reading it still ends in a zero.
  ASSERT_EQ(writetagstring(path.c_str(), 0, 315, std::string(60, 'x').c_str()), 1);
  text = &marker;
  ASSERT_EQ(readtag(path.c_str(), 0, 315, &count, &value, &text), 1);
  EXPECT_EQ(std::string(text), std::string(52, 'x'));
  GlobalUnlock(GlobalHandle(text));
  GlobalFree(GlobalHandle(text));

  // Tag 256 is a number and refuses text. The calls after it fail on an absent tag and on page 5
  // of a two-page file.
  EXPECT_EQ(writetagstring(path.c_str(), 0, 256, "no"), -1);
  EXPECT_EQ(readtag(path.c_str(), 0, 999, &count, &value, nullptr), -1);
  EXPECT_EQ(readtag(path.c_str(), 5, 256, &count, &value, nullptr), -1);
  EXPECT_EQ(writetag(path.c_str(), 5, 256, 1), -1);
  // No tag may be reported here: RecordTag expects 42 and would fail the test on the 0 passed.
  EXPECT_EQ(returntags(Written("tiff-t-missing.tif").c_str(), 0, 0, RecordTag), -1);

  // The memory forms change the block in place.
  auto bytes = ReadFileBytes(path);
  LockedBlock block(bytes);
  // Only the block is changed from here on; the file on disk stays as it was.
  ASSERT_EQ(writetagstream(block.get(), block.size(), 1, 283, 150), 1);
  ASSERT_EQ(readtagstream(block.get(), block.size(), 1, 283, &count, &value, nullptr), 1);
  EXPECT_EQ(value, 150);
  ASSERT_EQ(writetagstringstream(block.get(), block.size(), 1, 270, "Scan of page 2"), 1);
  text = &marker;
  ASSERT_EQ(readtagstream(block.get(), block.size(), 1, 270, &count, &value, &text), 1);
  EXPECT_EQ(std::string(text), "Scan of page 2");
  GlobalUnlock(GlobalHandle(text));
  GlobalFree(GlobalHandle(text));
  tagsSeen.clear();
  ASSERT_EQ(returntagsstream(block.get(), block.size(), 1, 42, RecordTag), 1);
  EXPECT_FALSE(tagsSeen.empty());
}

TEST(TiffHostile, TagWritersNeverWriteOutsideTheirSource) {
  // Page 0's XResolution and Artist entries pointing far beyond the file.
  std::vector<std::uint8_t> bytes = ReadFileBytes(MakeFile("tiff-h-tagoffsets.tif", 1));
  auto pointFar = [&](std::uint16_t tag, std::uint16_t type) {
    // An entry begins with its tag and type, two bytes each, low byte first: tag 282 of type 5 is
    // 1A 01 05 00.
    const std::uint8_t entry[] = {std::uint8_t(tag), std::uint8_t(tag >> 8), std::uint8_t(type), 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(at, bytes.end()) << tag;
    // The value offset stands 8 bytes into the 12-byte entry. These bytes read as 0x20000000,
    // about 537 million, far past the end of this small file.
    const std::uint8_t beyond[] = {0, 0, 0, 0x20};
    std::copy(std::begin(beyond), std::end(beyond), at + 8);
  };
  // Type 5 is a fraction and type 2 is text. Neither fits in the entry's four value bytes, so a
  // writer has to follow the offset.
  pointFar(282, 5);
  pointFar(315, 2);
  std::string path = Written("tiff-h-tagoffsets.tif");
  WriteFileBytes(path, bytes);
  EXPECT_EQ(writetag(path.c_str(), 0, 282, 200), -1);
  EXPECT_EQ(writetagstring(path.c_str(), 0, 315, "Jane Roe"), -1);
  EXPECT_EQ(ReadFileBytes(path), bytes);
  LockedBlock block(bytes);
  // The size is compared as well as the bytes, so a writer that grew the block to reach the offset
  // would be noticed.
  const std::size_t before = GlobalSize(GlobalHandle(block.get()));
  EXPECT_EQ(writetagstream(block.get(), block.size(), 0, 282, 200), -1);
  EXPECT_EQ(writetagstringstream(block.get(), block.size(), 0, 315, "Jane Roe"), -1);
  EXPECT_EQ(GlobalSize(GlobalHandle(block.get())), before);
  EXPECT_EQ(0, std::memcmp(block.get(), bytes.data(), bytes.size()));
}

TEST(TiffHostile, DamagedFilesNeverCrashAnyFunction) {
  // Bytes of real files changed at random: every call returns 1 or -1.
  std::mt19937 random(21);
  std::vector<std::vector<std::uint8_t>> sources;
  for (const char* f : {"tiff-three.tif", "tiff-shapes-g3-2d.tif", "tiff-rgb-lzw-pred-be.tif",
                        "tiff-grey16-lzw-pred.tif", "tiff-noise-packbits.tif"})
    sources.push_back(ReadFileBytes(Fixture(f)));
  sources.push_back(ReadFileBytes(MakeFile("tiff-h-ours.tif", 3)));
  // Six sources over 120 rounds give each file 20 differently damaged copies.
  for (int round = 0; round < 120; ++round) {
    auto bytes = sources[round % sources.size()];
    int changes = 1 + int(random() % 8);
    for (int k = 0; k < changes; ++k) {
      // Mostly the header and the directories at the end, where offsets and
      // counts live; sometimes anywhere.
      std::size_t n = bytes.size(), at = random() % n;
      // The first change of a round falls in the first 16 bytes, the second in the last 400 and
      // the third anywhere, then the cycle repeats. A round makes one to eight changes.
      if (k % 3 == 0) at = random() % 16;
      if (k % 3 == 1) at = n - 1 - random() % std::min<std::size_t>(n, 400);
      bytes[at] = std::uint8_t(random());
    }
    LockedBlock block(bytes);
    Dib dib;
    // Pages beyond the end are asked for too when damage or the source leaves fewer than three.
    for (short page : {0, 1, 2}) {
      short r = readtiffiledibstream(block.get(), block.size(), 0, 1, page, dib.out(), 0, nullptr,
                                     0, nullptr);
      EXPECT_TRUE(r == 1 || r == -1);
    }
    int w, h, map;
    short c, pages, bpp, count;
    int value;
    EXPECT_LE(std::abs(getinfostream(block.get(), block.size(), 1, &w, &h, &c, &map, &pages, &bpp)),
              1);
    EXPECT_LE(std::abs(returntagsstream(block.get(), block.size(), 0, 42, RecordTag)), 1);
    EXPECT_LE(std::abs(readtagstream(block.get(), block.size(), 0, 256, &count, &value, nullptr)),
              1);
    // The calls share one block, so each later one meets what the earlier ones left, on top of the
    // random damage.
    EXPECT_LE(std::abs(swappagesstream(block.get(), block.size(), 0, 1)), 1);
    EXPECT_LE(std::abs(movepagestream(block.get(), block.size(), 0, 2)), 1);
    EXPECT_LE(std::abs(deletepagestream(block.get(), block.size(), 1)), 1);
    EXPECT_LE(std::abs(writetagstringstream(block.get(), block.size(), 0, 305, "x")), 1);
  }
}
