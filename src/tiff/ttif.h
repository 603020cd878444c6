// TTIF, the engine object of one TIFF export call: the progress callbacks,
// the flags of the call and, in memory mode, the caller's global block that
// stands in for a file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "core/caller_block.h"
#include "kova.h"

namespace kova::tiff {

// The growable global block of memory mode. `base` is its locked address;
// `callerLocks` is how often it was locked when it was attached, so that it
// can be unlocked for growing and locked as often again.
struct MemoryBlock {
  HGLOBAL handle = nullptr;
  std::uint8_t* base = nullptr;
  std::size_t capacity = 0;
  std::size_t dataSize = 0;  // the TIFF bytes in it: reads stop here
  std::size_t position = 0;
  int callerLocks = 0;
  bool madeHere = false;  // a new block that is the caller's only on success
};

class TTIF {
 public:
  static constexpr std::size_t kMemoryStep = 0x40000;  // a block grows in 256 KB steps

  TTIF() = default;
  ~TTIF();
  TTIF(const TTIF&) = delete;
  TTIF& operator=(const TTIF&) = delete;

  // Memory mode over the locked block `base` holding `dataSize` TIFF bytes;
  // a null `base` makes a new 256 KB block. False when `base` is not the
  // locked pointer of a global block or memory runs out.
  bool TiffAttachStream(void* base, std::size_t dataSize);
  bool inMemory() const { return memory_.handle != nullptr; }
  MemoryBlock& memory() { return memory_; }
  // The file-exists test of memory mode: the block holds a TIFF.
  bool memoryHasData() const { return memory_.dataSize > 0; }
  // Hands the block to the caller: its locked address (the block stays).
  void* handOver();
  // Brings the block to the size its 256 KB steps have reached and gives
  // its locked address: what a caller sees after a write, whatever it grew
  // by meanwhile.
  void* settle();
  // Makes room for a write of `count` bytes at `position`, and one byte
  // more, as the block's steps count; bytes before it that nobody wrote
  // read 0. False (block kept) when it cannot grow.
  bool grow(std::size_t position, std::size_t count);

  bool report(int percent) const { return progress == nullptr || progress(percent, userData) != 0; }

  KOVA_PROGRESS progress = nullptr;
  KOVA_PROGRESS packProgress = nullptr;
  int userData = 0;
  bool packMode = false;  // pages are copied as they are: no depth conversion
  int currentPage = 0;
  bool valid = true;
  int scale = 100;  // percent, for the bitmap readers

 private:
  MemoryBlock memory_;
  // The block's growth: fast while writing, in 256 KB steps when settled.
  CallerBlock growth_;
};

}  // namespace kova::tiff
