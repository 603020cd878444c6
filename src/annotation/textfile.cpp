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
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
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

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".new";
  {
    FileHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file.get(), bytes.data(),
                                          static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    if (!file.close() || !ok) {
      DeleteFileA(temporary.c_str());
      return false;
    }
  }
  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool FileIsPresent(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kova::anno
