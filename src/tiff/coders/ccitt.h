// CCITT bilevel coding: modified Huffman, Group 3 (one- and two-dimensional)
// and Group 4 rows. Rows are 1 bit a pixel, 1 white and 0 black; each row is
// also kept as its list of colour changes, the reference of the next row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tiff/coders/byte_input.h"

namespace kova::tiff {

// Clears bits [from, to) of a row (paints them black).
void PaintBlack(std::uint8_t* row, std::uint32_t from, std::uint32_t to);
// The first pixel at or after `from` whose colour is not `white`; `width` when none.
std::uint32_t FindChange(const std::uint8_t* row, std::uint32_t from, std::uint32_t width,
                         bool white);

class CcittDecoder {
 public:
  enum class Scheme { kModifiedHuffman, kGroup3, kGroup3TwoD, kGroup4 };
  CcittDecoder(std::uint32_t width, Scheme scheme);
  // A strip starts: no bits buffered, the reference row all white.
  void startStrip();
  // Decodes one row. False when the input ended before the row did; a
  // row that ends early (EOL, a code that is no code) stays white after it.
  bool decodeRow(ByteInput& in, std::uint8_t* row);

 private:
  std::uint32_t peek(ByteInput& in, int n);
  void skip(int n) {
    bits_ <<= n;
    count_ -= n;
    real_ -= n;
  }
  bool overrun() const { return real_ < 0; }
  bool skipEol(ByteInput& in);
  int readRun(ByteInput& in, bool black);
  void decode1D(ByteInput& in, std::uint8_t* row);
  void decode2D(ByteInput& in, std::uint8_t* row);
  void addChange(std::uint32_t at);
  void finishRow();

  std::uint32_t width_;
  Scheme scheme_;
  std::uint32_t bits_ = 0;  // left-aligned
  int count_ = 0;           // bits buffered
  int real_ = 0;            // of those, bits that came from the input
  std::vector<std::uint32_t> reference_, coding_;
  std::size_t codingCount_ = 0;
};

class CcittEncoder {
 public:
  enum class Scheme { kModifiedHuffman, kGroup3, kGroup4 };
  CcittEncoder(std::uint32_t width, Scheme scheme);
  void startStrip();
  void encodeRow(const std::uint8_t* row, BitWriter& out);
  // Completes the strip's last byte; the page's last strip gets the RTC in Group 3.
  void endStrip(BitWriter& out, bool lastOfPage);

 private:
  void putRun(BitWriter& out, std::uint32_t run, bool black);
  void encode1D(const std::uint8_t* row, BitWriter& out);
  void encode2D(const std::uint8_t* row, BitWriter& out);
  std::uint32_t width_;
  Scheme scheme_;
  std::vector<std::uint32_t> reference_, coding_;
};

}  // namespace kova::tiff
