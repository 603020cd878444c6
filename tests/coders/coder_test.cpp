// The coders' fast paths against plain references written here: the TIFF
// and GIF LZW decoders, PackBits and the CCITT decoders over sweeps of row
// widths, random valid code streams and garbage, fed whole or a few bytes
// at a time; the encoders' output decoded by the references; and the
// pixel steps that readers and writers share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/gif/gif_lzw.h"
#include "core/byte_io.h"
#include "core/pixel_steps.h"
#include "tiff/coders/ccitt.h"
#include "tiff/coders/lzw.h"
#include "tiff/coders/packbits.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kova::tiff::ByteInput;
using kova::tiff::RowResult;

// Row widths that meet every piece size of the fast paths on both sides.
const std::size_t kWidths[] = {1,  2,  3,  4,  5,  7,  8,  9,   15,  16,  17,  31,   32,
                               33, 47, 48, 49, 63, 64, 65, 100, 255, 256, 257, 1000, 4099};

// ---- input sources -----------------------------------------------------

// The bytes of a strip, handed over whole where they lie (a source in
// memory) or copied into the input's buffer (a file), whose size is then
// what the test picks: a small one meets every piece boundary.
struct Strip {
  const Bytes* bytes;
  bool copies = false;
  std::size_t pos = 0;
};

std::span<const std::uint8_t> Refill(void* context, std::uint8_t* buffer, std::size_t capacity) {
  auto& s = *static_cast<Strip*>(context);
  std::size_t left = s.bytes->size() - s.pos;
  if (!s.copies) {
    s.pos += left;
    return {s.bytes->data() + s.bytes->size() - left, left};
  }
  std::size_t n = std::min(left, capacity);
  std::memcpy(buffer, s.bytes->data() + s.pos, n);
  s.pos += n;
  return {buffer, n};
}

// An input over `strip`: in memory when `buffer` is 0, else copied through
// a buffer of that many bytes.
struct Input {
  Strip strip;
  ByteInput in;
  Input(const Bytes& bytes, std::size_t buffer)
      : strip{&bytes, buffer != 0}, in(Refill, &strip, buffer != 0 ? buffer : 4096, false) {}
};

// ---- TIFF LZW ------------------------------------------------------------

enum class End { kEndCode, kShort, kCorrupt };
struct Decoded {
  Bytes bytes;
  End end;
};

// Codes most significant bit first, 9 to 12 bits, the width growing one
// code early; strings kept whole.
Decoded PlainTiffLzw(const Bytes& in) {
  std::vector<Bytes> table(4096);
  for (int i = 0; i < 256; ++i) table[i] = {std::uint8_t(i)};
  Decoded d;
  std::size_t bit = 0, total = in.size() * 8;
  int width = 9;
  std::uint32_t next = 258;
  bool first = true;
  Bytes prev;
  for (;;) {
    if (bit + width > total) return d.end = End::kShort, d;
    std::uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = code << 1 | ((in[bit / 8] >> (7 - bit % 8)) & 1);
    if (code == 257) return d.end = End::kEndCode, d;
    if (code == 256) {
      width = 9;
      next = 258;
      first = true;
      continue;
    }
    if (first) {
      if (code >= 256) return d.end = End::kCorrupt, d;
      prev = {std::uint8_t(code)};
      d.bytes.push_back(std::uint8_t(code));
      first = false;
      continue;
    }
    if (code > next + 1 || (code >= next && next >= 4096)) return d.end = End::kCorrupt, d;
    Bytes s = code >= next ? prev : table[code];
    if (code >= next) s.push_back(prev[0]);
    if (next < 4096) {
      table[next] = prev;
      table[next].push_back(s[0]);
      ++next;
      if (next >= (1u << width) - 1 && width < 12) ++width;
    }
    d.bytes.insert(d.bytes.end(), s.begin(), s.end());
    prev = s;
  }
}

// Bits most significant first.
struct MsbBits {
  Bytes bytes;
  int used = 8;
  void put(std::uint32_t code, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= std::uint8_t(((code >> i) & 1) << (7 - used++));
    }
  }
};

