// File and memory reads for the probes.
#include "codecs/info/probe_source.h"

#include <windows.h>

namespace kova::info {

namespace {
// Opens a file or wraps a buffer once, then serves reads at absolute offsets checked against the
// size taken at the start. A failed opening yields a source that refuses every read, and a
// non-null buffer_ tells memory from file. File reads set their own position, so probes can run in
// any order.
constexpr std::uint64_t kMacBinaryPrefix = 128;
}

ProbeSource ProbeSource::file(const char* path) {
  ProbeSource s;
  if (path == nullptr) return s;
  // Sharing only for reading keeps other programs from opening the file for writing, so size_
  // stays valid.
  s.file_ = FileHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!s.file_ || !GetFileSizeEx(s.file_.get(), &size)) return s;
  s.size_ = static_cast<std::uint64_t>(size.QuadPart);
  s.ok_ = true;
  return s;
}

ProbeSource ProbeSource::memory(const char* buffer, std::int32_t size) {
  ProbeSource s;
  if (buffer == nullptr || size < 0) return s;
  s.buffer_ = reinterpret_cast<const std::uint8_t*>(buffer);
  s.size_ = static_cast<std::uint64_t>(size);
  s.ok_ = true;
  return s;
}

bool ProbeSource::read(std::uint64_t offset, void* out, std::size_t n) const {
  // Subtracting avoids the overflow that offset + n could have: with size 100 and offset 96, a
  // read of 8 fails because 8 > 4.
  if (!ok_ || offset > size_ || n > size_ - offset) return false;
  if (n == 0) return true;
  if (buffer_ != nullptr) {
    std::memcpy(out, buffer_ + offset, n);
    return true;
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN)) return false;
  DWORD got = 0;
  return ReadFile(file_.get(), out, static_cast<DWORD>(n), &got, nullptr) && got == n;
}

std::span<const std::uint8_t> ProbeSource::rest(std::uint64_t offset,
                                                std::vector<std::uint8_t>& storage) const {
  if (!ok_ || offset > size_) return {};
  if (buffer_ != nullptr) return {buffer_ + offset, static_cast<std::size_t>(size_ - offset)};
  // The limit keeps the length within the DWORD that ReadFile takes.
  if (size_ - offset > 0x7FFFFFFF) return {};
  storage.resize(static_cast<std::size_t>(size_ - offset));
  if (!read(offset, storage.data(), storage.size())) return {};
  return storage;
}

std::uint64_t ProbeSource::start() const {
  std::uint8_t first = 1;
  return read(0, &first, 1) && first == 0 ? kMacBinaryPrefix : 0;
}

}  // namespace kova::info
