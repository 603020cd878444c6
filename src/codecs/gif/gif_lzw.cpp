// GIF LZW decoding and encoding, written for speed: whole strings are copied
// in 8-byte pieces, bits are refilled a word at a time, and the encoder's
// table is one array of packed words that a clear code resets with memset.
#include "codecs/gif/gif_lzw.h"

#include <cstring>

namespace kova::gif {

DibRows::DibRows(const DibView& dib, bool interlaced, int step, std::function<bool(int)> progress)
    : dib_(dib),
      order_(dib.height(), interlaced),
      step_(step < 1 ? 1 : step),
      progress_(std::move(progress)) {}

bool DibRows::store(const std::uint8_t* in) {
  int height = dib_.height();
  int row = order_.current();
  if (row >= height) return false;
  std::uint8_t* out = dib_.storedRow(height - 1 - row);
  int width = dib_.width();
  switch (dib_.bits()) {
    case 8: std::memcpy(out, in, static_cast<std::size_t>(width)); break;
    case 4: {
      int x = 0;
      for (; x + 1 < width; x += 2) *out++ = std::uint8_t((in[x] & 15) << 4 | (in[x + 1] & 15));
      if (x < width) *out = std::uint8_t((in[x] & 15) << 4);
      break;
    }
    default: {
      int x = 0;
      for (; x + 8 <= width; x += 8) {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k) b = b << 1 | (in[x + k] & 1);
        *out++ = std::uint8_t(b);
      }
      if (x < width) {
        unsigned b = 0;
        for (int k = 0; k < 8; ++k) b = b << 1 | (x + k < width ? in[x + k] & 1 : 0);
        *out = std::uint8_t(b);
      }
    }
  }
  order_.advance();
  ++done_;
  if (done_ % step_ == 0 && progress_ && !progress_(done_)) return false;
  return true;
}

LzwDecoder::LzwDecoder()
    : suffix_(kMaxCodes), prefix_(kMaxCodes), lengthLess1_(kMaxCodes), first_(kMaxCodes) {}

namespace {
constexpr std::size_t kSlack = 16;    // room for the 8-byte piece stores past a string's end
constexpr std::size_t kStage = 4096;  // bytes of codes read at a time
constexpr std::size_t kPadding = 8;   // zeros after them, for a refill near the end

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // x86 is little-endian, as GIF codes are
}
}  // namespace

void LzwDecoder::decode(SubBlockReader& codes, int codeSize, int width, RowStore& rows) {
  if (codeSize < 2 || codeSize > 9 || width <= 0) return;
  const unsigned clear = 1u << codeSize;
  const unsigned end = clear + 1;
  for (unsigned r = 0; r < clear; ++r) {
    lengthLess1_[r] = 0;
    first_[r] = std::uint8_t(r);
    suffix_[r][0] = std::uint8_t(r);
  }
  // The codes are staged a piece at a time and followed by zeros, so that a
  // refill may read past the last byte; `left` counts the bits that are
  // really there, of the pieces staged so far.
  stage_.assign(kStage + kPadding, 0);
  std::uint8_t* const stage = stage_.data();
  const std::uint8_t* p = stage;
  const std::uint8_t* staged = stage;
  std::uint64_t left = 0;
  bool more = true;
  // Keeps the unread bytes at the front and reads more behind them.
  auto restage = [&] {
    std::size_t keep = std::size_t(staged - p);
    std::memmove(stage, p, keep);
    std::size_t got = codes.read(stage + keep, kStage - keep);
    more = got == kStage - keep;
    std::memset(stage + keep + got, 0, kPadding);
    left += std::uint64_t(got) * 8;
    p = stage;
    staged = stage + keep + got;
  };
  restage();
  std::uint32_t bits = 0;
  int have = 0;

  out_.assign(std::size_t(width) + kMaxCodes + kSlack, 0);
  std::uint8_t* out = out_.data();
  std::size_t fill = 0;

  int codeWidth = codeSize + 1;
  unsigned next = clear + 2;
  int prev = -1;
  for (;;) {
    if (more && staged - p < std::ptrdiff_t(kPadding)) restage();
    if (left < std::uint64_t(codeWidth)) return;
    if (have < codeWidth) {
      bits |= load32(p) << have;
      p += (31 - have) >> 3;
      have |= 24;
    }
    unsigned code = bits & ((1u << codeWidth) - 1);
    bits >>= codeWidth;
    have -= codeWidth;
    left -= unsigned(codeWidth);

    if (code == clear) {
      codeWidth = codeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) return;
    if (prev < 0) {
      if (code >= next) code = 0;
      out[fill++] = first_[code];
      prev = int(code);
    } else {
      // A code not yet in the table stands for the previous string and its
      // own first byte; one beyond that is damage, read the same way.
      bool unknown = code >= next;
      if (code > next) ++badCodes_;
      unsigned from = unknown ? unsigned(prev) : code;
      std::size_t length = std::size_t(lengthLess1_[from]) + 1;
      std::uint8_t* q = out + fill + length;
      for (unsigned c = from;;) {
        std::size_t n = (lengthLess1_[c] & 7u) + 1;
        q -= n;
        std::memcpy(q, suffix_[c].data(), 8);
        if (lengthLess1_[c] < 8) break;
        c = prefix_[c];
      }
      std::uint8_t head = first_[from];
      if (unknown) out[fill + length++] = head;
      fill += length;
      if (next < unsigned(kMaxCodes)) {
        unsigned pl = lengthLess1_[prev];
        lengthLess1_[next] = std::uint16_t(pl + 1);
        first_[next] = first_[prev];
        if ((pl & 7) != 7) {
          suffix_[next] = suffix_[prev];
          suffix_[next][(pl & 7) + 1] = head;
          prefix_[next] = prefix_[prev];
        } else {
          suffix_[next][0] = head;
          prefix_[next] = std::uint16_t(prev);
        }
        ++next;
        if (next == (1u << codeWidth) && codeWidth < kMaxCodeBits) ++codeWidth;
      }
      prev = unknown ? int(next - 1) : int(code);
    }
    if (fill >= std::size_t(width)) {
      std::size_t base = 0;
      for (; fill - base >= std::size_t(width); base += std::size_t(width))
        if (!rows.store(out + base)) return;
      std::memmove(out, out + base, fill - base);
      fill -= base;
    }
  }
}

