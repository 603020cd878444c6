// The pictures that the test scanners (the scripted source manager and the
// flatbed source) scan, shared by them and the tests that check what the
// library delivered.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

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

// Page `index` of `bits` bits (1, 4, 8 or 24) and w x h pixels as a packed
// DIB in a movable block, as a source hands it over. `monoInverted` gives a
// 1-bit page the table white, black; `truncated` cuts the block short after
// the table; `undrawable` marks the pixels compressed in a way no device
// decodes (a valid DIB of which no bitmap can be made); `plain` leaves the
// pixels 0.
inline HGLOBAL MakeScriptedPage(int index, int bits, int w, int h, bool monoInverted,
                                bool truncated = false, bool undrawable = false,
                                bool plain = false) {
  int colours = bits <= 8 ? 1 << bits : 0;
  std::size_t stride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
  std::size_t bytes = 40 + colours * 4 + stride * h;
  HGLOBAL block =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, truncated ? 40 + colours * 4 + 2 : bytes);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  if (p == nullptr) return block;
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biXPelsPerMeter = header.biYPelsPerMeter = kScriptedPelsPerMeter;
  if (undrawable) {
    header.biCompression = 4;  // BI_JPEG
    header.biSizeImage = 16;
  }
  std::memcpy(p, &header, sizeof header);
  if (!truncated && !undrawable) {
    auto* table = reinterpret_cast<RGBQUAD*>(p + 40);
    for (int i = 0; i < colours; ++i) {
      std::uint32_t c = bits == 1 ? (i != int(monoInverted) ? 0xFFFFFF : 0) : ScriptedTableColor(i);
      table[i] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    }
    std::uint8_t* pixels = p + 40 + colours * 4;
    for (int y = 0; y < (plain ? 0 : h); ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* row = pixels + stride * y;
        if (bits == 24) {
          std::uint32_t c = ScriptedRgb(index, x, y);
          row[x * 3] = BYTE(c);
          row[x * 3 + 1] = BYTE(c >> 8);
          row[x * 3 + 2] = BYTE(c >> 16);
        } else if (bits == 8) {
          row[x] = BYTE(ScriptedIndex(index, x, y, 256));
        } else if (bits == 4) {
          row[x / 2] |= BYTE(ScriptedIndex(index, x, y, 16) << (x % 2 ? 0 : 4));
        } else {
          int bit = ScriptedBit(index, x, y) ^ (monoInverted ? 1 : 0);
          row[x / 8] |= BYTE(bit << (7 - x % 8));
        }
      }
  }
  GlobalUnlock(block);
  return block;
}

}  // namespace kova::test
