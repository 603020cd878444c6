// Where the image-information probes read from: a file, opened once for all
// probes, or a caller's buffer. Probes read only the bytes they need, at
// checked offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/handles.h"

namespace kova::info {

class ProbeSource {
 public:
  // An open file; empty (!ok()) when it cannot be opened.
  static ProbeSource file(const char* path);
  static ProbeSource memory(const char* buffer, std::int32_t size);

  bool ok() const { return ok_; }
  std::uint64_t size() const { return size_; }
  // Exactly `n` bytes at `offset`; false when they are not all there.
  bool read(std::uint64_t offset, void* out, std::size_t n) const;
  // The offset of the image: 128 behind a MacBinary prefix (first byte 0).
  std::uint64_t start() const;
  // Every byte from `offset` on: the buffer itself, or the file read into
  // `storage`. Empty when they cannot be had.
  std::span<const std::uint8_t> rest(std::uint64_t offset,
                                     std::vector<std::uint8_t>& storage) const;

 private:
  ProbeSource() = default;
  FileHandle file_;
  const std::uint8_t* buffer_ = nullptr;
  std::uint64_t size_ = 0;
  bool ok_ = false;
};

}  // namespace kova::info
