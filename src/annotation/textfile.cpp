// Whole-file reads and safe file replacement for containers and stamp files.
#include "annotation/textfile.h"

#include <windows.h>

#include <vector>

#include "core/handles.h"

namespace kova::anno {

namespace {
// A container or stamp file larger than this is not read.
constexpr DWORD kLargestFile = 256u << 20;
}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Another program may hold the file open, also for writing or deleting.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE || high != 0 || size > kLargestFile) return false;
  bytes.assign(size, '\0');
  DWORD read = 0;
  if (size != 0 && (!ReadFile(file.get(), bytes.data(), size, &read, nullptr) || read != size))
    return false;
  return true;
}

namespace {

bool WriteAll(const char* path, const std::string& bytes) {
  FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                        &written, nullptr) &&
                              written == bytes.size());
  return file.close() && ok;
}

// Puts `temporary` in the place of the existing file `target`, which keeps
// its attributes.
bool PutInPlace(const char* temporary, const char* target, DWORD attributes) {
  // A target that another program holds open cannot be replaced: it is left
  // alone before the system's replacement starts (which, failing half way,
  // can leave a file of its own in the folder).
  FileHandle probe(CreateFileA(target, DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe || !probe.close()) return false;
  if (!::ReplaceFileA(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr))
    return false;
  // Not every system's replacement carries the attributes over.
  if (GetFileAttributesA(target) != attributes) SetFileAttributesA(target, attributes);
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
  // The folder is named in full: the replacement works on full paths.
  char full[MAX_PATH] = {};
  char* name = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, &name);
  if (n == 0 || n >= sizeof full || name == nullptr) return false;
  const std::string target = full;
  const std::string folder = target.substr(0, static_cast<std::size_t>(name - full));
  // A file name of its own, made by the system, so that no other file of
  // the folder is touched.
  char temporary[MAX_PATH] = {};
  if (GetTempFileNameA(folder.c_str(), "kva", 0, temporary) == 0) return false;
  bool ok = WriteAll(temporary, bytes);
  if (ok) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    ok = attributes != INVALID_FILE_ATTRIBUTES
             ? PutInPlace(temporary, target.c_str(), attributes)
             : MoveFileExA(temporary, target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) DeleteFileA(temporary);
  return ok;
}

bool FileIsPresent(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kova::anno
