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

// The decoder's bit buffer: bits left-aligned in a word, how many are
// buffered, and how many of those came from the input (past its end the
// input reads as 0 bits, which the count of real bits tells apart).
struct CcittBits {
  std::uint32_t word = 0;
  int count = 0;
  int real = 0;

  // The next `n` bits (at most 25), refilling only when fewer are buffered.
  std::uint32_t peek(ByteInput& in, int n) {
    if (count < n) fill(in);
    return word >> (32 - n);
  }
  void fill(ByteInput& in) {
    while (count <= 24) {
      int b = in.next();
      if (b >= 0) real += 8;
      word |= static_cast<std::uint32_t>(b < 0 ? 0 : b) << (24 - count);
      count += 8;
    }
  }
  void skip(int n) {
    word <<= n;
    count -= n;
    real -= n;
  }
  bool overrun() const { return real < 0; }
};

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
  bool skipEol(ByteInput& in);
  // Decode one row each; they return the number of its changes.
  std::size_t decode1D(ByteInput& in, std::uint8_t* row);
  std::size_t decode2D(ByteInput& in, std::uint8_t* row);
  void finishRow(std::size_t changes);

  std::uint32_t width_;
  Scheme scheme_;
  CcittBits bits_;
  // The changes of the row above and of this row, the row above's followed
  // by three end marks (the width). They grow with the changes that the
  // data really code, never with the width a directory claims.
  std::vector<std::uint32_t> reference_, coding_;
};

// Where the encoder gathers a row's codes (ccitt.cpp).
struct RowBits;

class CcittEncoder {
 public:
  enum class Scheme { kModifiedHuffman, kGroup3, kGroup4 };
  CcittEncoder(std::uint32_t width, Scheme scheme);
  void startStrip();
  void encodeRow(const std::uint8_t* row, BitWriter& out);
  // Completes the strip's last byte; the page's last strip gets the RTC in Group 3.
  void endStrip(BitWriter& out, bool lastOfPage);

 private:
  void CcittEncode1DRow(const std::uint8_t* row, RowBits& out);
  void CcittEncode2DRow(const std::uint8_t* row, RowBits& out);
  std::uint32_t width_;
  Scheme scheme_;
  std::vector<std::uint32_t> reference_, coding_;
  std::vector<std::uint8_t> scratch_;  // a row's codes before they join the output
};

}  // namespace kova::tiff
