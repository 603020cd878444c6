// The one layer every byte of the TIFF codec passes through: open, read,
// seek, write and truncate over a Win32 file or, in memory mode, over the
// TTIF object's growable global block, so that the reader, the writer, the
// page operations and the tags run unchanged on files and on memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/handles.h"
#include "tiff/ifd.h"
#include "tiff/ttif.h"

namespace kova::tiff {

class TiffFile final : public TiffSource {
 public:
  enum Access : unsigned { kRead = 0, kWrite = 1, kReadWrite = 2 };
  static constexpr unsigned kDeleteFirst = 0x1000;

  // Opens `name` (or the object's block in memory mode). Reading never
  // creates a file; writing creates it when missing. Empty on failure.
  static std::optional<TiffFile> TiffFileOpen(TTIF& object, const char* name, unsigned flags);

  TiffFile(TiffFile&&) noexcept = default;
  TiffFile& operator=(TiffFile&&) noexcept = default;
  ~TiffFile() = default;

  // The bytes moved; fewer than asked means the end was reached or an error.
  std::uint32_t read(void* buffer, std::uint32_t count);
  std::uint32_t write(const void* buffer, std::uint32_t count);
  // Reads or writes all of `count` bytes at `offset`, or fails.
  bool readAt(std::uint64_t offset, void* buffer, std::uint32_t count) override;
  bool writeAt(std::uint64_t offset, const void* buffer, std::uint32_t count);
  // In memory mode: the next `count` bytes where they lie, the position
  // moved past them; null when fewer are there, and always in file mode.
  const std::uint8_t* view(std::uint32_t count);
  // In memory mode: all bytes from the position on, where they lie; the
  // position moves to the end. Empty in file mode.
  std::span<const std::uint8_t> rest();
  bool inMemory() const { return memory_ != nullptr; }
  bool seek(std::uint64_t offset);
  bool seekEnd();
  std::uint64_t tell();
  // The bytes that can be read: the file's size, or in memory mode the
  // block's capacity, whatever size the caller gave.
  std::uint64_t size() override;
  // Where the TIFF data end: the file's size, or the block's data size.
  std::uint64_t dataEnd();
  // Cuts the file or the block's data back to `bytes`.
  bool truncate(std::uint64_t bytes);

 private:
  TiffFile() = default;
  // A file opened for reading that nobody may write meanwhile is read
  // through a view of it: the walks' many small reads then cost no call.
  struct View {
    View() = default;
    View(View&& o) noexcept
        : bytes(std::exchange(o.bytes, nullptr)), size(o.size), position(o.position) {}
    View& operator=(View&& o) noexcept {
      std::swap(bytes, o.bytes);
      size = o.size;
      position = o.position;
      return *this;
    }
    ~View() {
      if (bytes != nullptr) UnmapViewOfFile(bytes);
    }
    const std::uint8_t* bytes = nullptr;
    std::uint64_t size = 0, position = 0;
  };
  void mapForReading();
  FileHandle file_;
  View view_;
  MemoryBlock* memory_ = nullptr;
  TTIF* object_ = nullptr;
};

// The file-exists test: the file is there, or in memory mode the block holds data.
bool TargetExists(TTIF& object, const char* name);

}  // namespace kova::tiff
