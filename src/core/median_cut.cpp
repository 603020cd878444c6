// The median-cut reduction of a true-colour DIB to 4 or 8 bits: a 5-6-5
// histogram, boxes split on their longest scaled axis, an inverse colour map
// filled lazily in update cells with candidate pruning, and error-limited
// Floyd-Steinberg diffusion on serpentine rows.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/fixed_palettes.h"
#include "core/quantize.h"

namespace kova {

namespace {

// Histogram cells: 5 bits of red, 6 of green, 5 of blue.
constexpr int kRedCells = 32, kGreenCells = 64, kBlueCells = 32;
constexpr int kRedShift = 3, kGreenShift = 2, kBlueShift = 3;
// Weights of the components in every distance (the eye's sensitivity).
constexpr int kRedScale = 2, kGreenScale = 3, kBlueScale = 1;
// Update cells of the inverse map: 4 x 8 x 4 histogram cells, 32 colour
// levels along each axis.
constexpr int kBoxRedLog = 2, kBoxGreenLog = 3, kBoxBlueLog = 2;
constexpr int kBoxRed = 1 << kBoxRedLog, kBoxGreen = 1 << kBoxGreenLog, kBoxBlue = 1 << kBoxBlueLog;
constexpr int kBoxCells = kBoxRed * kBoxGreen * kBoxBlue;
constexpr int kBoxLevelShift = 5;
constexpr int kSystemColours = 16;

struct Colour {
  int red = 0, green = 0, blue = 0;
};

// Whether two BGR pixels are equal, in one test.
inline bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
}

// How many of the `most` units of `size` bytes that follow the one at
// `first` (at higher addresses when `step` is 1, lower when -1) repeat it.
// A long run is compared a growing block at a time.
std::size_t repeatsOf(const std::uint8_t* first, std::size_t size, std::size_t most, int step) {
  // Whether the `count` units after unit `from` repeat it.
  auto repeat = [&](std::size_t from, std::size_t count) {
    const std::uint8_t* low = step > 0 ? first + from * size : first - (from + count) * size;
    return std::memcmp(low, low + size, count * size) == 0;
  };
  std::size_t run = 0, block = 1;
  while (run < most) {
    std::size_t count = std::min(block, most - run);
    if (repeat(run, count)) {
      run += count;
      block *= 2;
    } else if (count == 1) {
      break;
    } else {
      block = 1;
    }
  }
  return run;
}

// The histogram, and in the second pass the inverse map (0: not yet known,
// otherwise palette index + 1).
class Histogram {
 public:
  Histogram() : cells_(std::size_t(kRedCells) * kGreenCells * kBlueCells) {}
  std::uint32_t& at(int r, int g, int b) { return cells_[(r * kGreenCells + g) * kBlueCells + b]; }
  std::uint32_t at(int r, int g, int b) const {
    return cells_[(r * kGreenCells + g) * kBlueCells + b];
  }
  void clear() { std::fill(cells_.begin(), cells_.end(), 0u); }
  // Counts each of `pixels` BGR pixels `times` times, a run of equal pixels
  // at once.
  void count(const std::uint8_t* bgr, int pixels, std::uint32_t times) {
    for (int x = 0; x < pixels;) {
      const std::uint8_t* p = bgr + std::size_t(x) * 3;
      int run = 1;
      if (x + 1 < pixels && samePixel(p, p + 3))
        run += int(repeatsOf(p + 3, 3, std::size_t(pixels - x - 2), 1));
      std::uint32_t& c = at(p[2] >> kRedShift, p[1] >> kGreenShift, p[0] >> kBlueShift);
      std::uint64_t sum = c + std::uint64_t(run) * times;
      c = sum > UINT32_MAX ? UINT32_MAX : std::uint32_t(sum);  // a full counter stays full
      x += run;
    }
  }

 private:
  std::vector<std::uint32_t> cells_;
};

// A box of histogram cells: inclusive ranges of red, green and blue cells.
struct HistBox {
  std::array<int, 3> lo, hi;
  std::int64_t volume = 0;
  std::int64_t colourCount = 0;  // non-empty cells
};

constexpr int kShift[3] = {kRedShift, kGreenShift, kBlueShift};
constexpr int kScale[3] = {kRedScale, kGreenScale, kBlueScale};

// Calls fn(count, r, g, b) for every cell of the box.
template <class Fn>
void forEachCell(const Histogram& h, const HistBox& b, Fn fn) {
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) fn(h.at(r, g, bl), r, g, bl);
}

