// CCITT rows after ITU-T T.4 and T.6: one table lookup per code word, rows
// as lists of changes with a reference cursor that moves on with the codes
// (back by one only after a left vertical code), spans painted with edge
// masks and whole-byte stores.
#include "tiff/coders/ccitt.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "tiff/coders/ccitt_tables.h"

namespace kova::tiff {

using namespace ccitt;

namespace {

[[gnu::noinline]] void clearLong(std::uint8_t* p, std::uint32_t n) { std::memset(p, 0, n); }

// Clears `n` bytes. The spans of a page are mostly a few bytes long: those
// take two or three stores (which may overlap) and no call, and a painter
// that calls nothing else needs no frame of its own.
inline void clearBytes(std::uint8_t* p, std::uint32_t n) {
  constexpr std::uint32_t zero = 0;
  if (n > 8) {
    clearLong(p, n);
  } else if (n >= 4) {
    std::memcpy(p, &zero, 4);
    std::memcpy(p + n - 4, &zero, 4);
  } else if (n > 0) {
    p[0] = 0;
    p[n / 2] = 0;
    p[n - 1] = 0;
  }
}

}  // namespace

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
  clearBytes(row + first + 1, last - first - 1);
  row[last] &= static_cast<std::uint8_t>(~tail);
}

// ---- decoding ------------------------------------------------------------

namespace {

// Input staged at a time, and the zero bytes behind it: a load of 32 bits
// from a position a little past the input's end stays inside the stage.
constexpr std::size_t kStageBytes = 4096, kStagePad = 16;
// The guard lies 32 bits before the end of the staged bits, and a take
// (a code of at most the lookup's bits, or 8 fill bits) is shorter: a
// position past the guard still lies within the staged bytes.
constexpr int kGuardBits = 32;
static_assert(kWhiteLookupBits < kGuardBits && kBlackLookupBits < kGuardBits);
static_assert(kStagePad >= 4, "a 32-bit load at the last staged byte stays in the stage");

// Entries after a row's changes: b1 and b2 may both lie past the last change.
// Before them stands one entry of 0, the change that a vertical code to the
// left of the first change leaves b1 at.
constexpr std::size_t kEndMarks = 3, kLead = 1;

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
  if (room < most)
    list.resize(kLead + std::min(most, std::max<std::size_t>(64, room * 2)) + kEndMarks);
  return {list.data() + kLead, list.size() - kLead - kEndMarks};
}

// The changes of the row being decoded, in a local object while it is: the
// row's pixels are bytes, and a store to them could otherwise be taken to
// change the decoder's own fields, which would be read again after every
// span painted.
class RowChanges {
 public:
  RowChanges(std::vector<std::uint32_t>& list, std::uint32_t width)
      : list_(list),
        width_(width),
        at_(list.data() + kLead),
        room_(list.size() - kLead - kEndMarks) {}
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

using Cursor = CcittBits::Cursor;

// Where b1 stands among the changes of the row above, which follow one lead
// entry of 0 and end in marks at the width. Changes to black stand at even
// places, and the cursor keeps the parity of the colour opposite a0's, so
// that its lowest bit tells whether a0's colour is black. It moves on with
// the codes and back by one after a left vertical code; that can happen
// only while the row has no change of its own, at the first change, so the
// lead entry is its floor.
class ReferenceCursor {
 public:
  explicit ReferenceCursor(const std::uint32_t* changes) : ref_(changes) {}
  std::uint32_t b1() const { return ref_[at_]; }
  std::uint32_t b2() const { return ref_[at_ + 1]; }
  bool a0Black() const { return (at_ & 1) != 0; }
  void step(int n) {
    at_ += n;
    assert(at_ >= -static_cast<std::ptrdiff_t>(kLead));
  }
  // On past a0 by pairs, keeping the colour; the end marks stop it.
  void passBeyond(std::uint32_t a0) {
    while (ref_[at_] <= a0) at_ += 2;
  }

