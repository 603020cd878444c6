// What the GIF readers and writers share: block introducers and labels, the
// signature test, sub-block walking and the interlaced row order (GIF89a
// sections 17-24 and appendix E).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/byte_io.h"

namespace kova::gif {

constexpr int kExtension = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kLabelPlainText = 0x01;
constexpr int kLabelControl = 0xF9;
constexpr int kLabelComment = 0xFE;
constexpr int kLabelApplication = 0xFF;

constexpr std::size_t kHeaderBytes = 13;  // signature and logical screen descriptor
constexpr std::size_t kDescriptorBytes = 9;
constexpr int kTableFlag = 0x80;
constexpr int kInterlaceFlag = 0x40;
constexpr int kMaxSubBlock = 255;
constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;

// "GIF", two decimal digits and a letter: how every version since 87a starts.
inline bool SignatureOk(const std::uint8_t* s) {
  auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  return s[0] == 'G' && s[1] == 'I' && s[2] == 'F' && digit(s[3]) && digit(s[4]) && s[5] >= 'A' &&
         s[5] <= 'z';
}

// Entries of a colour table whose packed size field is `field`.
inline int TableEntries(int field) { return 2 << (field & 7); }

// Skips data sub-blocks up to and including the terminator; false when the
// data end first.
inline bool SkipSubBlocks(ByteReader& in) {
  for (;;) {
    int n = in.byte();
    if (n < 0) return false;
    if (n == 0) return true;
    in.skip(static_cast<std::size_t>(n));
    if (in.truncated()) return false;
  }
}

// The bytes of the data sub-blocks that follow, joined, read a piece at a
// time, so that an image's codes are never held twice. Stops at the
// terminator or where the data end.
class SubBlockReader {
 public:
  explicit SubBlockReader(ByteReader& in) : in_(in) {}
  // Copies up to `room` of the joined bytes to `out`; fewer only at their end.
  std::size_t read(std::uint8_t* out, std::size_t room) {
    std::size_t done = 0;
    while (done < room && !ended_) {
      if (left_ == 0) {
        int n = in_.byte();
        if (n <= 0) {
          ended_ = true;
          break;
        }
        left_ = static_cast<std::size_t>(n);
      }
      std::size_t k = std::min({room - done, left_, in_.remaining()});
      if (k == 0) {  // a sub-block cut off by the end of the data
        in_.skip(left_);
        ended_ = true;
        break;
      }
      in_.read(out + done, k);
      done += k;
      left_ -= k;
    }
    return done;
  }
  // Passes over what was not read, up to and including the terminator.
  void finish() {
    if (ended_) return;
    in_.skip(left_);
    left_ = 0;
    ended_ = true;
    if (!in_.truncated()) SkipSubBlocks(in_);
  }

 private:
  ByteReader& in_;
  std::size_t left_ = 0;  // bytes of the current sub-block not yet read
  bool ended_ = false;
};

// Appends the bytes of the data sub-blocks that follow, up to and including
// the terminator, to `out`; false when the data end first (what was there
// is kept).
inline bool GatherSubBlocks(ByteReader& in, std::vector<std::uint8_t>& out) {
  for (;;) {
    int n = in.byte();
    if (n < 0) return false;
    if (n == 0) return true;
    std::size_t k = std::min<std::size_t>(std::size_t(n), in.remaining());
    std::size_t at = out.size();
    out.resize(at + k);
    in.read(out.data() + at, k);
    in.skip(std::size_t(n) - k);
    if (in.truncated()) return false;
  }
}

// The image rows in the order they are stored: top to bottom, or in the four
// interlace passes (every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1). Passes that start below the picture are passed over, so
// a picture of any height keeps all its rows.
class RowOrder {
 public:
  RowOrder(int height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  // The row that comes now; equal to the height once every row came.
  int current() const { return row_; }
  void advance() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
    if (row_ >= height_) row_ = height_;
  }

 private:
  int height_;
  bool interlaced_;
  int row_ = 0;
  int pass_ = 0;
};

}  // namespace kova::gif
