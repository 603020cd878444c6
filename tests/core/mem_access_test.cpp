// TMemAccess, the memory stream of the codecs' memory variants, and
// CallerBlock, the growing block of the memory writers. No export reaches
// them directly, so the classes are compiled into this test.
#include "core/mem_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/caller_block.h"

#include <gtest/gtest.h>

using kova::TMemAccess;

TEST(MemAccess, ReadsAreClippedAtTheEnd) {
  char buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  char out[4];
  TMemAccess m(buf, 10);
  EXPECT_EQ(m.Read(out, 4), 4);
  EXPECT_EQ(m.Read(out, 4), 4);
  EXPECT_FALSE(m.AtEnd());
  // Only 2 of the 10 bytes are left, so the read is cut to 2 and 8 and 9 land in out[0] and
  // out[1]. A short read is not an error: Status stays 1.
  EXPECT_EQ(m.Read(out, 4), 2);
  EXPECT_TRUE(m.AtEnd());
  EXPECT_EQ(m.Status(), 1);
  EXPECT_EQ(out[1], 9);

  TMemAccess exact(buf, 10);
  char all[10];
  EXPECT_EQ(exact.Read(all, 10), 10);
  // The end is reported as soon as the position gets there, with no further read needed, unlike
  // feof in the C library.
  EXPECT_TRUE(exact.AtEnd());
  EXPECT_EQ(exact.Status(), 1);
}

TEST(MemAccess, ByteAccessPastTheEndFails) {
  char buf[2] = {'a', 'b'};
  TMemAccess m(buf, 2);
  EXPECT_EQ(m.GetByte(), 'a');
  EXPECT_EQ(m.GetByte(), 'b');
  // Taking the last byte is still a success; only the attempt to read beyond it turns Status to
  // -1.
  EXPECT_EQ(m.Status(), 1);
  EXPECT_EQ(m.GetByte(), -1);
  EXPECT_EQ(m.Status(), -1);

  TMemAccess empty(buf, 0);
  EXPECT_EQ(empty.GetByte(), -1);
  EXPECT_EQ(empty.Status(), -1);
  // A second stream is needed because the failed read has already set the Status of the first to
  // -1.
  TMemAccess emptyOut(buf, 0);
  EXPECT_EQ(emptyOut.PutByte(1), -1);
  EXPECT_EQ(emptyOut.Status(), -1);
}

TEST(MemAccess, SeekFromStartAndEnd) {
  char buf[10] = {};
  TMemAccess m(buf, 10);
  EXPECT_EQ(m.Seek(-1, TMemAccess::kFromEnd), 1);
  EXPECT_EQ(m.Tell(), 9);
  EXPECT_FALSE(m.AtEnd());
  EXPECT_EQ(m.Seek(0, TMemAccess::kFromEnd), 1);
  EXPECT_EQ(m.Tell(), 10);
  EXPECT_TRUE(m.AtEnd());
  EXPECT_EQ(m.Status(), 1);
  // A seek before the start is refused and leaves the position where it was.
  EXPECT_EQ(m.Seek(-1, 0), -1);
  EXPECT_EQ(m.Tell(), 10);
  // A seek past the end still returns 1, but the position stops at the end, 10, and Status reads
  // -1. The return value alone does not reveal the overrun.
  EXPECT_EQ(m.Seek(11, 0), 1);
  EXPECT_EQ(m.Tell(), 10);
  EXPECT_EQ(m.Status(), -1);
}

TEST(MemAccess, WritesRecordTheHighWaterMark) {
  char buf[10] = {};
  char src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TMemAccess m(buf, 10);
  // The first 10 of the 12 bytes are stored and counted, but unlike a short read, a short write
  // sets Status to -1.
  EXPECT_EQ(m.Write(src, 12), 10);
  EXPECT_EQ(m.Status(), -1);
  EXPECT_EQ(m.WrittenSize(), 10);
  EXPECT_EQ(buf[9], 10);

  TMemAccess n(buf, 10);
  EXPECT_EQ(n.Write(src, 8), 8);
  EXPECT_EQ(n.Seek(0, 0), 1);
  EXPECT_EQ(n.Tell(), 0);
  EXPECT_EQ(n.WrittenSize(), 8);
  // This byte overwrites the first one and moves the position to 1, below the mark of 8, so
  // WrittenSize does not change.
  EXPECT_EQ(n.PutByte(0x55), 1);
  EXPECT_EQ(n.WrittenSize(), 8);
  EXPECT_EQ(n.Status(), 1);
}

// CallerBlock: a caller's block grown while writing and handed back at the
// size of the format's own step rule.
namespace {

using kova::CallerBlock;
using kova::GrowthRule;

// The rules as the formats state them, step by step.
std::size_t StepOrWrite(std::size_t size, std::size_t end, std::size_t n, std::size_t step) {
  // Grows at most once per write, by the larger of the step and the write: from 16 bytes with step
  // 32768, a write ending at 18 gives 32784. One growth is enough as long as the write starts
  // within the present size.
  return end <= size ? size : size + std::max(step, n);
}
// Adds as many steps as the end needs: from 262144, a write ending at 700000 takes two and gives
// 786432.
std::size_t WholeSteps(std::size_t size, std::size_t end, std::size_t step) {
  while (size < end) size += step;
  return size;
}

}  // namespace

