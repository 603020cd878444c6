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
  // Calls `probe(bytes, whole)` on the bytes from `offset` on: the buffer
  // itself, or the first piece of a file's, which grows (64 KB, then eight
  // times as much) while `probe` says its answer may depend on where the
  // piece ends (returns false) and the file holds more. `whole` tells that
  // the piece ends where the data do. A header is read without the file.
  template <class Probe>
  void probePieces(std::uint64_t offset, Probe&& probe) const {
    std::vector<std::uint8_t> storage;
    if (buffer_ != nullptr || !ok_ || offset > size_) {
      probe(rest(offset, storage), true);
      return;
    }
    for (std::uint64_t n = kFirstPiece;; n *= 8) {
      std::uint64_t have = size_ - offset;
      bool whole = n >= have;
      if (whole) {
        probe(rest(offset, storage), true);
        return;
      }
      storage.resize(static_cast<std::size_t>(n));
      if (!read(offset, storage.data(), storage.size())) {
        probe(std::span<const std::uint8_t>(), true);
        return;
      }
      if (probe(std::span<const std::uint8_t>(storage), false)) return;
    }
  }

 private:
  ProbeSource() = default;
  static constexpr std::uint64_t kFirstPiece = 64 * 1024;
  FileHandle file_;
  const std::uint8_t* buffer_ = nullptr;
  std::uint64_t size_ = 0;
  bool ok_ = false;
};

}  // namespace kova::info