bool planeOccupied(const Histogram& h, HistBox b, int axis, int level) {
  b.lo[axis] = b.hi[axis] = level;
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl)
        if (h.at(r, g, bl) != 0) return true;
  return false;
}

// Scaled length of the box along `axis`.
std::int64_t scaledLength(const HistBox& b, int axis) {
  return (std::int64_t(b.hi[axis] - b.lo[axis]) << kShift[axis]) * kScale[axis];
}

// Pulls each face of the box in to the first and last planes that hold a
// pixel (red, then green, then blue), then measures it.
void shrink(const Histogram& h, HistBox& b) {
  for (int axis = 0; axis < 3; ++axis) {
    for (int level = b.lo[axis]; level <= b.hi[axis]; ++level)
      if (planeOccupied(h, b, axis, level)) {
        b.lo[axis] = level;
        break;
      }
    for (int level = b.hi[axis]; level >= b.lo[axis]; --level)
      if (planeOccupied(h, b, axis, level)) {
        b.hi[axis] = level;
        break;
      }
  }
  b.volume = 0;
  for (int axis = 0; axis < 3; ++axis) b.volume += scaledLength(b, axis) * scaledLength(b, axis);
  b.colourCount = 0;
  forEachCell(h, b, [&](std::uint32_t n, int, int, int) { b.colourCount += n != 0; });
}

// The count-weighted mean of the cell centres in the box, rounded.
Colour boxColour(const Histogram& h, const HistBox& b) {
  std::uint64_t total = 0, sum[3] = {0, 0, 0};
  forEachCell(h, b, [&](std::uint64_t n, int r, int g, int bl) {
    const int cell[3] = {r, g, bl};
    total += n;
    for (int c = 0; c < 3; ++c)
      sum[c] += n * std::uint64_t((cell[c] << kShift[c]) + (1 << kShift[c]) / 2);
  });
  if (total == 0) return {};
  auto mean = [&](int c) { return int((sum[c] + total / 2) / total); };
  return {mean(0), mean(1), mean(2)};
}

// Up to `count` colours by median cut of the histogram.
std::vector<Colour> optimalPalette(const Histogram& h, int count) {
  std::vector<HistBox> boxes;
  boxes.reserve(std::size_t(count));
  boxes.push_back({{0, 0, 0}, {kRedCells - 1, kGreenCells - 1, kBlueCells - 1}});
  shrink(h, boxes[0]);
  while (int(boxes.size()) < count) {
    // While few boxes exist the most colourful is split; later the largest.
    int pick = -1;
    std::int64_t most = 0;
    bool byColours = int(boxes.size()) * 2 <= count;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const HistBox& b = boxes[i];
      std::int64_t measure = byColours ? b.colourCount : b.volume;
      if (measure > most && b.volume > 0) {
        most = measure;
        pick = int(i);
      }
    }
    if (pick < 0) break;  // no box can be split
    HistBox& a = boxes[std::size_t(pick)];
    // Green wins a tie with red; blue only when strictly longest.
    int axis = 1;
    if (scaledLength(a, 0) > scaledLength(a, axis)) axis = 0;
    if (scaledLength(a, 2) > scaledLength(a, axis)) axis = 2;
    HistBox b = a;
    a.hi[axis] = (a.lo[axis] + a.hi[axis]) / 2;
    b.lo[axis] = a.hi[axis] + 1;
    shrink(h, a);
    shrink(h, b);
    boxes.push_back(b);
  }
  std::vector<Colour> colours;
  colours.reserve(boxes.size());
  for (const HistBox& b : boxes) colours.push_back(boxColour(h, b));
  return colours;
}

