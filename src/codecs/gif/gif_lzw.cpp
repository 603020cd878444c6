// GIF LZW decoding and encoding, written for speed: whole strings are copied
// in 4-byte pieces, each code is read as one unaligned word, and the encoder's
// table is one array of packed words that a clear code resets with memset.
#include "codecs/gif/gif_lzw.h"

#include <cstring>

namespace kova::gif {

DibRows::DibRows(const DibView& dib, bool interlaced, ProgressSteps steps,
                 std::function<bool(int)> report)
    : dib_(dib), order_(dib.height(), interlaced), steps_(steps), report_(std::move(report)) {}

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
  if (steps_.due(done_) && report_ && !report_(steps_.percent(done_))) return false;
  return true;
}

LzwDecoder::LzwDecoder() : table_(kMaxCodes) {}

namespace {
constexpr std::size_t kSlack = 16;    // room for the 4-byte piece stores past a string's end
constexpr std::size_t kStage = 4096;  // bytes of codes read at a time
constexpr std::size_t kPadding = 8;   // zeros after them, for a word read near the end
// Bits kept back from the end of the staged codes before more are staged.
// While more data follow, 64: a code that starts below the guard then lies
// wholly in the staged bytes, and so does the 32-bit load that reads it (at
// most 4 bytes from the code's first byte), so no code is ever read from
// the zero padding of a piece that is not the last; any margin of at least
// 32 bits would do. At the end of the data every code of up to 12 bits
// that starts below the guard is whole, and its load may reach into the
// padding; past the guard each code's bits are counted first.
constexpr std::size_t kMoreMargin = 64;
constexpr std::size_t kEndMargin = kMaxCodeBits - 1;
static_assert(kMoreMargin >= 32 && kMoreMargin >= std::size_t(kMaxCodeBits));
static_assert(kPadding >= 4, "a 32-bit load at the last staged byte stays in the buffer");
constexpr std::uint32_t kLengthMask = 0xFFF;
constexpr int kPrefixShift = 12;
constexpr std::uint32_t kPrefixMask = 0xFFFu << kPrefixShift;
constexpr int kFirstShift = 24;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // x86 is little-endian, as GIF codes are
}

void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
}  // namespace

// Kept out of line: inlined, its vector code makes the compiler realign the
// decoding loop's stack, which costs that loop its frame pointer register.
[[gnu::noinline]] void LzwDecoder::setRoots(unsigned count) {
  // With 9-bit codes the roots above 255 stand for their low byte.
  for (unsigned r = 0; r < count; ++r) table_[r] = {r & 0xFF, (r & 0xFF) << kFirstShift};
}

void LzwDecoder::decode(SubBlockReader& codes, int codeSize, int width, RowStore& rows) {
  if (codeSize < 2 || codeSize > 9 || width <= 0) return;
  setRoots(1u << codeSize);
  out_.assign(std::size_t(width) + kMaxCodes + kSlack, 0);
  std::uint8_t* const out = out_.data();
  std::uint8_t* const rowEnd = out + width;
  Cursor at{0, out, (1u << codeSize) + 2, -1, codeSize + 1, false};

  // The codes are staged a piece at a time and followed by zeros, so that a
  // code near the end may be read as a whole word. `at.pos` is the bit
  // where the next code starts. Below `guard` a code of any width is there
  // in full; from there on more are staged, or, at the end of the data, the
  // bits really there are counted before each code.
  stage_.assign(kStage + kPadding, 0);
  std::uint8_t* const stage = stage_.data();
  std::size_t stagedBits = 0;
  std::size_t guard = 0;
  bool more = true;
  // Keeps the bytes from the next code on at the front and reads more
  // behind them.
  auto restage = [&] {
    std::size_t from = at.pos >> 3;
    std::size_t keep = stagedBits / 8 - from;
    std::memmove(stage, stage + from, keep);
    std::size_t got = codes.read(stage + keep, kStage - keep);
    more = got == kStage - keep;
    std::memset(stage + keep + got, 0, kPadding);
    at.pos &= 7;
    stagedBits = (keep + got) * 8;
    std::size_t margin = more ? kMoreMargin : kEndMargin;
    guard = stagedBits > margin ? stagedBits - margin : 0;
  };

  for (;;) {
    if (at.w >= rowEnd) {
      std::uint8_t* row = out;
      for (; at.w - row >= width; row += width)
        if (!rows.store(row)) return;
      std::memmove(out, row, std::size_t(at.w - row));
      at.w = out + (at.w - row);
    }
    if (at.pos >= guard) {
      if (more) restage();
      if (!more && stagedBits - at.pos < std::size_t(at.codeWidth)) return;
    }
    at = run(at, stage, guard, rowEnd, codeSize);
    if (at.ended) return;
  }
}

