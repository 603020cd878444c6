// DitherToBW: a 4-, 8- or 24-bit DIB to black and white through the tone
// curve, by threshold, 8 x 8 ordered dither, or Burkes or Floyd-Steinberg
// error diffusion.
#include <algorithm>
#include <array>
#include <vector>

#include "core/boundary.h"
#include "core/dib.h"
#include "core/tone.h"
#include "kova.h"

namespace kova {

namespace {

constexpr int kFlagOrdered = 1;
constexpr int kFlagBurkes = 2;
constexpr int kFlagFloydSteinberg = 4;
constexpr int kWhiteThreshold = 128;

enum class Method { Threshold, Ordered, Burkes, FloydSteinberg };

// The recursive 8 x 8 ordered-dither matrix, [x mod 8][y mod 8].
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The lowest of the three method bits decides.
Method methodOf(int flags) {
  if ((flags & kFlagOrdered) != 0) return Method::Ordered;
  if ((flags & kFlagBurkes) != 0) return Method::Burkes;
  if ((flags & kFlagFloydSteinberg) != 0) return Method::FloydSteinberg;
  return Method::Threshold;
}

}  // namespace

}  // namespace kova

using namespace kova;

extern "C" HGLOBAL KOVA_API DitherToBW(HGLOBAL dib, int flags) {
  return guardedHandle([&]() -> HGLOBAL {
    LockedDib src(dib);
    if (!src) return nullptr;
    const DibView& s = src.view();
    if ((s.bits() != 4 && s.bits() != 8 && s.bits() != 24) || s.compressed()) return nullptr;
    GlobalMem out = AllocDib(s.width(), s.height(), 1, 2);
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    BITMAPINFOHEADER& h = d.header();
    h.biClrUsed = 0;  // the full two-entry table
    h.biXPelsPerMeter = s.header().biXPelsPerMeter;
    h.biYPelsPerMeter = s.header().biYPelsPerMeter;
    d.colors()[0] = {0, 0, 0, 0};
    d.colors()[1] = {255, 255, 255, 255};

    // Tones of the table entries (an index beyond the table is black).
    std::array<std::uint8_t, 256> paletteTone{};
    for (unsigned i = 0; i < 256; ++i) {
      RGBQUAD c = s.color(i);
      paletteTone[i] = kToneCurve[std::size_t(ToneGrey(c.rgbRed, c.rgbGreen, c.rgbBlue))];
    }
    auto toneAt = [&](const std::uint8_t* row, int x) -> int {
      switch (s.bits()) {
        case 24: {
          const std::uint8_t* p = row + std::size_t(x) * 3;
          return kToneCurve[std::size_t(ToneGrey(p[2], p[1], p[0]))];
        }
        case 8: return paletteTone[row[x]];
        default: return paletteTone[(row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F];
      }
    };

    const Method method = methodOf(flags);
    const int width = s.width();
    // Error sums of this row and the next, two spare entries at each end.
    std::vector<int> cur, next;
    if (method == Method::Burkes || method == Method::FloydSteinberg) {
      cur.assign(std::size_t(width) + 4, 0);
      next.assign(cur.size(), 0);
    }
    for (int y = 0; y < s.height(); ++y) {
      // y counts from the top of the picture.
      const std::uint8_t* in = s.row(s.height() - 1 - y);
      std::uint8_t* o = d.row(s.height() - 1 - y);
      for (int x = 0; x < width; ++x) {
        int t = toneAt(in, x);
        bool white = false;
        switch (method) {
          case Method::Threshold: white = t >= kWhiteThreshold; break;
          case Method::Ordered: white = kBayer[x & 7][y & 7] < (t >> 2); break;
          case Method::Burkes:
          case Method::FloydSteinberg: {
            bool burkes = method == Method::Burkes;
            int* e = &cur[std::size_t(x) + 2];
            int v = std::clamp(t + *e / (burkes ? 32 : 16), 0, 255);
            white = v > 127;
            int err = white ? v - 255 : v;
            int* b = &next[std::size_t(x) + 2];
            if (burkes) {
              e[1] += 8 * err;
              e[2] += 4 * err;
              b[-2] += 2 * err;
              b[-1] += 4 * err;
              b[0] += 8 * err;
              b[1] += 4 * err;
              b[2] += 2 * err;
            } else {
              e[1] += 7 * err;
              b[-1] += 3 * err;
              b[0] += 5 * err;
              b[1] += err;
            }
            break;
          }
        }
        if (white) o[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      }
      if (!cur.empty()) {
        std::swap(cur, next);
        std::fill(next.begin(), next.end(), 0);
      }
    }
    return out.release();
  });
}
