// What the TIFF tests share: pixel comparison with a tolerance, raw TIFF
// bytes built by hand for the cases no tool writes, and little readers of
// the files we write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/dib_builder.h"

namespace kova::test {

// Compares a DIB with raw RGB (top row first), each component within `tolerance`.
void ExpectRgb(const Dib& dib, const std::vector<std::uint8_t>& rgb, const std::string& what,
               int tolerance = 0);
// The pictures are the same, pixel for pixel (through their colour tables).
void ExpectSamePicture(const Dib& a, const Dib& b, const std::string& what);

// A locked copy of `bytes` in a new global block (the stream exports' input).
class LockedBlock {
 public:
  explicit LockedBlock(const std::vector<std::uint8_t>& bytes);
  ~LockedBlock();
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  void* get() const { return p_; }
  int size() const { return size_; }

 private:
  HGLOBAL h_;
  void* p_;
  int size_;
};

// Builds a little-endian TIFF from entries; values that do not fit in four
// bytes go after the IFD.
struct RawEntry {
  std::uint16_t tag, type;
  std::vector<std::uint32_t> values;  // SHORT and LONG values; for ASCII the bytes
};
std::vector<std::uint8_t> BuildTiff(const std::vector<RawEntry>& entries,
                                    const std::vector<std::uint8_t>& data, bool bigEndian = false);

}  // namespace kova::test
