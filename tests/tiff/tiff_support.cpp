#include "tiff/tiff_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kova::test {

void ExpectRgb(const Dib& dib, const std::vector<std::uint8_t>& rgb, const std::string& what,
               int tolerance) {
  ASSERT_TRUE(dib) << what;
  auto h = dib.header();
  ASSERT_EQ(rgb.size(), std::size_t(h.biWidth) * h.biHeight * 3) << what;
  int bad = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      std::uint32_t got = dib.rgb(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(got >> (16 - 8 * c) & 0xFF) - int(p[c])));
      if (d > tolerance && bad++ < 3)
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << got
                      << " != " << (std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_EQ(bad, 0) << what;
}

void ExpectSamePicture(const Dib& a, const Dib& b, const std::string& what) {
  ASSERT_TRUE(a && b) << what;
  auto ha = a.header(), hb = b.header();
  ASSERT_EQ(ha.biWidth, hb.biWidth) << what;
  ASSERT_EQ(ha.biHeight, hb.biHeight) << what;
  int bad = 0;
  for (int y = 0; y < ha.biHeight; ++y)
    for (int x = 0; x < ha.biWidth; ++x)
      if (a.rgb(x, y) != b.rgb(x, y) && bad++ < 3)
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << a.rgb(x, y)
                      << " != " << b.rgb(x, y);
  EXPECT_EQ(bad, 0) << what;
}

LockedBlock::LockedBlock(const std::vector<std::uint8_t>& bytes)
    : h_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 16)),
      p_(GlobalLock(h_)),
      size_(int(bytes.size())) {
  std::memcpy(p_, bytes.data(), bytes.size());
}

LockedBlock::~LockedBlock() {
  GlobalUnlock(h_);
  GlobalFree(h_);
}

std::vector<std::uint8_t> BuildTiff(const std::vector<RawEntry>& entries,
                                    const std::vector<std::uint8_t>& data, bool big) {
  std::vector<std::uint8_t> f;
  auto put16 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    if (big)
      v.insert(v.end(), {std::uint8_t(x >> 8), std::uint8_t(x)});
    else
      v.insert(v.end(), {std::uint8_t(x), std::uint8_t(x >> 8)});
  };
  auto put32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    if (big) {
      put16(v, x >> 16);
      put16(v, x & 0xFFFF);
    } else {
      put16(v, x & 0xFFFF);
      put16(v, x >> 16);
    }
  };
  f.insert(f.end(), big ? std::initializer_list<std::uint8_t>{'M', 'M'}
                        : std::initializer_list<std::uint8_t>{'I', 'I'});
  put16(f, 42);
  std::uint32_t dataAt = 8;
  std::uint32_t ifdAt = dataAt + std::uint32_t(data.size() + (data.size() & 1));
  put32(f, ifdAt);
  f.insert(f.end(), data.begin(), data.end());
  if (data.size() & 1) f.push_back(0);
  std::uint32_t extraAt = ifdAt + 2 + 12 * std::uint32_t(entries.size()) + 4;
  std::vector<std::uint8_t> extra;
  put16(f, std::uint32_t(entries.size()));
  for (const RawEntry& e : entries) {
    put16(f, e.tag);
    put16(f, e.type);
    put32(f, std::uint32_t(e.values.size()));
    std::vector<std::uint8_t> v;
    for (std::uint32_t x : e.values) {
      if (e.type == 3)
        put16(v, x);
      else if (e.type == 4)
        put32(v, x);
      else
        v.push_back(std::uint8_t(x));
    }
    if (v.size() <= 4) {
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      put32(f, extraAt + std::uint32_t(extra.size()));
      extra.insert(extra.end(), v.begin(), v.end());
    }
  }
  put32(f, 0);
  f.insert(f.end(), extra.begin(), extra.end());
  while (f.size() < 128) f.push_back(0);
  return f;
}

}  // namespace kova::test