// The screen's first 16 system colours; the 16-colour fixed palette when the
// display keeps no system palette (a true-colour display reports leftovers
// there, not colours it shows).
std::vector<Colour> systemPalette() {
  std::vector<Colour> colours;
  WindowDC screen(nullptr);
  PALETTEENTRY entries[kSystemColours] = {};
  if (screen && (GetDeviceCaps(screen.get(), RASTERCAPS) & RC_PALETTE) != 0 &&
      GetSystemPaletteEntries(screen.get(), 0, kSystemColours, entries) >= kSystemColours) {
    for (const PALETTEENTRY& e : entries) colours.push_back({e.peRed, e.peGreen, e.peBlue});
    return colours;
  }
  for (const FixedColor& c : kFixedPalette16) colours.push_back({c.red, c.green, c.blue});
  return colours;
}

// The inverse colour map, filled an update cell at a time.
class InverseMap {
 public:
  InverseMap(Histogram& h, const std::vector<Colour>& palette) : h_(h), palette_(palette) {
    candidates_.reserve(palette.size());
    minDistance_.resize(palette.size());
  }

  // Palette index for a colour whose histogram cell is (r, g, b).
  int lookup(int r, int g, int b) {
    std::uint32_t& cell = h_.at(r, g, b);
    if (cell == 0) fill(r, g, b);
    return int(cell) - 1;
  }

 private:
  void fill(int r, int g, int b) {
    int br = r >> kBoxRedLog, bg = g >> kBoxGreenLog, bb = b >> kBoxBlueLog;
    // Centres of the update cell's first histogram cell, and of its last.
    int minR = (br << kBoxLevelShift) + (1 << kRedShift) / 2;
    int minG = (bg << kBoxLevelShift) + (1 << kGreenShift) / 2;
    int minB = (bb << kBoxLevelShift) + (1 << kBlueShift) / 2;
    int maxR = minR + (1 << kBoxLevelShift) - (1 << kRedShift);
    int maxG = minG + (1 << kBoxLevelShift) - (1 << kGreenShift);
    int maxB = minB + (1 << kBoxLevelShift) - (1 << kBlueShift);
    findCandidates(minR, maxR, minG, maxG, minB, maxB);
    findBest(minR, minG, minB);
    const int* best = best_.data();
    for (int ir = 0; ir < kBoxRed; ++ir)
      for (int ig = 0; ig < kBoxGreen; ++ig)
        for (int ib = 0; ib < kBoxBlue; ++ib)
          h_.at((br << kBoxRedLog) + ir, (bg << kBoxGreenLog) + ig, (bb << kBoxBlueLog) + ib) =
              std::uint32_t(*best++ + 1);
  }

  // Squared scaled distances from `x` to the nearest and farthest point of
  // [lo, hi] along one axis.
  static void axisRange(int x, int lo, int hi, int scale, std::int64_t& minD, std::int64_t& maxD) {
    std::int64_t closest = 0, farthest;
    if (x < lo) {
      closest = std::int64_t(x - lo) * scale;
      farthest = std::int64_t(x - hi) * scale;
    } else if (x > hi) {
      closest = std::int64_t(x - hi) * scale;
      farthest = std::int64_t(x - lo) * scale;
    } else {
      farthest = std::int64_t(x <= (lo + hi) / 2 ? x - hi : x - lo) * scale;
    }
    minD += closest * closest;
    maxD += farthest * farthest;
  }

