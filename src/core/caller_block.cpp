#include "core/caller_block.h"

#include <algorithm>
#include <cstring>

namespace kova {

std::size_t GrowthRule::after(std::size_t size, std::size_t end, std::size_t n) const {
  constexpr std::size_t most = CallerBlock::kMostBytes;
  if (end > most || size > most) return 0;
  std::size_t grown;
  if (whole_) {
    std::size_t steps = (end - size + step_ - 1) / step_;
    if (steps > (most - size) / step_) return 0;
    grown = size + steps * step_;
  } else {
    std::size_t by = std::max(step_, n);
    if (by > most - size) return 0;
    grown = std::max(size + by, end);
  }
  return grown;
}

CallerBlock::CallerBlock(HGLOBAL block, std::uint8_t* base, std::size_t size, GrowthRule rule)
    : block_(block), base_(base), size_(size), capacity_(size), clean_(size), rule_(rule) {}

namespace {

int lockCount(HGLOBAL h) { return static_cast<int>(GlobalFlags(h) & GMEM_LOCKCOUNT); }

}  // namespace

bool CallerBlock::resize(std::size_t bytes) {
  if (block_ == nullptr) return false;
  // Unlocked while it moves and locked as often as before, whether or not
  // it could: the caller's pointer stays a locked pointer of its block.
  int locks = lockCount(block_);
  for (int i = 0; i < locks; ++i) GlobalUnlock(block_);
  // Not zero-filled: the bytes a writer leaves out are cleared as it goes
  // (see reserve), so that the pages of a block grown ahead of the data are
  // not all touched.
  HGLOBAL moved = GlobalReAlloc(block_, bytes, GMEM_MOVEABLE);
  if (moved != nullptr) block_ = moved;
  for (int i = 0; i < locks; ++i) GlobalLock(block_);
  // A fixed block, or one the caller left unlocked, has no lock to restore
  // but may have moved too.
  void* p = GlobalLock(block_);
  GlobalUnlock(block_);
  if (p != nullptr) base_ = static_cast<std::uint8_t*>(p);
  if (moved == nullptr) return false;
  capacity_ = bytes;
  return true;
}

bool CallerBlock::reserve(std::size_t end, std::size_t n) {
  if (end <= size_) {
    // Inside the rule's size already; a gap before the write is cleared.
    clear(end - std::min(n, end));
    clean_ = std::max(clean_, end);
    return true;
  }
  std::size_t least = rule_.after(size_, end, n);
  if (least == 0) return false;
  if (least > capacity_) {
    // Twice as much when that can be had, so that the moves together copy
    // about as much as the block once; less when the address space is
    // short, and at the least what the rule asks for.
    std::size_t extra = std::min(capacity_, kMostBytes - capacity_);
    bool grown = false;
    for (; !grown && capacity_ + extra > least; extra /= 2) grown = resize(capacity_ + extra);
    if (!grown && !resize(least)) return false;
  }
  size_ = least;
  clear(end - n);
  clean_ = std::max(clean_, end);
  return true;
}

void CallerBlock::clear(std::size_t to) {
  if (to > clean_) std::memset(base_ + clean_, 0, to - clean_);
}

void CallerBlock::expect(std::size_t bytes) {
  if (bytes <= capacity_ || bytes > kMostBytes) return;
  // With room for the rule's last step beyond the data, which would
  // otherwise move the whole block once more at the end. Pages not written
  // cost nothing but address space.
  std::size_t margin = std::max<std::size_t>(bytes / 16, std::size_t(1) << 20);
  if (!(margin <= kMostBytes - bytes && resize(bytes + margin))) resize(bytes);
}

bool CallerBlock::write(std::size_t position, const void* data, std::size_t n) {
  if (position > kMostBytes || n > kMostBytes - position) return false;
  if (!reserve(position + n, n)) return false;
  if (n != 0) std::memcpy(base_ + position, data, n);
  return true;
}

std::size_t CallerBlock::finish() {
  // What lies past the data is cleared, as the rule's own zero-filled steps
  // would have left it. Shrinking keeps the bytes: in place
  // where it can (the caller's locks held, the block not allowed to move),
  // which copies nothing.
  clear(size_);
  clean_ = std::max(clean_, size_);
  if (capacity_ > size_ && block_ != nullptr) {
    if (GlobalReAlloc(block_, size_, 0) != nullptr && GlobalSize(block_) == size_)
      capacity_ = size_;
    else
      resize(size_);
  }
  return block_ != nullptr ? GlobalSize(block_) : size_;
}

}  // namespace kova
