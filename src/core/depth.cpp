// Depth conversions between 1, 4, 8, 16, 24 and 32 bits, and GrayDIB.
#include "kova.h"
#include "core/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/boundary.h"
#include "core/byte_io.h"
#include "core/dib.h"

namespace kova {

namespace {

// Grey value of a colour, the weights summing to 256.
inline std::uint8_t grey(int r, int g, int b) {
  return std::uint8_t((77 * r + 151 * g + 28 * b) >> 8);
}

// The common frame: checks the source, makes the target with the source's
// size and resolution, and runs `convert` over every pair of stored rows.
// With `copyTable` the source's colours (at most `kept` of them when that is
// not 0) head the new table, and biClrImportant counts the colours copied
// from the source's table, or `kept`.
// Bit-field pixels are taken only when `bitFields` says so.
template <class RowFn>
HGLOBAL convertRows(HGLOBAL source, int fromBits, int toBits, int colours, RowFn convert,
                    bool copyTable = false, int kept = 0, bool bitFields = false) {
  LockedDib src(source);
  if (!src) return nullptr;
  bool layout = !src->compressed() || (bitFields && src->header().biCompression == BI_BITFIELDS);
  if (src->header().biSize != sizeof(BITMAPINFOHEADER) || !layout || src->bits() != fromBits ||
      src->topDown())
    return nullptr;
  const DibView& s = src.view();
  GlobalMem out = AllocDib(s.width(), s.height(), toBits, colours);
  if (!out) return nullptr;
  {
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    BITMAPINFOHEADER& h = d.header();
    h.biSizeImage = static_cast<DWORD>(d.stride() * d.height());
    h.biXPelsPerMeter = s.header().biXPelsPerMeter;
    h.biYPelsPerMeter = s.header().biYPelsPerMeter;
    if (copyTable) {
      auto from = s.colors();
      std::size_t n = std::min<std::size_t>(from.size(), d.colors().size());
      if (kept != 0) n = std::min<std::size_t>(n, std::size_t(kept));
      std::copy_n(from.begin(), n, d.colors().begin());
      h.biClrImportant = static_cast<DWORD>(kept != 0 ? kept : s.colorCount());
    }
    RepeatedRows repeated(s.stride());
    for (int y = 0; y < s.height(); ++y) {
      if (repeated.repeats(s.storedRow(y), nullptr))
        std::memcpy(d.storedRow(y), d.storedRow(y - 1), d.stride());
      else
        convert(s, s.storedRow(y), d.storedRow(y));
    }
  }
  return out.release();
}

}  // namespace

extern "C" HGLOBAL KOVA_API DIB1to4(HGLOBAL source) {
  return convertRows(
      source, 1, 4, 16,
      [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
        // Whole source bytes, padding bits included, as two pixels a byte.
        int bytes = (s.width() + 7) / 8;
        for (int i = 0; i < bytes; ++i) {
          unsigned b = in[i];
          for (int k = 0; k < 4; ++k, b <<= 2)
            *out++ = std::uint8_t((b >> 7 & 1) << 4 | (b >> 6 & 1));
        }
      },
      true);
}

extern "C" HGLOBAL KOVA_API DIB4To8(HGLOBAL source) {
  return convertRows(
      source, 4, 8, 256,
      [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
        int bytes = (s.width() + 1) / 2;
        for (int i = 0; i < bytes; ++i) {
          *out++ = in[i] >> 4;
          *out++ = in[i] & 0x0F;
        }
      },
      true);
}

extern "C" HGLOBAL KOVA_API DIB8To24(HGLOBAL source) {
  return convertRows(source, 8, 24, 0,
                     [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                       for (int x = 0; x < s.width(); ++x, out += 3) {
                         RGBQUAD c = s.color(in[x]);
                         out[0] = c.rgbBlue;
                         out[1] = c.rgbGreen;
                         out[2] = c.rgbRed;
                       }
                     });
}

namespace {

// One colour component of a bit-field pixel, widened to 8 bits: a field of
// fewer bits repeats its bits downward (5 bits v give v << 3 | v >> 2, so
// that 0 and all ones stay black and full), a wider field keeps its top 8.
class Component {
 public:
  explicit Component(std::uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    while ((mask >> shift_ & 1) == 0) ++shift_;
    std::uint32_t field = mask >> shift_;
    while (bits_ < 32 && (field >> bits_) != 0) ++bits_;
    if (bits_ > 8) return;
    for (std::uint32_t v = 0; v < (1u << bits_); ++v) {
      unsigned out = 0;
      for (int filled = 0; filled < 8; filled += bits_) {
        int up = 8 - filled - bits_;
        out |= up >= 0 ? v << up : v >> -up;
      }
      table_[v] = std::uint8_t(out);
    }
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    std::uint32_t v = (pixel & mask_) >> shift_;
    return bits_ > 8 ? std::uint8_t(v >> (bits_ - 8)) : table_[v];
  }