  // Keeps the colours that may be nearest to some point of the cell: those
  // whose nearest distance does not exceed the smallest farthest distance.
  void findCandidates(int minR, int maxR, int minG, int maxG, int minB, int maxB) {
    std::int64_t minMax = INT64_MAX;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      std::int64_t minD = 0, maxD = 0;
      axisRange(palette_[i].red, minR, maxR, kRedScale, minD, maxD);
      axisRange(palette_[i].green, minG, maxG, kGreenScale, minD, maxD);
      axisRange(palette_[i].blue, minB, maxB, kBlueScale, minD, maxD);
      minDistance_[i] = minD;
      minMax = std::min(minMax, maxD);
    }
    candidates_.clear();
    for (std::size_t i = 0; i < palette_.size(); ++i)
      if (minDistance_[i] <= minMax) candidates_.push_back(int(i));
  }

  // The nearest candidate for each of the cell's histogram cells, distances
  // stepped incrementally along blue, then green, then red.
  void findBest(int minR, int minG, int minB) {
    constexpr std::int64_t stepR = (1 << kRedShift) * kRedScale;
    constexpr std::int64_t stepG = (1 << kGreenShift) * kGreenScale;
    constexpr std::int64_t stepB = (1 << kBlueShift) * kBlueScale;
    bestDistance_.fill(INT64_MAX);
    best_.fill(0);
    for (int index : candidates_) {
      const Colour& c = palette_[std::size_t(index)];
      std::int64_t incR = std::int64_t(minR - c.red) * kRedScale;
      std::int64_t incG = std::int64_t(minG - c.green) * kGreenScale;
      std::int64_t incB = std::int64_t(minB - c.blue) * kBlueScale;
      std::int64_t d0 = incR * incR + incG * incG + incB * incB;
      incR = incR * (2 * stepR) + stepR * stepR;
      incG = incG * (2 * stepG) + stepG * stepG;
      incB = incB * (2 * stepB) + stepB * stepB;
      std::size_t cell = 0;
      std::int64_t xr = incR;
      for (int ir = 0; ir < kBoxRed; ++ir) {
        std::int64_t d1 = d0, xg = incG;
        for (int ig = 0; ig < kBoxGreen; ++ig) {
          std::int64_t d2 = d1, xb = incB;
          for (int ib = 0; ib < kBoxBlue; ++ib, ++cell) {
            if (d2 < bestDistance_[cell]) {
              bestDistance_[cell] = d2;
              best_[cell] = index;
            }
            d2 += xb;
            xb += 2 * stepB * stepB;
          }
          d1 += xg;
          xg += 2 * stepG * stepG;
        }
        d0 += xr;
        xr += 2 * stepR * stepR;
      }
    }
  }

  Histogram& h_;
  const std::vector<Colour>& palette_;
  std::vector<int> candidates_;
  std::vector<std::int64_t> minDistance_;
  std::array<std::int64_t, kBoxCells> bestDistance_{};
  std::array<int, kBoxCells> best_{};
};

// Error limits for errors -255 to 255: small errors pass, larger ones are
// damped, and no error moves a component by more than 32.
class ErrorLimit {
 public:
  ErrorLimit() {
    int out = 0, in = 0;
    for (; in < 16; ++in, ++out) set(in, out);
    for (; in < 48; ++in) {
      set(in, out);
      if ((in & 1) != 0) ++out;
    }
    for (; in <= 255; ++in) set(in, out);
  }
  int operator()(int e) const { return table_[std::size_t(std::clamp(e, -255, 255) + 255)]; }

 private:
  void set(int in, int out) {
    table_[std::size_t(255 + in)] = std::int16_t(out);
    table_[std::size_t(255 - in)] = std::int16_t(-out);
  }
  std::array<std::int16_t, 511> table_{};
};

// Dithered rows repeat in a cycle of two: a row whose pixels and incoming
// errors are those of the row two before comes out as that row did and
// hands on the errors that row handed on. A large flat area settles into
// such a cycle; its rows are then copied, not dithered again. The errors
// entering each row that repeats the pixels of the row two before are kept,
// one set for even rows and one for odd, once there is such a row.
class RowCycle {
 public:
  // Before dithering row `r`, whose pixels repeat those of row r - 2
  // (`repeats`). True when the row is to be copied from row r - 2;
  // otherwise `errors` holds the errors entering the row.
  bool copies(int r, bool repeats, std::span<int> errors) {
    std::vector<int>& same = saved_[r % 2];
    if (cycling_) {
      if (repeats) {
        savedRow_[r % 2] = r;
        return true;
      }
      std::copy(same.begin(), same.end(), errors.begin());  // those entering row r - 2
      cycling_ = false;
      return false;
    }
    if (!repeats) return false;
    if (savedRow_[r % 2] == r - 2 && savedRow_[(r + 1) % 2] == r - 1 &&
        std::equal(errors.begin(), errors.end(), same.begin(), same.end())) {
      cycling_ = true;
      savedRow_[r % 2] = r;
      return true;
    }
    same.assign(errors.begin(), errors.end());
    savedRow_[r % 2] = r;
    return false;
  }

