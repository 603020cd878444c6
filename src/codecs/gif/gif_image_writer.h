// What both GIF writers do alike: colour tables of 2^k entries and the
// image data of one frame (code size, LZW sub-blocks, terminator).
#pragma once

#include <functional>
#include <span>

#include "core/byte_io.h"
#include "core/dib.h"

namespace kova::gif {

// The smallest k >= 1 with 2^k >= `colours`.
int TableBits(int colours);
// The k of the table written for `dib`'s colours: TableBits of their count,
// one more when the table would be full and yet some pixel lies beyond it,
// so that such pixels find a black entry.
int TableBitsFor(const DibView& dib);

// Writes `colours` as a table of 2^k entries (red, green, blue), the
// entries beyond them black.
void WriteColourTable(ByteSink& sink, std::span<const RGBQUAD> colours, int k);

// Writes the pixels of `dib` (1, 4 or 8 bits, read at its own depth) as the
// image data of a frame whose table in force is `table` of 2^k entries.
// Rows go top to bottom, or in interlace order. A pixel beyond the table is
// written as the table's black (or darkest) entry, so it never becomes a
// control code. `progress(percent)` is called as the DIB's rows counted
// from the bottom reach multiples of 20. Writing stops at the first failed
// write.
void WriteImageData(ByteSink& sink, const DibView& dib, std::span<const RGBQUAD> table, int k,
                    bool interlaced, const std::function<void(int)>& progress);

}  // namespace kova::gif
