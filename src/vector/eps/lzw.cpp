// LZW for the EPS writer's data. One open-addressed table of (prefix, byte)
// keys, cleared when 4094 codes are taken.
#include "vector/eps/lzw.h"

#include <new>

namespace kova::eps {

namespace {
constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;
constexpr std::uint32_t kLastCode = 4094;  // reached: the table starts again
constexpr std::size_t kTableSize = 8192;   // twice the codes, a power of two
constexpr std::size_t kFlushAt = 250;

// The width the decoder reads the next code in, once `next` codes exist.
int CodeWidth(std::uint32_t next) {
  if (next & 0x800) return 12;
  if (next & 0x400) return 11;
  if (next & 0x200) return 10;
  return 9;
}
}  // namespace

LzwEncoder::LzwEncoder(std::function<bool(const std::uint8_t*, std::size_t)> out)
    : out_(std::move(out)) {}

bool LzwEncoder::begin() {
  try {
    keys_.resize(kTableSize);
    codes_.resize(kTableSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  resetTable();
  put(kClear, 9);
  return true;
}

void LzwEncoder::resetTable() {
  std::fill(keys_.begin(), keys_.end(), 0);
  next_ = kFirstFree;
  width_ = 9;
}

void LzwEncoder::encode(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t c : bytes) {
    if (string_ == kNone) {
      string_ = c;
      continue;
    }
    std::uint32_t key = (string_ << 8 | c) + 1;
    std::size_t slot = (key * 2654435761u) >> 19 & (kTableSize - 1);
    while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (kTableSize - 1);
    if (keys_[slot] == key) {
      string_ = codes_[slot];
      continue;
    }
    if (next_ == kLastCode) {
      put(string_, width_);
      put(kClear, width_);
      resetTable();
    } else {
      keys_[slot] = key;
      codes_[slot] = static_cast<std::uint16_t>(next_);
      put(string_, width_);
      width_ = CodeWidth(++next_);
    }
    string_ = c;
  }
}

void LzwEncoder::put(std::uint32_t code, int width) {
  bits_ = bits_ << width | code;
  pending_ += width;
  while (pending_ >= 8) {
    pending_ -= 8;
    buffer_[filled_++] = static_cast<std::uint8_t>(bits_ >> pending_);
  }
  bits_ &= (1u << pending_) - 1;
  if (filled_ > kFlushAt) flush();
}

void LzwEncoder::flush() {
  if (filled_ > 0 && ok_) ok_ = out_(buffer_, filled_);
  filled_ = 0;
}

bool LzwEncoder::end() {
  if (string_ != kNone) {
    put(string_, width_);
    // The decoder adds one more entry on reading that code, unless it is the
    // first after a clear, and reads the end code at the width that gives.
    bool firstAfterClear = next_ == kFirstFree;
    width_ = CodeWidth(firstAfterClear ? next_ : next_ + 1);
  }
  put(kEnd, width_);
  if (pending_ > 0) {
    buffer_[filled_++] = static_cast<std::uint8_t>(bits_ << (8 - pending_));
    pending_ = 0;
  }
  flush();
  return ok_;
}

}  // namespace kova::eps