 private:
  const std::uint32_t* ref_;
  std::ptrdiff_t at_ = 0;
};

// Sets a row's bytes to white in pieces of 16 bytes (4 in a narrow row),
// the last piece overlapping the one before: each piece is a store or two,
// with no call.
inline void fillWhite(std::uint8_t* row, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memset(row + i, 0xFF, 16);
    std::memset(row + n - 16, 0xFF, 16);
  } else if (n >= 4) {
    for (std::size_t i = 0; i + 4 < n; i += 4) std::memset(row + i, 0xFF, 4);
    std::memset(row + n - 4, 0xFF, 4);
  } else if (n > 0) {
    row[0] = row[n / 2] = row[n - 1] = 0xFF;
  }
}

// After bits were taken: past the guard, more input is staged. False when
// the bits taken ran over the input's end.
inline bool refill(CcittBits& bits, ByteInput& in, Cursor& c) {
  c.pos = bits.more(in, c.pos);
  c.guard = bits.guard;
  return c.pos <= bits.real;
}

inline bool take(CcittBits& bits, ByteInput& in, Cursor& c, int n) {
  c.pos += n;
  return c.pos <= c.guard || refill(bits, in, c);
}

// One run: make-up codes, then a terminating code. -1 when no run code
// follows (an EOL, fill, garbage or the end of the input).
inline int readRun(CcittBits& bits, ByteInput& in, Cursor& c, bool black, std::uint32_t width) {
  std::uint32_t total = 0;
  for (;;) {
    const RunEntry& e =
        black ? kBlackRuns[c.peek(kBlackLookupBits)] : kWhiteRuns[c.peek(kWhiteLookupBits)];
    if (e.length == 0 || !take(bits, in, c, e.length)) return -1;
    total = std::min<std::uint32_t>(total + e.run, width);
    if (e.run < kTerminatingRuns) return static_cast<int>(total);
  }
}

}  // namespace

int CcittBits::more(ByteInput& in, int at) {
  if (ended) return at;
  // Below the guard no position lies past what is staged.
  int done = at >> 3, kept = (real >> 3) - done;
  // Until the input has ended, the guard lies 32 bits before the end of
  // what is staged and no take passes it by more than one code: `at` lies
  // within the staged bytes and `kept` is never negative.
  assert(kept >= 0);
  std::memmove(stage.data(), stage.data() + done, std::size_t(kept));
  std::size_t want = kStageBytes - std::size_t(kept);
  std::size_t got = in.take(stage.data() + kept, want);
  ended = got < want;
  std::size_t bytes = std::size_t(kept) + got;
  std::memset(stage.data() + bytes, 0, kStagePad);
  real = static_cast<int>(bytes * 8);
  guard = ended ? real : real - kGuardBits;
  return at - done * 8;
}

CcittDecoder::CcittDecoder(std::uint32_t width, Scheme scheme) : width_(width), scheme_(scheme) {
  bits_.stage.resize(kStageBytes + kStagePad);
  startStrip();
}

void CcittDecoder::startStrip() {
  bits_.pos = 0;
  bits_.guard = -1;
  bits_.real = 0;
  bits_.ended = false;
  if (reference_.size() < kLead + kEndMarks) reference_.resize(kLead + kEndMarks);
  std::fill_n(reference_.begin() + kLead, kEndMarks, width_);
  if (coding_.size() < kLead + kEndMarks) coding_.resize(kLead + kEndMarks);
}

// Skips an EOL and the fill bits before it. False when the input ended.
bool CcittDecoder::skipEol(ByteInput& in, Cursor& c) {
  if (c.peek(8) != 0) return false;
  auto over = [&] { return c.pos > bits_.real; };
  while (!over() && c.peek(8) == 0) take(bits_, in, c, 8);
  if (over()) return false;
  // A 1 bit lies within the next eight (what follows the input is staged as
  // zeros, so it is the input's): the zeros before it and the 1 at once.
  take(bits_, in, c, __builtin_clz(c.peek(8)) - 24 + 1);
  return !over();
}

void CcittDecoder::finishRow(std::size_t changes) {
  if (kLead + changes + kEndMarks > coding_.size()) coding_.resize(kLead + changes + kEndMarks);
  std::fill_n(coding_.begin() + static_cast<std::ptrdiff_t>(kLead + changes), kEndMarks, width_);
  std::swap(reference_, coding_);
}

