// TMemAccess, the memory stream of the codecs' memory variants. No export
// reaches it directly, so the class is compiled into this test.
#include "core/mem_access.h"

#include <gtest/gtest.h>

using kova::TMemAccess;

TEST(MemAccess, ReadsAreClippedAtTheEnd) {
  char buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  char out[4];
  TMemAccess m(buf, 10);
  EXPECT_EQ(m.Read(out, 4), 4);
  EXPECT_EQ(m.Read(out, 4), 4);
  EXPECT_FALSE(m.AtEnd());
  EXPECT_EQ(m.Read(out, 4), 2);
  EXPECT_TRUE(m.AtEnd());
  EXPECT_EQ(m.Status(), 1);
  EXPECT_EQ(out[1], 9);

  TMemAccess exact(buf, 10);
  char all[10];
  EXPECT_EQ(exact.Read(all, 10), 10);
  EXPECT_TRUE(exact.AtEnd());
  EXPECT_EQ(exact.Status(), 1);
}

TEST(MemAccess, ByteAccessPastTheEndFails) {
  char buf[2] = {'a', 'b'};
  TMemAccess m(buf, 2);
  EXPECT_EQ(m.GetByte(), 'a');
  EXPECT_EQ(m.GetByte(), 'b');
  EXPECT_EQ(m.Status(), 1);
  EXPECT_EQ(m.GetByte(), -1);
  EXPECT_EQ(m.Status(), -1);

  TMemAccess empty(buf, 0);
  EXPECT_EQ(empty.GetByte(), -1);
  EXPECT_EQ(empty.Status(), -1);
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
  EXPECT_EQ(m.Seek(-1, 0), -1);
  EXPECT_EQ(m.Tell(), 10);
  EXPECT_EQ(m.Seek(11, 0), 1);
  EXPECT_EQ(m.Tell(), 10);
  EXPECT_EQ(m.Status(), -1);
}

TEST(MemAccess, WritesRecordTheHighWaterMark) {
  char buf[10] = {};
  char src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TMemAccess m(buf, 10);
  EXPECT_EQ(m.Write(src, 12), 10);
  EXPECT_EQ(m.Status(), -1);
  EXPECT_EQ(m.WrittenSize(), 10);
  EXPECT_EQ(buf[9], 10);

  TMemAccess n(buf, 10);
  EXPECT_EQ(n.Write(src, 8), 8);
  EXPECT_EQ(n.Seek(0, 0), 1);
  EXPECT_EQ(n.Tell(), 0);
  EXPECT_EQ(n.WrittenSize(), 8);
  EXPECT_EQ(n.PutByte(0x55), 1);
  EXPECT_EQ(n.WrittenSize(), 8);
  EXPECT_EQ(n.Status(), 1);
}
