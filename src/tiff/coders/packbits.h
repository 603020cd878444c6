// PackBits: runs and literals of bytes, one row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tiff/coders/byte_input.h"

namespace kova::tiff {

enum class RowResult { kOk, kShort, kCorrupt };

// Unpacks exactly `n` bytes; a run that would pass the row's end is corrupt.
RowResult PackBitsDecodeRow(ByteInput& in, std::uint8_t* row, std::size_t n);
// Appends the packed form of `n` bytes.
void PackBitsEncode(const std::uint8_t* row, std::size_t n, std::vector<std::uint8_t>& out);

}  // namespace kova::tiff
