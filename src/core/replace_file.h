// Replacing a file's content so that a failure never costs the old one: the
// new bytes go to a temporary file of their own beside the target and take
// its place, with its attributes, only once they are complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/handles.h"

namespace kova {

// Writes all `n` bytes to `file`, in as many calls as it takes; false when
// the system stops taking them (a full disk, an error).
bool WriteWhole(HANDLE file, const void* data, std::size_t n);

// A replacement in progress. The constructor makes the temporary (empty,
// beside the target); a writer fills it by its name and closes it; commit()
// puts it in the target's place. The temporary is removed whatever happens,
// and a failure leaves the target exactly as it was.
class FileReplacement {
 public:
  explicit FileReplacement(const char* target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when no temporary could be made (no folder, no such target path).
  explicit operator bool() const { return !temporary_.empty(); }
  // The file the writer fills.
  const std::string& temporary() const { return temporary_; }
  // The temporary opened for writing, empty; no handle when it cannot be.
  FileHandle openTemporary() const;
  // Puts the complete temporary in the target's place; a missing target is
  // created. The target keeps its attributes; a read-only one is refused.
  // Where only other programs' sharing refuses the move (a reader that
  // lets others write but not delete), the new bytes are written into the
  // target in place, the old ones staying whole when that fails.
  bool commit();

 private:
  std::string target_;  // the full path
  std::string temporary_;
};

// Replaces the content of `target` by `bytes` as above.
bool ReplaceFileBytes(const char* target, std::span<const std::uint8_t> bytes);

}  // namespace kova
