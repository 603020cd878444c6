// PackBits rows. Headers 0 to 127 copy n + 1 bytes, -1 to -127 repeat the
// next byte 1 - n times, -128 is no operation.
#include "tiff/coders/packbits.h"

#include <cstring>

namespace kova::tiff {

RowResult PackBitsDecodeRow(ByteInput& in, std::uint8_t* row, std::size_t n) {
  std::size_t pos = 0;
  while (pos < n) {
    int h = in.next();
    if (h < 0) return RowResult::kShort;
    auto header = static_cast<std::int8_t>(h);
    if (header >= 0) {
      std::size_t count = std::size_t(header) + 1;
      if (count > n - pos) return RowResult::kCorrupt;
      if (in.take(row + pos, count) < count) return RowResult::kShort;
      pos += count;
    } else if (header != -128) {
      std::size_t count = std::size_t(1 - header);
      if (count > n - pos) return RowResult::kCorrupt;
      int b = in.next();
      if (b < 0) return RowResult::kShort;
      std::memset(row + pos, b, count);
      pos += count;
    }
  }
  return RowResult::kOk;
}

void PackBitsEncodeRow(const std::uint8_t* row, std::size_t n, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kBlock = 128;
  std::size_t i = 0;
  while (i < n) {
    // Literals run up to the first of two equal bytes.
    std::size_t start = i;
    while (i < n && !(i + 1 < n && row[i] == row[i + 1])) ++i;
    for (std::size_t at = start; at < i;) {
      std::size_t k = std::min(kBlock, i - at);
      out.push_back(static_cast<std::uint8_t>(k - 1));
      out.insert(out.end(), row + at, row + at + k);
      at += k;
    }
    if (i >= n) break;
    std::size_t run = i;
    while (run < n && row[run] == row[i]) ++run;
    std::size_t length = run - i;
    while (length > 0) {
      std::size_t k = std::min(kBlock, length);
      if (k == 1) {  // a single byte left after full blocks is a literal
        out.push_back(0);
      } else {
        out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(k)));
      }
      out.push_back(row[i]);
      length -= k;
    }
    i = run;
  }
}

}  // namespace kova::tiff