LzwEncoder::LzwEncoder(ByteSink& sink, int codeSize)
    : sink_(sink), codeSize_(codeSize), clear_(1u << codeSize), table_(kSlots) {
  clearTable();
  put(clear_, width_);
}

void LzwEncoder::clearTable() {
  std::memset(table_.data(), 0, table_.size() * sizeof table_[0]);
  next_ = clear_ + 2;
  width_ = codeSize_ + 1;
}

void LzwEncoder::put(unsigned code, int width) {
  bits_ |= std::uint32_t(code) << bitCount_;
  bitCount_ += width;
  while (bitCount_ >= 8) {
    block_[used_++] = std::uint8_t(bits_);
    bits_ >>= 8;
    bitCount_ -= 8;
    if (used_ == kMaxSubBlock) flushBlock();
  }
}

void LzwEncoder::flushBlock() {
  if (used_ == 0) return;
  std::uint8_t length = std::uint8_t(used_);
  sink_.write(&length, 1);
  sink_.write(block_, std::size_t(used_));
  used_ = 0;
}

void LzwEncoder::encode(const std::uint8_t* in, std::size_t count) {
  std::size_t i = 0;
  if (prefix_ < 0 && count > 0) prefix_ = in[i++];
  std::uint32_t* table = table_.data();
  for (; i < count; ++i) {
    std::uint32_t key = std::uint32_t(prefix_) << 8 | in[i];
    unsigned slot = (key * 2654435761u) >> 19;  // 13 bits: kSlots
    std::uint32_t e;
    while ((e = table[slot]) != 0 && (e >> 12) != key) slot = (slot + 1) & (kSlots - 1);
    if (e != 0) {
      prefix_ = int(e & 0xFFF);
      continue;
    }
    put(unsigned(prefix_), width_);
    if (next_ < unsigned(kMaxCodes)) {
      table[slot] = key << 12 | next_;
      // The reader widens its codes once its table reaches 2^width entries;
      // it adds this string one code later, so widening now keeps in step.
      if (next_++ >= (1u << width_) && width_ < kMaxCodeBits) ++width_;
    } else {
      put(clear_, kMaxCodeBits);
      clearTable();
    }
    prefix_ = in[i];
  }
}

void LzwEncoder::finish() {
  if (prefix_ >= 0) put(unsigned(prefix_), width_);
  // The end code goes at the width the last code had; a reader that widens
  // on that code reads padding bits above it, which are 0.
  put(clear_ + 1, width_);
  if (bitCount_ > 0) {
    block_[used_++] = std::uint8_t(bits_);
    bits_ = 0;
    bitCount_ = 0;
  }
  flushBlock();
  std::uint8_t terminator = 0;
  sink_.write(&terminator, 1);
}

}  // namespace kova::gif
