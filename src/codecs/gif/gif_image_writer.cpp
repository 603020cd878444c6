// Colour tables and frame pixels for the GIF writers.
#include "codecs/gif/gif_image_writer.h"

#include <vector>

#include "codecs/gif/gif_format.h"
#include "codecs/gif/gif_lzw.h"

namespace kova::gif {

namespace {
constexpr int kProgressRows = 20;  // rows of the DIB between the writers' reports
}  // namespace

int TableBits(int colours) {
  int k = 1;
  while (k < 8 && (1 << k) < colours) ++k;
  return k;
}

int TableBitsFor(const DibView& dib) {
  int count = dib.colorCount();
  int k = TableBits(count);
  if (count != (1 << k) || k >= 8 || k >= dib.bits()) return k;
  int width = dib.width();
  for (int y = 0; y < dib.height(); ++y) {
    const std::uint8_t* row = dib.row(y);
    for (int x = 0; x < width; ++x) {
      unsigned v = dib.bits() == 8 ? row[x] : (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
      if (v >= unsigned(count)) return k + 1;
    }
  }
  return k;
}

void WriteColourTable(ByteSink& sink, std::span<const RGBQUAD> colours, int k) {
  std::vector<std::uint8_t> out(std::size_t(3) << k, 0);
  std::size_t n = std::min(colours.size(), std::size_t(1) << k);
  for (std::size_t i = 0; i < n; ++i) {
    out[3 * i] = colours[i].rgbRed;
    out[3 * i + 1] = colours[i].rgbGreen;
    out[3 * i + 2] = colours[i].rgbBlue;
  }
  sink.write(out.data(), out.size());
}

namespace {

// The index that stands for a pixel beyond the table: a black entry (the
// table's padding is black), else the darkest one.
std::uint8_t BlackIndex(std::span<const RGBQUAD> table, int k) {
  if (table.size() < (std::size_t(1) << k)) return std::uint8_t(table.size());
  std::size_t best = 0;
  int darkest = 1 << 30;
  for (std::size_t i = 0; i < table.size(); ++i) {
    int v = table[i].rgbRed + table[i].rgbGreen + table[i].rgbBlue;
    if (v < darkest) darkest = v, best = i;
  }
  return std::uint8_t(best);
}

// One row of a 1-, 4- or 8-bit DIB as one index a byte, through `map`.
void Unpack(const std::uint8_t* row, int width, int bits, const std::uint8_t* map,
            std::uint8_t* out) {
  switch (bits) {
    case 8:
      for (int x = 0; x < width; ++x) out[x] = map[row[x]];
      break;
    case 4:
      for (int x = 0; x < width; ++x) out[x] = map[(row[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
      break;
    default:
      for (int x = 0; x < width; ++x) out[x] = map[(row[x >> 3] >> (7 - (x & 7))) & 1];
  }
}

}  // namespace

void WriteImageData(ByteSink& sink, const DibView& dib, std::span<const RGBQUAD> table, int k,
                    bool interlaced, const std::function<void(int)>& progress) {
  int codeSize = k < 2 ? 2 : k;
  // Once a write has failed the image is not coded on: nothing more could
  // be stored, and the caller hears of no further progress.
  if (!sink.put(std::uint8_t(codeSize))) return;
  std::uint8_t map[256];
  std::uint8_t black = BlackIndex(table, k);
  // An index inside the written 2^k table is a valid entry (black past the
  // DIB's colours) and stays; only one beyond it would name a control code.
  for (unsigned v = 0; v < 256; ++v) map[v] = v < (1u << k) ? std::uint8_t(v) : black;

  int width = dib.width();
  int height = dib.height();
  std::vector<std::uint8_t> indices(std::size_t(width) + 8);
  LzwEncoder lzw(sink, codeSize);
  RowOrder order(height, interlaced);
  // A report when the DIB row to be read next is a multiple of 20.
  ProgressSteps steps{kProgressRows, height};
  for (int y = order.current(); y < height; y = order.current()) {
    Unpack(dib.row(height - 1 - y), width, dib.bits(), map, indices.data());
    lzw.encode(indices.data(), std::size_t(width));
    if (!sink.ok()) return;
    order.advance();
    int next = order.current();
    if (next < height) {
      int memoryRow = height - 1 - next;
      if (steps.due(memoryRow)) progress(steps.percent(height - memoryRow));
    }
  }
  lzw.finish();
}

}  // namespace kova::gif
