/*
 * Compares decoded pictures pixel by pixel, builds TIFF bytes by hand and parses finished TIFF
 * files back into tag maps. BuildTiff lays a file out front to back, so every offset is computed
 * before the bytes it points at are appended. Reading goes the other way: TagsOf takes its
 * directory offset from IfdOffsets, and both decode numbers through Order, chosen from the file's
 * first byte. ExpectLibtiffReads compares nothing itself but leaves the expected pixels on disk
 * beside the TIFF.
 */
#include "tiff/tiff_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/files.h"

namespace kova::test {

void ExpectRgb(const Dib& dib, const std::vector<std::uint8_t>& rgb, const std::string& what,
               int tolerance) {
  ASSERT_TRUE(dib) << what;
  auto h = dib.header();
  ASSERT_EQ(rgb.size(), std::size_t(h.biWidth) * h.biHeight * 3) << what;
  int bad = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      // DIB row 0 is the bottom one while rgb starts at the top, so rows are flipped: with a
      // height of 3, y = 0 compares with row 2 of rgb.
      const std::uint8_t* p = &rgb[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      std::uint32_t got = dib.rgb(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(got >> (16 - 8 * c) & 0xFF) - int(p[c])));
      // The count rises only for pixels out of tolerance, and for all of them, but just the first
      // three are printed, so a wholly wrong picture does not flood the log.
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

// The initialisers run in the order the members are declared, so h_ must stay before p_, which
// locks it. The block has 16 zero bytes after the copy that size_ does not count.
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
  // The IFD starts on an even offset: 5 data bytes get one pad byte, which puts it at 8 + 6 = 14.
  std::uint32_t ifdAt = dataAt + std::uint32_t(data.size() + (data.size() & 1));
  put32(f, ifdAt);
  f.insert(f.end(), data.begin(), data.end());
  if (data.size() & 1) f.push_back(0);
  // First byte after the IFD, which takes 2 bytes for the entry count, 12 per entry and 4 for the
  // next offset. With the IFD at 14 and two entries this is 44.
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
    // Short values sit in the field itself, padded at the end in either byte order: a single SHORT
    // 3 is 03 00 00 00 or, big-endian, 00 03 00 00.
    if (v.size() <= 4) {
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      put32(f, extraAt + std::uint32_t(extra.size()));
      extra.insert(extra.end(), v.begin(), v.end());
    }
  }
  put32(f, 0);
  // Must directly follow the next-IFD field, since the offsets handed out above count from there.
  f.insert(f.end(), extra.begin(), extra.end());
  while (f.size() < 128) f.push_back(0);
  return f;
}

}  // namespace kova::test

namespace kova::test {

void ExpectLibtiffReads(const std::string& path, int page, const Dib& picture) {
  auto h = picture.header();
  std::vector<std::uint8_t> rgb;
  for (int y = h.biHeight - 1; y >= 0; --y)
    for (int x = 0; x < h.biWidth; ++x) {
      std::uint32_t c = picture.rgb(x, y);
      rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    }
  std::string stem = path + ".page" + std::to_string(page);
  WriteFileBytes(stem + ".rgb", rgb);
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // path.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  std::string text = "width=" + std::to_string(h.biWidth) +
                     "\nheight=" + std::to_string(h.biHeight) + "\npixels=" + name + ".page" +
                     std::to_string(page) + ".rgb\ntool=tiff\n";
  WriteFileBytes(stem + ".expect", std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace kova::test

#include <random>

namespace kova::test {

namespace {
struct Order {
  bool big;
  std::uint32_t u16(const std::vector<std::uint8_t>& f, std::size_t at) const {
    return big ? f[at] << 8 | f[at + 1] : f[at] | f[at + 1] << 8;
  }
  std::uint32_t u32(const std::vector<std::uint8_t>& f, std::size_t at) const {
    return big ? u16(f, at) << 16 | u16(f, at + 2) : u16(f, at) | u16(f, at + 2) << 16;
  }
};
}  // namespace

std::vector<std::uint32_t> IfdOffsets(const std::vector<std::uint8_t>& f) {
  std::vector<std::uint32_t> out;
  if (f.size() < 8) return out;
  Order o{f[0] == 'M'};
  // The cap of 1000 ends a chain that loops back on itself.
  for (std::uint32_t at = o.u32(f, 4); at != 0 && at + 2 <= f.size() && out.size() < 1000;) {
    out.push_back(at);
    std::uint32_t n = o.u16(f, at);
    // The offset is already listed here, so an IFD cut off by the end of the file still counts as
    // the last one.
    if (at + 2 + 12 * n + 4 > f.size()) break;
    at = o.u32(f, at + 2 + 12 * n);
  }
  return out;
}

std::map<int, TagValue> TagsOf(const std::vector<std::uint8_t>& f, int ifd) {
  std::map<int, TagValue> tags;
  auto offsets = IfdOffsets(f);
  if (ifd >= int(offsets.size())) return tags;
  Order o{f[0] == 'M'};
  std::uint32_t at = offsets[ifd], n = o.u16(f, at);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::size_t e = at + 2 + 12 * i;
    TagValue v;
    v.type = int(o.u16(f, e + 2));
    v.count = o.u32(f, e + 4);
    v.field = o.u32(f, e + 8);
    std::size_t size = v.type == 3 ? 2 : v.type == 4 ? 4 : v.type == 5 ? 8 : 1;
    // Two SHORTs fill the 4-byte field and are read in place; three need 6 bytes, so the field is
    // then their offset.
    std::size_t from = v.count * size <= 4 ? e + 8 : v.field;
    // Values past the end of the file are dropped, so values can hold fewer than count promises. A
    // RATIONAL adds two numbers for each one counted.
    for (std::uint32_t k = 0; k < v.count && from + (k + 1) * size <= f.size(); ++k) {
      std::size_t p = from + k * size;
      if (size == 2)
        v.values.push_back(o.u16(f, p));
      else if (size == 4)
        v.values.push_back(o.u32(f, p));
      else if (size == 8)
        v.values.insert(v.values.end(), {o.u32(f, p), o.u32(f, p + 4)});
      else
        v.values.push_back(f[p]);
    }
    tags[int(o.u16(f, e))] = v;
  }
  return tags;
}

Dib NoiseDib1(int width, int height, unsigned seed) {
  Dib d = MakeDib(width, height, 1, {0x000000, 0xFFFFFF});
  std::mt19937 random(seed);
  HGLOBAL h = d.get();
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  // Rows are padded to 4 bytes: 1003 pixels need 32 words, or 128 bytes.
  std::size_t stride = (std::size_t(width) + 31) / 32 * 4;
  // Runs of random lengths, so that rows have many changes of every size.
  for (int y = 0; y < height; ++y) {
    // Pixels start after the 40-byte header and two 4-byte colour entries.
    std::uint8_t* row = p + 48 + stride * y;
    int x = 0;
    bool white = random() & 1;
    while (x < width) {
      // Usually 1 to 12 pixels, but about one run in eight may reach 3000; the loop below cuts it
      // at the row's end.
      int run = 1 + int(random() % (random() % 8 == 0 ? 3000 : 12));
      for (int k = 0; k < run && x < width; ++k, ++x)
        if (white) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
      white = !white;
    }
  }
  GlobalUnlock(h);
  return d;
}

}  // namespace kova::test
