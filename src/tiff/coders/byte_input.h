// Buffered input for the row decoders: bytes come from a refill function
// (the container's strip reader), optionally with every byte's bits
// reversed (FillOrder 2). The decoders know nothing else of their source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kova::tiff {

class ByteInput {
 public:
  // Makes the next bytes available: copies up to `capacity` of them into
  // `buffer`, or, for a source in memory, returns all that are left where
  // they lie (valid until the next reset). Empty at the end.
  using Refill = std::span<const std::uint8_t> (*)(void* context, std::uint8_t* buffer,
                                                   std::size_t capacity);

  // With `reverseBits` the source must copy: the bytes are changed.
  ByteInput(Refill refill, void* context, std::size_t bufferSize, bool reverseBits)
      : refill_(refill), context_(context), bufferSize_(bufferSize), reverse_(reverseBits) {}

  // Drops what is buffered (a new strip starts).
  void reset() { pos_ = len_ = 0; }
  // The next byte, or -1 when the source has ended.
  int next() {
    if (pos_ == len_ && !fill()) return -1;
    return data_[pos_++];
  }
  // For readers that take bytes in bulk: the bytes buffered from the next
  // one on. When fewer than `least` are left, they move to the front and
  // the buffer is refilled after them first, so that at least `least` lie
  // together unless the source has ended. Only what `consume` then counts
  // is taken.
  std::span<const std::uint8_t> window(std::size_t least);
  void consume(std::size_t n) { pos_ += n; }
  // Copies up to `n` bytes; returns how many there were.
  std::size_t take(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == len_ && !fill()) break;
      std::size_t k = std::min(n - done, len_ - pos_);
      std::memcpy(out + done, data_ + pos_, k);
      pos_ += k;
      done += k;
    }
    return done;
  }

 private:
  bool fill();
  Refill refill_;
  void* context_;
  std::size_t bufferSize_;
  std::vector<std::uint8_t> buffer_;  // made when the source first copies
  const std::uint8_t* data_ = nullptr;
  std::size_t pos_ = 0, len_ = 0;
  bool reverse_;
};

// Every byte's bits in reverse order (FillOrder 2).
struct BitReversal {
  std::uint8_t table[256];
  constexpr BitReversal() : table() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      table[i] = static_cast<std::uint8_t>(r);
    }
  }
};
inline constexpr BitReversal kBitReversal;

inline void ReverseBits(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = kBitReversal.table[p[i]];
}

inline std::span<const std::uint8_t> ByteInput::window(std::size_t least) {
  if (len_ - pos_ < least) {
    std::size_t left = len_ - pos_;
    if (left == 0) {
      fill();
    } else if (data_ == buffer_.data()) {
      // A source in memory gave all it had; a copying one gives more after the rest.
      std::memmove(buffer_.data(), data_ + pos_, left);
      auto got = refill_(context_, buffer_.data() + left, buffer_.size() - left);
      if (reverse_) ReverseBits(buffer_.data() + left, got.size());
      pos_ = 0;
      len_ = left + got.size();
    }
  }
  return {data_ + pos_, len_ - pos_};
}

inline bool ByteInput::fill() {
  if (buffer_.empty()) buffer_.resize(bufferSize_);
  auto got = refill_(context_, buffer_.data(), buffer_.size());
  data_ = got.data();
  pos_ = 0;
  len_ = got.size();
  if (reverse_) ReverseBits(buffer_.data(), len_);
  return len_ > 0;
}

// Codes written most significant bit first into a growing byte buffer; the
// partly filled last byte stays in the writer until it is completed.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t code, int length) {
    acc_ = acc_ << length | (code & ((1u << length) - 1));
    count_ += length;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> count_));
    }
    acc_ &= (1u << count_) - 1;
  }
  // Completes the last byte with 0 bits.
  void align() {
    if (count_ > 0) put(0, 8 - count_);
  }
  bool aligned() const { return count_ == 0; }
  std::vector<std::uint8_t>& bytes() { return out_; }

  // For a coder that writes many codes in a loop of its own: it takes the
  // pending bits (fewer than 8, in the low bits), writes whole bytes from
  // `room` on and hands back the bytes it wrote and the bits left.
  struct Pending {
    std::uint32_t bits;
    int count;
  };
  Pending pending() const { return {acc_, count_}; }
  std::uint8_t* room(std::size_t bytes) {
    std::size_t at = out_.size();
    out_.resize(at + bytes);
    return out_.data() + at;
  }
  void keep(const std::uint8_t* end, Pending left) {
    out_.resize(static_cast<std::size_t>(end - out_.data()));
    acc_ = left.bits;
    count_ = left.count;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

}  // namespace kova::tiff
