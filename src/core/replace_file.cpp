// The one way the library replaces a file: a temporary beside the target,
// moved in whole, with the attributes the target had.
#include "core/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/handles.h"

namespace kova {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChunk = 1u << 16;
// The attributes a file can be given; the others (compressed, encrypted,
// sparse...) belong to the volume or to how the file was made.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_TEMPORARY;

bool seekTo(HANDLE f, std::uint64_t offset) {
  LARGE_INTEGER d;
  d.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(f, d, nullptr, FILE_BEGIN) != 0;
}

std::uint64_t sizeOf(HANDLE f, bool& ok) {
  LARGE_INTEGER s{};
  ok = GetFileSizeEx(f, &s) != 0;
  return static_cast<std::uint64_t>(s.QuadPart);
}

bool readExactly(HANDLE f, std::uint8_t* out, DWORD n) {
  DWORD got = 0;
  return ReadFile(f, out, n, &got, nullptr) && got == n;
}

// Copies bytes [from, to) of `source` to the same place in `target`.
bool copyRange(HANDLE source, HANDLE target, std::uint64_t from, std::uint64_t to,
               std::vector<std::uint8_t>& chunk) {
  if (!seekTo(source, from) || !seekTo(target, from)) return false;
  for (std::uint64_t at = from; at < to;) {
    DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(kChunk, to - at));
    if (!readExactly(source, chunk.data(), n) || !WriteWhole(target, chunk.data(), n)) return false;
    at += n;
  }
  return true;
}

// Writes the whole of `source` over `target` where it stands, for a target
// that others hold open in a way that lets it be written but not moved.
// What lies beyond the old end is written first: when the disk cannot take
// it, the file is cut back and the old bytes are all still there; after
// that only the room the file already had is written.
bool writeInPlace(const std::string& source, const std::string& target) {
  FileHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  FileHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in || !out) return false;
  bool known = false, knownOld = false;
  const std::uint64_t size = sizeOf(in.get(), known), old = sizeOf(out.get(), knownOld);
  if (!known || !knownOld) return false;
  std::vector<std::uint8_t> chunk(kChunk);
  if (size > old && !copyRange(in.get(), out.get(), old, size, chunk)) {
    if (seekTo(out.get(), old)) SetEndOfFile(out.get());
    return false;
  }
  if (!copyRange(in.get(), out.get(), 0, std::min(size, old), chunk)) return false;
  if (size < old && !(seekTo(out.get(), size) && SetEndOfFile(out.get()))) return false;
  return out.close();
}

// True when the file is open elsewhere without leave to remove it.
bool sharingRefusesRemoval(const std::string& path) {
  FileHandle probe(
      CreateFileA(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

FileReplacement::FileReplacement(const char* target) {
  if (target == nullptr || *target == 0) return;
  // The folder is named in full, so that the temporary lands beside the
  // target whatever the current folder is when it is moved.
  char full[MAX_PATH] = {};
  char* name = nullptr;
  DWORD n = GetFullPathNameA(target, sizeof full, full, &name);
  if (n == 0 || n >= sizeof full || name == nullptr) return;
  std::string folder(full, static_cast<std::size_t>(name - full));
  // The system makes the name, and the empty file with it, so that no
  // other file of the folder is ever touched.
  char temporary[MAX_PATH] = {};
  if (GetTempFileNameA(folder.c_str(), "kva", 0, temporary) == 0) return;
  target_ = full;
  temporary_ = temporary;
}

bool WriteWhole(HANDLE file, const void* data, std::size_t n) {
  auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < n;) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 24));
    if (!WriteFile(file, p + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

FileHandle FileReplacement::openTemporary() const {
  if (temporary_.empty()) return FileHandle();
  return FileHandle(CreateFileA(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileReplacement::~FileReplacement() {
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
}

bool FileReplacement::commit() {
  if (temporary_.empty()) return false;
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  DWORD keep = 0;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder is no file to replace; a read-only file is one its owner
    // asked to keep (the system refuses to write it, but not everywhere to
    // move another over it).
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    const DWORD kept = attributes & kSettable;
    if (!SetFileAttributesA(temporary_.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL))
      return false;
    keep = kept;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  if (MoveFileExA(temporary_.c_str(), target_.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    temporary_.clear();
    // Not every system carries them through the move.
    if (keep != 0 && (GetFileAttributesA(target_.c_str()) & kSettable) != keep)
      SetFileAttributesA(target_.c_str(), keep);
    return true;
  }
  // Another program reads the target and lets others write it, but not
  // remove it (the system reports no more than a refused move): the new
  // bytes then go into the file itself.
  if (attributes == INVALID_FILE_ATTRIBUTES || !sharingRefusesRemoval(target_)) return false;
  return writeInPlace(temporary_, target_);
}

bool ReplaceFileBytes(const char* target, std::span<const std::uint8_t> bytes) {
  FileReplacement replacement(target);
  if (!replacement) return false;
  {
    FileHandle file = replacement.openTemporary();
    if (!file || !WriteWhole(file.get(), bytes.data(), bytes.size()) || !file.close()) return false;
  }
  return replacement.commit();
}

}  // namespace kova
