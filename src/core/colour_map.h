// The palette map of the colour reductions: for every RGB555 code the index
// of its palette colour (or "not known yet"), and the palette itself. The
// median cut and the fixed palettes make one; mapping and diffusion use it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/dib.h"

namespace kova {

constexpr int kRgb555Size = 32768;

// The RGB555 code of a colour: 5 bits each of red, green and blue.
inline int Rgb555(int red, int green, int blue) {
  return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
}

struct PaletteMap {
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  std::array<std::uint16_t, kRgb555Size> index;
  std::array<RGBQUAD, 256> colors;
};

// Up to `colours` colours chosen by median cut over the RGB555 codes of an
// 8- or 24-bit DIB. Null for other depths.
std::unique_ptr<PaletteMap> MedianCutPalette(const DibView& source, int colours);

}  // namespace kova
