// The shared pixel steps. SwapRedBlue: past the first pixel, 16 pixels at
// a time, in three 16-byte steps: each byte comes from its own place or two
// places away, picked by masks that repeat every pixel, so no byte moves
// within a step. AddAcross: running sums kept in locals, and for three
// samples four pixels at a time with SSE2.
#include "core/pixel_steps.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kova {

namespace {

// Running sums of `S` 8-bit samples a pixel across a row, kept in locals
// so that each sum waits only for its own last step.
template <std::size_t S>
void addAcross(std::uint8_t* row, std::size_t pixels) {
  std::uint8_t sum[S];
  std::memcpy(sum, row, S);
  for (std::size_t x = 1; x < pixels; ++x) {
    std::uint8_t* p = row + x * S;
    for (std::size_t k = 0; k < S; ++k) p[k] = sum[k] = static_cast<std::uint8_t>(sum[k] + p[k]);
  }
}

// Running sums of three 8-bit samples a pixel. With SSE2, four pixels (12
// bytes) at a time: two shifted adds give the sums within the four, and
// `before` holds the sum of every pixel before them in each of its four
// places, so that one group waits for the last only by one add.
void addAcross3(std::uint8_t* row, std::size_t pixels) {
  std::size_t x = 1;
  std::uint32_t sum = row[0] | row[1] << 8 | row[2] << 16;
#if defined(__SSE2__)
  // The pixel in bytes 0-2 of `t` in each of the four places.
  auto fourTimes = [](__m128i t) {
    t = _mm_or_si128(t, _mm_slli_si128(t, 3));
    return _mm_or_si128(t, _mm_slli_si128(t, 6));
  };
  __m128i before = fourTimes(_mm_cvtsi32_si128(static_cast<int>(sum)));
  for (; x + 4 <= pixels; x += 4) {
    std::uint8_t* p = row + 3 * x;
    int last4;
    std::memcpy(&last4, p + 8, 4);
    __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                   _mm_cvtsi32_si128(last4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
    __m128i r = _mm_add_epi8(v, before);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r);
    last4 = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    std::memcpy(p + 8, &last4, 4);
    // The four pixels' own sum (their last one) joins what came before.
    before = _mm_add_epi8(before, fourTimes(_mm_srli_si128(_mm_slli_si128(v, 4), 13)));
  }
  sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(before));
#endif
  std::uint8_t s[3] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                       static_cast<std::uint8_t>(sum >> 16)};
  for (; x < pixels; ++x)
    for (std::size_t k = 0; k < 3; ++k)
      row[3 * x + k] = s[k] = static_cast<std::uint8_t>(s[k] + row[3 * x + k]);
}

// Sixteen bytes as one value, for the compiler's own vector operations
// (SSE2 on the shipped build; plain code where there is none).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
Bytes16 load16(const std::uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store16(std::uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

// Which neighbour each byte of 16 three-byte pixels takes when red and
// blue change places: the byte two ahead (the first of a pixel), its own
// (the middle) or the byte two behind (the last).
struct SwapMasks {
  std::uint8_t ahead[48], own[48], behind[48];
};
constexpr SwapMasks kSwapMasks = [] {
  SwapMasks m{};
  for (int k = 0; k < 48; ++k) {
    m.ahead[k] = k % 3 == 0 ? 0xFF : 0;
    m.own[k] = k % 3 == 1 ? 0xFF : 0;
    m.behind[k] = k % 3 == 2 ? 0xFF : 0;
  }
  return m;
}();

}  // namespace

void SwapRedBlue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  constexpr std::size_t kBlock = 48, kStep = 16;
  const std::size_t n = pixels * 3;
  std::size_t i = 0;
  // The first pixel has no bytes behind it; a block reads two bytes past its end.
  if (pixels > 0) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    i = 3;
  }
  Bytes16 ahead[3], own[3], behind[3];
  for (std::size_t s = 0; s < 3; ++s) {
    ahead[s] = load16(kSwapMasks.ahead + s * kStep);
    own[s] = load16(kSwapMasks.own + s * kStep);
    behind[s] = load16(kSwapMasks.behind + s * kStep);
  }
  for (; i + kBlock + 2 <= n; i += kBlock)
    for (std::size_t s = 0; s < 3; ++s) {
      const std::uint8_t* p = in + i + s * kStep;
      store16(out + i + s * kStep,
              (load16(p + 2) & ahead[s]) | (load16(p) & own[s]) | (load16(p - 2) & behind[s]));
    }
  for (; i < n; i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
}

void AddAcross(std::uint8_t* row, std::size_t pixels, int samples) {
  if (pixels == 0) return;
  switch (samples) {
    case 1: addAcross<1>(row, pixels); return;
    case 2: addAcross<2>(row, pixels); return;
    case 3: addAcross3(row, pixels); return;
    default: addAcross<4>(row, pixels); return;
  }
}

}  // namespace kova
