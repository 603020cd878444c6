// A native fuzz target for the JPEG and PNG drivers, built with the address
// and undefined-behaviour sanitizers by scripts/fuzz-jpegpng.sh: every input
// is read by both ordinary drivers and both display drivers, and each DIB
// that comes back is written again. The few system calls the drivers reach
// are stood in for below, global memory over the C heap.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/jpeg/jpeg_read.h"
#include "codecs/jpeg/jpeg_write.h"
#include "codecs/png/png_read.h"
#include "codecs/png/png_write.h"

namespace {

// A movable block: its size and lock count in front of the bytes.
struct Block {
  std::size_t size;
  unsigned locks;
  alignas(16) unsigned char bytes[1];
};
Block* blockOf(HGLOBAL h) { return reinterpret_cast<Block*>(h); }

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* p = std::malloc(offsetof(Block, bytes) + bytes);
  if (p == nullptr) return nullptr;
  auto* b = static_cast<Block*>(p);
  b->size = bytes;
  b->locks = 0;
  if (flags & GMEM_ZEROINIT) std::memset(b->bytes, 0, bytes);
  return reinterpret_cast<HGLOBAL>(b);
}
LPVOID WINAPI GlobalLock(HGLOBAL h) {
  if (h == nullptr) return nullptr;
  ++blockOf(h)->locks;
  return blockOf(h)->bytes;
}
BOOL WINAPI GlobalUnlock(HGLOBAL h) {
  if (h == nullptr || blockOf(h)->locks == 0) return FALSE;
  return --blockOf(h)->locks != 0;
}
UINT WINAPI GlobalFlags(HGLOBAL h) { return h ? blockOf(h)->locks & GMEM_LOCKCOUNT : 0; }
SIZE_T WINAPI GlobalSize(HGLOBAL h) { return h ? blockOf(h)->size : 0; }
HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
  std::free(h);
  return nullptr;
}
HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
  return p ? const_cast<unsigned char*>(static_cast<const unsigned char*>(p) -
                                        offsetof(Block, bytes))
           : nullptr;
}
HMODULE WINAPI GetModuleHandleA(LPCSTR) { return nullptr; }
int WINAPI LoadStringA(HINSTANCE, UINT, LPSTR, int) { return 0; }
int WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
UINT WINAPI GetNearestPaletteIndex(HPALETTE, COLORREF) { return 0; }
BOOL WINAPI DeleteObject(HGDIOBJ) { return TRUE; }
// No files: the drivers work on bytes and sinks into memory.
HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI GetFileSizeEx(HANDLE, PLARGE_INTEGER) { return FALSE; }
BOOL WINAPI ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL WINAPI WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL WINAPI CloseHandle(HANDLE) { return TRUE; }
BOOL WINAPI DeleteFileA(LPCSTR) { return FALSE; }

}  // extern "C"

namespace kova {
void ShowErrorString(short, short) {}
// The display drivers ask for a palette of the DIB's table; any will do here.
HPALETTE DibToPalette(HGLOBAL) { return reinterpret_cast<HPALETTE>(1); }
}  // namespace kova

namespace {

void writeBack(const kova::GlobalMem& dib) {
  kova::LockedDib view(dib.get());
  if (!view) return;
  static char buffer[1 << 16];
  kova::Progress progress;
  if (view->bits() == 24) {
    kova::ByteSink sink = kova::ByteSink::memory(buffer, sizeof buffer);
    kova::WriteJpegDib(view.view(), sink, {}, progress);
  }
  kova::ByteSink sink = kova::ByteSink::memory(buffer, sizeof buffer);
  kova::WritePngDib(view.view(), sink, 1, 0, progress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova;
  Bytes bytes(data, size);
  for (short scale : {1, 8}) {
    JpegReadRequest request;
    request.scale = scale;
    Progress progress;
    JpegImage image;
    ReadJpegDib(bytes, request, progress, image);
    if (scale == 1) writeBack(image.dib);
  }
  for (short target : {24, 8}) {
    JpegReadRequest request;
    request.targetBits = target;
    // Without a display callback the driver keeps the DIB and frees it.
    Progress progress;
    JpegImage image;
    ReadJpegProgressive(bytes, request, progress, image);
  }
  {
    ReadArgs args;
    Progress progress;
    Decoded out;
    ReadPngDib(bytes, args, progress, out);
    writeBack(out.dib);
  }
  for (short target : {24, 8})
    for (short mode : {0, 1}) {
      PngDisplayRequest request{target, mode, 0, 0, nullptr, 0};
      Progress progress;
      ReadPngProgressive(bytes, request, progress);
    }
  return 0;
}
