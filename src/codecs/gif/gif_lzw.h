// The one GIF LZW decoder and the one encoder, shared by the single-image
// and the animated classes. Codes are variable-width, least significant bit
// first; the encoder's codes go into 255-byte data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/gif/gif_format.h"
#include "core/byte_io.h"
#include "core/dib.h"
#include "core/progress.h"

namespace kova::gif {

// Where decoded rows of one byte a pixel go. `store` returns false when no
// further row is wanted (the picture is full, or the caller cancelled).
class RowStore {
 public:
  virtual bool store(const std::uint8_t* indices) = 0;

 protected:
  ~RowStore() = default;
};

// Rows into a bottom-up palette DIB of 1, 4 or 8 bits in file order (plain
// or interlaced), with a progress call every `step` rows. Indices are taken
// modulo the DIB's 2 or 16 colours at 1 and 4 bits.
class DibRows final : public RowStore {
 public:
  // `report(percent)` hears of the rows stored on the schedule `steps` and
  // returns false to stop after the current row.
  DibRows(const DibView& dib, bool interlaced, ProgressSteps steps,
          std::function<bool(int)> report);
  bool store(const std::uint8_t* indices) override;

 private:
  const DibView& dib_;
  RowOrder order_;
  ProgressSteps steps_;
  int done_ = 0;
  std::function<bool(int)> report_;
};

class LzwDecoder {
 public:
  LzwDecoder();
  // Decodes the image's codes, of minimum code size `codeSize`, into rows of
  // `width` pixels until the end code, the end of the data or a refused row.
  // Sizes outside 2 to 9 decode nothing. The codes are read from `codes` a
  // few kilobytes at a time; what is left of them stays unread.
  void decode(SubBlockReader& codes, int codeSize, int width, RowStore& rows);
  // Codes above the next free slot seen so far (damaged data, tolerated).
  int badCodes() const { return badCodes_; }

 private:
  // Where decoding stands between runs of codes.
  struct Cursor {
    std::size_t pos;  // the bit of the staged codes where the next one starts
    std::uint8_t* w;  // where its string goes
    unsigned next;    // the next free slot
    int prev;         // the previous code, or -1 after a clear
    int codeWidth;
    bool ended;  // the end code came
  };
  void setRoots(unsigned count);
  // Decodes codes from `at` while they lie below `guard` and the row is not
  // full; the first one is taken in any case.
  Cursor run(Cursor at, const std::uint8_t* stage, std::size_t guard, const std::uint8_t* rowEnd,
             int codeSize);
  // Each string is kept as a chain of 4-byte pieces, so that a piece is one
  // register on 32-bit x86: `tail` holds the string's last
  // ((length - 1) % 4) + 1 bytes in its low bytes (the rest zero), and
  // `info` packs the length less one (bits 0-11), the code whose string is
  // the rest, a multiple of 4 long (bits 12-23), and the first byte (bits
  // 24-31). A string is copied out piece by piece from its end, without a
  // stack; the 8-byte entries of a full table fit in 32 KB.
  struct Entry {
    std::uint32_t tail;
    std::uint32_t info;
  };
  std::vector<Entry> table_;
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> stage_;  // the codes being read, and 8 bytes of zeros
  int badCodes_ = 0;
};

// Encodes one image's indices (each below 2^codeSize) as LZW codes in data
// sub-blocks, including the final terminator, into `sink`.
class LzwEncoder {
 public:
  LzwEncoder(ByteSink& sink, int codeSize);
  void encode(const std::uint8_t* indices, std::size_t count);
  // Writes the pending string, the end code, the last sub-block and the
  // terminator.
  void finish();

 private:
  void clearTable();
  void put(unsigned code, int width);
  void flushBlock();

  static constexpr unsigned kSlots = 8192;  // power of two, twice the codes
  ByteSink& sink_;
  int codeSize_;
  unsigned clear_;
  unsigned next_ = 0;
  int width_ = 0;
  int prefix_ = -1;
  // Open addressing with linear probing over packed words: bits 12-31 hold
  // the key (prefix << 8 | character), bits 0-11 the string's code; 0 is a
  // free slot (no string has code 0 and key 0 at once, codes start above
  // the end code).
  std::vector<std::uint32_t> table_;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::uint8_t block_[kMaxSubBlock + 1] = {};
  int used_ = 0;
};

}  // namespace kova::gif