TEST(CallerBlock, HandsBackTheSizeOfTheFormatsSteps) {
  struct Case {
    bool whole;
    std::size_t step, start;
    std::vector<std::size_t> writes;
  };
  // The third case has writes larger than the step: the first 36000 ends at 36058 and grows 100 to
  // 36100, not to 32868. The fourth never has to grow.
  std::vector<Case> cases = {
      {false, 32768, 16, {18, 40, 768}},
      {false, 32768, 16, std::vector<std::size_t>(3000, 300)},
      {false, 32768, 100, {18, 40, 36000, 36000, 36000, 5, 70000}},
      {false, 32768, 65536, {1000}},
      {true, 262144, 1024, std::vector<std::size_t>(40, 50000)},
      {true, 262144, 262144, {700000, 3}},
  };
  // Each case grown as it goes, and grown ahead to about its length first.
  for (bool ahead : {false, true})
    for (const Case& c : cases) {
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.start);
      auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
      ASSERT_NE(p, nullptr);
      // Growing may change the handle, so the test checks below that the handle handed back still
      // carries both locks.
      GlobalLock(h);  // the caller holds two locks
      GrowthRule rule = c.whole ? GrowthRule::wholeSteps(c.step) : GrowthRule::stepOrWrite(c.step);
      CallerBlock block(h, p, c.start, rule);
      std::size_t total = 0;
      for (std::size_t n : c.writes) total += n;
      // The announced length must not show in the result: size() and finish() have to give the
      // same figures as without it.
      if (ahead) block.expect(total);
      std::size_t expected = c.start, position = 0;
      std::vector<std::uint8_t> chunk;
      for (std::size_t n : c.writes) {
        // Each chunk is filled with a byte derived from its start position, so checking its first
        // and last byte later shows whether it survived the growths in its place.
        chunk.assign(n, std::uint8_t(position * 7 + 1));
        ASSERT_TRUE(block.write(position, chunk.data(), n));
        position += n;
        expected = c.whole ? WholeSteps(expected, position, c.step)
                           : StepOrWrite(expected, position, n, c.step);
        EXPECT_EQ(block.size(), expected);
      }
      EXPECT_EQ(block.finish(), expected);
      HGLOBAL now = block.handle();
      EXPECT_EQ(GlobalSize(now), expected);
      EXPECT_EQ(GlobalFlags(now) & GMEM_LOCKCOUNT, 2u);
      // This is a third lock, taken after the count was checked; the loop at the end releases all
      // three before the block is freed.
      auto* q = static_cast<std::uint8_t*>(GlobalLock(now));
      EXPECT_EQ(q, block.base());
      std::size_t at = 0;
      for (std::size_t n : c.writes) {
        ASSERT_EQ(q[at], std::uint8_t(at * 7 + 1));
        ASSERT_EQ(q[at + n - 1], std::uint8_t(at * 7 + 1));
        at += n;
      }
      // The block usually ends beyond the last write, and that tail must read as zeros.
      for (std::size_t i = at; i < expected; ++i) ASSERT_EQ(q[i], 0) << i;
      for (int i = 0; i < 3; ++i) GlobalUnlock(now);
      GlobalFree(now);
    }
}

TEST(CallerBlock, BytesNobodyWroteReadZero) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  std::memset(p, 0xAB, 100);  // the caller's own bytes stay as they are
  CallerBlock block(h, p, 100, GrowthRule::wholeSteps(262144));
  std::vector<std::uint8_t> ones(5000, 1);
  // The write ends at 305000, so two steps are needed: 100 + 2 * 262144 = 524388. It skips
  // everything from 100 up to 300000, and that gap must read as zeros. The next write goes back
  // into the caller's original bytes.
  ASSERT_TRUE(block.write(300000, ones.data(), ones.size()));
  ASSERT_TRUE(block.write(10, ones.data(), 20));
  ASSERT_EQ(block.finish(), 100u + 2 * 262144);
  const std::uint8_t* q = block.base();
  EXPECT_EQ(q[9], 0xAB);
  EXPECT_EQ(q[10], 1);
  EXPECT_EQ(q[99], 0xAB);
  for (std::size_t i = 100; i < 300000; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(q[304999], 1);
  for (std::size_t i = 305000; i < 100 + 2 * 262144; ++i) ASSERT_EQ(q[i], 0) << i;
  GlobalUnlock(block.handle());
  GlobalFree(block.handle());
}

TEST(CallerBlock, AWriteThatCannotGrowFailsAndKeepsTheBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  CallerBlock block(h, p, 8, GrowthRule::stepOrWrite(32768));
  std::uint8_t b[4] = {1, 2, 3, 4};
  ASSERT_TRUE(block.write(0, b, 4));
  // These 4 bytes would end 2 past kMostBytes, so the write is refused, and finish() still gives
  // the original 8.
  EXPECT_FALSE(block.write(CallerBlock::kMostBytes - 2, b, 4));
  EXPECT_EQ(block.finish(), 8u);
  // Without a handle nothing can grow.
  std::uint8_t local[4];
  CallerBlock none(nullptr, local, 4, GrowthRule::stepOrWrite(32768));
  // Writes within the 4 bytes given still work; the next one would need a fifth byte and fails.
  EXPECT_TRUE(none.write(0, b, 4));
  EXPECT_FALSE(none.write(4, b, 1));
  // The handle is asked from the block, not taken from h, because growth may have replaced it.
  GlobalUnlock(block.handle());
  GlobalFree(block.handle());
}
