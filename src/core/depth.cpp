// Depth conversions between 1, 4, 8, 16, 24 and 32 bits, and GrayDIB.
#include "kova.h"
#include "core/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/boundary.h"
#include "core/dib.h"

namespace kova {

namespace {

// Grey value of a colour, the weights summing to 256.
inline std::uint8_t grey(int r, int g, int b) {
  return std::uint8_t((77 * r + 151 * g + 28 * b) >> 8);
}

// The common frame: checks the source, makes the target with the source's
// size and resolution, and runs `convert` over every pair of stored rows.
template <class RowFn>
HGLOBAL convertRows(HGLOBAL source, int fromBits, int toBits, int colours, RowFn convert,
                    bool copyTable = false) {
  LockedDib src(source);
  if (!src || src->header().biSize != sizeof(BITMAPINFOHEADER) || src->compressed() ||
      src->bits() != fromBits || src->topDown())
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
      std::copy_n(from.begin(), std::min<std::size_t>(from.size(), d.colors().size()),
                  d.colors().begin());
      h.biClrImportant = static_cast<DWORD>(s.colorCount());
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

// Runs two conversions, freeing the intermediate DIB.
template <class First, class Second>
HGLOBAL chain(HGLOBAL source, First first, Second second) {
  GlobalMem mid(first(source));
  return mid ? second(mid.get()) : nullptr;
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

extern "C" HGLOBAL KOVA_API DIB16To24(HGLOBAL source) {
  return convertRows(source, 16, 24, 0,
                     [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                       // 5-5-5 words; each component widened by repeating its top bits.
                       for (int x = 0; x < s.width(); ++x, in += 2, out += 3) {
                         unsigned w = unsigned(in[0]) | unsigned(in[1]) << 8;
                         unsigned r = w >> 10 & 31, g = w >> 5 & 31, b = w & 31;
                         out[0] = std::uint8_t(b << 3 | b >> 2);
                         out[1] = std::uint8_t(g << 3 | g >> 2);
                         out[2] = std::uint8_t(r << 3 | r >> 2);
                       }
                     });
}

extern "C" HGLOBAL KOVA_API DIB32To24(HGLOBAL source) {
  return convertRows(source, 32, 24, 0,
                     [](const DibView& s, const std::uint8_t* in, std::uint8_t* out) {
                       for (int x = 0; x < s.width(); ++x, in += 4, out += 3)
                         std::memcpy(out, in, 3);
                     });
}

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

// Thresholds the 24-bit rows of `s` into the 1-bit DIB `d`, spreading each
// pixel's error onto its right, lower and lower-right neighbours in `s`.
void diffuseInto(const DibView& s, const DibView& d) {
  BITMAPINFOHEADER& h = d.header();
  h.biSizeImage = static_cast<DWORD>(d.stride() * d.height());
  h.biClrImportant = 2;
  h.biXPelsPerMeter = s.header().biXPelsPerMeter;
  h.biYPelsPerMeter = s.header().biYPelsPerMeter;
  d.colors()[0] = {0, 0, 0, 0};
  d.colors()[1] = {255, 255, 255, 0};

  int w = s.width();
  RepeatedRows repeated(std::size_t(w) * 3);
  for (int y = 0; y < s.height(); ++y) {
    std::uint8_t* row = s.storedRow(y);
    std::uint8_t* next = y + 1 < s.height() ? s.storedRow(y + 1) : nullptr;
    std::uint8_t* bits = d.storedRow(y);
    if (repeated.repeats(row, next)) {
      std::memcpy(bits, d.storedRow(y - 1), d.stride());
      continue;
    }
    if (next != nullptr)
      diffuseRow<true>(row, next, bits, w);
    else
      diffuseRow<false>(row, next, bits, w);
  }
}

}  // namespace

HGLOBAL Dib24To1Diffuse(HGLOBAL source) {
  LockedDib src(source);
  if (!src || src->header().biSize != sizeof(BITMAPINFOHEADER) || src->compressed() ||
      src->bits() != 24 || src->topDown())
    return nullptr;
  GlobalMem out = AllocDib(src->width(), src->height(), 1, 2);
  {
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    diffuseInto(src.view(), dst.view());
  }
  return out.release();
}

extern "C" HGLOBAL KOVA_API DIB1To8(HGLOBAL s) { return chain(s, DIB1to4, DIB4To8); }
extern "C" HGLOBAL KOVA_API DIB4To24(HGLOBAL s) { return chain(s, DIB4To8, DIB8To24); }
extern "C" HGLOBAL KOVA_API DIB1To24(HGLOBAL s) { return chain(s, DIB1To8, DIB8To24); }
extern "C" HGLOBAL KOVA_API DIB8To1(HGLOBAL s) { return chain(s, DIB8To24, Dib24To1Diffuse); }
extern "C" HGLOBAL KOVA_API DIB4To1(HGLOBAL s) { return chain(s, DIB4To24, Dib24To1Diffuse); }
extern "C" HGLOBAL KOVA_API DIB24To1(HGLOBAL source) {
  // The diffusion writes into its input, so it works on a copy.
  GlobalMem copy(CopyDIB(source));
  return copy ? Dib24To1Diffuse(copy.get()) : nullptr;
}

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