// A random stream of codes a decoder accepts: clear codes now and then,
// strings just made (long ones) and the next free code; sometimes without
// its end code.
Bytes RandomTiffCodes(std::mt19937& rng, std::size_t count) {
  MsbBits out;
  int width = 9;
  std::uint32_t next = 258;
  bool first = true;
  auto pick = [&](std::uint32_t n) { return std::uint32_t(rng() % n); };
  out.put(256, 9);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code;
    if (first) {
      code = pick(256);
    } else if (pick(400) == 0) {
      code = 256;
    } else {
      std::uint32_t r = pick(10);
      code = r < 3   ? pick(256)
             : r < 8 ? next - 1 - pick(std::min<std::uint32_t>(next - 258, 40) + 1)
             : r < 9 ? pick(next)
                     : next;
      if (code >= 4096 || code == 256 || code == 257) code = pick(256);
    }
    out.put(code, width);
    if (code == 256) {
      width = 9;
      next = 258;
      first = true;
      continue;
    }
    if (first) {
      first = false;  // the first code after a clear makes no string
      continue;
    }
    if (next < 4096) {
      ++next;
      if (next >= (1u << width) - 1 && width < 12) ++width;
    }
  }
  if (pick(2) == 0) out.put(257, width);
  return out.bytes;
}

// Decodes `strip` in rows of `n` with our decoder and compares them with
// the plain reference, row for row.
void ExpectTiffLzwRows(const Bytes& strip, std::size_t n, std::size_t buffer,
                       const std::string& what) {
  Decoded want = PlainTiffLzw(strip);
  kova::tiff::LzwDecoder lzw;
  Input input(strip, buffer);
  ByteInput& in = input.in;
  std::size_t whole = want.bytes.size() / n;
  Bytes row(n + 8);
  for (std::size_t r = 0; r <= whole + 1; ++r) {
    std::fill(row.begin(), row.end(), 0xA5);
    RowResult got = lzw.LzwDecodeRow(in, row.data(), n);
    std::string at = what + " row " + std::to_string(r);
    if (r < whole) {
      ASSERT_EQ(got, RowResult::kOk) << at;
      ASSERT_TRUE(std::equal(row.begin(), row.begin() + n, want.bytes.begin() + r * n)) << at;
    } else if (want.end == End::kEndCode) {
      // Past the end code the strip reads as 0.
      ASSERT_EQ(got, RowResult::kOk) << at;
      std::size_t have = r == whole ? want.bytes.size() - r * n : 0;
      ASSERT_TRUE(have == 0 ||
                  std::equal(row.begin(), row.begin() + have, want.bytes.begin() + r * n))
          << at;
      ASSERT_TRUE(std::all_of(row.begin() + have, row.begin() + n, [](auto b) { return b == 0; }))
          << at;
    } else {
      ASSERT_EQ(got, want.end == End::kShort ? RowResult::kShort : RowResult::kCorrupt) << at;
      if (got == RowResult::kShort) {
        std::size_t have = want.bytes.size() - r * n;
        ASSERT_TRUE(std::equal(row.begin(), row.begin() + have, want.bytes.begin() + r * n)) << at;
      }
      break;
    }
    ASSERT_TRUE(std::all_of(row.begin() + n, row.end(), [](auto b) { return b == 0xA5; })) << at;
  }
}

TEST(TiffLzwCoder, RandomValidStreamsDecodeAsThePlainReferenceAtEveryWidth) {
  std::mt19937 rng(28);
  for (std::size_t n : kWidths)
    for (int k = 0; k < 6; ++k) {
      Bytes strip = RandomTiffCodes(rng, 300 + rng() % 9000);
      ExpectTiffLzwRows(strip, n, k % 2 ? 0 : 4 + rng() % 60,
                        "width " + std::to_string(n) + " stream " + std::to_string(k));
    }
}

TEST(TiffLzwCoder, GarbageStripsStopWhereThePlainReferenceDoes) {
  std::mt19937 rng(2801);
  for (int k = 0; k < 400; ++k) {
    // A clear code first (else the first code is mostly corrupt), then noise.
    Bytes strip(2 + rng() % 3000);
    for (auto& b : strip) b = std::uint8_t(rng());
    strip[0] = 0x80;
    strip[1] &= 0x7F;
    ExpectTiffLzwRows(strip, kWidths[k % std::size(kWidths)], k % 3 ? 0 : 4 + k % 30,
                      "garbage " + std::to_string(k));
  }
}