// The codes from `at` up to `guard` or the end of the row; out of line and
// without calls, so that the compiler keeps its state in registers.
[[gnu::noinline]] LzwDecoder::Cursor LzwDecoder::run(Cursor at, const std::uint8_t* stage,
                                                     std::size_t guard, const std::uint8_t* rowEnd,
                                                     int codeSize) {
  const unsigned clear = 1u << codeSize;
  const unsigned end = clear + 1;
  Entry* const table = table_.data();
  std::size_t pos = at.pos;
  std::uint8_t* w = at.w;
  unsigned next = at.next;
  int prev = at.prev;
  int codeWidth = at.codeWidth;
  unsigned top = 1u << codeWidth;
  do {
    unsigned code = (load32(stage + (pos >> 3)) >> (pos & 7)) & (top - 1);
    pos += std::size_t(codeWidth);
    if (code == clear) {
      codeWidth = codeSize + 1;
      top = 1u << codeWidth;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) return {pos, w, next, prev, codeWidth, true};
    if (prev < 0) {
      if (code >= next) code = 0;
      *w++ = std::uint8_t(table[code].info >> kFirstShift);
      prev = int(code);
      continue;
    }
    // A code not yet in the table stands for the previous string and its
    // own first byte; one beyond that is damage, read the same way.
    bool unknown = code >= next;
    if (code > next) ++badCodes_;
    unsigned from = unknown ? unsigned(prev) : code;
    std::uint32_t info = table[from].info;
    std::uint32_t lengthLess1 = info & kLengthMask;
    if (lengthLess1 < 4) {
      store32(w, table[from].tail);  // one piece: most strings of a photograph
    } else {
      std::uint8_t* q = w + lengthLess1 + 1;
      for (std::uint32_t c = from, e = info;;) {
        q -= (e & 3) + 1;
        store32(q, table[c].tail);
        if ((e & kLengthMask) < 4) break;
        c = (e & kPrefixMask) >> kPrefixShift;
        e = table[c].info;
      }
    }
    std::uint32_t head = info >> kFirstShift;
    w += lengthLess1 + 1;
    if (unknown) *w++ = std::uint8_t(head);
    if (next < unsigned(kMaxCodes)) {
      // The new string is the previous one and `head`: one byte longer,
      // with the same first byte, and either one more byte in its last
      // piece or a new piece of its own. Chosen without a branch: which
      // of the two varies from code to code and would be guessed wrong.
      Entry before = table[prev];
      unsigned used = (before.info & 3) + 1;  // bytes in the previous string's last piece
      bool full = used == 4;
      std::uint32_t tail = before.tail | head << (8 * used & 31);
      std::uint32_t longer = before.info + 1;
      std::uint32_t rest = (longer & ~kPrefixMask) | std::uint32_t(prev) << kPrefixShift;
      table[next] = {full ? head : tail, full ? rest : longer};
      ++next;
      if (next == top && codeWidth < kMaxCodeBits) {
        ++codeWidth;
        top <<= 1;
      }
    }
    prev = unknown ? int(next - 1) : int(code);
  } while (pos < guard && w < rowEnd);
  return {pos, w, next, prev, codeWidth, false};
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
