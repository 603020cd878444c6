// The LZW row decoder and the strip encoder.
#include "tiff/coders/lzw.h"

#include <algorithm>
#include <cstring>

namespace kova::tiff {

LzwDecoder::LzwDecoder() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    prefix_[i] = 0;
    length_[i] = 1;
    suffix_[i] = first_[i] = static_cast<std::uint8_t>(i);
  }
  startStrip();
}

void LzwDecoder::clear() {
  width_ = kLzwMinWidth;
  next_ = kLzwFirstFree;
  previous_ = -1;
}

void LzwDecoder::startStrip() {
  clear();
  bits_ = 0;
  count_ = 0;
  carryPos_ = carryLen_ = 0;
  ended_ = false;
}

int LzwDecoder::readCode(ByteInput& in) {
  while (count_ < width_) {
    int b = in.next();
    if (b < 0) return -1;
    bits_ = bits_ << 8 | static_cast<std::uint32_t>(b);
    count_ += 8;
  }
  count_ -= width_;
  return static_cast<int>(bits_ >> count_ & ((1u << width_) - 1));
}

void LzwDecoder::emit(std::uint32_t code, std::uint8_t* out, std::size_t length) const {
  std::uint8_t* p = out + length - 1;
  while (code >= kLzwFirstFree) {
    *p-- = suffix_[code];
    code = prefix_[code];
  }
  *p = static_cast<std::uint8_t>(code);
}

RowResult LzwDecoder::decodeRow(ByteInput& in, std::uint8_t* row, std::size_t n) {
  std::size_t pos = 0;
  if (carryPos_ < carryLen_) {
    std::size_t k = std::min(n, carryLen_ - carryPos_);
    std::memcpy(row, carry_ + carryPos_, k);
    carryPos_ += k;
    pos = k;
  }
  while (pos < n && !ended_) {
    int c = readCode(in);
    if (c < 0) return RowResult::kShort;
    auto code = static_cast<std::uint32_t>(c);
    if (code == kLzwEnd) {
      ended_ = true;  // the rest of this strip stays 0
      break;
    }
    if (code == kLzwClear) {
      clear();
      continue;
    }
    if (previous_ < 0) {
      // The first code after a clear is a byte of its own.
      if (code >= 256) return RowResult::kCorrupt;
      row[pos++] = static_cast<std::uint8_t>(code);
      previous_ = c;
      continue;
    }
    auto prev = static_cast<std::uint32_t>(previous_);
    if (code > next_ || (code == next_ && next_ >= kLzwTableSize)) return RowResult::kCorrupt;
    if (next_ < kLzwTableSize) {
      // The new entry: the previous string and the first byte of this one
      // (of the previous one when the code is the entry being made).
      prefix_[next_] = static_cast<std::uint16_t>(prev);
      suffix_[next_] = code < next_ ? first_[code] : first_[prev];
      first_[next_] = first_[prev];
      length_[next_] = static_cast<std::uint16_t>(length_[prev] + 1);
      ++next_;
      if (next_ >= (1u << width_) - 1 && width_ < kLzwMaxWidth) ++width_;
    }
    std::size_t length = length_[code];
    if (length <= n - pos) {
      emit(code, row + pos, length);
      pos += length;
    } else {
      emit(code, carry_, length);
      std::size_t k = n - pos;
      std::memcpy(row + pos, carry_, k);
      carryPos_ = k;
      carryLen_ = length;
      pos = n;
    }
    previous_ = c;
  }
  return RowResult::kOk;
}

void LzwEncoder::reset() {
  next_ = kLzwFirstFree;
  width_ = kLzwMinWidth;
  limit_ = 1u << kLzwMinWidth;
  prefix_ = -1;
  if (++generation_ >= (1u << 12)) {
    std::memset(keys_, 0, sizeof keys_);
    generation_ = 1;
  }
}

void LzwEncoder::startStrip(BitWriter& out) {
  out.put(kLzwClear, kLzwMinWidth);
  reset();
}

void LzwEncoder::encode(const std::uint8_t* data, std::size_t n, BitWriter& out) {
  std::size_t i = 0;
  if (prefix_ < 0 && n > 0) prefix_ = data[i++];
  const std::uint32_t stamp = generation_ << 20;
  std::uint32_t gen = stamp;
  for (; i < n; ++i) {
    std::uint32_t byte = data[i];
    std::uint32_t key = gen | static_cast<std::uint32_t>(prefix_) << 8 | byte;
    std::uint32_t slot = (key * 2654435761u) >> (32 - 13);
    for (;;) {
      std::uint32_t k = keys_[slot];
      if (k == key) {
        prefix_ = codes_[slot];
        break;
      }
      if ((k & 0xFFF00000u) != gen) {
        // Not in the table: send the prefix and give the pair the next code.
        out.put(static_cast<std::uint32_t>(prefix_), width_);
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(next_);
        ++next_;
        if (next_ == limit_) {
          if (width_ == kLzwMaxWidth) {
            out.put(kLzwClear, kLzwMaxWidth);
            reset();
            gen = generation_ << 20;
          } else {
            ++width_;
            limit_ = width_ == kLzwMaxWidth ? kLzwTableSize - 1 : limit_ * 2;
          }
        }
        prefix_ = static_cast<int>(byte);
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
  }
}

void LzwEncoder::endStrip(BitWriter& out) {
  if (prefix_ >= 0) {
    out.put(static_cast<std::uint32_t>(prefix_), width_);
    // The reader makes an entry for this code too and may widen before the end code.
    if (++next_ >= limit_ && width_ < kLzwMaxWidth) ++width_;
  }
  out.put(kLzwEnd, width_);
  out.align();
  prefix_ = -1;
}

}  // namespace kova::tiff
