// CCITT rows after ITU-T T.4 and T.6: one table lookup per code word, rows
// as lists of changes with a reference cursor that only moves forward,
// spans painted with edge masks and whole-byte stores.
#include "tiff/coders/ccitt.h"

#include <algorithm>
#include <array>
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

// ---- decoding ------------------------------------------------------------

namespace {

// Entries after a row's changes: b1 and b2 may both lie past the last change.
constexpr std::size_t kEndMarks = 3;

// A list that grew: where its entries are now and how many changes fit.
struct Grown {
  std::uint32_t* data;
  std::size_t room;
};

// The most changes a row may hold. Zero-length runs put two changes at one
// place, and they must stay (the row below is coded against them), so a
// row can hold more changes than pixels; a stream that codes more than
// this is no real page, and its row ends where the room does.
std::size_t mostChanges(std::uint32_t width) { return 2 * std::size_t(width) + 64; }

// Doubles the room for changes, up to the most a row may hold.
Grown growChanges(std::vector<std::uint32_t>& list, std::size_t room, std::uint32_t width) {
  std::size_t most = mostChanges(width);
  if (room < most) list.resize(std::min(most, std::max<std::size_t>(64, room * 2)) + kEndMarks);
  return {list.data(), list.size() - kEndMarks};
}

// The changes of the row being decoded, in a local object while it is: the
// row's pixels are bytes, and a store to them could otherwise be taken to
// change the decoder's own fields, which would be read again after every
// span painted.
class RowChanges {
 public:
  RowChanges(std::vector<std::uint32_t>& list, std::uint32_t width)
      : list_(list), width_(width), at_(list.data()), room_(list.size() - kEndMarks) {}
  // Appends a change, also one at the place of the last. False when the
  // row holds the most changes it may: the row ends there.
  bool add(std::uint32_t x) {
    if (count_ == room_) {
      Grown g = growChanges(list_, room_, width_);
      at_ = g.data;
      room_ = g.room;
      if (count_ == room_) return false;
    }
    at_[count_++] = x;
    return true;
  }
  std::size_t count() const { return count_; }

 private:
  std::vector<std::uint32_t>& list_;
  std::uint32_t width_;
  std::uint32_t* at_;
  std::size_t room_;
  std::size_t count_ = 0;
};

// One run: make-up codes, then a terminating code. -1 when no run code
// follows (an EOL, fill, garbage or the end of the input).
int readRun(CcittBits& bits, ByteInput& in, bool black, std::uint32_t width) {
  std::uint32_t total = 0;
  for (;;) {
    const RunEntry& e = black ? kBlackRuns[bits.peek(in, kBlackLookupBits)]
                              : kWhiteRuns[bits.peek(in, kWhiteLookupBits)];
    if (e.length == 0) return -1;
    bits.skip(e.length);
    if (bits.overrun()) return -1;
    total = std::min<std::uint32_t>(total + e.run, width);
    if (e.run < kTerminatingRuns) return static_cast<int>(total);
  }
}

}  // namespace

CcittDecoder::CcittDecoder(std::uint32_t width, Scheme scheme) : width_(width), scheme_(scheme) {
  startStrip();
}

void CcittDecoder::startStrip() {
  bits_ = {};
  if (reference_.size() < kEndMarks) reference_.resize(kEndMarks);
  std::fill_n(reference_.begin(), kEndMarks, width_);
  if (coding_.size() < kEndMarks) coding_.resize(kEndMarks);
}

// Skips an EOL and the fill bits before it. False when the input ended.
bool CcittDecoder::skipEol(ByteInput& in) {
  CcittBits& b = bits_;
  if (b.peek(in, 8) != 0) return false;
  while (!b.overrun() && b.peek(in, 8) == 0) b.skip(8);
  while (!b.overrun() && b.peek(in, 1) == 0) b.skip(1);
  if (!b.overrun()) b.skip(1);
  return !b.overrun();
}

void CcittDecoder::finishRow(std::size_t changes) {
  if (changes + kEndMarks > coding_.size()) coding_.resize(changes + kEndMarks);
  std::fill_n(coding_.begin() + static_cast<std::ptrdiff_t>(changes), kEndMarks, width_);
  std::swap(reference_, coding_);
}

std::size_t CcittDecoder::decode1D(ByteInput& in, std::uint8_t* row) {
  // Only a mixed Group 3 page codes rows against the row above.
  const bool keepChanges = scheme_ == Scheme::kGroup3TwoD;
  const std::uint32_t width = width_;
  CcittBits bits = bits_;
  RowChanges changes(coding_, width);
  std::uint32_t a0 = 0;
  bool black = false;
  while (a0 < width) {
    int run = readRun(bits, in, black, width);
    if (run < 0) break;
    std::uint32_t end = std::min(width, a0 + static_cast<std::uint32_t>(run));
    if (black) PaintBlack(row, a0, end);
    a0 = end;
    if (keepChanges && a0 < width && !changes.add(a0)) break;
    black = !black;
  }
  bits_ = bits;
  return changes.count();
}