TEST(TiffLzwCoder, OurEncoderIsReadByThePlainReference) {
  std::mt19937 rng(2802);
  for (std::size_t n : kWidths) {
    // Rows of few values in runs: long strings, a full table, clear codes.
    std::size_t rows = 1 + 60000 / n;
    Bytes data(n * rows);
    for (std::size_t i = 0; i < data.size();) {
      std::size_t run = 1 + rng() % 40;
      std::uint8_t v = std::uint8_t(rng() % 6 * 40);
      for (; run > 0 && i < data.size(); --run) data[i++] = v;
    }
    Bytes strip;
    kova::tiff::BitWriter bits(strip);
    kova::tiff::LzwEncoder lzw;
    lzw.startStrip(bits);
    for (std::size_t r = 0; r < rows; ++r) lzw.LzwEncode(data.data() + r * n, n, bits);
    lzw.endStrip(bits);
    Decoded back = PlainTiffLzw(strip);
    EXPECT_EQ(back.end, End::kEndCode) << n;
    EXPECT_EQ(back.bytes, data) << n;
    ExpectTiffLzwRows(strip, n, 0, "encoded width " + std::to_string(n));
  }
}

// ---- PackBits ------------------------------------------------------------

TEST(PackBitsCoder, RowsDecodeAsThePlainReferenceAndGarbageStops) {
  std::mt19937 rng(2803);
  for (std::size_t n : kWidths)
    for (int k = 0; k < 8; ++k) {
      // Valid rows from our encoder, or noise.
      Bytes rows(n * 5), strip;
      for (auto& b : rows) b = std::uint8_t(rng() % 3 == 0 ? rng() : 7);
      if (k < 4) {
        for (int r = 0; r < 5; ++r) kova::tiff::PackBitsEncode(rows.data() + r * n, n, strip);
      } else {
        strip.resize(rng() % (6 * n + 10));
        for (auto& b : strip) b = std::uint8_t(rng());
      }
      // The plain reference: whole rows, an op past a row's end is corrupt.
      Bytes want;
      RowResult end = RowResult::kOk;
      std::size_t wantRows = 0;
      for (std::size_t p = 0; wantRows < 5 && end == RowResult::kOk;) {
        Bytes row;
        while (row.size() < n) {
          if (p >= strip.size()) {
            end = RowResult::kShort;
            break;
          }
          int h = static_cast<std::int8_t>(strip[p++]);
          if (h == -128) continue;
          std::size_t count = h >= 0 ? std::size_t(h) + 1 : std::size_t(1 - h);
          if (count > n - row.size()) {
            end = RowResult::kCorrupt;
            break;
          }
          std::size_t need = h >= 0 ? count : 1;
          if (strip.size() - p < need) {
            end = RowResult::kShort;
            break;
          }
          for (std::size_t i = 0; i < count; ++i) row.push_back(strip[h >= 0 ? p + i : p]);
          p += need;
        }
        if (end == RowResult::kOk) {
          want.insert(want.end(), row.begin(), row.end());
          ++wantRows;
        }
      }
      if (k < 4) {
        ASSERT_EQ(want, rows) << n;
      }
      // A whole op (a header and 128 literals) fits any buffer.
      Input input(strip, k % 2 ? 0 : 129 + rng() % 200);
      ByteInput& in = input.in;
      Bytes row(n);
      for (std::size_t r = 0; r < 5; ++r) {
        RowResult got = kova::tiff::PackBitsDecodeRow(in, row.data(), n);
        if (r < wantRows) {
          ASSERT_EQ(got, RowResult::kOk) << n << " row " << r;
          ASSERT_TRUE(std::equal(row.begin(), row.end(), want.begin() + r * n)) << n << " " << r;
        } else {
          ASSERT_EQ(got, end) << n << " row " << r;
          break;
        }
      }
    }
}

// ---- GIF LZW -------------------------------------------------------------

