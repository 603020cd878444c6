// What the JPEG and PNG tests share: pixel comparison with an independent
// decoder's RGB, progress recording, and DIB snapshots for the display
// readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

namespace kova::test {

// The picture of a bottom-up DIB of 1, 4, 8 or 24 bits as RGB, top row
// first; an index beyond the table is black.
inline std::vector<std::uint8_t> RgbOf(const Dib& dib) {
  std::vector<std::uint8_t> rgb;
  auto* base = static_cast<const std::uint8_t*>(GlobalLock(dib.get()));
  if (base == nullptr) return rgb;
  BITMAPINFOHEADER h;
  std::memcpy(&h, base, sizeof h);
  int bits = h.biBitCount;
  unsigned colours = h.biClrUsed ? h.biClrUsed : bits <= 8 ? 1u << bits : 0u;
  const auto* table = reinterpret_cast<const RGBQUAD*>(base + h.biSize);
  const std::uint8_t* pixels = base + h.biSize + colours * 4;
  std::size_t stride = (std::size_t(h.biWidth) * bits + 31) / 32 * 4;
  rgb.reserve(std::size_t(h.biWidth) * h.biHeight * 3);
  for (int y = h.biHeight - 1; y >= 0; --y) {
    const std::uint8_t* r = pixels + stride * y;
    for (int x = 0; x < h.biWidth; ++x) {
      if (bits == 24) {
        rgb.insert(rgb.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]});
        continue;
      }
      unsigned v = bits == 8   ? r[x]
                   : bits == 4 ? (x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4)
                               : r[x / 8] >> (7 - x % 8) & 1;
      RGBQUAD c = v < colours ? table[v] : RGBQUAD{0, 0, 0, 0};
      rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
  }
  GlobalUnlock(dib.get());
  return rgb;
}

// Compares a DIB with raw RGB (top row first), each sample within `tolerance`.
inline void ExpectRgb(const Dib& dib, const std::vector<std::uint8_t>& want,
                      const std::string& what, int tolerance = 0) {
  ASSERT_TRUE(dib) << what;
  auto got = RgbOf(dib);
  ASSERT_EQ(got.size(), want.size()) << what;
  auto h = dib.header();
  int mismatches = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::abs(int(got[i]) - int(want[i])) > tolerance && mismatches++ < 3)
      ADD_FAILURE() << what << ": pixel " << (i / 3) % h.biWidth << "," << (i / 3) / h.biWidth
                    << " sample " << i % 3 << " is " << int(got[i]) << ", expected "
                    << int(want[i]);
  EXPECT_EQ(mismatches, 0) << what;
}

inline std::vector<int>& ProgressSeen() {
  static std::vector<int> seen;
  return seen;
}
inline short KOVA_CALLBACK RecordProgress(int percent, int) {
  ProgressSeen().push_back(percent);
  return 1;
}
inline short KOVA_CALLBACK StopProgress(int percent, int) {
  ProgressSeen().push_back(percent);
  return 0;
}

// The display readers' DIB: its handle and its picture when it arrived.
struct Displayed {
  HGLOBAL dib = nullptr;
  int calls = 0;
  std::vector<std::uint8_t> rgbAtDisplay;
  int bitsAtDisplay = 0;
};
inline Displayed& Shown() {
  static Displayed shown;
  return shown;
}
inline void KOVA_CALLBACK RecordDisplay(HGLOBAL dib, int) {
  Displayed& d = Shown();
  ++d.calls;
  d.dib = dib;
  Dib view(dib);
  d.bitsAtDisplay = view.header().biBitCount;
  d.rgbAtDisplay = RgbOf(view);
  view.release();  // still the caller's, freed by the test
}

// A display callback that keeps the DIB locked, as a host painting rows as
// they arrive would; the lock must still be there when the read returns.
inline void KOVA_CALLBACK LockDisplay(HGLOBAL dib, int) {
  Shown().dib = dib;
  GlobalLock(dib);
}

inline std::vector<std::uint8_t> Bytes(const std::string& fixture) {
  return ReadFileBytes(Fixture(fixture));
}

}  // namespace kova::test
