// The EPS codec's byte I/O: every read and write goes to a file through its
// handle or, for the pseudo handle, to the caller's global block, which
// grows as the writer needs.
#include <cstring>

#include "vector/eps/eps.h"

namespace kova::eps {

namespace {
// A write that passes the end of the caller's block grows it by 32 KB, or
// by the write itself when that is larger.
constexpr GrowthRule kGrowth = GrowthRule::stepOrWrite(32768);
constexpr const char kCaption[] = "PVEPSXX.DLL";
}  // namespace

void EpsMessage(const char* text, bool show) {
  if (show) MessageBoxA(nullptr, text, kCaption, MB_TASKMODAL | MB_ICONWARNING);
}

void TEPS::Message(const char* text) const { EpsMessage(text, show_); }

bool TEPS::SetMemorySource(char* buffer, std::int32_t size, bool growable) {
  if (buffer == nullptr || size <= 0) return false;
  memBase_ = buffer;
  memSize_ = size;
  memPos_ = 0;
  memoryMode_ = true;
  // Only a writer's buffer is a global block's locked pointer.
  block_ =
      CallerBlock(growable ? GlobalHandle(buffer) : nullptr,
                  reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size), kGrowth);
  return true;
}

void TEPS::FinishMemory() {
  if (memoryMode_) block_.finish();
}

HANDLE TEPS::Open(const char* name, int mode) {
  if (memoryMode_ && name == nullptr) {
    memPos_ = 0;
    return kMemoryHandle;
  }
  if (name == nullptr) return nullptr;
  HANDLE h = mode == 0 ? CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileA(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

std::int64_t TEPS::Seek(HANDLE h, std::int64_t distance, DWORD origin) {
  if (memoryMode_ && h == kMemoryHandle) {
    std::int64_t p = origin == FILE_BEGIN     ? distance
                     : origin == FILE_CURRENT ? memPos_ + distance
                                              : memSize_ - distance;
    if (p < 0 || p > memSize_) return -1;
    memPos_ = static_cast<std::int32_t>(p);
    return p;
  }
  LARGE_INTEGER d, out;
  d.QuadPart = distance;
  if (!SetFilePointerEx(h, d, &out, origin)) return -1;
  return out.QuadPart;
}

std::uint32_t TEPS::Read(HANDLE h, void* buffer, std::uint32_t n) {
  if (memoryMode_ && h == kMemoryHandle) {
    std::uint32_t k = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(memSize_ - memPos_));
    std::memcpy(buffer, memBase_ + memPos_, k);
    memPos_ += static_cast<std::int32_t>(k);
    return k;
  }
  DWORD got = 0;
  if (!ReadFile(h, buffer, n, &got, nullptr)) return 0;
  return got;
}

std::uint32_t TEPS::Write(HANDLE h, const void* bytes, std::uint32_t n) {
  if (memoryMode_ && h == kMemoryHandle) {
    // The block grows geometrically underneath and is handed back at the
    // size that the steps of the rule give (FinishMemory).
    bool room = block_.reserve(std::size_t(memPos_) + n, n);
    memBase_ = reinterpret_cast<char*>(block_.base());
    memSize_ = static_cast<std::int32_t>(block_.size());
    if (!room) return 0;
    std::memcpy(memBase_ + memPos_, bytes, n);
    memPos_ += static_cast<std::int32_t>(n);
    return n;
  }
  DWORD put = 0;
  if (!WriteFile(h, bytes, n, &put, nullptr)) return 0;
  return put;
}

void TEPS::Close(HANDLE h) {
  if (memoryMode_ && h == kMemoryHandle) {
    memPos_ = 0;
    return;
  }
  FileHandle owner(h);
}

}  // namespace kova::eps
