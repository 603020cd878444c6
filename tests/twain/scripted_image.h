// The pictures that the scripted source manager scans, shared by the manager
// and the tests that check what the library delivered.
#pragma once

#include <cstdint>

namespace kova::test {

// The colour of page `page` at (x, y), y counted from the bottom row, as
// 0xRRGGBB: what a 24-bit page holds, and what the palette pages show.
inline std::uint32_t ScriptedRgb(int page, int x, int y) {
  std::uint32_t r = (x * 40 + page * 30) & 0xFF;
  std::uint32_t g = (y * 50 + page * 7) & 0xFF;
  std::uint32_t b = (x * y + page * 11) & 0xFF;
  return r << 16 | g << 8 | b;
}

// The palette pages: index (x + 2y + page) of `colours` entries.
inline int ScriptedIndex(int page, int x, int y, int colours) {
  return (x + 2 * y + page) % colours;
}
// Table entry i of a palette page, as 0xRRGGBB.
inline std::uint32_t ScriptedTableColor(int i) {
  return std::uint32_t(i * 13 & 0xFF) << 16 | std::uint32_t(255 - i) << 8 |
         std::uint32_t(i * 5 & 0xFF);
}
// A 1-bit page: white where this is 1.
inline int ScriptedBit(int page, int x, int y) { return (x + y + page) & 1; }

// The resolution a scripted page carries before the library sets its own.
constexpr std::int32_t kScriptedPelsPerMeter = 1234;

}  // namespace kova::test
