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
    growth_ = CallerBlock(h, memory_.base, kMemoryStep, GrowthRule::wholeSteps(kMemoryStep));
    return true;
  }
  HGLOBAL h = GlobalHandle(base);
  if (h == nullptr || GlobalLock(h) != base) return false;
  GlobalUnlock(h);
  std::size_t capacity = GlobalSize(h);
  if (dataSize > capacity) dataSize = capacity;
  memory_ = {h, static_cast<std::uint8_t*>(base), capacity, dataSize, 0, lockCount(h), false};
  growth_ = CallerBlock(h, memory_.base, capacity, GrowthRule::wholeSteps(kMemoryStep));
  return true;
}

bool TTIF::grow(std::size_t position, std::size_t count) {
  const std::size_t end = position + count;
  if (end < position || end >= CallerBlock::kMostBytes) return false;
  // The byte after the write counts as written: it is zeroed here when it
  // lies past the data, so that the block reads as its zero-filled steps.
  bool grown = growth_.reserve(end + 1, count + 1);
  if (grown && end >= memory_.dataSize) growth_.base()[end] = 0;
  // The block may have moved even when it could not grow.
  memory_.handle = growth_.handle();
  memory_.base = growth_.base();
  memory_.capacity = growth_.size();
  return grown;
}

void* TTIF::settle() {
  if (memory_.handle != nullptr) {
    growth_.finish();
    memory_.handle = growth_.handle();
    memory_.base = growth_.base();
    memory_.capacity = growth_.size();
  }
  return memory_.base;
}

void* TTIF::handOver() {
  memory_.madeHere = false;
  return settle();
}

}  // namespace kova::tiff
