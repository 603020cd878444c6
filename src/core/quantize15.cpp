// QuantizeDib15: a 24-bit DIB to an 8-bit one of at most 2^n colours, from a
// histogram of 15-bit colours, by median split of the colour cube or by
// popularity, with optional error diffusion.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/boundary.h"
#include "core/quantize.h"
#include "kova.h"

namespace kova {

namespace {

constexpr unsigned kMaxPaletteBits = 8;
constexpr int kLevels = 32;  // 5 bits per channel
constexpr int kCodes = kLevels * kLevels * kLevels;

inline int code15(const std::uint8_t* bgr) {
  return (bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | (bgr[0] >> 3);
}

struct Entry {
  int red, green, blue;
};

// An axis-aligned box of the cube, inclusive ranges of 5-bit levels.
struct Box {
  int lo[3], hi[3];  // red, green, blue
};

class Histogram {
 public:
  Histogram() : counts_(kCodes, 0) {}
  std::uint32_t& at(int r, int g, int b) { return counts_[std::size_t(r << 10 | g << 5 | b)]; }
  std::uint32_t& operator[](int code) { return counts_[std::size_t(code)]; }

 private:
  std::vector<std::uint32_t> counts_;
};

// Pixels in the plane `level` of `axis` within `box`.
std::uint64_t planeCount(Histogram& h, const Box& box, int axis, int level) {
  Box p = box;
  p.lo[axis] = p.hi[axis] = level;
  std::uint64_t n = 0;
  for (int r = p.lo[0]; r <= p.hi[0]; ++r)
    for (int g = p.lo[1]; g <= p.hi[1]; ++g)
      for (int b = p.lo[2]; b <= p.hi[2]; ++b) n += h.at(r, g, b);
  return n;
}

// Halves the box at the pixel median of its longest axis until each part
// may have one colour, appending the parts' colours.
void SplitHistogramBox(Histogram& h, std::vector<Entry>& palette, const Box& box, unsigned k,
                       std::uint64_t pixels) {
  if (pixels == 0) return;
  bool single = box.lo[0] == box.hi[0] && box.lo[1] == box.hi[1] && box.lo[2] == box.hi[2];
  if (single) {
    if (h.at(box.lo[0], box.lo[1], box.lo[2]) != 0)
      palette.push_back({box.lo[0] * 8, box.lo[1] * 8, box.lo[2] * 8});
    return;
  }
  if (k == 1 || pixels == 1) {
    std::uint64_t sum[3] = {0, 0, 0}, total = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          std::uint64_t n = h.at(r, g, b);
          total += n;
          sum[0] += n * unsigned(r);
          sum[1] += n * unsigned(g);
          sum[2] += n * unsigned(b);
        }
    if (total == 0) return;
    palette.push_back({int(sum[0] / total) * 8, int(sum[1] / total) * 8, int(sum[2] / total) * 8});
    return;
  }
  int range[3] = {box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]};
  int axis = range[2] > range[0] && range[2] > range[1] ? 2 : range[1] > range[0] ? 1 : 0;
  std::uint64_t half = pixels / 2, sum = 0, below = 0;
  int level = box.lo[axis];
  for (; level <= box.hi[axis]; ++level) {
    below = sum;
    sum += planeCount(h, box, axis, level);
    if (sum >= half) break;
  }
  Box first = box, second = box;
  std::uint64_t firstCount = sum;
  if (level >= box.hi[axis]) {
    // The median falls in the last plane: that plane alone is the second box.
    level = box.hi[axis];
    first.hi[axis] = level - 1;
    firstCount = below;
  } else {
    first.hi[axis] = level;
  }
  second.lo[axis] = first.hi[axis] + 1;
  SplitHistogramBox(h, palette, first, k / 2, firstCount);
  SplitHistogramBox(h, palette, second, k / 2, pixels - firstCount);
}

// The k most frequent codes, most frequent first; a used code drops to 1.
void popularity(Histogram& h, std::vector<Entry>& palette, unsigned k) {
  for (unsigned i = 0; i < k; ++i) {
    int best = 0;
    for (int code = 1; code < kCodes; ++code)
      if (h[code] > h[best]) best = code;
    palette.push_back({(best >> 10) * 8, ((best >> 5) & 31) * 8, (best & 31) * 8});
    h[best] = 1;
  }
}

int nearest(const std::vector<Entry>& palette, int r, int g, int b) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    int dr = r - palette[i].red, dg = g - palette[i].green, db = b - palette[i].blue;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}

