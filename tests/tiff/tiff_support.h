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

namespace kova::test {
// As ExpectPeerReads, for page `page` of a TIFF: libtiff's tools must decode
// it to exactly the colours of `picture`.
void ExpectLibtiffReads(const std::string& path, int page, const Dib& picture);
}  // namespace kova::test

#include <map>

namespace kova::test {
// The entries of IFD number `ifd` of a TIFF (deleted or not), values widened.
struct TagValue {
  int type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint32_t> values;  // SHORT, LONG, RATIONAL halves; ASCII bytes
  std::uint32_t field = 0;            // the raw value or offset field
};
std::map<int, TagValue> TagsOf(const std::vector<std::uint8_t>& file, int ifd = 0);
// IFD offsets of the chain in order.
std::vector<std::uint32_t> IfdOffsets(const std::vector<std::uint8_t>& file);
// A 1-bit DIB of random pixels, black and white.
Dib NoiseDib1(int width, int height, unsigned seed);
}  // namespace kova::test
