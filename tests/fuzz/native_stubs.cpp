// Test-side stand-ins for the few system calls that the decoders and
// encoders reach, so that they build natively under the sanitizers: global
// memory over the C heap (capped, to keep runs quick), no files, no boxes.
#include <windows.h>

#include <cstdlib>

namespace {

struct Block {
  SIZE_T size;
  UINT locks;
};
constexpr SIZE_T kMaxBlock = 1u << 20;

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT, SIZE_T n) {
  if (n > kMaxBlock) return nullptr;
  auto* b = static_cast<Block*>(std::calloc(1, sizeof(Block) + n));
  if (b != nullptr) b->size = n;
  return b;
}
LPVOID WINAPI GlobalLock(HGLOBAL h) {
  if (h == nullptr) return nullptr;
  auto* b = static_cast<Block*>(h);
  ++b->locks;
  return b + 1;
}
BOOL WINAPI GlobalUnlock(HGLOBAL h) {
  if (h == nullptr) return FALSE;
  auto* b = static_cast<Block*>(h);
  if (b->locks > 0) --b->locks;
  return b->locks != 0;
}
HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
  std::free(h);
  return nullptr;
}
SIZE_T WINAPI GlobalSize(HGLOBAL h) { return h ? static_cast<Block*>(h)->size : 0; }
UINT WINAPI GlobalFlags(HGLOBAL h) { return h ? static_cast<Block*>(h)->locks : 0; }
HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
  return p ? const_cast<Block*>(static_cast<const Block*>(p) - 1) : nullptr;
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL, SIZE_T, UINT) { return nullptr; }
int WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL WINAPI WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL WINAPI CloseHandle(HANDLE) { return TRUE; }
BOOL WINAPI GetFileSizeEx(HANDLE, PLARGE_INTEGER) { return FALSE; }
BOOL WINAPI DeleteFileA(LPCSTR) { return TRUE; }

}  // extern "C"

namespace kova {
void ShowErrorString(short, short) {}
}  // namespace kova