inline void spread(std::uint8_t* p, const int e[3], int num, int den) {
  for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(p[c] + e[c] * num / den, 0, 255));
}

}  // namespace

HGLOBAL QuantizeDib15(HGLOBAL source, unsigned n, std::uint8_t flags) {
  return guardedHandle([&]() -> HGLOBAL {
    if (source == nullptr || n > kMaxPaletteBits) return nullptr;
    const bool diffuse = (flags & kQuantizeDiffuse) != 0;
    // The diffusion writes into its input, so it works on a copy.
    GlobalMem copy;
    HGLOBAL work = source;
    if (diffuse) {
      copy.reset(CopyDIB(source));
      if (!copy) return nullptr;
      work = copy.get();
    }
    LockedDib src(work);
    if (!src || src->header().biSize != sizeof(BITMAPINFOHEADER) || src->compressed() ||
        src->bits() != 24)
      return nullptr;
    const DibView& s = src.view();
    const int width = s.width(), height = s.height();
    const std::size_t rowBytes = std::size_t(width) * 3;
    // Rows like the one before them are counted with it.
    Histogram h;
    for (int y = 0; y < height;) {
      const int same = EqualRowsFrom(s, y, rowBytes);
      const std::uint8_t* p = s.row(y);
      for (int x = 0; x < width; ++x, p += 3) h[code15(p)] += std::uint32_t(same);
      y += same;
    }
    const unsigned k = 1u << n;
    std::vector<Entry> palette;
    palette.reserve(k);
    if ((flags & kQuantizeMedianSplit) != 0)
      SplitHistogramBox(h, palette, Box{{0, 0, 0}, {kLevels - 1, kLevels - 1, kLevels - 1}}, k,
                        std::uint64_t(width) * std::uint64_t(height));
    else
      popularity(h, palette, k);
    if (palette.empty()) palette.push_back({0, 0, 0});

    // The counters become the map: nearest entry of every code met (of every
    // code when diffusion can reach any).
    for (int code = 0; code < kCodes; ++code)
      if (diffuse || h[code] != 0)
        h[code] = std::uint32_t(
            nearest(palette, (code >> 10) * 8, ((code >> 5) & 31) * 8, (code & 31) * 8));

    GlobalMem out = AllocDib(width, height, 8, 256);
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    BITMAPINFOHEADER& hd = d.header();
    hd.biSizeImage = DWORD(d.stride() * std::size_t(height));
    hd.biXPelsPerMeter = hd.biYPelsPerMeter = kDefaultResolution;
    for (std::size_t i = 0; i < palette.size(); ++i)
      d.colors()[i] = {BYTE(palette[i].blue), BYTE(palette[i].green), BYTE(palette[i].red), 0};

    // Rows as stored; a top-down source still gives a bottom-up picture.
    auto outRow = [&](int y) { return d.storedRow(s.topDown() ? height - 1 - y : y); };
    RepeatedRows repeated(rowBytes);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* p = s.storedRow(y);
      std::uint8_t* next = y + 1 < height ? s.storedRow(y + 1) : nullptr;
      std::uint8_t* o = outRow(y);
      if (repeated.repeats(p, diffuse ? next : nullptr)) {
        std::memcpy(o, outRow(y - 1), std::size_t(width));
        continue;
      }
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = p + std::size_t(x) * 3;
        int index = int(h[code15(px)]);
        o[x] = std::uint8_t(index);
        if (!diffuse) continue;
        const Entry& c = palette[std::size_t(index)];
        const int e[3] = {px[0] - c.blue, px[1] - c.green, px[2] - c.red};
        if (x + 1 < width) spread(px + 3, e, 3, 8);
        if (next != nullptr) {
          spread(next + std::size_t(x) * 3, e, 3, 8);
          if (x + 1 < width) spread(next + std::size_t(x + 1) * 3, e, 1, 4);
        }
      }
    }
    return out.release();
  });
}

}  // namespace kova
