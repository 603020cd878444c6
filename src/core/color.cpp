// Whole-image colour operations: reduction to 2-256 colours over a median-cut
// or fixed palette (mapped or diffused), grey copies, widening of palette
// pictures, and CVTDIB, which picks one of them by the target depth.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/boundary.h"
#include "core/colour_map.h"
#include "core/dib.h"
#include "core/fixed_palettes.h"
#include "core/tone.h"
#include "kova.h"

namespace kova {

namespace {

// Flags of the reductions (shared with DitherToBW for two colours).
constexpr int kFlagDiffuse = 2 | 4;
constexpr int kFlagGrey = 8;
constexpr int kFlagFixedPalette = 0x10;

constexpr int kMaxColours = 256;
constexpr double kMaxIncreasedBytes = 16000000.0;  // estimated bytes a widening may make

// The colour of pixel `x` of a row of a palette or 24-bit DIB.
struct PixelColour {
  int red, green, blue;
};

// The palette map of a fixed palette, its lookup from the library's own
// resources; null when the resource is missing.
std::unique_ptr<PaletteMap> LoadFixedPalette(int colours) {
  bool wide = colours > 16;
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  if (module == nullptr) return nullptr;
  HRSRC found = FindResourceA(module, wide ? "LKUP256" : "LKUP16", "RAWDATA");
  if (found == nullptr || SizeofResource(module, found) != sizeof(PaletteMap::index))
    return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data == nullptr) return nullptr;
  auto map = std::make_unique<PaletteMap>();
  // The resource's words are little-endian, as this machine's are.
  std::memcpy(map->index.data(), data, sizeof map->index);
  map->colors.fill(RGBQUAD{0, 0, 0, 0});
  auto fill = [&](const auto& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i)
      map->colors[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
  };
  if (wide)
    fill(kFixedPalette256);
  else
    fill(kFixedPalette16);
  return map;
}

// Palette entries sorted by red, for a nearest-colour search that looks
// only at entries whose red is close enough to win.
class RedIndex {
 public:
  explicit RedIndex(std::span<const RGBQUAD> palette) {
    for (std::size_t i = 0; i < palette.size(); ++i)
      sorted_.push_back({int(i), palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue});
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Entry& a, const Entry& b) { return a.red < b.red; });
    std::size_t at = 0;
    for (int r = 0; r < 256; ++r) {
      while (at < sorted_.size() && sorted_[at].red < r) ++at;
      start_[std::size_t(r)] = int(std::min(at, sorted_.size() - 1));
    }
  }

  // The palette index nearest to the colour by squared distance.
  int nearest(int red, int green, int blue) const {
    auto distance = [&](const Entry& e) {
      int dr = red - e.red, dg = green - e.green, db = blue - e.blue;
      return dr * dr + dg * dg + db * db;
    };
    int s = start_[std::size_t(red)];
    int best = distance(sorted_[std::size_t(s)]);
    int bestIndex = sorted_[std::size_t(s)].index;
    int lo = s - 1, hi = s + 1, n = int(sorted_.size());
    bool down = lo >= 0, up = hi < n;
    auto visit = [&](int at, bool& on) {
      const Entry& e = sorted_[std::size_t(at)];
      int dr = red - e.red;
      if (dr * dr > best) {
        on = false;
        return;
      }
      int d = distance(e);
      if (d < best) {
        best = d;
        bestIndex = e.index;
      }
    };
    while (down || up) {
      if (down) {
        visit(lo, down);
        if (--lo < 0) down = false;
      }
      if (up) {
        visit(hi, up);
        if (++hi >= n) up = false;
      }
    }
    return bestIndex;
  }

 private:
  struct Entry {
    int index, red, green, blue;
  };
  std::vector<Entry> sorted_;
  std::array<int, 256> start_{};
};

