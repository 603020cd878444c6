// LZW in the TIFF form: codes most significant bit first, 9 to 12 bits,
// clear code 256, end code 257, the code width growing one code early.
// The decoder delivers one row per call and carries a string that crosses
// the row's end over to the next row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tiff/coders/byte_input.h"
#include "tiff/coders/packbits.h"

namespace kova::tiff {

constexpr std::uint32_t kLzwClear = 256;
constexpr std::uint32_t kLzwEnd = 257;
constexpr std::uint32_t kLzwFirstFree = 258;
constexpr int kLzwMinWidth = 9;
constexpr int kLzwMaxWidth = 12;
constexpr std::uint32_t kLzwTableSize = 1u << kLzwMaxWidth;

class LzwDecoder {
 public:
  LzwDecoder();
  // A strip starts: no bits, no string carried, the table as after a clear.
  void startStrip();
  // Fills `n` bytes. After the end code the rest of the strip reads as 0.
  RowResult decodeRow(ByteInput& in, std::uint8_t* row, std::size_t n);

 private:
  int readCode(ByteInput& in);
  void clear();
  // Writes the string of `code` (of `length` bytes) backwards from its end.
  void emit(std::uint32_t code, std::uint8_t* out, std::size_t length) const;

  std::uint16_t prefix_[kLzwTableSize];
  std::uint16_t length_[kLzwTableSize];
  std::uint8_t suffix_[kLzwTableSize];
  std::uint8_t first_[kLzwTableSize];
  std::uint8_t carry_[kLzwTableSize];
  std::size_t carryPos_ = 0, carryLen_ = 0;
  std::uint32_t bits_ = 0;
  int count_ = 0;
  int width_ = kLzwMinWidth;
  std::uint32_t next_ = kLzwFirstFree;
  int previous_ = -1;
  bool ended_ = false;
};

class LzwEncoder {
 public:
  // Starts a strip with a clear code and a fresh table.
  void startStrip(BitWriter& out);
  void encode(const std::uint8_t* data, std::size_t n, BitWriter& out);
  // Ends a strip: the pending code, the end code at the width a reader
  // expects after that code, and the last byte completed.
  void endStrip(BitWriter& out);

 private:
  void reset();
  // Open addressing over packed (prefix, byte) keys; a generation number in
  // the top bits makes resetting the table a counter step.
  static constexpr std::uint32_t kSlots = 1u << 13;
  std::uint32_t keys_[kSlots] = {};
  std::uint16_t codes_[kSlots] = {};
  std::uint32_t generation_ = 0;
  int prefix_ = -1;
  std::uint32_t next_ = kLzwFirstFree;
  int width_ = kLzwMinWidth;
  std::uint32_t limit_ = 1u << kLzwMinWidth;
};

}  // namespace kova::tiff
