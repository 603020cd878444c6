// PackBits rows. Headers 0 to 127 copy n + 1 bytes, -1 to -127 repeat the
// next byte 1 - n times, -128 is no operation.
#include "tiff/coders/packbits.h"

#include <algorithm>
#include <cstring>

#include "tiff/coders/copy_bytes.h"

namespace kova::tiff {

RowResult PackBitsDecodeRow(ByteInput& in, std::uint8_t* row, std::size_t n) {
  constexpr std::size_t kLongestOp = 129;  // a header and 128 literals
  std::size_t pos = 0;
  while (pos < n) {
    // A whole op lies in the window, unless the input ends within it.
    std::span<const std::uint8_t> window = in.window(kLongestOp);
    if (window.empty()) return RowResult::kShort;
    const std::uint8_t* p = window.data();
    const std::uint8_t* const end = p + window.size();
    const bool last = window.size() < kLongestOp;
    RowResult result = RowResult::kOk;
    while (pos < n && (end - p >= static_cast<std::ptrdiff_t>(kLongestOp) || (last && p < end))) {
      auto header = static_cast<std::int8_t>(*p);
      std::size_t left = static_cast<std::size_t>(end - p) - 1;
      if (header >= 0) {
        std::size_t count = std::size_t(header) + 1;
        if (count > n - pos) result = RowResult::kCorrupt;
        if (result == RowResult::kOk && count > left) result = RowResult::kShort;
        if (result != RowResult::kOk) break;
        CopyBytes(p + 1, row + pos, count);
        p += 1 + count;
        pos += count;
      } else if (header != -128) {
        std::size_t count = std::size_t(1 - header);
        if (count > n - pos) result = RowResult::kCorrupt;
        if (result == RowResult::kOk && left == 0) result = RowResult::kShort;
        if (result != RowResult::kOk) break;
        std::memset(row + pos, p[1], count);
        p += 2;
        pos += count;
      } else {
        ++p;
      }
    }
    in.consume(static_cast<std::size_t>(p - window.data()));
    if (result != RowResult::kOk) return result;
    if (last && pos < n) return RowResult::kShort;
  }
  return RowResult::kOk;
}

void PackBitsEncode(const std::uint8_t* row, std::size_t n, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kBlock = 128;
  // The worst case is a lone byte then a pair, again and again: 4 bytes for 3.
  std::size_t at = out.size();
  out.resize(at + n + n / 3 + 2);
  std::uint8_t* o = out.data() + at;
  std::size_t i = 0;
  while (i < n) {
    // Literals run up to the first of two equal bytes.
    std::size_t start = i;
    while (i + 1 < n && row[i] != row[i + 1]) ++i;
    if (i + 1 == n) i = n;
    for (std::size_t from = start; from < i;) {
      std::size_t k = std::min(kBlock, i - from);
      *o++ = static_cast<std::uint8_t>(k - 1);
      std::memcpy(o, row + from, k);
      o += k;
      from += k;
    }
    if (i >= n) break;
    std::size_t run = i;
    while (run < n && row[run] == row[i]) ++run;
    for (std::size_t length = run - i; length > 0;) {
      std::size_t k = std::min(kBlock, length);
      // A single byte left after full blocks is a literal.
      *o++ = k == 1 ? 0 : static_cast<std::uint8_t>(1 - static_cast<int>(k));
      *o++ = row[i];
      length -= k;
    }
    i = run;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace kova::tiff
