// Files through Win32 handles, memory through the object's block. File
// transfers go in chunks of 32 KB; the block grows in 256 KB steps.
#include "tiff/tiff_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kova::tiff {

namespace {
constexpr std::uint32_t kFileChunk = 32768;
// Larger files are read in chunks: a view must leave room in a 32-bit
// process's address space.
constexpr LONGLONG kLargestView = 256ll << 20;
}  // namespace

// An object in memory takes precedence and the name is then ignored. The result keeps pointers to
// the object and its block, so the object must outlive it.
std::optional<TiffFile> TiffFile::TiffFileOpen(TTIF& object, const char* name, unsigned flags) {
  TiffFile f;
  f.object_ = &object;
  if (object.inMemory()) {
    f.memory_ = &object.memory();
    f.memory_->position = 0;
    // Only the data length is reset; the block keeps its capacity and its old bytes.
    if (flags & kDeleteFirst) f.memory_->dataSize = 0;
    return f;
  }
  if (name == nullptr || *name == 0) return std::nullopt;
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  // Both writing modes create a missing file, so a caller that must not do so checks TargetExists
  // first, as the tag functions do.
  if (flags & kReadWrite) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (flags & kWrite) {
    access = GENERIC_WRITE;
    share = FILE_SHARE_WRITE;
    disposition = OPEN_ALWAYS;
  }
  if (flags & kDeleteFirst) disposition = CREATE_ALWAYS;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  f.file_ = FileHandle(
      CreateFileA(name, access, share, &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only read-only handles get a view: write() goes to the handle and knows nothing of the view's
  // separate position.
  if (f.file_ && access == GENERIC_READ) f.mapForReading();
  // The first try shares reading only, which fails while another handle has write access. This
  // handle gets no view and is read through ReadFile.
  if (!f.file_ && access == GENERIC_READ) {
    // Another program may hold it open for writing.
    f.file_ = FileHandle(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!f.file_) return std::nullopt;
  return f;
}

// Every early return leaves view_.bytes null, and that sends later calls to the file handle
// instead. An empty file must be turned away because Windows cannot map one.
void TiffFile::mapForReading() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kLargestView)
    return;
  HANDLE mapping = CreateFileMappingA(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return;
  view_.bytes = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  CloseHandle(mapping);  // the view keeps the mapping
  view_.size = view_.bytes != nullptr ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  view_.position = 0;
}

// Returns the bytes delivered, which may be fewer than asked: with 100 bytes mapped and the
// position at 90, a request for 20 gives 10 and leaves the position at 100.
std::uint32_t TiffFile::read(void* buffer, std::uint32_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (view_.bytes != nullptr) {
    // seek() accepts an offset past the end of a view, so the position is clamped first; otherwise
    // the subtraction below would wrap to a huge length.
    std::uint64_t at = std::min(view_.position, view_.size);
    auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, view_.size - at));
    std::memcpy(out, view_.bytes + at, n);
    view_.position = at + n;
    return n;
  }
  if (memory_ != nullptr) {
    MemoryBlock& m = *memory_;
    // Bounded by the block, not by the TIFF bytes the caller said it holds.
    if (m.base == nullptr || m.position >= m.capacity) return 0;
    std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::size_t>(count, m.capacity - m.position));
    std::memcpy(out, m.base + m.position, n);
    m.position += n;
    return n;
  }
  std::uint32_t done = 0;
  while (done < count) {
    DWORD chunk = std::min(count - done, kFileChunk), got = 0;
    if (!ReadFile(file_.get(), out + done, chunk, &got, nullptr)) break;
    done += got;
    // A short transfer means the end of the file, so what has arrived is returned.
    if (got < chunk) break;
  }
  return done;
}

std::uint32_t TiffFile::write(const void* buffer, std::uint32_t count) {
  auto* in = static_cast<const std::uint8_t*>(buffer);
  if (memory_ != nullptr) {
    MemoryBlock& m = *memory_;
    if (m.base == nullptr) return 0;
    std::size_t end = m.position + count;
    // The wrap test must come before grow(): with a 32-bit size_t, position 0xFFFFFFF0 plus 0x20
    // would give 0x10. The base is read only after grow(), through the reference, so a changed
    // address is picked up.
    if (end < m.position || !object_->grow(m.position, count)) return 0;
    std::memcpy(m.base + m.position, in, count);
    m.position = end;
    // Overwriting bytes in the middle must not shorten the data, hence the maximum.
    m.dataSize = std::max(m.dataSize, end);
    return count;
  }
  std::uint32_t done = 0;
  while (done < count) {
    // 70000 bytes go out as 32768, 32768 and 4464.
    DWORD chunk = std::min(count - done, kFileChunk), put = 0;
    if (!WriteFile(file_.get(), in + done, chunk, &put, nullptr)) break;
    done += put;
    if (put < chunk) break;
  }
  return done;
}

