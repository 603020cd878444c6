// The colour module's own median cut: a histogram of RGB555 codes, boxes of
// codes split at the pixel median of their widest channel, and a map that
// sends every code inside a box's ranges to the box's colour.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/colour_map.h"

namespace kova {

namespace {

enum Channel { kRed, kGreen, kBlue };

inline int channelOf(int code, int channel) {
  switch (channel) {
    case kRed: return code >> 10;
    case kGreen: return (code >> 5) & 31;
    default: return code & 31;
  }
}

// A run of the list of distinct codes, with its measurements.
struct ColorBox {
  int first = 0, last = 0;  // positions in the code list
  std::uint64_t pixels = 0;
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  int widest = kRed;
};

class MedianCut {
 public:
  MedianCut(std::vector<std::uint32_t> counts) : counts_(std::move(counts)) {
    for (int code = 0; code < kRgb555Size; ++code)
      if (counts_[std::size_t(code)] != 0) codes_.push_back(code);
  }

  std::size_t distinct() const { return codes_.size(); }

  // Splits until `wanted` boxes exist or no box has two codes; returns the
  // boxes most populated first.
  std::vector<ColorBox> cut(std::size_t wanted) {
    std::vector<ColorBox> boxes;
    if (codes_.empty()) return boxes;
    boxes.push_back(measure(0, int(codes_.size()) - 1));
    while (boxes.size() < wanted) {
      auto it = std::find_if(boxes.begin(), boxes.end(),
                             [](const ColorBox& b) { return b.last > b.first; });
      if (it == boxes.end()) break;
      ColorBox box = *it;
      boxes.erase(it);
      split(box, boxes);
    }
    return boxes;
  }

  // The box's mean colour, each component a multiple of 8.
  RGBQUAD mean(const ColorBox& b) const {
    std::uint64_t sum[3] = {0, 0, 0};
    for (int i = b.first; i <= b.last; ++i) {
      int code = codes_[std::size_t(i)];
      std::uint64_t n = counts_[std::size_t(code)];
      for (int c = 0; c < 3; ++c) sum[c] += n * std::uint64_t(channelOf(code, c));
    }
    auto avg = [&](int c) { return BYTE((b.pixels ? sum[c] / b.pixels : 0) << 3); };
    return {avg(kBlue), avg(kGreen), avg(kRed), 0};
  }

 private:
  ColorBox measure(int first, int last) const {
    ColorBox b;
    b.first = first;
    b.last = last;
    for (int i = first; i <= last; ++i) {
      int code = codes_[std::size_t(i)];
      b.pixels += counts_[std::size_t(code)];
      for (int c = 0; c < 3; ++c) {
        b.lo[c] = std::min(b.lo[c], channelOf(code, c));
        b.hi[c] = std::max(b.hi[c], channelOf(code, c));
      }
    }
    int range[3] = {b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]};
    // Red wins every tie, green a tie with blue.
    b.widest = range[kRed] >= range[kGreen] && range[kRed] >= range[kBlue] ? kRed
               : range[kGreen] >= range[kBlue]                             ? kGreen
                                                                           : kBlue;
    return b;
  }

  // Splits `box` where the running pixel count passes half, and files both
  // halves into the list by descending pixel count.
  void split(const ColorBox& box, std::vector<ColorBox>& boxes) {
    auto begin = codes_.begin() + box.first, end = codes_.begin() + box.last + 1;
    int channel = box.widest;
    // Codes of equal value on the channel keep code order, so the cut is
    // the same whatever happened to the box before.
    std::sort(begin, end, [channel](int a, int b) {
      int ca = channelOf(a, channel), cb = channelOf(b, channel);
      return ca != cb ? ca < cb : a < b;
    });
    std::uint64_t half = box.pixels / 2, running = 0;
    int j = box.first;
    for (; j <= box.last; ++j) {
      running += counts_[std::size_t(codes_[std::size_t(j)])];
      if (running > half) break;
    }
    if (j >= box.last) j = box.last - 1;
    insert(measure(box.first, j), boxes);
    insert(measure(j + 1, box.last), boxes);
  }

  static void insert(const ColorBox& b, std::vector<ColorBox>& boxes) {
    auto at = std::find_if(boxes.begin(), boxes.end(),
                           [&](const ColorBox& o) { return o.pixels < b.pixels; });
    boxes.insert(at, b);
  }

  std::vector<std::uint32_t> counts_;
  std::vector<int> codes_;
};

}  // namespace

std::unique_ptr<PaletteMap> MedianCutPalette(const DibView& source, int colours) {
  if (!source || source.compressed() || (source.bits() != 8 && source.bits() != 24)) return nullptr;
  // 32-bit counters: a picture of one colour keeps its count however large.
  std::vector<std::uint32_t> counts(kRgb555Size, 0);
  // Rows like the one before them are counted with it.
  const int width = source.width(), height = source.height();
  const std::size_t rowBytes = std::size_t(width) * unsigned(source.bits()) / 8;
  auto countRows = [&](auto countRow) {
    for (int y = 0; y < height;) {
      const int same = EqualRowsFrom(source, y, rowBytes);
      countRow(source.row(y), std::uint32_t(same));
      y += same;
    }
  };
  if (source.bits() == 24) {
    std::uint32_t* count = counts.data();
    countRows([&](const std::uint8_t* p, std::uint32_t times) {
      for (int x = 0; x < width; ++x, p += 3) count[Rgb555(p[2], p[1], p[0])] += times;
    });
  } else {
    std::array<std::uint32_t, 256> perIndex{};
    std::uint32_t* count = perIndex.data();
    countRows([&](const std::uint8_t* p, std::uint32_t times) {
      for (int x = 0; x < width; ++x) count[p[x]] += times;
    });
    for (int i = 0; i < 256; ++i) {
      RGBQUAD c = source.color(unsigned(i));
      counts[std::size_t(Rgb555(c.rgbRed, c.rgbGreen, c.rgbBlue))] += perIndex[std::size_t(i)];
    }
  }

  MedianCut cut(std::move(counts));
  std::size_t wanted = std::min<std::size_t>(std::size_t(std::max(colours, 0)), cut.distinct());
  std::vector<ColorBox> boxes = cut.cut(wanted);

  auto map = std::make_unique<PaletteMap>();
  map->index.fill(PaletteMap::kUnknown);
  map->colors.fill(RGBQUAD{0, 0, 0, 0});
  for (std::size_t i = 0; i < boxes.size() && i < map->colors.size(); ++i) {
    const ColorBox& b = boxes[i];
    // Later boxes overwrite codes where the ranges overlap.
    for (int r = b.lo[kRed]; r <= b.hi[kRed]; ++r)
      for (int g = b.lo[kGreen]; g <= b.hi[kGreen]; ++g)
        for (int bl = b.lo[kBlue]; bl <= b.hi[kBlue]; ++bl)
          map->index[std::size_t(r << 10 | g << 5 | bl)] = std::uint16_t(i);
    map->colors[i] = cut.mean(b);
  }
  return map;
}

}  // namespace kova