// Codes least significant bit first, from codeSize + 1 to 12 bits; damaged
// codes read as the previous string and its first byte; decoding ends at
// the end code or where a whole code is no longer there.
Bytes PlainGifLzw(const Bytes& in, int codeSize) {
  const unsigned clear = 1u << codeSize, end = clear + 1;
  std::vector<Bytes> table(4096);
  for (unsigned i = 0; i < clear; ++i) table[i] = {std::uint8_t(i & 0xFF)};
  Bytes out;
  std::size_t bit = 0, total = in.size() * 8;
  int width = codeSize + 1;
  unsigned next = clear + 2;
  int prev = -1;
  for (;;) {
    if (bit + width > total) return out;
    unsigned code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= unsigned((in[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) return out;
    if (prev < 0) {
      if (code >= next) code = 0;
      out.push_back(table[code][0]);
      prev = int(code);
      continue;
    }
    bool unknown = code >= next;
    Bytes s = table[unknown ? unsigned(prev) : code];
    if (unknown) s.push_back(s[0]);
    if (next < 4096) {
      table[next] = table[unsigned(prev)];
      table[next].push_back(s[0]);
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    out.insert(out.end(), s.begin(), s.end());
    prev = unknown ? int(next - 1) : int(code);
  }
}

struct LsbBits {
  Bytes bytes;
  int used = 8;
  void put(unsigned code, int width) {
    for (int i = 0; i < width; ++i) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= std::uint8_t(((code >> i) & 1) << used++);
    }
  }
};

// The codes in data sub-blocks of random sizes and the terminator.
Bytes InSubBlocks(std::mt19937& rng, const Bytes& codes) {
  Bytes out;
  for (std::size_t at = 0; at < codes.size();) {
    std::size_t n = std::min<std::size_t>(codes.size() - at, 1 + rng() % 255);
    out.push_back(std::uint8_t(n));
    out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
    at += n;
  }
  out.push_back(0);
  return out;
}

struct CollectRows final : kova::gif::RowStore {
  Bytes rows;
  std::size_t width;
  explicit CollectRows(std::size_t w) : width(w) {}
  bool store(const std::uint8_t* indices) override {
    rows.insert(rows.end(), indices, indices + width);
    return true;
  }
};

void ExpectGifRows(const Bytes& codes, int codeSize, std::size_t width, std::mt19937& rng,
                   const std::string& what) {
  Bytes want = PlainGifLzw(codes, codeSize);
  want.resize(want.size() / width * width);  // a partial last row is not stored
  Bytes blocks = InSubBlocks(rng, codes);
  kova::ByteReader reader(kova::Bytes(blocks.data(), blocks.size()));
  kova::gif::SubBlockReader sub(reader);
  CollectRows rows(width);
  kova::gif::LzwDecoder lzw;
  lzw.decode(sub, codeSize, int(width), rows);
  ASSERT_EQ(rows.rows.size(), want.size()) << what;
  ASSERT_TRUE(rows.rows == want) << what;
}

Bytes RandomGifCodes(std::mt19937& rng, int codeSize, std::size_t count) {
  const unsigned clear = 1u << codeSize;
  LsbBits out;
  int width = codeSize + 1;
  unsigned next = clear + 2;
  bool first = true;
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  out.put(clear, width);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned code;
    if (!first && pick(300) == 0) {
      code = clear;
    } else if (first) {
      code = pick(clear);
    } else {
      unsigned r = pick(10);
      code = r < 3   ? pick(clear)
             : r < 8 ? next - 1 - pick(std::min(next - clear - 2, 40u) + 1)
             : r < 9 ? pick(next)
                     : next;
      if (code >= 4096 || code == clear || code == clear + 1) code = pick(clear);
    }
    out.put(code, width);
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (first) {
      first = false;
      continue;
    }
    if (next < 4096) {
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
  }
  if (pick(2) == 0) out.put(clear + 1, width);
  return out.bytes;
}

TEST(GifLzwCoder, RandomValidStreamsDecodeAsThePlainReferenceAtEveryWidth) {
  std::mt19937 rng(2804);
  for (int codeSize : {2, 3, 4, 8})
    for (std::size_t width : kWidths)
      for (int k = 0; k < 3; ++k)
        ExpectGifRows(RandomGifCodes(rng, codeSize, 200 + rng() % 8000), codeSize, width, rng,
                      "code size " + std::to_string(codeSize) + " width " + std::to_string(width));
}

TEST(GifLzwCoder, GarbageDecodesAsThePlainReference) {
  std::mt19937 rng(2805);
  for (int k = 0; k < 400; ++k) {
    Bytes codes(rng() % 4000);
    for (auto& b : codes) b = std::uint8_t(rng());
    int codeSize = 2 + k % 8;
    ExpectGifRows(codes, codeSize, kWidths[k % std::size(kWidths)], rng,
                  "garbage " + std::to_string(k));
  }
}

TEST(GifLzwCoder, OurEncoderIsReadByThePlainReference) {
  std::mt19937 rng(2806);
  for (int codeSize : {2, 4, 8})
    for (std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(64), std::size_t(3001)}) {
      Bytes data(40000 / n * n + n);
      for (std::size_t i = 0; i < data.size();) {
        std::size_t run = 1 + rng() % 30;
        std::uint8_t v = std::uint8_t(rng() % (1u << codeSize));
        for (; run > 0 && i < data.size(); --run) data[i++] = v;
      }
      Bytes file(data.size() * 2 + 1000);
      kova::ByteSink sink =
          kova::ByteSink::memory(reinterpret_cast<char*>(file.data()), std::int32_t(file.size()));
      {
        kova::gif::LzwEncoder lzw(sink, codeSize);
        lzw.encode(data.data(), data.size());
        lzw.finish();
      }
      ASSERT_TRUE(sink.ok());
      file.resize(sink.written());
      // Join the sub-blocks again.
      Bytes codes;
      for (std::size_t at = 0; at < file.size() && file[at] != 0; at += 1 + file[at])
        codes.insert(codes.end(), file.begin() + at + 1, file.begin() + at + 1 + file[at]);
      EXPECT_EQ(PlainGifLzw(codes, codeSize), data) << codeSize << " " << n;
    }
}

// ---- CCITT ---------------------------------------------------------------

// Rows of 1 bit a pixel (1 white) made of runs of every length: short ones
// mostly, and now and then one across a byte or the whole row.
Bytes RandomBilevelRows(std::mt19937& rng, std::uint32_t width, std::size_t rows) {
  std::size_t stride = (width + 7) / 8;
  Bytes out(stride * rows, 0xFF);
  for (std::size_t r = 0; r < rows; ++r) {
    bool black = rng() % 2 == 0;
    for (std::uint32_t x = 0; x < width;) {
      std::uint32_t run = rng() % 8 == 0 ? 1 + rng() % width : 1 + rng() % 12;
      if (r > 0 && rng() % 3 == 0) {
        // Much like the row above, as scanned pages are.
        bool above = (out[(r - 1) * stride + x / 8] >> (7 - x % 8)) & 1;
        black = !above;
      }
      for (std::uint32_t k = 0; k < run && x < width; ++k, ++x)
        if (black) out[r * stride + x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
      black = !black;
    }
  }
  return out;
}

TEST(CcittCoder, EverySchemeReadsBackWhatItWroteAtEveryWidth) {
  using Enc = kova::tiff::CcittEncoder;
  using Dec = kova::tiff::CcittDecoder;
  const std::pair<Enc::Scheme, Dec::Scheme> schemes[] = {
      {Enc::Scheme::kModifiedHuffman, Dec::Scheme::kModifiedHuffman},
      {Enc::Scheme::kGroup3, Dec::Scheme::kGroup3},
      {Enc::Scheme::kGroup4, Dec::Scheme::kGroup4}};
  std::mt19937 rng(2807);
  std::vector<std::uint32_t> widths;
  for (std::uint32_t w = 1; w <= 80; ++w) widths.push_back(w);
  for (std::uint32_t w : {127u, 128u, 129u, 1728u, 2551u}) widths.push_back(w);
  for (auto [enc, dec] : schemes)
    for (std::uint32_t width : widths) {
      const std::size_t rows = 24, stride = (width + 7) / 8;
      Bytes page = RandomBilevelRows(rng, width, rows), strip;
      kova::tiff::BitWriter bits(strip);
      Enc encoder(width, enc);
      encoder.startStrip();
      for (std::size_t r = 0; r < rows; ++r) encoder.encodeRow(page.data() + r * stride, bits);
      encoder.endStrip(bits, true);
      Dec decoder(width, dec);
      decoder.startStrip();
      Input input(strip, width % 3 == 0 ? 1 + rng() % 9 : 0);
      ByteInput& in = input.in;
      Bytes row(stride + 4);
      // The bits past the width in a row's last byte are not compared.
      const std::uint8_t lastMask = std::uint8_t(0xFF00 >> (width % 8 == 0 ? 8 : width % 8));
      for (std::size_t r = 0; r < rows; ++r) {
        std::fill(row.begin(), row.end(), 0x5A);
        ASSERT_TRUE(decoder.decodeRow(in, row.data())) << width << " row " << r;
        const std::uint8_t* want = page.data() + r * stride;
        ASSERT_TRUE(std::equal(row.begin(), row.begin() + stride - 1, want))
            << "scheme " << int(dec) << " width " << width << " row " << r;
        ASSERT_EQ(row[stride - 1] & lastMask, want[stride - 1] & lastMask)
            << "scheme " << int(dec) << " width " << width << " row " << r;
        ASSERT_TRUE(std::all_of(row.begin() + stride, row.end(), [](auto b) { return b == 0x5A; }))
            << width;
      }
    }
}

TEST(CcittCoder, GarbageStaysWithinTheRow) {
  using Dec = kova::tiff::CcittDecoder;
  std::mt19937 rng(2808);
  for (int k = 0; k < 600; ++k) {
    std::uint32_t width = k % 5 == 0 ? 1 + rng() % 4000 : 1 + rng() % 90;
    auto scheme = Dec::Scheme(k % 4);
    Bytes strip(rng() % 2000);
    // Noise, or mostly zeros and ones (EOLs, fill and long runs).
    for (auto& b : strip)
      b = k % 3 == 0 ? std::uint8_t(rng() % 4 == 0 ? rng() : 0) : std::uint8_t(rng());
    Dec decoder(width, scheme);
    decoder.startStrip();
    Input input(strip, k % 2 ? 0 : 1 + rng() % 5);
    ByteInput& in = input.in;
    const std::size_t stride = (width + 7) / 8;
    Bytes row(stride + 16, 0x5A);
    for (int r = 0; r < 40; ++r) {
      std::fill(row.begin(), row.end(), 0x5A);
      bool whole = decoder.decodeRow(in, row.data());
      ASSERT_TRUE(std::all_of(row.begin() + stride, row.end(), [](auto b) { return b == 0x5A; }))
          << "garbage " << k << " row " << r;
      if (!whole) break;
    }
  }
}

// ---- pixel steps -----------------------------------------------------------

TEST(PixelSteps, RedBlueSwapMatchesAPlainLoopAtEveryWidth) {
  std::mt19937 rng(2809);
  for (std::size_t pixels = 0; pixels <= 200; ++pixels) {
    // The input exactly as long as its pixels, so that a read past them is
    // caught where the tests run under the address sanitizer.
    Bytes in(pixels * 3), out(pixels * 3 + 8, 0xEE);
    for (auto& b : in) b = std::uint8_t(rng());
    kova::SwapRedBlue(in.data(), out.data(), pixels);
    for (std::size_t x = 0; x < pixels; ++x)
      ASSERT_TRUE(out[3 * x] == in[3 * x + 2] && out[3 * x + 1] == in[3 * x + 1] &&
                  out[3 * x + 2] == in[3 * x])
          << pixels << " pixel " << x;
    ASSERT_TRUE(std::all_of(out.begin() + pixels * 3, out.end(), [](auto b) { return b == 0xEE; }))
        << pixels;
  }
}

TEST(PixelSteps, SumsAcrossMatchAPlainLoopAtEveryWidth) {
  std::mt19937 rng(2810);
  for (int samples = 1; samples <= 4; ++samples)
    for (std::size_t pixels = 1; pixels <= 150; ++pixels) {
      Bytes row(pixels * samples);
      for (auto& b : row) b = std::uint8_t(rng());
      Bytes want = row;
      for (std::size_t i = std::size_t(samples); i < pixels * samples; ++i)
        want[i] = std::uint8_t(want[i] + want[i - samples]);
      kova::AddAcross(row.data(), pixels, samples);
      ASSERT_EQ(row, want) << samples << " samples, " << pixels << " pixels";
    }
}

}  // namespace
