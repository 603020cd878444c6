// The TGA codec: Truevision TGA pictures (colour-mapped, true-colour and
// grey, raw or run-length encoded, rows either way up, any interleave) to
// packed DIBs of 8, 24 or 32 bits, and DIBs to colour-mapped or true-colour
// TGA files.
// Every failure is -1; diagnostics go to standard output.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "core/byte_io.h"
#include "core/caller_block.h"
#include "core/convert.h"
#include "core/status.h"

namespace kova {

constexpr std::size_t kTgaHeaderBytes = 18;

// Where the writer's bytes go: a file, created only once the whole picture
// is encoded, or a caller's movable block that grows as needed.
class TgaSink {
 public:
  static TgaSink file(const char* path) { return TgaSink(path); }
  // `buffer` points into a movable global block of `usable` bytes.
  static TgaSink block(char* buffer, int usable) { return TgaSink(buffer, usable); }

  // False once a write failed (the block could not grow); later ones drop.
  bool write(const void* data, std::size_t n);
  // About how many bytes the whole TGA takes: a block grows to that at once.
  void expect(std::size_t bytes) {
    if (!file_) block_.expect(bytes);
  }
  // Writes the file, or stores the block's size in *blockSize. 1 or -1.
  Status finish(int* blockSize);

 private:
  explicit TgaSink(const char* path) : file_(ByteSink::file(path)) {}
  TgaSink(char* buffer, int usable);

  std::optional<ByteSink> file_;
  CallerBlock block_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// Decodes a TGA, read in pieces, into a new DIB; 24-bit pictures are reduced to 2^bits colours
// for bits 0 to 8 where the quantizer serves. Empty on failure.
GlobalMem ReadTga(InputStream& in, short bits, short dither, Progress& progress);

// Encodes `dib` (1, 4, 8, 24 bits, or 16 and 32 widened to 24) as an 8-bit
// colour-mapped TGA, or as a true-colour one when `bits` is 24 and the DIB is
// deeper than 8 bits.
// The caller's DIB is never changed. 1 or -1.
Status WriteTga(HGLOBAL dib, short bits, short dither, short runLength, TgaSink& sink,
                Progress& progress);

// What gettgainfo reports.
struct TgaInfoOut {
  char* format;
  short* width;
  short* height;
  short* bits;
  short* planes;
  short* colours;
  char* compression;
};
short GetTgaInfo(Bytes data, const TgaInfoOut& out);

}  // namespace kova
