// CCITT rows after ITU-T T.4 and T.6: one table lookup per code word, rows
// as lists of changes with a reference cursor that only moves forward,
// spans painted with edge masks and whole-byte stores.
#include "tiff/coders/ccitt.h"

#include <algorithm>
#include <cstring>

#include "tiff/coders/ccitt_tables.h"

namespace kova::tiff {

using namespace ccitt;

void PaintBlack(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  if (from >= to) return;
  std::uint32_t first = from >> 3, last = (to - 1) >> 3;
  auto head = static_cast<std::uint8_t>(0xFF >> (from & 7));
  auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] &= static_cast<std::uint8_t>(~(head & tail));
    return;
  }
  row[first] &= static_cast<std::uint8_t>(~head);
  std::memset(row + first + 1, 0, last - first - 1);
  row[last] &= static_cast<std::uint8_t>(~tail);
}

std::uint32_t FindChange(const std::uint8_t* row, std::uint32_t from, std::uint32_t width,
                         bool white) {
  // Looks for a 1 bit in the row xor the current colour.
  const std::uint8_t flip = white ? 0xFF : 0x00;
  std::uint32_t pos = from;
  while (pos < width) {
    std::uint32_t byte = pos >> 3;
    unsigned v = static_cast<std::uint8_t>((row[byte] ^ flip) & (0xFF >> (pos & 7)));
    if (v != 0)
      return std::min(width, (byte << 3) + static_cast<std::uint32_t>(__builtin_clz(v) - 24));
    pos = (byte + 1) << 3;
    // Uniform stretches are skipped a word at a time.
    while (pos + 32 <= width) {
      std::uint32_t w;
      std::memcpy(&w, row + (pos >> 3), 4);
      if (w != (white ? 0xFFFFFFFFu : 0u)) break;
      pos += 32;
    }
  }
  return width;
}

// ---- decoding ------------------------------------------------------------

CcittDecoder::CcittDecoder(std::uint32_t width, Scheme scheme)
    : width_(width), scheme_(scheme), reference_(width + 8), coding_(width + 8) {
  startStrip();
}

void CcittDecoder::startStrip() {
  bits_ = 0;
  count_ = real_ = 0;
  std::fill(reference_.begin(), reference_.end(), width_);
}

std::uint32_t CcittDecoder::peek(ByteInput& in, int n) {
  while (count_ <= 24) {
    int b = in.next();
    if (b >= 0) real_ += 8;  // past the end the input reads as 0 bits
    bits_ |= static_cast<std::uint32_t>(b < 0 ? 0 : b) << (24 - count_);
    count_ += 8;
  }
  return bits_ >> (32 - n);
}

// Skips an EOL and the fill bits before it. False when the input ended.
bool CcittDecoder::skipEol(ByteInput& in) {
  if (peek(in, 8) != 0) return false;
  while (!overrun() && peek(in, 8) == 0) skip(8);
  while (!overrun() && peek(in, 1) == 0) skip(1);
  if (!overrun()) skip(1);
  return !overrun();
}

void CcittDecoder::addChange(std::uint32_t at) {
  // Two changes at one place cancel: the colour does not change there.
  if (codingCount_ > 0 && coding_[codingCount_ - 1] == at)
    --codingCount_;
  else if (codingCount_ < width_ + 1)
    coding_[codingCount_++] = at;
}

void CcittDecoder::finishRow() {
  std::fill(coding_.begin() + static_cast<std::ptrdiff_t>(codingCount_), coding_.end(), width_);
  std::swap(reference_, coding_);
  codingCount_ = 0;
}

// One run: make-up codes, then a terminating code. -1 when no run code
// follows (an EOL, fill, garbage or the end of the input).
int CcittDecoder::readRun(ByteInput& in, bool black) {
  std::uint32_t total = 0;
  for (;;) {
    const RunEntry& e =
        black ? kBlackRuns[peek(in, kBlackLookupBits)] : kWhiteRuns[peek(in, kWhiteLookupBits)];
    if (e.length == 0) return -1;
    skip(e.length);
    if (overrun()) return -1;
    total = std::min<std::uint32_t>(total + e.run, width_);
    if (e.run < kTerminatingRuns) return static_cast<int>(total);
  }
}