std::size_t CcittDecoder::decode2D(ByteInput& in, std::uint8_t* row) {
  const std::uint32_t width = width_;
  CcittBits bits = bits_;
  RowChanges changes(coding_, width);
  const std::uint32_t* ref = reference_.data();
  // The reference change at `b` is b1: changes to black stand at even
  // places, and `b` keeps the parity of the colour opposite a0's. It moves
  // with the codes (on by two after a pass, on by one after a vertical
  // code, back by one after a left one) and, once the row has a change of
  // its own, on past a0. Before that a0 stands before the row's first
  // pixel, and a pass can leave b1 at a0 itself.
  std::ptrdiff_t b = 0;
  auto at = [ref](std::ptrdiff_t i) { return i < 0 ? 0u : ref[i]; };
  std::uint32_t a0 = 0;
  bool black = false;
  while (a0 < width) {
    // The end marks stop the search: a0 is before the width.
    if (changes.count() > 0)
      while (at(b) <= a0 && at(b) < width) b += 2;
    std::uint32_t b1 = at(b), b2 = at(b + 1);
    const ModeEntry& m = kModes[bits.peek(in, 7)];
    if (m.mode == Mode::kNone || m.mode == Mode::kExtension) break;
    bits.skip(m.length);
    if (bits.overrun()) break;
    if (m.mode == Mode::kVertical) {
      // Wraps past the width when b1 + delta would be negative.
      std::uint32_t a1 = b1 + static_cast<std::uint32_t>(static_cast<std::int32_t>(m.delta));
      if (a1 < a0 || a1 > width) break;  // not a real row
      if (black) PaintBlack(row, a0, a1);
      if (a1 < width && !changes.add(a1)) break;
      a0 = a1;
      black = !black;
      b += m.delta < 0 ? -1 : 1;
    } else if (m.mode == Mode::kPass) {
      if (black) PaintBlack(row, a0, b2);
      a0 = b2;
      b += 2;
    } else {
      int r1 = readRun(bits, in, black, width);
      int r2 = r1 < 0 ? -1 : readRun(bits, in, !black, width);
      if (r2 < 0) break;
      std::uint32_t a1 = std::min(width, a0 + static_cast<std::uint32_t>(r1));
      std::uint32_t a2 = std::min(width, a1 + static_cast<std::uint32_t>(r2));
      PaintBlack(row, black ? a0 : a1, black ? a1 : a2);
      if (a1 < width && !changes.add(a1)) break;
      if (a2 < width && !changes.add(a2)) break;
      a0 = a2;
    }
  }
  bits_ = bits;
  return changes.count();
}

bool CcittDecoder::decodeRow(ByteInput& in, std::uint8_t* row) {
  std::memset(row, 0xFF, (width_ + 7) / 8);
  bool twoD = scheme_ == Scheme::kGroup4;
  switch (scheme_) {
    case Scheme::kModifiedHuffman:
      // Rows start on a byte; an EOL there is skipped as in Group 3.
      bits_.skip(bits_.count & 7);
      skipEol(in);
      break;
    case Scheme::kGroup3: skipEol(in); break;
    case Scheme::kGroup3TwoD:
      // After an EOL a tag bit tells a one-dimensional row (1) from a two-dimensional one.
      if (skipEol(in)) {
        twoD = bits_.peek(in, 1) == 0;
        bits_.skip(1);
      } else {
        twoD = true;
      }
      break;
    case Scheme::kGroup4: break;
  }
  if (bits_.overrun()) return false;
  finishRow(twoD ? decode2D(in, row) : decode1D(in, row));
  return !bits_.overrun();
}

// ---- encoding ------------------------------------------------------------

// A row's codes are gathered in the encoder's scratch through plain local
// pointers and join the output in whole bytes a chunk at a time: a byte
// stored through a pointer held in a register costs far less than a step of
// the output vector. The pending bits (fewer than 8) stay in `acc`.
struct RowBits {
  BitWriter& out;
  std::uint8_t* start;
  std::uint8_t* limit;  // past it, the gathered bytes join the output
  std::uint8_t* at;
  std::uint32_t acc;
  int count;
};

