// Short copies the compiler keeps inline: a call into the C runtime, or a
// string move, costs more than the copy of a row or of a PackBits literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kova::tiff {

// Copies exactly `n` bytes between blocks that do not overlap: 16-byte
// steps, the last one ending at the end over bytes already copied; fewer
// than 16 bytes as two pieces of 8, 4 or 1 bytes that may overlap.
inline void CopyBytes(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                      std::size_t n) {
  constexpr std::size_t kStep = 16;
  if (n >= kStep) {
    for (std::size_t i = 0; i + kStep <= n; i += kStep) std::memcpy(out + i, in + i, kStep);
    std::memcpy(out + n - kStep, in + n - kStep, kStep);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

}  // namespace kova::tiff
