// The quantizers behind the colour reductions: the median cut over a
// 5-6-5 histogram that reduces true-colour DIBs to 4 or 8 bits for the depth
// matching, and the 15-bit histogram quantizer of the TGA writer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "core/convert.h"
#include "core/dib.h"

namespace kova {

// Where the median-cut reduction takes its palette from.
enum class PaletteMode : short {
  System = 0,   // the first 16 colours of the screen's system palette
  Optimal = 1,  // chosen by median cut from the picture
  Caller = 2,   // the caller's colours
};

// Reduces the 24-bit `source` into `dest`, a zeroed block of `destBytes`
// with room for a 40-byte header, `count` table entries and rows of `bits`
// (4 or 8). `callerCount` colours of `callerPalette` are used in Caller
// mode. A cancel through `progress` is no failure: what was mapped stays.
// 1, 20103 (not a 24-bit DIB) or 20091 (no memory), shown when asked.
Status MedianCutReduce(const DibView& source, void* dest, std::size_t destBytes, int bits,
                       int count, bool dither, PaletteMode mode, int callerCount,
                       const PALETTEENTRY* callerPalette, short showErrors, Progress& progress);

// Flags of QuantizeDib15.
constexpr std::uint8_t kQuantizeDiffuse = 1;      // diffuse the mapping error
constexpr std::uint8_t kQuantizeMedianSplit = 2;  // median split, else popularity

// A new 8-bit DIB of at most 2^n colours (n 0 to 8) from the 24-bit DIB
// `source`, which stays unchanged; null for anything else. Shows nothing.
HGLOBAL QuantizeDib15(HGLOBAL source, unsigned n, std::uint8_t flags);

}  // namespace kova
