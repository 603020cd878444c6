// The code words of ITU-T T.4 (runs, make-ups, EOL) and T.4/T.6 modes, and
// the lookup tables built from them at compile time: one lookup per code.
#pragma once

#include <array>
#include <cstdint>

namespace kova::tiff::ccitt {

struct Code {
  std::uint16_t bits;  // the code word, right-aligned
  std::uint8_t length;
};

// Terminating codes of runs 0 to 63, then make-up codes of 64 to 1728.
inline constexpr Code kWhiteCodes[] = {
    {0x35, 8},
    {0x07, 6},
    {0x07, 4},
    {0x08, 4},
    {0x0B, 4},
    {0x0C, 4},
    {0x0E, 4},
    {0x0F, 4},
    {0x13, 5},
    {0x14, 5},
    {0x07, 5},
    {0x08, 5},
    {0x08, 6},
    {0x03, 6},
    {0x34, 6},
    {0x35, 6},
    {0x2A, 6},
    {0x2B, 6},
    {0x27, 7},
    {0x0C, 7},
    {0x08, 7},
    {0x17, 7},
    {0x03, 7},
    {0x04, 7},
    {0x28, 7},
    {0x2B, 7},
    {0x13, 7},
    {0x24, 7},
    {0x18, 7},
    {0x02, 8},
    {0x03, 8},
    {0x1A, 8},
    {0x1B, 8},
    {0x12, 8},
    {0x13, 8},
    {0x14, 8},
    {0x15, 8},
    {0x16, 8},
    {0x17, 8},
    {0x28, 8},
    {0x29, 8},
    {0x2A, 8},
    {0x2B, 8},
    {0x2C, 8},
    {0x2D, 8},
    {0x04, 8},
    {0x05, 8},
    {0x0A, 8},
    {0x0B, 8},
    {0x52, 8},
    {0x53, 8},
    {0x54, 8},
    {0x55, 8},
    {0x24, 8},
    {0x25, 8},
    {0x58, 8},
    {0x59, 8},
    {0x5A, 8},
    {0x5B, 8},
    {0x4A, 8},
    {0x4B, 8},
    {0x32, 8},
    {0x33, 8},
    {0x34, 8},
    // 64, 128, ... 1728
    {0x1B, 5},
    {0x12, 5},
    {0x17, 6},
    {0x37, 7},
    {0x36, 8},
    {0x37, 8},
    {0x64, 8},
    {0x65, 8},
    {0x68, 8},
    {0x67, 8},
    {0xCC, 9},
    {0xCD, 9},
    {0xD2, 9},
    {0xD3, 9},
    {0xD4, 9},
    {0xD5, 9},
    {0xD6, 9},
    {0xD7, 9},
    {0xD8, 9},
    {0xD9, 9},
    {0xDA, 9},
    {0xDB, 9},
    {0x98, 9},
    {0x99, 9},
    {0x9A, 9},
    {0x18, 6},
    {0x9B, 9},
};

inline constexpr Code kBlackCodes[] = {
    {0x37, 10},
    {0x02, 3},
    {0x03, 2},
    {0x02, 2},
    {0x03, 3},
    {0x03, 4},
    {0x02, 4},
    {0x03, 5},
    {0x05, 6},
    {0x04, 6},
    {0x04, 7},
    {0x05, 7},
    {0x07, 7},
    {0x04, 8},
    {0x07, 8},
    {0x18, 9},
    {0x17, 10},
    {0x18, 10},
    {0x08, 10},
    {0x67, 11},
    {0x68, 11},
    {0x6C, 11},
    {0x37, 11},
    {0x28, 11},
    {0x17, 11},
    {0x18, 11},
    {0xCA, 12},
    {0xCB, 12},
    {0xCC, 12},
    {0xCD, 12},
    {0x68, 12},
    {0x69, 12},
    {0x6A, 12},
    {0x6B, 12},
    {0xD2, 12},
    {0xD3, 12},
    {0xD4, 12},
    {0xD5, 12},
    {0xD6, 12},
    {0xD7, 12},
    {0x6C, 12},
    {0x6D, 12},
    {0xDA, 12},
    {0xDB, 12},
    {0x54, 12},
    {0x55, 12},
    {0x56, 12},
    {0x57, 12},
    {0x64, 12},
    {0x65, 12},
    {0x52, 12},
    {0x53, 12},
    {0x24, 12},
    {0x37, 12},
    {0x38, 12},
    {0x27, 12},
    {0x28, 12},
    {0x58, 12},
    {0x59, 12},
    {0x2B, 12},
    {0x2C, 12},
    {0x5A, 12},
    {0x66, 12},
    {0x67, 12},
    // 64, 128, ... 1728
    {0x0F, 10},
    {0xC8, 12},
    {0xC9, 12},
    {0x5B, 12},
    {0x33, 12},
    {0x34, 12},
    {0x35, 12},
    {0x6C, 13},
    {0x6D, 13},
    {0x4A, 13},
    {0x4B, 13},
    {0x4C, 13},
    {0x4D, 13},
    {0x72, 13},
    {0x73, 13},
    {0x74, 13},
    {0x75, 13},
    {0x76, 13},
    {0x77, 13},
    {0x52, 13},
    {0x53, 13},
    {0x54, 13},
    {0x55, 13},
    {0x5A, 13},
    {0x5B, 13},
    {0x64, 13},
    {0x65, 13},
};

// Make-ups of 1792 to 2560, the same in both colours.
inline constexpr Code kExtendedCodes[] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

constexpr int kTerminatingRuns = 64;
constexpr int kMakeUpStep = 64;
constexpr int kLongestMakeUp = 1728;  // the longest make-up the writer uses
constexpr Code kEol = {0x001, 12};

// The run and length of the code that the next `Bits` bits begin with;
// length 0 where no code begins.
struct RunEntry {
  std::uint16_t run = 0;
  std::uint8_t length = 0;
};

template <int Bits>
constexpr std::array<RunEntry, (1 << Bits)> BuildRunTable(const Code* codes, int count) {
  std::array<RunEntry, (1 << Bits)> t{};
  auto add = [&](Code c, int run) {
    int shift = Bits - c.length;
    for (int i = 0; i < (1 << shift); ++i)
      t[(c.bits << shift) | i] = {static_cast<std::uint16_t>(run), c.length};
  };
  for (int i = 0; i < count; ++i)
    add(codes[i], i < kTerminatingRuns ? i : (i - kTerminatingRuns + 1) * kMakeUpStep);
  for (int i = 0; i < 13; ++i) add(kExtendedCodes[i], 1792 + i * kMakeUpStep);
  return t;
}

inline constexpr int kWhiteLookupBits = 12;
inline constexpr int kBlackLookupBits = 13;
inline constexpr auto kWhiteRuns = BuildRunTable<kWhiteLookupBits>(kWhiteCodes, 91);
inline constexpr auto kBlackRuns = BuildRunTable<kBlackLookupBits>(kBlackCodes, 91);

// Two-dimensional modes.
enum class Mode : std::uint8_t { kNone, kPass, kHorizontal, kVertical, kExtension };

// Four bytes, so that a lookup needs no multiplication.
struct ModeEntry {
  Mode mode = Mode::kNone;
  std::int8_t delta = 0;  // a1 - b1 for vertical modes
  std::uint8_t length = 0;
  std::int8_t step = 0;  // how far b1 moves on in the reference: -1, 1 or 2
};

constexpr std::array<ModeEntry, 128> BuildModeTable() {
  std::array<ModeEntry, 128> t{};
  auto add = [&](unsigned bits, int length, Mode m, int delta) {
    int shift = 7 - length;
    for (int i = 0; i < (1 << shift); ++i)
      t[(bits << shift) | i] = {m, static_cast<std::int8_t>(delta),
                                static_cast<std::uint8_t>(length),
                                static_cast<std::int8_t>(m == Mode::kPass ? 2
                                                         : delta < 0      ? -1
                                                                          : 1)};
  };
  add(0b1, 1, Mode::kVertical, 0);
  add(0b011, 3, Mode::kVertical, 1);
  add(0b010, 3, Mode::kVertical, -1);
  add(0b001, 3, Mode::kHorizontal, 0);
  add(0b0001, 4, Mode::kPass, 0);
  add(0b000011, 6, Mode::kVertical, 2);
  add(0b000010, 6, Mode::kVertical, -2);
  add(0b0000011, 7, Mode::kVertical, 3);
  add(0b0000010, 7, Mode::kVertical, -3);
  add(0b0000001, 7, Mode::kExtension, 0);
  return t;
}
inline constexpr auto kModes = BuildModeTable();

// Mode code words for the encoder, indexed by a1 - b1 + 3.
inline constexpr Code kVerticalCodes[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x01, 1},
                                           {0x03, 3}, {0x03, 6}, {0x03, 7}};
inline constexpr Code kPassCode = {0x1, 4};
inline constexpr Code kHorizontalCode = {0x1, 3};

// The code tables form a complete prefix code: every pattern that does not
// start with eight 0 bits (an EOL) begins exactly one code of each colour.
template <std::size_t N>
constexpr bool EveryPatternDecodes(const std::array<RunEntry, N>& t, int eolPatterns) {
  for (std::size_t i = eolPatterns; i < N; ++i)
    if (t[i].length == 0) return false;
  return true;
}
static_assert(EveryPatternDecodes(kWhiteRuns, 1 << (kWhiteLookupBits - 8)));
static_assert(EveryPatternDecodes(kBlackRuns, 1 << (kBlackLookupBits - 8)));

}  // namespace kova::tiff::ccitt
