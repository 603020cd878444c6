// The TTIF object's memory mode: attaching, growing and handing over the block.
#include "tiff/ttif.h"

#include "core/handles.h"

namespace kova::tiff {

namespace {

// How often `h` is locked now.
int lockCount(HGLOBAL h) { return static_cast<int>(GlobalFlags(h) & GMEM_LOCKCOUNT); }

}  // namespace

TTIF::~TTIF() {
  if (memory_.madeHere && memory_.handle != nullptr) {
    // A block made for this call that was not handed to the caller.
    GlobalMem(memory_.handle).reset();
  }
}

bool TTIF::TiffAttachStream(void* base, std::size_t dataSize) {
  if (base == nullptr) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMemoryStep);
    if (h == nullptr) return false;
    // Owned by memory_ from here; the destructor frees it unless handed over.
    memory_ = {h, static_cast<std::uint8_t*>(GlobalLock(h)), kMemoryStep, 0, 0, 1, true};
    if (memory_.base == nullptr) return false;
    return true;
  }
  HGLOBAL h = GlobalHandle(base);
  if (h == nullptr || GlobalLock(h) != base) return false;
  GlobalUnlock(h);
  std::size_t capacity = GlobalSize(h);
  if (dataSize > capacity) dataSize = capacity;
  memory_ = {h, static_cast<std::uint8_t*>(base), capacity, dataSize, 0, lockCount(h), false};
  return true;
}

namespace {

constexpr std::size_t kMostBytes = 0x7FFFFFFF;

// `capacity` plus as many steps as reach `bytes`; 0 past the largest block.
std::size_t inSteps(std::size_t capacity, std::size_t bytes) {
  if (bytes > kMostBytes) return 0;
  std::size_t steps = (bytes - capacity + TTIF::kMemoryStep - 1) / TTIF::kMemoryStep;
  std::size_t grown = capacity + steps * TTIF::kMemoryStep;
  return grown > kMostBytes ? 0 : grown;
}

}  // namespace

bool TTIF::grow(std::size_t bytes) {
  if (bytes <= memory_.capacity) return true;
  std::size_t least = inSteps(memory_.capacity, bytes);
  if (least == 0) return false;
  // Twice as much when that can be had: a page written row by row then moves
  // the block a few times rather than once a step, and all the moves
  // together copy about as much as the page once.
  std::size_t ample = inSteps(memory_.capacity, 2 * memory_.capacity);
  int locks = lockCount(memory_.handle);
  for (int i = 0; i < locks; ++i) GlobalUnlock(memory_.handle);
  HGLOBAL moved = nullptr;
  if (ample > least) moved = GlobalReAlloc(memory_.handle, ample, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (moved == nullptr) moved = GlobalReAlloc(memory_.handle, least, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (moved != nullptr) {
    memory_.handle = moved;
    memory_.capacity = GlobalSize(moved);
  }
  // Locked as often as before, whether or not it could grow: the caller's
  // pointer stays a locked pointer of its block. A fixed block, or one the
  // caller left unlocked, has no lock to restore but may have moved too.
  for (int i = 0; i < locks; ++i) GlobalLock(memory_.handle);
  void* p = GlobalLock(memory_.handle);
  GlobalUnlock(memory_.handle);
  if (p != nullptr) memory_.base = static_cast<std::uint8_t*>(p);
  return moved != nullptr;
}

void* TTIF::handOver() {
  memory_.madeHere = false;
  return memory_.base;
}

}  // namespace kova::tiff