// Hands out a pointer into the block without copying, and moves the position only on success. It
// is usable only while the block stays in place; for files the result is null and the caller has
// to use read().
const std::uint8_t* TiffFile::view(std::uint32_t count) {
  if (memory_ == nullptr) return nullptr;
  MemoryBlock& m = *memory_;
  // The position is compared first so that the capacity minus the position cannot wrap.
  if (m.base == nullptr || m.position > m.capacity || count > m.capacity - m.position)
    return nullptr;
  const std::uint8_t* at = m.base + m.position;
  m.position += count;
  return at;
}

// Runs to the block's capacity, so it can include bytes beyond dataSize. Files give an empty span.
std::span<const std::uint8_t> TiffFile::rest() {
  if (memory_ == nullptr) return {};
  MemoryBlock& m = *memory_;
  if (m.base == nullptr || m.position >= m.capacity) return {};
  std::span<const std::uint8_t> left(m.base + m.position, m.capacity - m.position);
  m.position = m.capacity;
  return left;
}

bool TiffFile::seek(std::uint64_t offset) {
  if (memory_ != nullptr) {
    // Any 32-bit offset, as a file takes it: reads past the block give nothing.
    if (offset > std::numeric_limits<std::uint32_t>::max()) return false;
    memory_->position = static_cast<std::size_t>(offset);
    return true;
  }
  if (view_.bytes != nullptr) {
    view_.position = offset;
    return true;
  }
  LARGE_INTEGER d;
  d.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file_.get(), d, nullptr, FILE_BEGIN) != 0;
}

// Appending starts after the last byte of data, which in memory may lie well before the end of the
// block.
bool TiffFile::seekEnd() { return seek(dataEnd()); }

std::uint64_t TiffFile::tell() {
  if (memory_ != nullptr) return memory_->position;
  if (view_.bytes != nullptr) return view_.position;
  LARGE_INTEGER zero{}, at{};
  SetFilePointerEx(file_.get(), zero, &at, FILE_CURRENT);
  return static_cast<std::uint64_t>(at.QuadPart);
}

// For memory this is the capacity, the same bound read() uses, and not the data length that
// dataEnd() reports.
std::uint64_t TiffFile::size() {
  if (memory_ != nullptr) return memory_->capacity;
  return dataEnd();
}

std::uint64_t TiffFile::dataEnd() {
  if (memory_ != nullptr) return memory_->dataSize;
  if (view_.bytes != nullptr) return view_.size;
  LARGE_INTEGER s{};
  return GetFileSizeEx(file_.get(), &s) ? static_cast<std::uint64_t>(s.QuadPart) : 0;
}

// All or nothing for the caller, though a failed call may still have moved the position and filled
// part of the buffer.
bool TiffFile::readAt(std::uint64_t offset, void* buffer, std::uint32_t count) {
  return seek(offset) && read(buffer, count) == count;
}

bool TiffFile::writeAt(std::uint64_t offset, const void* buffer, std::uint32_t count) {
  return seek(offset) && write(buffer, count) == count;
}

bool TiffFile::truncate(std::uint64_t bytes) {
  if (memory_ != nullptr) {
    // Reads are bounded by the capacity, so the dropped tail would still be readable if it were
    // not cleared: cutting 1000 bytes to 600 zeroes 400.
    if (bytes < memory_->dataSize && memory_->base != nullptr)
      std::memset(memory_->base + bytes, 0, memory_->dataSize - static_cast<std::size_t>(bytes));
    memory_->dataSize = std::min<std::size_t>(memory_->dataSize, static_cast<std::size_t>(bytes));
    return true;
  }
  // SetEndOfFile cuts at the current position, so the seek has to come first. Unlike the memory
  // branch, this also lengthens a file that is shorter than the given size.
  return seek(bytes) && SetEndOfFile(file_.get()) != 0;
}

bool TargetExists(TTIF& object, const char* name) {
  if (object.inMemory()) return object.memoryHasData();
  return name != nullptr && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kova::tiff