 private:
  std::vector<int> saved_[2];
  int savedRow_[2] = {-1, -1};
  bool cycling_ = false;
};

// Stores index `v` for pixels `from` to `to` (not included) of a cleared
// output row of `bits`.
void fillIndex(std::uint8_t* row, int from, int to, int bits, int v) {
  if (bits == 8) {
    std::memset(row + from, v, std::size_t(to - from));
    return;
  }
  if (from < to && (from & 1) != 0) PutIndex(row, from++, bits, v);
  int pairs = (to - from) / 2;
  std::memset(row + from / 2, (v & 0x0F) * 0x11, std::size_t(pairs));
  from += 2 * pairs;
  if (from < to) PutIndex(row, from, bits, v);
}

// Sets `count` entries of three errors from `first` on to `value`, copying
// what is set already to double it.
void fillEntries(int* first, std::size_t count, const int (&value)[3]) {
  std::copy_n(value, 3, first);
  for (std::size_t done = 1; done < count;) {
    std::size_t more = std::min(done, count - done);
    std::memcpy(first + 3 * done, first, more * 3 * sizeof(int));
    done += more;
  }
}

}  // namespace

Status MedianCutReduce(const DibView& source, void* dest, std::size_t destBytes, int bits,
                       int count, bool dither, PaletteMode mode, int callerCount,
                       const PALETTEENTRY* callerPalette, short showErrors, Progress& progress) {
  if (!source || source.bits() != 24 || source.compressed())
    return report(KOVA_E_NOT_24BIT, showErrors);
  const int width = source.width(), height = source.height();
  const std::size_t stride = DibStride(std::uint64_t(width), unsigned(bits));
  const std::size_t tableBytes = std::size_t(count) * sizeof(RGBQUAD);
  if (dest == nullptr || destBytes < sizeof(BITMAPINFOHEADER) + tableBytes ||
      (destBytes - sizeof(BITMAPINFOHEADER) - tableBytes) / stride < std::size_t(height))
    return report(KOVA_E_BUFFER_ALLOC, showErrors);

  try {
    const std::size_t rowBytes = std::size_t(width) * 3;
    Histogram histogram;
    // Zeroed as one block: a loop filling it would cost much in the
    // checked builds when the rows are long.
    const std::size_t errorCount = std::size_t(width + 2) * 3;
    std::unique_ptr<int[]> errorBlock(new int[errorCount]());
    std::span<int> errors(errorBlock.get(), errorCount);
    ErrorLimit limit;

    auto* header = static_cast<BITMAPINFOHEADER*>(dest);
    *header = MakeDibHeader(width, height, bits);
    header->biSizeImage = DWORD(stride * std::size_t(height));
    header->biClrUsed = DWORD(count);
    header->biClrImportant = DWORD(callerCount);
    auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
    auto* pixels = reinterpret_cast<std::uint8_t*>(table + count);

    // About 25 reports per pass, the passes filling the thirds 33-66 and
    // 66-100 (a reader fills the first).
    RowProgress rowProgress(progress, EveryNth(height, kRasterReports, 3));

    std::vector<Colour> palette;
    switch (mode) {
      case PaletteMode::Optimal:
        for (int r = 0; r < height;) {
          // Rows like this one that follow it are counted with it.
          const int same = EqualRowsFrom(source, r, rowBytes);
          histogram.count(source.row(r), width, std::uint32_t(same));
          for (int end = r + same; r < end; ++r)
            if (!rowProgress.at(r, height + r)) return kOk;
        }
        palette = optimalPalette(histogram, count);
        break;
      case PaletteMode::System: palette = systemPalette(); break;
      case PaletteMode::Caller:
        for (int i = 0; i < callerCount && callerPalette != nullptr; ++i)
          palette.push_back(
              {callerPalette[i].peRed, callerPalette[i].peGreen, callerPalette[i].peBlue});
        break;
    }
    if (int(palette.size()) > count) palette.resize(std::size_t(count));
    for (std::size_t i = 0; i < palette.size(); ++i)
      table[i] = {BYTE(palette[i].blue), BYTE(palette[i].green), BYTE(palette[i].red), 0};
    if (palette.empty()) return kOk;  // nothing to map onto: rows stay 0

    histogram.clear();
    InverseMap inverse(histogram, palette);
    RowCycle cycle;
    RepeatedRows repeated(rowBytes);
    auto repeatsRow = [&](int r, int back) {
      return r >= back && std::memcmp(source.row(r), source.row(r - back), rowBytes) == 0;
    };
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* in = source.row(r);
      std::uint8_t* out = pixels + std::size_t(r) * stride;
      // Without dither a row like the one before maps alike; dithered rows
      // repeat in a cycle of two.
      int copyFrom = !dither ? (repeated.repeats(in, nullptr) ? r - 1 : -1)
                             : (cycle.copies(r, repeatsRow(r, 2), errors) ? r - 2 : -1);
      if (copyFrom >= 0) {
        std::memcpy(out, pixels + std::size_t(copyFrom) * stride, stride);
      } else if (!dither) {
        std::memset(out, 0, stride);
        for (int x = 0; x < width; ++x, in += 3)
          PutIndex(out, x, bits,
                   inverse.lookup(in[2] >> kRedShift, in[1] >> kGreenShift, in[0] >> kBlueShift));
      } else {
        std::memset(out, 0, stride);
        // Even rows run left to right, odd rows back. `err` trails the pixel
        // by one entry: it holds the errors for the pixel behind, below.
        bool forward = r % 2 == 0;
        int dir = forward ? 1 : -1;
        int x = forward ? 0 : width - 1;
        int* err = errors.data() + (forward ? 0 : std::size_t(width + 1) * 3);
        int cur[3] = {0, 0, 0}, belowErr[3] = {0, 0, 0}, prevErr[3] = {0, 0, 0};
        for (int n = 0; n < width; ++n, x += dir, err += 3 * dir) {
          const std::uint8_t* p = in + std::size_t(x) * 3;
          const int component[3] = {p[2], p[1], p[0]};  // red, green, blue
          int value[3];
          for (int c = 0; c < 3; ++c) {
            int e = (cur[c] + err[3 * dir + c] + 8) >> 4;
            value[c] = std::clamp(limit(e) + component[c], 0, 255);
          }
          int index = inverse.lookup(value[0] >> kRedShift, value[1] >> kGreenShift,
                                     value[2] >> kBlueShift);
          PutIndex(out, x, bits, index);
          const Colour& chosen = palette[std::size_t(index)];
          const int got[3] = {chosen.red, chosen.green, chosen.blue};
          bool steady = true;
          for (int c = 0; c < 3; ++c) {
            int e = value[c] - got[c];
            steady = steady && cur[c] == 7 * e && belowErr[c] == e && prevErr[c] == 6 * e;
            err[c] = prevErr[c] + 3 * e;       // below, behind
            prevErr[c] = belowErr[c] + 5 * e;  // below
            belowErr[c] = e;                   // below, ahead
            cur[c] = 7 * e;                    // next pixel
          }
          if (!steady || n + 1 == width) continue;
          // The errors carried on are those this pixel received: the pixels
          // after it that repeat it and receive the same errors from the row
          // above come out as it did, and hand on what it handed on.
          const int handed[3] = {err[0], err[1], err[2]};
          std::size_t run = repeatsOf(p, 3, std::size_t(width - 1 - n), dir);
          if (run > 0)
            run = repeatsOf(reinterpret_cast<const std::uint8_t*>(err + 3 * dir), 3 * sizeof(int),
                            run, dir);
          if (run == 0) continue;
          const int last = x + dir * int(run);
          fillIndex(out, std::min(x + dir, last), std::max(x + dir, last) + 1, bits, index);
          fillEntries(dir > 0 ? err + 3 : err - 3 * std::ptrdiff_t(run), run, handed);
          n += int(run);
          x = last;
          err += 3 * dir * std::ptrdiff_t(run);
        }
        for (int c = 0; c < 3; ++c) err[c] = prevErr[c];
      }
      if (!rowProgress.at(r, 2 * std::int64_t(height) + r)) return kOk;
    }
    return kOk;
  } catch (const std::bad_alloc&) {
    return report(KOVA_E_BUFFER_ALLOC, showErrors);
  }
}

}  // namespace kova
