// The LZW row decoder and the strip encoder.
#include "tiff/coders/lzw.h"

#include <algorithm>
#include <cstring>

namespace kova::tiff {

namespace {
constexpr std::size_t kLiterals = 256;
// Strings are copied in pieces of this many bytes (a short one in one
// piece); the last piece may reach past the string's end into the room
// kept after the decoded bytes.
constexpr std::size_t kShortCopy = 16;
// A code of at most 12 bits that starts inside a byte ends within the next
// two: one 4-byte load holds it.
constexpr std::size_t kCodeBytes = 4;
// The most input one run of codes reads, so that its cursor in bits fits
// in 32 bits.
constexpr std::size_t kRunBytes = std::size_t(1) << 24;

// The head of a string of `length` bytes followed by `byte`.
std::uint32_t headWith(std::uint32_t head, std::size_t length, std::uint8_t byte) {
  if (length >= 4) return head;
  std::uint32_t shift = 8 * static_cast<std::uint32_t>(length);
  return (head & ((1u << shift) - 1)) | std::uint32_t(byte) << shift;
}
}  // namespace

LzwDecoder::LzwDecoder() : out_(kLiterals + kLzwTableSize + kShortCopy) {
  for (std::uint32_t i = 0; i < kLiterals; ++i) {
    setEntry(i, {i, i, 0});
    out_[i] = static_cast<std::uint8_t>(i);
  }
  LzwDecoderReset();
}

void LzwDecoder::LzwDecoderReset() {
  state_ = {kLiterals, kLiterals, kLiterals, 0, {}, 0, kLzwMinWidth, kLzwFirstFree, true, false};
}

void LzwDecoder::makeRoom() {
  State& s = state_;
  std::uint8_t* out = out_.data();
  std::size_t from = std::min(s.taken, s.base);
  if (from > kLiterals) {
    // Nothing before the older of the two is wanted: all moves down.
    std::size_t by = from - kLiterals;
    std::memmove(out + kLiterals, out + from, s.fill - from);
    for (std::uint32_t c = kLzwFirstFree; c < s.next; ++c)
      places_[c].at -= static_cast<std::uint32_t>(by);
    s.last.at -= static_cast<std::uint32_t>(by);
    s.fill -= by;
    s.taken -= by;
    s.base -= by;
    if (s.kept > 0) s.kept -= by;
  }
  if (s.kept > 0 && s.taken > s.kept) {
    // A full table's strings stay; the rows taken after them go.
    std::memmove(out + s.kept, out + s.taken, s.fill - s.taken);
    s.fill -= s.taken - s.kept;
    s.taken = s.kept;
  }
  std::size_t needed = s.fill + kLzwTableSize + kShortCopy;
  if (out_.size() < needed) out_.resize(std::max(out_.size() * 2, needed));
}

[[gnu::noinline]] LzwDecoder::Cursor LzwDecoder::run(Cursor at, const std::uint8_t* guard,
                                                     std::size_t stop) {
  std::uint8_t* const out = out_.data();
  const std::uint8_t* const base = at.p;
  // The cursor in bits from `base`; a code may start anywhere before `end`.
  std::size_t pos = at.bit;
  const std::size_t end = std::min<std::size_t>(guard - base, kRunBytes) * 8;
  std::size_t fill = at.fill;
  std::uint32_t next = at.next;
  int width = at.width;
  // The next free code at which the width grows, or the table is full.
  std::uint32_t limit = width < kLzwMaxWidth ? (1u << width) - 1 : kLzwTableSize;
  std::uint32_t lastAt = at.last.at;
  std::uint32_t lastHead = at.last.head;
  while (fill < stop && pos < end) {
    const std::uint8_t* q = base + (pos >> 3);
    std::uint32_t word =
        std::uint32_t(q[0]) << 24 | std::uint32_t(q[1]) << 16 | std::uint32_t(q[2]) << 8 | q[3];
    std::uint32_t code = (word << (pos & 7)) >> (32 - width);
    if (code >= next || code - kLzwClear < 2) break;
    pos += width;
    const Entry e = entry(code);
    const std::size_t length = std::size_t(e.lengthLess1) + 1;
    // The string lies wholly before `fill`; the piece copied past its end
    // lands in the room kept after the decoded bytes.
    std::uint8_t* to = out + fill;
    std::memcpy(to, &e.head, 4);
    if (length > 4) {
      const std::uint8_t* from = out + e.at;
      std::size_t k = 0;
      do {
        std::uint8_t piece[kShortCopy];
        std::memcpy(piece, from + k, kShortCopy);
        std::memcpy(to + k, piece, kShortCopy);
        k += kShortCopy;
      } while (k < length);
    }
    if (next < kLzwTableSize) {
      // The previous string and the first byte of this one.
      std::size_t lastLength = fill - lastAt;
      setEntry(next, {lastAt, headWith(lastHead, lastLength, e.first()),
                      static_cast<std::uint16_t>(lastLength)});
      if (++next >= limit) {
        if (width < kLzwMaxWidth) {
          ++width;
          limit = width < kLzwMaxWidth ? (1u << width) - 1 : kLzwTableSize;
        } else {
          stop = 0;  // full: the caller marks the table's bytes kept
        }
      }
    }
    lastAt = static_cast<std::uint32_t>(fill);
    lastHead = e.head;
    fill += length;
  }
  Entry last{lastAt, lastHead, static_cast<std::uint16_t>(fill - lastAt - 1)};
  return {base + (pos >> 3), static_cast<unsigned>(pos & 7), fill, next, width, last};
}

RowResult LzwDecoder::LzwDecodeRow(ByteInput& in, std::uint8_t* row, std::size_t n) {
  // The state in a local copy while the row is decoded, so that it stays
  // in registers: stores into the row could otherwise be taken to change it.
  State s = state_;
  std::span<const std::uint8_t> window = in.window(kCodeBytes);
  const std::uint8_t* p = window.data();
  const std::uint8_t* end = p + window.size();
  std::uint8_t* out = out_.data();
  // While `fill` stays below this, the longest string fits after it.
  std::size_t roomy = out_.size() - kLzwTableSize - kShortCopy;
  RowResult result = RowResult::kOk;
  while (s.fill - s.taken < n && !s.ended) {
    if (s.fill > roomy) {
      state_ = s;
      makeRoom();
      s = state_;
      out = out_.data();
      roomy = out_.size() - kLzwTableSize - kShortCopy;
    }
    if (!s.first && end - p >= static_cast<std::ptrdiff_t>(kCodeBytes)) {
      // The common codes in a run of their own; what it leaves comes below.
      Cursor c = run({p, static_cast<unsigned>(s.bitInByte), s.fill, s.next, s.width, s.last},
                     end - kCodeBytes + 1, std::min(s.taken + n, roomy + 1));
      p = c.p;
      s.bitInByte = static_cast<int>(c.bit);
      s.fill = c.fill;
      s.next = c.next;
      s.width = c.width;
      s.last = c.last;
      if (s.next == kLzwTableSize && s.kept == 0) s.kept = s.fill;
      if (s.fill - s.taken >= n || s.fill > roomy) continue;
    }
    std::uint32_t word;
    if (end - p >= static_cast<std::ptrdiff_t>(kCodeBytes)) {
      word =
          std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    } else {
      in.consume(static_cast<std::size_t>(p - window.data()));
      window = in.window(kCodeBytes);
      p = window.data();
      end = p + window.size();
      // Near the input's end the missing bytes read as 0, when the code fits before it.
      word = 0;
      for (std::size_t i = 0; i < kCodeBytes && p + i < end; ++i)
        word |= std::uint32_t(p[i]) << (24 - 8 * i);
      if ((end - p) * 8 - s.bitInByte < s.width) {
        result = RowResult::kShort;
        break;
      }
    }
    std::uint32_t code = (word << s.bitInByte) >> (32 - s.width);
    s.bitInByte += s.width;
    p += s.bitInByte >> 3;
    s.bitInByte &= 7;
    if (code == kLzwEnd) {
      s.ended = true;  // the rest of this strip stays 0
      break;
    }
    if (code == kLzwClear) {
      // No string of the old table is wanted again.
      s.base = s.fill;
      s.kept = 0;
      s.width = kLzwMinWidth;
      s.next = kLzwFirstFree;
      s.first = true;
      continue;
    }
    if (s.first) {
      // The first code after a clear is a byte of its own.
      if (code >= kLiterals) {
        result = RowResult::kCorrupt;
        break;
      }
      out[s.fill] = static_cast<std::uint8_t>(code);
      s.last = {static_cast<std::uint32_t>(s.fill), code, 0};
      ++s.fill;
      s.first = false;
      continue;
    }
    if (code > s.next + 1 || (code >= s.next && s.next >= kLzwTableSize)) {
      result = RowResult::kCorrupt;
      break;
    }
    // A code not yet in the table (the next free one, or the one after it
    // from an encoder a code ahead) stands for the previous string and its
    // first byte: the entry made just below, whose last byte is the first
    // one written now.
    const bool unknown = code >= s.next;
    const std::size_t lastLength = std::size_t(s.last.lengthLess1) + 1;
    const Entry made{
        s.last.at,
        headWith(s.last.head, lastLength, unknown ? s.last.first() : entry(code).first()),
        static_cast<std::uint16_t>(lastLength)};
    const Entry e = unknown ? made : entry(code);
    if (s.next < kLzwTableSize) {
      // The new entry: the previous string and the first byte of this one.
      setEntry(s.next, made);
      ++s.next;
      if (s.next >= (1u << s.width) - 1 && s.width < kLzwMaxWidth) ++s.width;
    }
    std::size_t length = std::size_t(e.lengthLess1) + 1;
    // The source ends before `fill`, except for the unknown code's last byte.
    std::size_t copied = unknown ? length - 1 : length;
    if (copied <= kShortCopy)
      std::memmove(out + s.fill, out + e.at, kShortCopy);
    else
      std::memcpy(out + s.fill, out + e.at, copied);
    if (unknown) out[s.fill + copied] = e.first();
    s.last = {static_cast<std::uint32_t>(s.fill), e.head, e.lengthLess1};
    s.fill += length;
    if (s.next == kLzwTableSize && s.kept == 0) s.kept = s.fill;
  }
  in.consume(static_cast<std::size_t>(p - window.data()));
  if (result != RowResult::kCorrupt) {
    std::size_t done = std::min(s.fill - s.taken, n);
    std::memcpy(row, out + s.taken, done);
    if (s.ended) std::memset(row + done, 0, n - done);
    s.taken += done;
  }
  state_ = s;
  return result;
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

void LzwEncoder::LzwEncode(const std::uint8_t* data, std::size_t n, BitWriter& out) {
  std::size_t i = 0;
  if (prefix_ < 0 && n > 0) prefix_ = data[i++];
  // Each byte sends at most one code and a clear code: 24 bits.
  BitWriter::Pending bits = out.pending();
  std::uint8_t* const start = out.room(3 * n + 4);
  std::uint8_t* o = start;
  // The state in locals while the row is coded.
  std::uint32_t prefix = static_cast<std::uint32_t>(prefix_), next = next_, limit = limit_;
  int width = width_;
  std::uint32_t gen = generation_ << 20;
  auto put = [&](std::uint32_t code, int length) {
    bits.bits = bits.bits << length | code;
    bits.count += length;
    while (bits.count >= 8) {
      bits.count -= 8;
      *o++ = static_cast<std::uint8_t>(bits.bits >> bits.count);
    }
    bits.bits &= (1u << bits.count) - 1;
  };
  for (; i < n; ++i) {
    std::uint32_t byte = data[i];
    std::uint32_t key = gen | prefix << 8 | byte;
    std::uint32_t slot = (key * 2654435761u) >> (32 - 13);
    for (;;) {
      std::uint32_t k = keys_[slot];
      if (k == key) {
        prefix = codes_[slot];
        break;
      }
      if ((k & 0xFFF00000u) != gen) {
        // Not in the table: send the prefix and give the pair the next code.
        put(prefix, width);
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(next);
        ++next;
        if (next == limit) {
          if (width == kLzwMaxWidth) {
            put(kLzwClear, kLzwMaxWidth);
            reset();
            next = next_;
            limit = limit_;
            width = width_;
            gen = generation_ << 20;
          } else {
            ++width;
            limit = width == kLzwMaxWidth ? kLzwTableSize - 1 : limit * 2;
          }
        }
        prefix = byte;
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  prefix_ = static_cast<int>(prefix);
  next_ = next;
  limit_ = limit;
  width_ = width;
  out.keep(o, bits);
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
