// The pixel steps that readers and writers share: red and blue changing
// places in three-byte pixels, and the running sums that undo horizontal
// differencing of 8-bit samples. Both have fast forms (whole vectors at a
// time), which the coder tests compare with plain loops at every width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// Red, green, blue pixels to blue, green, red (and back), from `in` to
// `out`, which must not overlap. Reads and writes only the pixels' bytes.
void SwapRedBlue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels);

// Undoes horizontal differencing in place: each 8-bit sample becomes the
// sum of itself and the same sample of every pixel before it (modulo 256).
// `samples` is 1 to 4 samples a pixel.
void AddAcross(std::uint8_t* row, std::size_t pixels, int samples);

}  // namespace kova