 private:
  std::uint32_t mask_;
  int shift_ = 0;
  int bits_ = 0;
  std::uint8_t table_[256] = {};
};

// A 16- or 32-bit DIB, plain or with bit fields, widened to 24 bits by its
// masks: the fields after a 40-byte header, else 5-5-5 or the low three bytes.
HGLOBAL widenByMasks(HGLOBAL source, int bits) {
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  {
    LockedDib src(source);
    if (!src) return nullptr;
    DWORD compression = src->header().biCompression;
    if (compression == BI_BITFIELDS) {
      const auto* at = reinterpret_cast<const std::uint8_t*>(&src->header()) + 40;
      for (int i = 0; i < 3; ++i) masks[i] = le32(at + 4 * i);
    } else if (compression != BI_RGB) {
      return nullptr;
    }
  }
  bool plain32 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  Component red(masks[0]), green(masks[1]), blue(masks[2]);
  return convertRows(
      source, bits, 24, 0,
      [&](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
        if (plain32) {
          for (int x = 0; x < s.width(); ++x, in += 4, out += 3) std::memcpy(out, in, 3);
          return;
        }
        for (int x = 0; x < s.width(); ++x, out += 3) {
          std::uint32_t p = bits == 16 ? le16(in) : le32(in);
          in += bits / 8;
          out[0] = blue(p);
          out[1] = green(p);
          out[2] = red(p);
        }
      },
      false, 0, true);
}

}  // namespace

extern "C" HGLOBAL KOVA_API DIB16To24(HGLOBAL source) { return widenByMasks(source, 16); }
extern "C" HGLOBAL KOVA_API DIB32To24(HGLOBAL source) { return widenByMasks(source, 32); }

namespace {

// `v` clamped to 0-255 by masks, not comparisons: this runs several times
// for every pixel, and branches cost most in the checked builds. The sign
// of `v` clears it when below 0; the sign of 255 - v fills it when above.
inline int clamped(int v) {
  v &= ~(v >> 31);
  return (v | (255 - v) >> 31) & 255;
}

// Hands the error `e` of component `i` of a row (byte 3x + c) on: to the
// pixel on the right (`kRight`) and to the row below (`kBelow`). `here` is
// the component's pending value in the pixel on the right, `below` in the
// pixel under that one; each byte is still clamped after every share it
// receives.
template <bool kRight, bool kBelow>
inline void diffuseComponent(int e, std::size_t i, std::uint8_t* row, std::uint8_t* next, int& here,
                             int& below) {
  if constexpr (kRight) {
    here = clamped(row[i + 3] + e * 3 / 8);
    row[i + 3] = std::uint8_t(here);
  }
  if constexpr (kBelow) {
    next[i] = std::uint8_t(clamped(below + e * 3 / 8));
    if constexpr (kRight) below = clamped(next[i + 3] + e / 4);
  }
}

// Thresholds pixel `x` of a row, `here` and `below` holding the pending
// values of the pixel and of the one under it.
template <bool kRight, bool kBelow>
inline void diffusePixel(int x, std::uint8_t* row, std::uint8_t* next, std::uint8_t* bits,
                         int (&here)[3], int (&below)[3]) {
  int v = 77 * here[2] + 151 * here[1] + 28 * here[0];
  int target = 0;
  if (v >= 32768) {
    bits[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    target = 255;
  }
  // The components one by one, unrolled: the loop's own test would cost as
  // much as their work in the checked builds.
  const std::size_t i = std::size_t(x) * 3;
  diffuseComponent<kRight, kBelow>(here[0] - target, i, row, next, here[0], below[0]);
  diffuseComponent<kRight, kBelow>(here[1] - target, i + 1, row, next, here[1], below[1]);
  diffuseComponent<kRight, kBelow>(here[2] - target, i + 2, row, next, here[2], below[2]);
}

// One row, the pixel on its right and the row below known for every pixel
// but the last.
template <bool kBelow>
void diffuseRow(std::uint8_t* row, std::uint8_t* next, std::uint8_t* bits, int w) {
  if (w < 1) return;
  int here[3] = {row[0], row[1], row[2]};
  int below[3] = {};
  if constexpr (kBelow)
    for (int c = 0; c < 3; ++c) below[c] = next[c];
  for (int x = 0; x + 1 < w; ++x) diffusePixel<true, kBelow>(x, row, next, bits, here, below);
  diffusePixel<false, kBelow>(w - 1, row, next, bits, here, below);
}

// Thresholds the picture `s` into the 1-bit DIB `d`, spreading each pixel's
// error onto its right, lower and lower-right neighbours. `fill(y, out)`
// gives stored row `y` as 24-bit pixels; only two such rows are held at a
// time, the row being thresholded and the one below that receives its error.
template <class Fill>
void diffuseInto(const DibView& s, const DibView& d, Fill fill) {
  BITMAPINFOHEADER& h = d.header();
  h.biSizeImage = static_cast<DWORD>(d.stride() * d.height());
  h.biClrImportant = 2;
  h.biXPelsPerMeter = s.header().biXPelsPerMeter;
  h.biYPelsPerMeter = s.header().biYPelsPerMeter;
  d.colors()[0] = {0, 0, 0, 0};
  d.colors()[1] = {255, 255, 255, 0};

  int w = s.width();
  std::size_t rowBytes = std::size_t(w) * 3;
  std::vector<std::uint8_t> rows(2 * rowBytes);
  std::uint8_t* row = rows.data();
  std::uint8_t* next = row + rowBytes;
  if (s.height() > 0) fill(0, row);
  RepeatedRows repeated(rowBytes);
  for (int y = 0; y < s.height(); ++y) {
    bool below = y + 1 < s.height();
    if (below) fill(y + 1, next);
    std::uint8_t* bits = d.storedRow(y);
    if (repeated.repeats(row, below ? next : nullptr)) {
      std::memcpy(bits, d.storedRow(y - 1), d.stride());
    } else if (below) {
      diffuseRow<true>(row, next, bits, w);
    } else {
      diffuseRow<false>(row, next, bits, w);
    }
    std::swap(row, next);
  }
}

// The colours of `n` palette pixels, read by `index(x)`, as 24-bit pixels.
template <class Index>
void paletteRow(const DibView& s, int n, Index index, std::uint8_t* out) {
  for (int x = 0; x < n; ++x, out += 3) {
    RGBQUAD c = s.color(index(x));
    out[0] = c.rgbBlue;
    out[1] = c.rgbGreen;
    out[2] = c.rgbRed;
  }
}

// Pixel `x` of a 1- or 4-bit row.
inline unsigned bitAt(const std::uint8_t* row, int x) { return row[x >> 3] >> (7 - (x & 7)) & 1; }
inline unsigned nibbleAt(const std::uint8_t* row, int x) {
  return (x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
}

// A 1-bit DIB diffused from `source` of `bits` (4, 8 or 24) bits with a
// 40-byte header, uncompressed and bottom-up; null otherwise.
HGLOBAL diffusedTo1(HGLOBAL source, int bits) {
  LockedDib src(source);
  if (!src || src->header().biSize != sizeof(BITMAPINFOHEADER) || src->compressed() ||
      src->bits() != bits || src->topDown())
    return nullptr;
  const DibView& s = src.view();
  GlobalMem out = AllocDib(s.width(), s.height(), 1, 2);
  {
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    int w = s.width();
    diffuseInto(s, dst.view(), [&](int y, std::uint8_t* to) {
      const std::uint8_t* in = s.storedRow(y);
      if (bits == 24)
        std::memcpy(to, in, std::size_t(w) * 3);
      else if (bits == 8)
        paletteRow(
            s, w, [in](int x) { return unsigned(in[x]); }, to);
      else
        paletteRow(
            s, w, [in](int x) { return nibbleAt(in, x); }, to);
    });
  }
  return out.release();
}

HGLOBAL Dib24To1Diffuse(HGLOBAL source) { return diffusedTo1(source, 24); }

}  // namespace

// The conversions through several depths give what their steps would give
// (DIB1to4, DIB4To8 and DIB8To24; DIB8To24 and the diffusion), made in one
// pass without the pictures in between.
extern "C" HGLOBAL KOVA_API DIB1To8(HGLOBAL source) {
  return convertRows(
      source, 1, 8, 256,
      [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
        // Two pixels for every byte DIB4To8 reads: an odd width takes one
        // padding bit along. DIB1to4's table keeps 16 of the colours.
        int n = (s.width() + 1) / 2 * 2;
        for (int x = 0; x < n; ++x) out[x] = std::uint8_t(bitAt(in, x));
      },
      true, 16);
}
extern "C" HGLOBAL KOVA_API DIB4To24(HGLOBAL source) {
  return convertRows(source, 4, 24, 0,
                     [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                       paletteRow(
                           s, s.width(), [in](int x) { return nibbleAt(in, x); }, out);
                     });
}
extern "C" HGLOBAL KOVA_API DIB1To24(HGLOBAL source) {
  return convertRows(source, 1, 24, 0,
                     [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                       paletteRow(
                           s, s.width(), [in](int x) { return bitAt(in, x); }, out);
                     });
}
extern "C" HGLOBAL KOVA_API DIB8To1(HGLOBAL s) { return diffusedTo1(s, 8); }
extern "C" HGLOBAL KOVA_API DIB4To1(HGLOBAL s) { return diffusedTo1(s, 4); }
// The diffusion works on rows of its own: the caller's DIB is not written.
extern "C" HGLOBAL KOVA_API DIB24To1(HGLOBAL s) { return Dib24To1Diffuse(s); }

extern "C" HGLOBAL KOVA_API GrayDIB(HGLOBAL source) {
  if (DibBitCount(source) == 24) {
    GlobalMem out(convertRows(source, 24, 8, 256,
                              [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                                for (int x = 0; x < s.width(); ++x, in += 3)
                                  out[x] = grey(in[2], in[1], in[0]);
                              }));
    {
      LockedDib d(out.get());
      if (!d) return nullptr;
      d->header().biXPelsPerMeter = d->header().biYPelsPerMeter = kDefaultResolution;
      auto table = d->colors();
      for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return out.release();
  }
  // Palette pictures keep their pixels; only the table turns grey.
  GlobalMem copy(CopyDIB(source));
  {
    LockedDib d(copy.get());
    if (!d || d->header().biSize != sizeof(BITMAPINFOHEADER) || d->compressed()) return nullptr;
    for (RGBQUAD& c : d->colors()) {
      std::uint8_t g = grey(c.rgbRed, c.rgbGreen, c.rgbBlue);
      c = {g, g, g, c.rgbReserved};
    }
  }
  return copy.release();
}

}  // namespace kova
