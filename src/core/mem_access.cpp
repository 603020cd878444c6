// TMemAccess over a caller's buffer.
#include "core/mem_access.h"

#include <algorithm>
#include <cstring>

namespace kova {

// The end flag is derived from the clamped size, so a zero or negative size starts at the end and
// the byte calls never touch the buffer.
TMemAccess::TMemAccess(char* buffer, std::int32_t size)
    : base_(buffer),
      cursor_(buffer),
      size_(std::max<std::int32_t>(size, 0)),
      endFlag_(size_ == 0 ? 1 : 0) {}

// Callers clip `n` first; nothing here checks it. The end flag is only ever set here, and Seek
// alone clears it.
void TMemAccess::advance(std::int32_t n) {
  position_ += n;
  cursor_ = base_ + position_;
  if (position_ == size_) endFlag_ = 1;
}

std::int32_t TMemAccess::Read(char* destination, std::int32_t count) {
  return Read(static_cast<void*>(destination), count);
}

std::int32_t TMemAccess::Read(void* destination, std::int32_t count) {
  // A short read is not an error: the count returned shows it and the status stays as it was.
  std::int32_t n = std::clamp<std::int32_t>(count, 0, remaining());
  if (n > 0) std::memcpy(destination, cursor_, static_cast<std::size_t>(n));
  advance(n);
  return n;
}

int TMemAccess::GetByte() {
  if (endFlag_ != 0) {
    status_ = -1;
    return -1;
  }
  // Going through unsigned char keeps a 0xFF byte as 255, distinct from the -1 for the end.
  int byte = static_cast<unsigned char>(*cursor_);
  advance(1);
  return byte;
}

int TMemAccess::PutByte(int byte) {
  if (endFlag_ != 0) {
    status_ = -1;
    return -1;
  }
  *cursor_ = static_cast<char>(byte);
  advance(1);
  highWater_ = std::max(highWater_, position_);
  return 1;
}

std::int32_t TMemAccess::Skip(std::int32_t count) {
  std::int32_t n = std::clamp<std::int32_t>(count, 0, remaining());
  advance(n);
  return n;
}

short TMemAccess::Seek(std::int32_t offset, short origin) {
  // Summed in 64 bits so that a large offset cannot overflow; with size 100, -10 from the end
  // gives 90.
  std::int64_t target = origin == kFromEnd ? std::int64_t(offset) + size_ : offset;
  if (target < 0) {
    status_ = -1;
    return -1;
  }
  if (target >= size_) {
    // Exactly the end is a valid target; beyond it the position is clamped and the status fails,
    // yet the result is still 1.
    if (target > size_) status_ = -1;
    position_ = size_;
    endFlag_ = 1;
  } else {
    position_ = static_cast<std::int32_t>(target);
    endFlag_ = 0;
  }
  cursor_ = base_ + position_;
  return 1;
}

std::int32_t TMemAccess::Write(const char* source, std::int32_t count) {
  return Write(reinterpret_cast<const unsigned char*>(source), count);
}

std::int32_t TMemAccess::Write(const unsigned char* source, std::int32_t count) {
  std::int32_t want = std::max<std::int32_t>(count, 0);
  std::int32_t n = std::min(want, remaining());
  if (n > 0) std::memcpy(cursor_, source, static_cast<std::size_t>(n));
  // With 4 bytes left, a write of 10 stores 4, returns 4 and fails the status.
  if (n < want) {
    endFlag_ = 1;
    status_ = -1;
  }
  advance(n);
  // Rewriting earlier bytes after a Seek back does not lower the written size.
  highWater_ = std::max(highWater_, position_);
  return n;
}

}  // namespace kova
