// Whole-file reading and the file and memory sinks.
#include "core/byte_io.h"

#include <windows.h>

#include <limits>

#include "core/handles.h"
#include "core/replace_file.h"

namespace kova {

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const char* path) {
  return ReadFilePrefix(path, std::size_t(std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const char* path, std::size_t limit) {
  if (path == nullptr) return std::nullopt;
  FileHandle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return std::nullopt;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.get(), &size) || size.QuadPart > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  std::vector<std::uint8_t> data(std::min(static_cast<std::size_t>(size.QuadPart), limit));
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 24));
    if (!ReadFile(f.get(), data.data() + done, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    done += got;
  }
  data.resize(done);
  return data;
}

bool ByteSink::write(const void* data, std::size_t n) {
  if (!ok_) return false;
  if (mem_) {
    if (n > std::size_t(std::numeric_limits<std::int32_t>::max())) return ok_ = false;
    mem_->Write(static_cast<const unsigned char*>(data), static_cast<std::int32_t>(n));
    ok_ = mem_->Status() == 1;
  } else {
    auto* p = static_cast<const std::uint8_t*>(data);
    file_.insert(file_.end(), p, p + n);
  }
  return ok_;
}

Status ByteSink::finish() {
  if (mem_) return ok_ ? kOk : KOVA_E_WRITE;
  if (!ok_) return KOVA_E_WRITE;
  // The bytes go to a temporary beside the target, which takes its place
  // only when complete: a failed write leaves the old file whole.
  FileReplacement replacement(path_);
  if (!replacement) return KOVA_E_CREATE_OUTPUT;
  {
    FileHandle f(CreateFileA(replacement.temporary().c_str(), GENERIC_WRITE, 0, nullptr,
                             TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return KOVA_E_CREATE_OUTPUT;
    std::size_t done = 0;
    while (done < file_.size()) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(file_.size() - done, 1u << 24));
      if (!WriteFile(f.get(), file_.data() + done, want, &put, nullptr) || put == 0) break;
      done += put;
    }
    if (!f.close() || done < file_.size()) return KOVA_E_WRITE;
  }
  return replacement.commit() ? kOk : KOVA_E_CREATE_OUTPUT;
}

}  // namespace kova
