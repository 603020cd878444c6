// The packed DIB: one movable global block holding a BITMAPINFOHEADER, its
// colour table and bottom-up rows padded to 32-bit words. DibView is the one
// checked way to look inside such a block; the makers below are the only
// places that lay one out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/handles.h"

namespace kova {

constexpr std::int32_t kDefaultResolution = 2953;  // pixels per metre, 75 dpi

// Bytes in one row of `width` pixels at `bits`, padded to whole 32-bit words.
constexpr std::uint64_t DibStride(std::uint64_t width, unsigned bits) {
  return (width * bits + 31) / 32 * 4;
}

// A DIB's colour count: biClrUsed, else the full table up to 8 bits, else
// none.
int DibColorCount(const BITMAPINFOHEADER* header);

// A checked view of a locked DIB. It is valid only when the header can be
// read, describes a depth of 1, 2, 4, 8, 16, 24 or 32 bits (2 only as a BMP
// file stores it, which nothing converts), and the block holds
// the header, the colour table and every row (in 64-bit arithmetic, so no
// size wraps). Pixels always follow the colour table, whatever the depth.
class DibView {
 public:
  DibView() = default;
  // `blockBytes` is the size of the memory that `base` starts.
  DibView(void* base, std::size_t blockBytes);
  // A locked pointer into a global block: the block's size is looked up.
  static DibView ofLocked(void* base);
  // Any pointer to a DIB: bounded by the global block it starts, or else by
  // what its header says it takes (a DIB in a caller's own memory).
  static DibView ofPointer(void* base);

  bool valid() const { return header_ != nullptr; }
  explicit operator bool() const { return valid(); }

  BITMAPINFOHEADER& header() const { return *header_; }
  int width() const { return width_; }
  int height() const { return height_; }  // always positive
  int bits() const { return bits_; }
  bool topDown() const { return topDown_; }
  bool compressed() const { return header_->biCompression != BI_RGB; }
  std::size_t stride() const { return stride_; }
  std::size_t blockBytes() const { return blockBytes_; }
  std::size_t pixelOffset() const { return pixelOffset_; }
  // Bytes of pixel data the block holds after the table (all of it for RLE).
  std::size_t pixelBytes() const { return blockBytes_ - pixelOffset_; }

  int colorCount() const { return colorCount_; }
  std::span<RGBQUAD> colors() const { return {table_, static_cast<std::size_t>(colorCount_)}; }
  // Entry `index` of the table; black for an index beyond it.
  RGBQUAD color(unsigned index) const {
    return index < static_cast<unsigned>(colorCount_) ? table_[index] : RGBQUAD{0, 0, 0, 0};
  }

  std::uint8_t* pixels() const { return pixels_; }
  // Row `y` as stored (0 is the first row in the block).
  std::uint8_t* storedRow(int y) const { return pixels_ + static_cast<std::size_t>(y) * stride_; }
  // Row `y` counted from the bottom of the picture, whichever way it is stored.
  std::uint8_t* row(int y) const { return storedRow(topDown_ ? height_ - 1 - y : y); }

 private:
  BITMAPINFOHEADER* header_ = nullptr;
  RGBQUAD* table_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  std::size_t blockBytes_ = 0;
  std::size_t pixelOffset_ = 0;
  std::size_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bits_ = 0;
  int colorCount_ = 0;
  bool topDown_ = false;
};

// How many rows from row `y` of `v` on, row `y` included, begin with the
// same `bytes` bytes: a run of equal rows, which the colour reductions count
// once with its length as the weight.
inline int EqualRowsFrom(const DibView& v, int y, std::size_t bytes) {
  int n = 1;
  while (y + n < v.height() && std::memcmp(v.row(y + n), v.row(y), bytes) == 0) ++n;
  return n;
}

// Stores palette index `v` as pixel `x` of a row of 4 or 8 bits (the even
// pixel in the high nibble), leaving the row's other pixels as they are.
inline void PutIndex(std::uint8_t* row, int x, int bits, unsigned v) {
  if (bits == 8)
    row[x] = std::uint8_t(v);
  else if ((x & 1) == 0)
    row[x >> 1] = std::uint8_t((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
  else
    row[x >> 1] = std::uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
}

// The conversions' shortcut for flat pictures: a row that starts from the
// bytes the row before started from comes out as that row did, so its result
// is copied instead of made again. Where the conversion diffuses errors into
// the row below, that holds only when the row below came alike from the
// source too; the row below is then left as the row before left this one.
class RepeatedRows {
 public:
  // `bytes`: how much of a row the conversion reads.
  explicit RepeatedRows(std::size_t bytes) : before_(bytes), nextBefore_(bytes) {}

  // Asked before each row, in the order the rows are converted; `next` is
  // the row below that the diffusion writes into (null without diffusion,
  // and for the last row). True when the caller is to copy the result of the
  // row before; otherwise the caller converts the row.
  bool repeats(const std::uint8_t* row, std::uint8_t* next) {
    const std::size_t n = before_.size();
    if (kept_ && std::memcmp(row, before_.data(), n) == 0 &&
        (next == nullptr || std::memcmp(next, nextBefore_.data(), n) == 0)) {
      if (next != nullptr) std::memcpy(next, before_.data(), n);
      return true;
    }
    std::memcpy(before_.data(), row, n);
    if (next != nullptr) std::memcpy(nextBefore_.data(), next, n);
    kept_ = true;
    return false;
  }

 private:
  std::vector<std::uint8_t> before_, nextBefore_;
  bool kept_ = false;
};

// A view of a DIB handle that keeps the block locked while it lives.
class LockedDib {
 public:
  explicit LockedDib(HGLOBAL h) : lock_(h), view_(lock_.get(), lock_.size()) {}
  const DibView& view() const { return view_; }
  const DibView* operator->() const { return &view_; }
  explicit operator bool() const { return view_.valid(); }

 private:
  GlobalLockGuard lock_;
  DibView view_;
};

// The handle of the global block that a locked pointer points into.
inline HGLOBAL HandleOfLocked(const void* p) { return p ? GlobalHandle(p) : nullptr; }

// The bytes that `dib` may be read through: the size of the global block it
// starts, or else the bytes its header says the DIB takes (0 for no header).
std::size_t DibBytesAt(const void* dib);

// Header of a new DIB as the library's makers fill it.
BITMAPINFOHEADER MakeDibHeader(int width, int height, int bits);

// A new zeroed DIB of width x height at `bits` rounded up to 1, 4, 8 or 24
// (above 24: 4), with room for the full table; the table is left zero.
HGLOBAL CreateEmptyDib(unsigned width, int height, short bits);
// A new zeroed DIB for `colours` colours: 4 bits up to 16, 8 up to 256,
// 24 beyond; 72 bytes of slack after the header, biClrUsed 0.
HGLOBAL NewPaletteDib(int colours, int width, int height);
// A new DIB with a checked size: header, `colours` table entries (biClrUsed
// set to it) and zeroed rows. Empty when the size overflows or memory runs out.
GlobalMem AllocDib(int width, int height, int bits, int colours);
// The DIB of a picture 0 pixels wide or high: its header and `table`, no rows.
GlobalMem AllocPixellessDib(int width, int height, int bits, std::span<const RGBQUAD> table);

short DibBitCount(HGLOBAL dib);
// Every reader passes each freshly decoded DIB through here once.
void DibDecodedHook(HGLOBAL dib);

}  // namespace kova
