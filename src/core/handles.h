// Move-only owners for every kind of handle the library makes, and guards for
// locks and selections. Nothing outside this file calls GlobalFree,
// DeleteObject, DeleteDC or ReleaseDC on a handle it owns.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <utility>

namespace kova {

// A movable global memory block.
class GlobalMem {
 public:
  GlobalMem() = default;
  explicit GlobalMem(HGLOBAL h) : h_(h) {}
  GlobalMem(GlobalMem&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GlobalMem& operator=(GlobalMem&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  GlobalMem(const GlobalMem&) = delete;
  GlobalMem& operator=(const GlobalMem&) = delete;
  ~GlobalMem() { reset(); }

  // A zero-filled movable block, or an empty owner when memory runs out.
  static GlobalMem alloc(std::size_t bytes) {
    return GlobalMem(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
  }
  // The same, not cleared: for a block whose every byte is about to be written.
  static GlobalMem allocUncleared(std::size_t bytes) {
    return GlobalMem(GlobalAlloc(GMEM_MOVEABLE, bytes));
  }

  HGLOBAL get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Hands the block on (to the caller, usually) fully unlocked.
  HGLOBAL release() {
    unlockAll(h_);
    return std::exchange(h_, nullptr);
  }
  // Lets go of a block that already belongs to someone else (a caller who
  // may hold locks of their own on it), leaving its lock count alone.
  HGLOBAL disown() { return std::exchange(h_, nullptr); }
  void reset(HGLOBAL h = nullptr) {
    if (h_ != nullptr) {
      unlockAll(h_);
      GlobalFree(h_);
    }
    h_ = h;
  }

  // Unlocks until the lock count is 0: what a caller receives is unlocked.
  static void unlockAll(HGLOBAL h) {
    if (h == nullptr) return;
    while ((GlobalFlags(h) & GMEM_LOCKCOUNT) != 0 && GlobalUnlock(h)) {
    }
  }

 private:
  HGLOBAL h_ = nullptr;
};

// Keeps a global block locked for a scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
  GlobalLockGuard(GlobalLockGuard&& o) noexcept
      : h_(std::exchange(o.h_, nullptr)), p_(std::exchange(o.p_, nullptr)) {}
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(GlobalLockGuard&&) = delete;
  ~GlobalLockGuard() {
    if (p_ != nullptr) GlobalUnlock(h_);
  }
  void* get() const { return p_; }
  std::size_t size() const { return h_ ? GlobalSize(h_) : 0; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HGLOBAL h_;
  void* p_;
};

// Any GDI object deleted with DeleteObject.
template <class Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle h) : h_(h) {}
  GdiObject(GdiObject&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { reset(); }

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  Handle release() { return std::exchange(h_, nullptr); }
  void reset(Handle h = nullptr) {
    if (h_ != nullptr) DeleteObject(h_);
    h_ = h;
  }

 private:
  Handle h_ = nullptr;
};

using Bitmap = GdiObject<HBITMAP>;
using Palette = GdiObject<HPALETTE>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Font = GdiObject<HFONT>;
using Region = GdiObject<HRGN>;

// A window's device context from GetDC, released on scope exit.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory device context, deleted on scope exit.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
};

// Selects an object into a DC and selects the previous one back on exit.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  ~SelectGuard() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Selects (foreground) and realises a palette; selects the previous one back.
class PaletteGuard {
 public:
  PaletteGuard(HDC dc, HPALETTE palette)
      : dc_(dc), old_(palette ? SelectPalette(dc, palette, FALSE) : nullptr) {
    if (palette != nullptr) RealizePalette(dc);
  }
  PaletteGuard(const PaletteGuard&) = delete;
  PaletteGuard& operator=(const PaletteGuard&) = delete;
  ~PaletteGuard() {
    if (old_ != nullptr) SelectPalette(dc_, old_, FALSE);
  }

 private:
  HDC dc_;
  HPALETTE old_;
};

// A C stream, closed on scope exit.
class StdFile {
 public:
  StdFile() = default;
  explicit StdFile(std::FILE* f) : f_(f) {}
  StdFile(StdFile&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  StdFile& operator=(StdFile&& o) noexcept {
    close();
    f_ = std::exchange(o.f_, nullptr);
    return *this;
  }
  StdFile(const StdFile&) = delete;
  StdFile& operator=(const StdFile&) = delete;
  ~StdFile() { close(); }
  static StdFile open(const char* path, const char* mode) {
    return StdFile(path ? std::fopen(path, mode) : nullptr);
  }
  std::FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // Closes and tells whether everything written reached the file.
  bool close() {
    if (f_ == nullptr) return true;
    bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  std::FILE* f_ = nullptr;
};

// A Win32 file handle, closed on scope exit.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(FileHandle&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    close();
    h_ = std::exchange(o.h_, INVALID_HANDLE_VALUE);
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  bool close() {
    if (!*this) return true;
    bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace kova