std::size_t CcittDecoder::decode1D(ByteInput& in, std::uint8_t* row, Cursor c) {
  // Only a mixed Group 3 page codes rows against the row above.
  const bool keepChanges = scheme_ == Scheme::kGroup3TwoD;
  const std::uint32_t width = width_;
  RowChanges changes(coding_, width);
  // Runs alternate, white first: each turn reads a white run and the black
  // run after it.
  std::uint32_t a0 = 0;
  while (a0 < width) {
    int white = readRun(bits_, in, c, false, width);
    if (white < 0) break;
    a0 = std::min(width, a0 + static_cast<std::uint32_t>(white));
    if (a0 >= width || (keepChanges && !changes.add(a0))) break;
    int black = readRun(bits_, in, c, true, width);
    if (black < 0) break;
    std::uint32_t end = std::min(width, a0 + static_cast<std::uint32_t>(black));
    PaintBlack(row, a0, end);
    a0 = end;
    if (keepChanges && a0 < width && !changes.add(a0)) break;
  }
  bits_.pos = c.pos;
  return changes.count();
}

std::size_t CcittDecoder::decode2D(ByteInput& in, std::uint8_t* row, Cursor c) {
  const std::uint32_t width = width_;
  RowChanges changes(coding_, width);
  // The cursor moves on by two after a pass, by one after a vertical code
  // (back after a left one) and, once the row has a change of its own, on
  // past a0. Before that a0 stands before the row's first pixel, and a pass
  // can leave b1 at a0 itself.
  ReferenceCursor b(reference_.data() + kLead);
  std::uint32_t a0 = 0;
  while (a0 < width) {
    // The end marks stop the search: every change lies before the width,
    // and so does a0.
    if (changes.count() > 0) b.passBeyond(a0);
    const bool black = b.a0Black();
    std::uint32_t b1 = b.b1(), b2 = b.b2();
    const ModeEntry& m = kModes[c.peek(7)];
    if (m.mode == Mode::kNone || m.mode == Mode::kExtension) break;
    if (!take(bits_, in, c, m.length)) break;
    if (m.mode == Mode::kVertical) {
      // Wraps past the width when b1 + delta would be negative. Outside
      // a0 to the width (one unsigned comparison) it is no real row.
      std::uint32_t a1 = b1 + static_cast<std::uint32_t>(static_cast<std::int32_t>(m.delta));
      if (a1 - a0 > width - a0) break;
      if (black) PaintBlack(row, a0, a1);
      if (a1 < width && !changes.add(a1)) break;
      a0 = a1;
      b.step(m.step);
    } else if (m.mode == Mode::kPass) {
      if (black) PaintBlack(row, a0, b2);
      a0 = b2;
      b.step(2);
    } else {
      int r1 = readRun(bits_, in, c, black, width);
      int r2 = r1 < 0 ? -1 : readRun(bits_, in, c, !black, width);
      if (r2 < 0) break;
      std::uint32_t a1 = std::min(width, a0 + static_cast<std::uint32_t>(r1));
      std::uint32_t a2 = std::min(width, a1 + static_cast<std::uint32_t>(r2));
      PaintBlack(row, black ? a0 : a1, black ? a1 : a2);
      if (a1 < width && !changes.add(a1)) break;
      if (a2 < width && !changes.add(a2)) break;
      a0 = a2;
    }
  }
  bits_.pos = c.pos;
  return changes.count();
}

bool CcittDecoder::decodeRow(ByteInput& in, std::uint8_t* row) {
  fillWhite(row, (width_ + 7) / 8);
  Cursor c = bits_.cursor();
  if (c.pos > c.guard) refill(bits_, in, c);
  bool twoD = scheme_ == Scheme::kGroup4;
  switch (scheme_) {
    case Scheme::kModifiedHuffman:
      // Rows start on a byte; an EOL there is skipped as in Group 3.
      take(bits_, in, c, -c.pos & 7);
      skipEol(in, c);
      break;
    case Scheme::kGroup3: skipEol(in, c); break;
    case Scheme::kGroup3TwoD:
      // After an EOL a tag bit tells a one-dimensional row (1) from a two-dimensional one.
      if (skipEol(in, c)) {
        twoD = c.peek(1) == 0;
        take(bits_, in, c, 1);
      } else {
        twoD = true;
      }
      break;
    case Scheme::kGroup4: break;
  }
  bits_.pos = c.pos;
  if (c.pos > bits_.real) return false;
  finishRow(twoD ? decode2D(in, row, c) : decode1D(in, row, c));
  return bits_.pos <= bits_.real;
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