namespace {

// Room in the scratch past the limit for the word that one code stores.
constexpr std::size_t kRowChunk = 4096, kStepReach = 8;

// Four bytes of a row as one word with pixel x at bit x: the bytes in
// ascending order and the bits of each turned round.
inline std::uint32_t PixelWord(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2,
                               std::uint32_t b3) {
  std::uint32_t w = b0 | b1 << 8 | b2 << 16 | b3 << 24;
  w = (w >> 1 & 0x55555555u) | (w & 0x55555555u) << 1;
  w = (w >> 2 & 0x33333333u) | (w & 0x33333333u) << 2;
  return (w >> 4 & 0x0F0F0F0Fu) | (w & 0x0F0F0F0Fu) << 4;
}

// The places where a row's colour changes (a pixel unlike the one before
// it; before the first pixel the row is white), in order, followed by
// kEndMarks copies of the width. Returns the number of changes. The row is
// read 32 pixels at a time: four bytes of the colour before them hold no
// change, and in any other word, the word xor itself moved on by one pixel
// has a bit set at every change, which are taken lowest first.
std::size_t ListChanges(const std::uint8_t* row, std::uint32_t width, std::uint32_t* changes) {
  std::uint32_t* at = changes;
  std::uint32_t before = 1;  // the last pixel of the word before, in bit 0
  auto take = [&](std::uint32_t w, std::uint32_t x, std::uint32_t keep) {
    std::uint32_t t = (w ^ (w << 1 | before)) & keep;
    before = w >> 31;
    for (; t != 0; t &= t - 1) *at++ = x + static_cast<std::uint32_t>(__builtin_ctz(t));
  };
  const std::uint32_t whole = width / 32;
  for (std::uint32_t i = 0; i < whole; ++i) {
    const std::uint8_t* p = row + 4 * i;
    std::uint32_t same;
    std::memcpy(&same, p, 4);
    if (same != 0 - before) take(PixelWord(p[0], p[1], p[2], p[3]), 32 * i, 0xFFFFFFFFu);
  }
  if (std::uint32_t left = width % 32; left != 0) {
    // The last pixels: only the bytes that hold them are read.
    const std::uint8_t* p = row + 4 * whole;
    std::uint32_t bytes = (left + 7) / 8;
    take(PixelWord(p[0], bytes > 1 ? p[1] : 0, bytes > 2 ? p[2] : 0, bytes > 3 ? p[3] : 0),
         32 * whole, 0xFFFFFFFFu >> (32 - left));
  }
  std::fill_n(at, kEndMarks, width);
  return static_cast<std::size_t>(at - changes);
}

[[gnu::noinline]] std::uint8_t* joinOutput(BitWriter& out, std::uint8_t* start, std::uint8_t* at) {
  std::size_t n = static_cast<std::size_t>(at - start);
  std::memcpy(out.room(n), start, n);
  return start;
}

// Appends a code of 1 to 25 bits (right-aligned, nothing above them) to the
// pending bits: the pending and new bits, left-aligned, are stored as one
// big-endian word, and the whole bytes among them are kept. The bytes the
// word stores past them are stored again by the next code.
inline void put(RowBits& b, std::uint32_t code, std::uint32_t length) {
  const std::uint32_t total = static_cast<std::uint32_t>(b.count) + length;
  b.acc = b.acc << length | code;
  const std::uint32_t word = __builtin_bswap32(b.acc << (32 - total));
  std::memcpy(b.at, &word, 4);
  b.at += total / 8;
  b.count = static_cast<int>(total % 8);
  if (b.at > b.limit) b.at = joinOutput(b.out, b.start, b.at);
}

inline void align(RowBits& b) {
  if (b.count > 0) put(b, 0, static_cast<std::uint32_t>(8 - b.count));
}

// The code group of a run up to the longest make-up, as one code: the
// make-up code of its multiple of 64 (for runs of 64 and more), then the
// terminating code of the rest. At most 13 + 12 bits.
struct RunCode {
  std::uint32_t bits, length;
};

constexpr std::array<RunCode, kLongestMakeUp + 1> BuildRunCodes(const Code* codes) {
  std::array<RunCode, kLongestMakeUp + 1> t{};
  for (int run = 0; run <= kLongestMakeUp; ++run) {
    Code end = codes[run % kMakeUpStep];
    std::uint32_t bits = end.bits, length = end.length;
    if (run >= kMakeUpStep) {
      Code up = codes[kTerminatingRuns + run / kMakeUpStep - 1];
      bits |= std::uint32_t(up.bits) << length;
      length += up.length;
    }
    t[std::size_t(run)] = {bits, length};
  }
  return t;
}
constexpr auto kWhiteRunCodes = BuildRunCodes(kWhiteCodes);
constexpr auto kBlackRunCodes = BuildRunCodes(kBlackCodes);

// A run: make-up codes of the longest make-up while more than that is
// left, then the code group of the rest.
inline void CcittPutRun(RowBits& b, std::uint32_t run, bool black) {
  if (run > std::uint32_t(kLongestMakeUp)) {
    const Code& longest =
        (black ? kBlackCodes : kWhiteCodes)[kTerminatingRuns + kLongestMakeUp / kMakeUpStep - 1];
    do {
      put(b, longest.bits, longest.length);
      run -= kLongestMakeUp;
    } while (run > std::uint32_t(kLongestMakeUp));
  }
  const RunCode& group = (black ? kBlackRunCodes : kWhiteRunCodes)[run];
  put(b, group.bits, group.length);
}

}  // namespace

