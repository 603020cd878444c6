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
  void LzwDecoderReset();
  // Fills `n` bytes. After the end code the rest of the strip reads as 0;
  // when the input ends first, the bytes decoded so far are stored.
  RowResult LzwDecodeRow(ByteInput& in, std::uint8_t* row, std::size_t n);

 private:
  // Every string of the table is a piece of what the strip decoded since
  // the last clear code, which stays in `out_`: a code's string is copied
  // forward from its last place, never unwound from a chain. The 256 byte
  // values stand at the front for the literal codes.
  // `head` holds the string's first four bytes in memory order (zeros past
  // a shorter string's end), so that a string of up to four bytes is
  // written with one store, without reading bytes just written; what that
  // store puts past the string's end the next string overwrites.
  struct Entry {
    std::uint32_t at;
    std::uint32_t head;
    std::uint16_t lengthLess1;
    std::uint8_t first() const { return static_cast<std::uint8_t>(head); }
  };
  // Where a strip's decoding stands between rows. A row is decoded on a
  // local copy, written back whole around makeRoom and at the row's end.
  struct State {
    std::size_t fill;   // the end of what was decoded
    std::size_t taken;  // the start of what no row took yet
    std::size_t base;   // where the strings of the table begin: the last clear
    // Once the table is full until the next clear: the end of the bytes its
    // strings lie in. What rows took after it may go.
    std::size_t kept;
    Entry last;     // the previous code's string, where it was written
    int bitInByte;  // bits of the input's next byte already read
    int width;
    std::uint32_t next;
    bool first;  // the next code is the first after a clear
    bool ended;
  };
  // Makes room for the longest string after `state_.fill` (and a short
  // copy's reach): drops what neither the rows nor the table want any
  // more, and grows only when that is not enough.
  void makeRoom();
  // Where decoding stands between runs of codes.
  struct Cursor {
    const std::uint8_t* p;  // the input byte where the next code starts
    unsigned bit;           // bits of that byte already read
    std::size_t fill;       // where the next string goes
    std::uint32_t next;
    int width;
    Entry last;
  };
  // Decodes the common codes, strings already in the table, while their
  // four bytes of input lie before `guard` and `fill` stays below `stop`,
  // and returns at the first code of any other kind, unread, or right
  // after the code that fills the table. Makes no calls, so that its state
  // stays in registers on 32-bit x86.
  Cursor run(Cursor at, const std::uint8_t* guard, std::size_t stop);

  // The table in two arrays, so that the part read for every code fits in
  // 32 KB: where each string is and its head, and its length.
  struct Place {
    std::uint32_t at;
    std::uint32_t head;
  };
  Entry entry(std::uint32_t code) const {
    return {places_[code].at, places_[code].head, lengths_[code]};
  }
  void setEntry(std::uint32_t code, const Entry& e) {
    places_[code] = {e.at, e.head};
    lengths_[code] = e.lengthLess1;
  }
  Place places_[kLzwTableSize];
  std::uint16_t lengths_[kLzwTableSize];
  std::vector<std::uint8_t> out_;
  State state_{};
};

class LzwEncoder {
 public:
  // Starts a strip with a clear code and a fresh table.
  void startStrip(BitWriter& out);
  void LzwEncode(const std::uint8_t* data, std::size_t n, BitWriter& out);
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
