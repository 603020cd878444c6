// Whole-file reads and the replacement of container and stamp files.
#include "annotation/textfile.h"

#include <windows.h>

#include <cstdint>

#include "core/handles.h"
#include "core/replace_file.h"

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

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
  return ReplaceFileBytes(path.c_str(),
                          {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

bool FileIsPresent(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kova::anno