CcittEncoder::CcittEncoder(std::uint32_t width, Scheme scheme)
    : width_(width),
      scheme_(scheme),
      reference_(std::size_t(width) + kEndMarks),
      coding_(std::size_t(width) + kEndMarks),
      scratch_(kRowChunk + kStepReach) {
  startStrip();
}

void CcittEncoder::startStrip() { std::fill_n(reference_.begin(), kEndMarks, width_); }

void CcittEncoder::CcittEncode1DRow(const std::uint8_t* row, RowBits& bits) {
  RowBits b = bits;  // in registers while the row is coded
  const std::uint32_t* change = coding_.data();
  const std::size_t n = ListChanges(row, width_, coding_.data());
  // Runs between the changes, white first; a row that starts black starts
  // with a white run of 0.
  std::uint32_t a0 = 0;
  bool black = false;
  for (std::size_t i = 0; i < n; ++i) {
    CcittPutRun(b, change[i] - a0, black);
    a0 = change[i];
    black = !black;
  }
  CcittPutRun(b, width_ - a0, black);
  bits.at = b.at;
  bits.acc = b.acc;
  bits.count = b.count;
}

void CcittEncoder::CcittEncode2DRow(const std::uint8_t* row, RowBits& bits) {
  RowBits w = bits;  // in registers while the row is coded
  const std::uint32_t width = width_;
  ListChanges(row, width, coding_.data());
  // Both lists end in marks at the width, which stop the cursors: a0 is
  // before the width while the row is coded.
  const std::uint32_t* ref = reference_.data();
  const std::uint32_t* cur = coding_.data();
  // `k` is the first reference change after a0 and `j` the first coding
  // change after it; before the first code a0 stands before the row, so
  // both start at 0. Changes to black stand at even places: b1, the first
  // reference change after a0 to the colour opposite a0's, is at k or k + 1.
  std::uint32_t a0 = 0;
  std::uint32_t black = 0;
  std::size_t k = 0, j = 0;
  for (;;) {
    std::size_t b = k + ((k ^ black) & 1);
    std::uint32_t b1 = ref[b], b2 = ref[b + 1];
    std::uint32_t a1 = cur[j];
    if (b2 < a1) {
      put(w, kPassCode.bits, kPassCode.length);
      a0 = b2;
    } else if (std::uint32_t d = a1 - b1 + 3; d <= 6) {
      put(w, kVerticalCodes[d].bits, kVerticalCodes[d].length);
      a0 = a1;
      black ^= 1;
    } else {
      std::uint32_t a2 = cur[j + 1];
      put(w, kHorizontalCode.bits, kHorizontalCode.length);
      CcittPutRun(w, a1 - a0, black != 0);
      CcittPutRun(w, a2 - a1, black == 0);
      a0 = a2;
    }
    if (a0 >= width) break;
    while (ref[k] <= a0) ++k;
    while (cur[j] <= a0) ++j;
  }
  std::swap(reference_, coding_);
  bits.at = w.at;
  bits.acc = w.acc;
  bits.count = w.count;
}

void CcittEncoder::encodeRow(const std::uint8_t* row, BitWriter& out) {
  BitWriter::Pending pending = out.pending();
  std::uint8_t* start = scratch_.data();
  RowBits b{out, start, start + kRowChunk, start, pending.bits, pending.count};
  switch (scheme_) {
    case Scheme::kModifiedHuffman:
      CcittEncode1DRow(row, b);
      align(b);
      break;
    case Scheme::kGroup3:
      // Fill bits, so that the EOL ends on a byte, then the row.
      align(b);
      put(b, 0, 4);
      put(b, kEol.bits, kEol.length);
      CcittEncode1DRow(row, b);
      align(b);
      break;
    case Scheme::kGroup4: CcittEncode2DRow(row, b); break;
  }
  std::size_t n = static_cast<std::size_t>(b.at - start);
  std::uint8_t* to = out.room(n);
  if (n > 0) std::memcpy(to, start, n);  // a row of fewer than 8 bits may complete no byte
  out.keep(to + n, {b.acc & ((1u << b.count) - 1), b.count});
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