// Reads the colours of one row of a 4-, 8- or 24-bit DIB.
class RowColours {
 public:
  explicit RowColours(const DibView& dib) : dib_(dib) {}
  PixelColour at(const std::uint8_t* row, int x) const {
    if (dib_.bits() == 24) {
      const std::uint8_t* p = row + std::size_t(x) * 3;
      return {p[2], p[1], p[0]};
    }
    unsigned index = dib_.bits() == 8 ? row[x] : (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F;
    RGBQUAD c = dib_.color(index);
    return {c.rgbRed, c.rgbGreen, c.rgbBlue};
  }

 private:
  const DibView& dib_;
};

// Maps the rows of `src` of `kFrom` 4, 8 or 24 bits into `dst` of `kBits`
// 4 or 8. A row like the one before maps alike and is copied.
template <int kBits, int kFrom>
void mapRows(const DibView& src, const DibView& dst, const PaletteMap& map) {
  const int width = src.width();
  const std::size_t rowBytes = (std::size_t(width) * kFrom + 7) / 8;
  // A palette source maps each of its entries once.
  std::array<std::uint8_t, 256> ofEntry{};
  for (unsigned i = 0; kFrom != 24 && i < 256; ++i) {
    RGBQUAD c = src.color(i);
    ofEntry[i] = std::uint8_t(map.index[std::size_t(Rgb555(c.rgbRed, c.rgbGreen, c.rgbBlue))]);
  }
  RepeatedRows repeated(rowBytes);
  for (int y = 0; y < src.height(); ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    if (repeated.repeats(in, nullptr)) {
      std::memcpy(out, dst.row(y - 1), dst.stride());
      continue;
    }
    for (int x = 0; x < width; ++x) {
      unsigned index;
      if constexpr (kFrom == 24) {
        const std::uint8_t* p = in + std::size_t(x) * 3;
        index = map.index[std::size_t(Rgb555(p[2], p[1], p[0]))] & 0xFF;
      } else if constexpr (kFrom == 8) {
        index = ofEntry[in[x]];
      } else {
        index = ofEntry[(in[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F];
      }
      PutIndex(out, x, kBits, index);
    }
  }
}

template <int kFrom>
void mapRowsFrom(const DibView& src, const DibView& dst, const PaletteMap& map) {
  if (dst.bits() == 8)
    mapRows<8, kFrom>(src, dst, map);
  else
    mapRows<4, kFrom>(src, dst, map);
}

void MapToPalette(const DibView& src, const DibView& dst, const PaletteMap& map) {
  if (src.bits() == 24)
    mapRowsFrom<24>(src, dst, map);
  else if (src.bits() == 8)
    mapRowsFrom<8>(src, dst, map);
  else
    mapRowsFrom<4>(src, dst, map);
}

// Floyd-Steinberg onto the new DIB's palette, from the top row down; the map
// caches every nearest colour found.
void DiffuseToPalette(const DibView& src, const DibView& dst, PaletteMap& map) {
  RedIndex nearest(dst.colors());
  RowColours colours(src);
  const int width = src.width();
  // Errors in 1/16 units for the row being made and the one below, one
  // spare entry at each end.
  std::vector<int> cur(std::size_t(width + 2) * 3, 0), below(cur.size(), 0);
  for (int y = src.height() - 1; y >= 0; --y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    int carry[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x) {
      PixelColour c = colours.at(in, x);
      const int component[3] = {c.red, c.green, c.blue};
      int value[3];
      for (int k = 0; k < 3; ++k)
        value[k] =
            std::clamp(component[k] + ((carry[k] + cur[std::size_t(x + 1) * 3 + k]) >> 4), 0, 255);
      std::uint16_t& cached = map.index[std::size_t(Rgb555(value[0], value[1], value[2]))];
      if (cached == PaletteMap::kUnknown)
        cached = std::uint16_t(nearest.nearest(value[0], value[1], value[2]));
      unsigned index = cached & 0xFF;
      PutIndex(out, x, dst.bits(), index);
      RGBQUAD p = dst.color(index);
      const int got[3] = {p.rgbRed, p.rgbGreen, p.rgbBlue};
      for (int k = 0; k < 3; ++k) {
        int e = value[k] - got[k];
        below[std::size_t(x) * 3 + k] += 3 * e;
        below[std::size_t(x + 1) * 3 + k] += 5 * e;
        below[std::size_t(x + 2) * 3 + k] += e;
        carry[k] = 7 * e;
      }
    }
    std::swap(cur, below);
    std::fill(below.begin(), below.end(), 0);
  }
}

// Copies the source's resolution into a new DIB.
void copyResolution(const DibView& src, const DibView& dst) {
  dst.header().biXPelsPerMeter = src.header().biXPelsPerMeter;
  dst.header().biYPelsPerMeter = src.header().biYPelsPerMeter;
}

}  // namespace

}  // namespace kova

using namespace kova;

extern "C" HGLOBAL KOVA_API ColorToGrayscale(HGLOBAL dib) {
  return guardedHandle([&]() -> HGLOBAL {
    LockedDib src(dib);
    if (!src) return nullptr;
    const DibView& s = src.view();
    if (s.bits() == 4 || s.bits() == 8) {
      // Palette pictures keep their pixels; the table goes through the tone curve.
      GlobalMem copy(CopyDIB(dib));
      LockedDib d(copy.get());
      if (!d) return nullptr;
      for (RGBQUAD& c : d->colors()) {
        BYTE t = kToneCurve[std::size_t(ToneGrey(c.rgbRed, c.rgbGreen, c.rgbBlue))];
        c.rgbRed = c.rgbGreen = c.rgbBlue = t;
      }
      return copy.release();
    }
    if (s.bits() != 24 || s.compressed()) return nullptr;
    GlobalMem out(NewPaletteDib(256, s.width(), s.height()));
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    copyResolution(s, d);
    auto table = d.colors();
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = {BYTE(i), BYTE(i), BYTE(i), 0};
    for (int y = 0; y < s.height(); ++y) {
      const std::uint8_t* in = s.row(y);
      std::uint8_t* o = d.row(y);
      for (int x = 0; x < s.width(); ++x, in += 3)
        o[x] = std::uint8_t((11 * in[0] + 59 * in[1] + 30 * in[2]) / 100);
    }
    return out.release();
  });
}

extern "C" HGLOBAL KOVA_API ReduceColorToColor(HGLOBAL dib, unsigned colours, int flags) {
  if ((flags & kFlagGrey) != 0) return ColorToGrayscale(dib);
  return guardedHandle([&]() -> HGLOBAL {
    LockedDib src(dib);
    if (!src || colours > unsigned(kMaxColours)) return nullptr;
    const DibView& s = src.view();
    int bits = s.bits();
    if (bits < 8 && (1u << bits) < colours) return nullptr;
    bool fixed = (flags & kFlagFixedPalette) != 0;
    // 8- and 24-bit pictures on every path, 4-bit ones onto the fixed palette.
    bool served = bits == 8 || bits == 24 || (bits == 4 && fixed);
    if (!served || s.compressed()) return nullptr;
    std::unique_ptr<PaletteMap> map =
        fixed ? LoadFixedPalette(int(colours)) : MedianCutPalette(s, int(colours));
    if (!map) return nullptr;
    GlobalMem out(NewPaletteDib(int(colours), s.width(), s.height()));
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    copyResolution(s, d);
    auto table = d.colors();
    std::copy_n(map->colors.begin(), table.size(), table.begin());
    if ((flags & kFlagDiffuse) != 0)
      DiffuseToPalette(s, d, *map);
    else
      MapToPalette(s, d, *map);
    return out.release();
  });
}

extern "C" HGLOBAL KOVA_API ImgReduceColors(HGLOBAL dib, unsigned colours, int flags) {
  if (colours == 2) return DibBitCount(dib) == 1 ? nullptr : DitherToBW(dib, flags);
  if (colours < 3 || colours > unsigned(kMaxColours)) return nullptr;
  return ReduceColorToColor(dib, colours, flags);
}

extern "C" HGLOBAL KOVA_API ImgIncreaseColors(HGLOBAL dib, int bits) {
  return guardedHandle([&]() -> HGLOBAL {
    LockedDib src(dib);
    if (!src) return nullptr;
    const DibView& s = src.view();
    int from = s.bits();
    if (from > 8 || s.compressed() || from >= bits || bits > 32) return nullptr;
    double perPixel = bits == 1 ? 0.125 : bits == 4 ? 0.5 : bits == 8 ? 1.0 : 3.0;
    if (std::floor(double(s.width()) * s.height() * perPixel) > kMaxIncreasedBytes) return nullptr;
    int colours = bits > 8 ? kMaxColours + 1 : 1 << bits;
    GlobalMem out(NewPaletteDib(colours, s.width(), s.height()));
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    auto fromTable = s.colors();
    auto toTable = d.colors();
    std::copy_n(fromTable.begin(), std::min(fromTable.size(), toTable.size()), toTable.begin());
    for (int y = 0; y < s.height(); ++y) {
      const std::uint8_t* in = s.row(y);
      std::uint8_t* o = d.row(y);
      for (int x = 0; x < s.width(); ++x) {
        unsigned index = from == 8   ? in[x]
                         : from == 4 ? (in[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F
                                     : (in[x >> 3] >> (7 - (x & 7))) & 1;
        if (d.bits() == 24) {
          RGBQUAD c = s.color(index);
          std::uint8_t* p = o + std::size_t(x) * 3;
          p[0] = c.rgbBlue;
          p[1] = c.rgbGreen;
          p[2] = c.rgbRed;
        } else {
          PutIndex(o, x, d.bits(), index);
        }
      }
    }
    return out.release();
  });
}

extern "C" HGLOBAL KOVA_API CVTDIB(HGLOBAL dib, int bits, int flags) {
  int current = DibBitCount(dib);
  if (dib == nullptr || current == 0 || current == bits) return nullptr;
  if (current == 16 || current == 32) {
    // Plain or bit-field colour pixels: widened to 24 bits by their masks
    // first, then taken as a 24-bit picture.
    GlobalMem wide((current == 16 ? DIB16To24 : DIB32To24)(dib));
    if (!wide || bits == 24) return wide.release();
    return CVTDIB(wide.get(), bits, flags);
  }
  if ((flags & kFlagGrey) != 0) return ColorToGrayscale(dib);
  if (bits > current) return ImgIncreaseColors(dib, bits);
  unsigned colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  return ImgReduceColors(dib, colours, flags);
}
