// Where codecs get their bytes from and put them to. A source is the whole
// input in memory (a file is read in once); a sink is a file, written only
// once encoding has succeeded, or a caller's fixed buffer through TMemAccess.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "core/handles.h"
#include "core/mem_access.h"
#include "core/replace_file.h"
#include "core/status.h"

namespace kova {

using Bytes = std::span<const std::uint8_t>;

// Reads a whole file. Empty when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const char* path);
// Reads at most the first `limit` bytes of a file (fewer when it is shorter).
std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const char* path, std::size_t limit);

// Little- and big-endian fields of file data.
inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}
inline void putLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
  putLe16(p, v);
  putLe16(p + 2, v >> 16);
}

// A source read in pieces: a caller's buffer as it stands, or a file read
// through a buffer of its own, so that a reader holds little of the file
// beside the picture it makes. Reads past the end give fewer bytes.
class InputStream {
 public:
  static InputStream memory(Bytes data) { return InputStream(data); }
  // Empty when the file cannot be opened or is larger than 2 GB.
  static std::optional<InputStream> file(const char* path);

  std::size_t size() const { return size_; }
  std::size_t tell() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  // Moves to `offset`; false (and no move) beyond the end.
  bool seek(std::size_t offset) {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
  }
  // Copies up to `n` bytes; returns how many there were.
  std::size_t read(void* out, std::size_t n);
  // The same from `offset` on, leaving the position where it was.
  std::size_t readAt(std::size_t offset, void* out, std::size_t n);
  void skip(std::size_t n) { pos_ += n < remaining() ? n : remaining(); }
  // The next byte, or -1 at the end.
  int byte() {
    if (pos_ >= size_) return -1;
    if (!file_) return memory_[pos_++];
    if (pos_ < bufferAt_ || pos_ >= bufferAt_ + bufferBytes_) fillAt(pos_);
    if (pos_ >= bufferAt_ + bufferBytes_) return -1;
    return buffer_[pos_++ - bufferAt_];
  }

 private:
  explicit InputStream(Bytes data) : memory_(data), size_(data.size()) {}
  InputStream(FileHandle file, std::size_t size);
  // Reads the piece of the file that starts at `offset` into the buffer.
  void fillAt(std::size_t offset);

