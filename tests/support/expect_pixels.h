// Compares a DIB's colours with a raw RGB expectation made by another tool.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/dib_builder.h"

namespace kova::test {

// `rgb` holds 8-bit red, green, blue triples, top row first. Reports the
// first three differing pixels and fails when any differs.
inline void ExpectPixels(const Dib& dib, const std::vector<std::uint8_t>& rgb,
                         const std::string& what) {
  auto h = dib.header();
  ASSERT_EQ(rgb.size(), std::size_t(h.biWidth) * h.biHeight * 3) << what;
  int mismatches = 0;
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(h.biHeight - 1 - y) * h.biWidth + x) * 3];
      std::uint32_t want = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
      if (dib.rgb(x, y) != want && mismatches++ < 3)
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << dib.rgb(x, y)
                      << " != " << want;
    }
  EXPECT_EQ(mismatches, 0) << what;
}

}  // namespace kova::test
