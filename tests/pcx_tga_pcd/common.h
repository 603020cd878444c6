// What the PCX, TGA and Photo CD tests share: pixel comparison with an
// independent tool's decoding, byte helpers and a progress recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

namespace kova::test {

using ByteVec = std::vector<std::uint8_t>;

// Compares a DIB with raw RGB (top row first); each component may differ by
// `tolerance`. Returns the number of pixels that differ more.
inline int ExpectPixels(const Dib& dib, const ByteVec& rgb, const std::string& what,
                        int tolerance = 0) {
  auto h = dib.header();
  EXPECT_EQ(rgb.size(), std::size_t(h.biWidth) * h.biHeight * 3) << what;
  if (rgb.size() != std::size_t(h.biWidth) * h.biHeight * 3) return -1;
  int mismatches = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      std::uint32_t got = dib.rgb(x, y);
      bool close = true;
      for (int c = 0; c < 3; ++c)
        close = close && std::abs(int(got >> (16 - 8 * c) & 255) - int(p[c])) <= tolerance;
      if (!close && mismatches++ < 3)
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << got
                      << " != " << (std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_EQ(mismatches, 0) << what;
  return mismatches;
}

// The mean difference of all components between a DIB and raw RGB.
inline double MeanDifference(const Dib& dib, const ByteVec& rgb) {
  auto h = dib.header();
  double sum = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      std::uint32_t got = dib.rgb(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(int(got >> (16 - 8 * c) & 255) - int(p[c]));
    }
  return sum / (3.0 * h.biWidth * h.biHeight);
}

inline std::uint16_t Le16(const ByteVec& b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}
inline std::uint32_t Le32(const ByteVec& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
inline void PutLe16(ByteVec& b, std::size_t at, unsigned v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
inline void PutLe32(ByteVec& b, std::size_t at, std::uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}
inline const char* Chars(const ByteVec& b) { return reinterpret_cast<const char*>(b.data()); }

// Records every percentage; answers 0 from call `stopAt` on (0: never).
struct ProgressLog {
  static std::vector<int> seen;
  static int stopAt;
  static void reset(int stop = 0) {
    seen.clear();
    stopAt = stop;
  }
  static short KOVA_CALLBACK record(int percent, int) {
    seen.push_back(percent);
    return stopAt != 0 && int(seen.size()) >= stopAt ? 0 : 1;
  }
};
inline std::vector<int> ProgressLog::seen;
inline int ProgressLog::stopAt = 0;

}  // namespace kova::test
