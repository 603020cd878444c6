// Whole-file compression: the layout other zlib readers expect, the round
// trip, cancel and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kova.h"
#include "support/files.h"

using namespace kova::test;

namespace {
std::vector<int> seen;
short KOVA_CALLBACK Keep(int percent, int) {
  seen.push_back(percent);
  return 1;
}
short KOVA_CALLBACK Stop(int percent, int) {
  seen.push_back(percent);
  return 0;
}
int answers = 0;
short KOVA_CALLBACK StopThenGo(int, int) { return short(answers++ == 0 ? 0 : 1); }

std::vector<std::uint8_t> Sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t((i * i) >> 3 ^ i);
  return v;
}
}  // namespace

TEST(Compress, HeaderThenOneZlibStreamAndBack) {
  std::string src = Written("plain.bin"), packed = Written("packed.kz"), back = Written("back.bin");
  auto data = Sample(50000);
  WriteFileBytes(src, data);
  const char header[] = "KOVAHDR!";
  seen.clear();
  ASSERT_EQ(pvcompressfile(src.c_str(), packed.c_str(), header, 8, 9, 0, Keep), 0);
  EXPECT_EQ(seen.back(), 100);
  auto bytes = ReadFileBytes(packed);
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KOVAHDR!");
  EXPECT_EQ(bytes[8], 0x78);  // a zlib stream (deflate, 32 KB window)
  EXPECT_EQ((bytes[8] << 8 | bytes[9]) % 31, 0);
  ASSERT_EQ(pvdecompressfile(packed.c_str(), back.c_str(), 8, 0, nullptr), 0);
  EXPECT_EQ(ReadFileBytes(back), data);
  // The peer check after the run inflates the stream with Python's zlib.
  WriteFileBytes(packed + ".zexpect", data);
}

TEST(Compress, EmptySourceGivesAnEmptyStream) {
  std::string src = Written("empty.bin"), packed = Written("empty.kz"), back = Written("empty.out");
  WriteFileBytes(src, {});
  seen.clear();
  ASSERT_EQ(pvcompressfile(src.c_str(), packed.c_str(), "H", 1, -1, 0, Keep), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_GT(ReadFileBytes(packed).size(), 3u);
  ASSERT_EQ(pvdecompressfile(packed.c_str(), back.c_str(), 1, 0, nullptr), 0);
  EXPECT_TRUE(ReadFileBytes(back).empty());
}

TEST(Compress, FailuresAndCancel) {
  std::string src = Written("src.bin"), packed = Written("c.kz"), out = Written("c.out");
  WriteFileBytes(src, Sample(100000));
  ASSERT_EQ(pvcompressfile(src.c_str(), packed.c_str(), "HH", 2, 6, 0, nullptr), 0);
  // Wrong header length: the stream does not start where it is looked for.
  EXPECT_LT(pvdecompressfile(packed.c_str(), out.c_str(), 1, 0, nullptr), -1);
  // A truncated stream is an error, not a success.
  auto bytes = ReadFileBytes(packed);
  bytes.resize(bytes.size() / 2);
  WriteFileBytes(packed + ".cut", bytes);
  EXPECT_EQ(pvdecompressfile((packed + ".cut").c_str(), out.c_str(), 2, 0, nullptr), -5);
  // A missing source fails and leaves the target alone.
  WriteFileBytes(out, {'k'});
  EXPECT_EQ(pvcompressfile("no-such.bin", out.c_str(), nullptr, 0, 6, 0, nullptr), -1);
  EXPECT_EQ(pvdecompressfile("no-such.bin", out.c_str(), 0, 0, nullptr), -1);
  EXPECT_EQ(ReadFileBytes(out).size(), 1u);
  EXPECT_EQ(pvcompressfile(src.c_str(), "no-such-dir/x.kz", nullptr, 0, 6, 0, nullptr), -1);
  // A header that is not there, or a bad level, is refused before the target
  // is touched.
  EXPECT_EQ(pvcompressfile(src.c_str(), out.c_str(), nullptr, 4, 6, 0, nullptr), -2);
  EXPECT_EQ(pvcompressfile(src.c_str(), out.c_str(), "HH", -1, 6, 0, nullptr), -2);
  EXPECT_EQ(pvcompressfile(src.c_str(), out.c_str(), nullptr, 0, 10, 0, nullptr), -2);
  EXPECT_EQ(ReadFileBytes(out).size(), 1u);
  // After a cancel the callback still hears the final percentage, once; the
  // cancel sticks, even when the callback then says go on.
  ASSERT_EQ(pvcompressfile(src.c_str(), packed.c_str(), "HH", 2, 6, 0, nullptr), 0);
  std::string stopped = Written("stopped.kz");
  for (bool decompress : {false, true}) {
    seen.clear();
    short r = decompress ? pvdecompressfile(packed.c_str(), out.c_str(), 2, 0, Stop)
                         : pvcompressfile(src.c_str(), stopped.c_str(), "HH", 2, 6, 0, Stop);
    EXPECT_EQ(r, -7) << decompress;
    ASSERT_EQ(seen.size(), 2u) << decompress;
    EXPECT_LT(seen[0], 100) << decompress;
    EXPECT_EQ(seen[1], seen[0]) << decompress;  // nothing more was read in between
  }
  answers = 0;
  EXPECT_EQ(pvcompressfile(src.c_str(), packed.c_str(), nullptr, 0, 6, 0, StopThenGo), -7);
  EXPECT_EQ(answers, 2);
}

TEST(Compress, FailedOpensCostNothing) {
  // Each engine's zlib stream takes about 256 KB; were it kept after a source
  // that cannot be opened, these calls would exhaust the address space and
  // the later ones fail for want of memory instead.
  std::string out = Written("never.kz");
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(pvcompressfile("no-such.bin", out.c_str(), nullptr, 0, 9, 0, nullptr), -1) << i;
  EXPECT_FALSE(FileExists(out));
}