void CcittDecoder::decode1D(ByteInput& in, std::uint8_t* row) {
  std::uint32_t a0 = 0;
  bool black = false;
  while (a0 < width_) {
    int run = readRun(in, black);
    if (run < 0) break;
    std::uint32_t end = std::min(width_, a0 + static_cast<std::uint32_t>(run));
    if (black) PaintBlack(row, a0, end);
    a0 = end;
    if (a0 < width_) addChange(a0);
    black = !black;
  }
}

void CcittDecoder::decode2D(ByteInput& in, std::uint8_t* row) {
  std::int64_t a0 = -1;  // before the row's first pixel
  bool black = false;
  std::size_t k = 0;  // first reference change to the right of a0
  const std::uint32_t* ref = reference_.data();
  while (a0 < std::int64_t(width_)) {
    while (ref[k] < width_ && std::int64_t(ref[k]) <= a0) ++k;
    // b1: the first change right of a0 to the colour opposite a0's.
    std::size_t b = k + ((k & 1) != (black ? 1u : 0u) ? 1 : 0);
    std::uint32_t b1 = ref[b], b2 = ref[b + 1];
    std::uint32_t start = a0 < 0 ? 0 : static_cast<std::uint32_t>(a0);
    const ModeEntry& m = kModes[peek(in, 7)];
    if (m.mode == Mode::kNone || m.mode == Mode::kExtension) break;
    skip(m.length);
    if (overrun()) break;
    if (m.mode == Mode::kPass) {
      if (black) PaintBlack(row, start, b2);
      a0 = b2;
    } else if (m.mode == Mode::kVertical) {
      std::int64_t a1 = std::int64_t(b1) + m.delta;
      if (a1 < std::int64_t(start) || a1 > std::int64_t(width_)) break;  // not a real row
      if (black) PaintBlack(row, start, static_cast<std::uint32_t>(a1));
      if (a1 < std::int64_t(width_)) addChange(static_cast<std::uint32_t>(a1));
      a0 = a1;
      black = !black;
    } else {
      int r1 = readRun(in, black);
      int r2 = r1 < 0 ? -1 : readRun(in, !black);
      if (r2 < 0) break;
      std::uint32_t a1 = std::min(width_, start + static_cast<std::uint32_t>(r1));
      std::uint32_t a2 = std::min(width_, a1 + static_cast<std::uint32_t>(r2));
      PaintBlack(row, black ? start : a1, black ? a1 : a2);
      if (a1 < width_) addChange(a1);
      if (a2 < width_) addChange(a2);
      a0 = a2;
    }
  }
}

bool CcittDecoder::decodeRow(ByteInput& in, std::uint8_t* row) {
  std::memset(row, 0xFF, (width_ + 7) / 8);
  codingCount_ = 0;
  bool twoD = scheme_ == Scheme::kGroup4;
  switch (scheme_) {
    case Scheme::kModifiedHuffman: skip(count_ & 7); break;  // rows start on a byte
    case Scheme::kGroup3: skipEol(in); break;
    case Scheme::kGroup3TwoD:
      // After an EOL a tag bit tells a one-dimensional row (1) from a two-dimensional one.
      if (skipEol(in)) {
        twoD = peek(in, 1) == 0;
        skip(1);
      } else {
        twoD = true;
      }
      break;
    case Scheme::kGroup4: break;
  }
  if (overrun()) return false;
  if (twoD)
    decode2D(in, row);
  else
    decode1D(in, row);
  finishRow();
  return !overrun();
}

// ---- encoding ------------------------------------------------------------

CcittEncoder::CcittEncoder(std::uint32_t width, Scheme scheme)
    : width_(width), scheme_(scheme), reference_(width + 8), coding_(width + 8) {
  startStrip();
}