  Bytes memory_;
  FileHandle file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t bufferAt_ = 0, bufferBytes_ = 0;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

// A bounds-checked cursor over a source: bytes in memory, or an
// InputStream read in pieces (then rest() and all() give nothing, and what
// take() gives lasts until the next take()). Reads past the end give zeros
// and set `truncated`, so a decoder checks once where it matters.
class ByteReader {
 public:
  explicit ByteReader(Bytes data) : data_(data) {}
  explicit ByteReader(InputStream& in) : stream_(&in) {}
  std::size_t size() const { return stream_ ? stream_->size() : data_.size(); }
  std::size_t tell() const { return stream_ ? stream_->tell() : pos_; }
  std::size_t remaining() const { return size() - tell(); }
  bool atEnd() const { return tell() >= size(); }
  bool truncated() const { return truncated_; }
  // Moves to `offset`; false (and no move) beyond the end.
  bool seek(std::size_t offset) {
    if (offset > size()) return false;
    if (stream_) return stream_->seek(offset);
    pos_ = offset;
    return true;
  }
  void skip(std::size_t n) {
    if (n > remaining()) {
      truncated_ = true;
      n = remaining();
    }
    if (stream_)
      stream_->skip(n);
    else
      pos_ += n;
  }
  int byte() {
    if (stream_) {
      int b = stream_->byte();
      if (b < 0) truncated_ = true;
      return b;
    }
    if (pos_ >= data_.size()) {
      truncated_ = true;
      return -1;
    }
    return data_[pos_++];
  }
  // Copies up to `n` bytes; returns how many there were.
  std::size_t read(void* out, std::size_t n) {
    std::size_t k = 0;
    if (stream_) {
      k = stream_->read(out, n);
    } else {
      k = n < remaining() ? n : remaining();
      if (k > 0) std::memcpy(out, data_.data() + pos_, k);
      pos_ += k;
    }
    if (k < n) truncated_ = true;
    return k;
  }
  // The next `n` bytes, or an empty span (and no move) when fewer remain.
  Bytes take(std::size_t n) {
    if (n > remaining()) {
      truncated_ = true;
      return {};
    }
    if (stream_) {
      taken_.resize(n);
      stream_->read(taken_.data(), n);
      return taken_;
    }
    Bytes s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  std::uint16_t u16le() { return le16(field<2>().b); }
  std::uint32_t u32le() { return le32(field<4>().b); }
  std::uint16_t u16be() { return be16(field<2>().b); }
  std::uint32_t u32be() { return be32(field<4>().b); }
  Bytes rest() const { return stream_ ? Bytes() : data_.subspan(pos_); }
  Bytes all() const { return stream_ ? Bytes() : data_; }

 private:
  template <std::size_t N>
  struct Field {
    std::uint8_t b[N] = {};
  };
  template <std::size_t N>
  Field<N> field() {
    Field<N> f;
    read(f.b, N);
    return f;
  }
  Bytes data_;
  InputStream* stream_ = nullptr;
  std::vector<std::uint8_t> taken_;
  std::size_t pos_ = 0;
  bool truncated_ = false;
};

// The bytes of a file not yet written: held in memory up to a few MB, and
// beyond that written on into the temporary that will take the target's
// place (core/replace_file.h), so that a writer needs little memory beside
// its picture and the bytes reach the disk once.
class FileSpool {
 public:
  explicit FileSpool(const char* target) : target_(target) {}
  FileSpool(FileSpool&&) noexcept = default;
  FileSpool& operator=(FileSpool&&) = delete;
  FileSpool(const FileSpool&) = delete;
  FileSpool& operator=(const FileSpool&) = delete;
  ~FileSpool();

  // False when the bytes cannot be kept (no memory; the temporary could
  // not be made or written).
  bool append(const void* data, std::size_t n);
  std::size_t size() const { return spilled_ + memory_.size(); }
  // True once a failure was that the temporary could not be made.
  bool notCreated() const { return notCreated_; }
  // Writes what is held and puts the temporary in the target's place
  // (KOVA_E_CREATE_OUTPUT when it cannot be made or cannot take the
  // target's place, KOVA_E_WRITE when not all of it reached the disk).
  Status commit();

 private:
  static constexpr std::size_t kPieceBytes = std::size_t(4) << 20;
  bool open();
  bool spill();

  const char* target_;
  std::vector<std::uint8_t> memory_;
  std::unique_ptr<FileReplacement> replacement_;
  FileHandle temp_;
  std::size_t spilled_ = 0;
  bool notCreated_ = false;
};

// An output: a file, made or replaced only when `finish` succeeds, or a
// fixed buffer.
class ByteSink {
 public:
  static ByteSink file(const char* path) { return ByteSink(path); }
  static ByteSink memory(char* buffer, std::int32_t capacity) { return ByteSink(buffer, capacity); }

  // False once any write has been cut short; later writes are dropped.
  bool write(const void* data, std::size_t n);
  bool put(std::uint8_t b) { return write(&b, 1); }
  bool ok() const { return ok_; }
  std::size_t written() const { return mem_ ? std::size_t(mem_->WrittenSize()) : file_.size(); }

  // Writes the file through a temporary that replaces the target only when
  // complete (KOVA_E_CREATE_OUTPUT when it cannot be made or cannot take the
  // target's place, KOVA_E_WRITE when not all of it reached the disk; a
  // failure leaves an old file as it was and no temporary) or, for memory,
  // tells whether everything fitted (KOVA_E_WRITE when not).
  Status finish();

 private:
  explicit ByteSink(const char* path) : file_(path) {}
  ByteSink(char* buffer, std::int32_t capacity) : mem_(std::in_place, buffer, capacity) {}

  FileSpool file_{nullptr};
  std::optional<TMemAccess> mem_;
  bool ok_ = true;
};

}  // namespace kova
