// CCITT bilevel coding: modified Huffman, Group 3 (one- and two-dimensional)
// and Group 4 rows. Rows are 1 bit a pixel, 1 white and 0 black; each row is
// also kept as its list of colour changes, the reference of the next row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tiff/coders/byte_input.h"

namespace kova::tiff {

// Clears bits [from, to) of a row (paints them black).
void PaintBlack(std::uint8_t* row, std::uint32_t from, std::uint32_t to);

// The decoder's input: the strip's bytes staged a block at a time with zero
// bytes behind them, and read at a bit position, the next bits of any code
// being one 32-bit load away. Past the input's end it reads as 0 bits; a
// position past `real` has run over the end.
struct CcittBits {
  // Where a row's decoding reads, held in locals while the row is decoded.
  struct Cursor {
    const std::uint8_t* data;
    int pos;    // bits from the stage's first byte on
    int guard;  // at or below it the 32 bits from `pos` on are staged
    // The next `n` bits (1 to 25), first bit highest.
    std::uint32_t peek(int n) const {
      std::uint32_t w;
      std::memcpy(&w, data + (pos >> 3), 4);
      return (__builtin_bswap32(w) << (pos & 7)) >> (32 - n);
    }
  };
  std::vector<std::uint8_t> stage;
  int pos = 0;
  int guard = -1;  // nothing is staged at a strip's start
  int real = 0;    // bits staged from the input
  bool ended = false;

  Cursor cursor() const { return {stage.data(), pos, guard}; }
  // Keeps the bytes from `at` on, stages more input after them and returns
  // where `at` now lies. At the input's end nothing moves.
  int more(ByteInput& in, int at);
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
  bool skipEol(ByteInput& in, CcittBits::Cursor& c);
  // Decode one row each; they return the number of its changes.
  std::size_t decode1D(ByteInput& in, std::uint8_t* row, CcittBits::Cursor c);
  std::size_t decode2D(ByteInput& in, std::uint8_t* row, CcittBits::Cursor c);
  void finishRow(std::size_t changes);

  std::uint32_t width_;
  Scheme scheme_;
  CcittBits bits_;
  // The changes of the row above and of this row, each list after an entry
  // of 0, the row above's followed by three end marks (the width). They
  // grow with the changes that the data really code, never with the width
  // a directory claims.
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