void CcittEncoder::startStrip() { std::fill(reference_.begin(), reference_.end(), width_); }

void CcittEncoder::putRun(BitWriter& out, std::uint32_t run, bool black) {
  const Code* codes = black ? kBlackCodes : kWhiteCodes;
  while (run > std::uint32_t(kLongestMakeUp)) {
    Code c = codes[kTerminatingRuns + kLongestMakeUp / kMakeUpStep - 1];
    out.put(c.bits, c.length);
    run -= kLongestMakeUp;
  }
  if (run >= std::uint32_t(kMakeUpStep)) {
    Code c = codes[kTerminatingRuns + run / kMakeUpStep - 1];
    out.put(c.bits, c.length);
    run %= kMakeUpStep;
  }
  out.put(codes[run].bits, codes[run].length);
}

void CcittEncoder::encode1D(const std::uint8_t* row, BitWriter& out) {
  std::uint32_t a0 = 0;
  bool white = true;
  while (a0 < width_) {
    std::uint32_t a1 = FindChange(row, a0, width_, white);
    putRun(out, a1 - a0, !white);
    a0 = a1;
    white = !white;
  }
  if (width_ == 0) putRun(out, 0, false);
}

void CcittEncoder::encode2D(const std::uint8_t* row, BitWriter& out) {
  // The coding row's changes, then end marks.
  std::size_t n = 0;
  bool white = true;
  for (std::uint32_t at = 0; (at = FindChange(row, at, width_, white)) < width_; white = !white)
    coding_[n++] = at;
  std::fill(coding_.begin() + static_cast<std::ptrdiff_t>(n), coding_.end(), width_);

  const std::uint32_t* ref = reference_.data();
  const std::uint32_t* cur = coding_.data();
  std::int64_t a0 = -1;
  bool black = false;
  std::size_t k = 0, j = 0;
  while (a0 < std::int64_t(width_)) {
    while (ref[k] < width_ && std::int64_t(ref[k]) <= a0) ++k;
    while (cur[j] < width_ && std::int64_t(cur[j]) <= a0) ++j;
    std::size_t b = k + ((k & 1) != (black ? 1u : 0u) ? 1 : 0);
    std::uint32_t b1 = ref[b], b2 = ref[b + 1];
    std::uint32_t a1 = cur[j];
    std::uint32_t start = a0 < 0 ? 0 : static_cast<std::uint32_t>(a0);
    if (b2 < a1) {
      out.put(kPassCode.bits, kPassCode.length);
      a0 = b2;
    } else if (std::int64_t d = std::int64_t(a1) - b1; d >= -3 && d <= 3) {
      out.put(kVerticalCodes[d + 3].bits, kVerticalCodes[d + 3].length);
      a0 = a1;
      black = !black;
    } else {
      std::uint32_t a2 = cur[j + 1];
      out.put(kHorizontalCode.bits, kHorizontalCode.length);
      putRun(out, a1 - start, black);
      putRun(out, a2 - a1, !black);
      a0 = a2;
    }
  }
  std::swap(reference_, coding_);
}

void CcittEncoder::encodeRow(const std::uint8_t* row, BitWriter& out) {
  switch (scheme_) {
    case Scheme::kModifiedHuffman:
      encode1D(row, out);
      out.align();
      break;
    case Scheme::kGroup3:
      // Fill bits, so that the EOL ends on a byte, then the row.
      out.align();
      out.put(0, 4);
      out.put(kEol.bits, kEol.length);
      encode1D(row, out);
      out.align();
      break;
    case Scheme::kGroup4: encode2D(row, out); break;
  }
}

void CcittEncoder::endStrip(BitWriter& out, bool lastOfPage) {
  out.align();
  if (scheme_ == Scheme::kGroup3 && lastOfPage) {
    // RTC: six EOLs.
    static constexpr std::uint8_t kRtc[] = {0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01};
    out.bytes().insert(out.bytes().end(), std::begin(kRtc), std::end(kRtc));
  }
  startStrip();
}

}  // namespace kova::tiff
