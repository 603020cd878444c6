// Test-side definitions of the system calls that the codec sources reach,
// for the native sanitizer and timing builds. Global memory lives on malloc
// so that the address sanitizer sees every block exactly; files map onto
// POSIX descriptors; the message box and the string table only record.
// Drawing calls fail: decoders and parsers make no GDI objects, and a path
// that tries to is not one these builds exercise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A movable block: the handle stays put while the data may move on
// GlobalReAlloc. The data carry a pointer back to their handle in front,
// which GlobalHandle reads.
struct Block {
  unsigned char* data;  // points just past the back pointer
  SIZE_T size;
  UINT locks;
};
constexpr SIZE_T kBackPointer = 16;  // keeps the data 16-byte aligned

unsigned char* allocData(Block* block, SIZE_T bytes, bool zero) {
  auto* raw = static_cast<unsigned char*>(zero ? std::calloc(1, bytes + kBackPointer)
                                               : std::malloc(bytes + kBackPointer));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &block, sizeof block);
  return raw + kBackPointer;
}

Block* blockOf(HGLOBAL h) { return static_cast<Block*>(h); }

// The DLL runs in a 32-bit process, whose global blocks together cannot
// pass 2 GB; the native build refuses what the DLL could never get, so that
// a reader's cost is what it would be there.
constexpr SIZE_T kAddressSpace = 0x7FFF0000;
SIZE_T liveBytes = 0;

bool fits(SIZE_T more) { return more <= kAddressSpace && liveBytes <= kAddressSpace - more; }

// A file handle: a descriptor behind a pointer so that null and
// INVALID_HANDLE_VALUE stay free.
struct File {
  int fd;
};

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (!fits(bytes)) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (block == nullptr) return nullptr;
  block->size = bytes;
  block->locks = 0;
  block->data = allocData(block, bytes, (flags & GMEM_ZEROINIT) != 0);
  if (block->data == nullptr) {
    std::free(block);
    return nullptr;
  }
  liveBytes += bytes;
  return block;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Block* block = blockOf(h);
  if (block == nullptr || (bytes > block->size && !fits(bytes - block->size))) return nullptr;
  unsigned char* data = allocData(block, bytes, false);
  if (data == nullptr) return nullptr;
  std::memcpy(data, block->data, bytes < block->size ? bytes : block->size);
  if ((flags & GMEM_ZEROINIT) != 0 && bytes > block->size)
    std::memset(data + block->size, 0, bytes - block->size);
  std::free(block->data - kBackPointer);
  liveBytes = liveBytes - block->size + bytes;
  block->data = data;
  block->size = bytes;
  return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
  Block* block = blockOf(h);
  if (block == nullptr) return nullptr;
  liveBytes -= block->size;
  std::free(block->data - kBackPointer);
  std::free(block);
  return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL h) {
  Block* block = blockOf(h);
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL h) {
  Block* block = blockOf(h);
  if (block == nullptr || block->locks == 0) return FALSE;
  return --block->locks != 0;
}

SIZE_T WINAPI GlobalSize(HGLOBAL h) { return h ? blockOf(h)->size : 0; }

UINT WINAPI GlobalFlags(HGLOBAL h) { return h ? (blockOf(h)->locks & GMEM_LOCKCOUNT) : 0; }

HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
  if (p == nullptr) return nullptr;
  Block* block;
  std::memcpy(&block, static_cast<const unsigned char*>(p) - kBackPointer, sizeof block);
  return block;
}

// The last error as the file calls leave it: only "already exists" is asked for.
thread_local DWORD lastError = 0;
DWORD WINAPI GetLastError() { return lastError; }

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation,
                          DWORD, HANDLE) {
  lastError = 0;
  if (name == nullptr) return INVALID_HANDLE_VALUE;
  bool existed = access != 0 && ::access(name, F_OK) == 0;
  int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creation) {
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING: mode |= O_TRUNC; break;
    default: break;
  }
  int fd = open(name, mode, 0644);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS))
    lastError = ERROR_ALREADY_EXISTS;
  return new File{fd};
}

BOOL WINAPI CloseHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return FALSE;
  auto* file = static_cast<File*>(h);
  bool ok = close(file->fd) == 0;
  delete file;
  return ok;
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD want, LPDWORD got, LPOVERLAPPED) {
  ssize_t n = read(static_cast<File*>(h)->fd, buffer, want);
  if (got != nullptr) *got = n > 0 ? static_cast<DWORD>(n) : 0;
  return n >= 0;
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD want, LPDWORD put, LPOVERLAPPED) {
  ssize_t n = write(static_cast<File*>(h)->fd, buffer, want);
  if (put != nullptr) *put = n > 0 ? static_cast<DWORD>(n) : 0;
  return n >= 0;
}

BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position,
                             DWORD method) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t at = lseek(static_cast<File*>(h)->fd, distance.QuadPart, whence);
  if (at < 0) return FALSE;
  if (position != nullptr) position->QuadPart = at;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  struct stat st;
  if (fstat(static_cast<File*>(h)->fd, &st) != 0) return FALSE;
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high != nullptr) *high = DWORD(size.QuadPart >> 32);
  return DWORD(size.QuadPart);
}

BOOL WINAPI SetEndOfFile(HANDLE h) {
  int fd = static_cast<File*>(h)->fd;
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at >= 0 && ftruncate(fd, at) == 0;
}

BOOL WINAPI DeleteFileA(LPCSTR name) { return name != nullptr && unlink(name) == 0; }

// No views of files here: the readers read them in chunks instead.
HANDLE WINAPI CreateFileMappingA(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR) {
  return nullptr;
}
LPVOID WINAPI MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, SIZE_T) { return nullptr; }
BOOL WINAPI UnmapViewOfFile(LPCVOID) { return TRUE; }

BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD) {
  return from != nullptr && to != nullptr && std::rename(from, to) == 0;
}

BOOL WINAPI ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR, DWORD, LPVOID, LPVOID) {
  return replaced != nullptr && replacement != nullptr && std::rename(replacement, replaced) == 0;
}

// Paths stay as given; the name is what follows the last slash.
DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR out, LPSTR* part) {
  if (name == nullptr) return 0;
  const DWORD n = DWORD(std::strlen(name));
  if (n >= size) return n + 1;
  std::memcpy(out, name, n + 1);
  if (part != nullptr) {
    const char* slash = std::strrchr(out, '/');
    *part = slash != nullptr ? out + (slash - out) + 1 : out;
  }
  return n;
}
BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD) { return name != nullptr; }

// No settings file: every setting keeps its default.
UINT WINAPI GetPrivateProfileIntA(LPCSTR, LPCSTR, INT fallback, LPCSTR) { return UINT(fallback); }
INT WINAPI GetPrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR fallback, LPSTR out, UINT size, LPCSTR) {
  if (size == 0) return 0;
  std::snprintf(out, size, "%s", fallback != nullptr ? fallback : "");
  return INT(std::strlen(out));
}
// No Windows folder, no working folder and no exports to look up: the
// annotation settings keep their defaults and pictures load nothing.
UINT WINAPI GetWindowsDirectoryA(LPSTR out, UINT size) {
  if (size > 0) out[0] = '\0';
  return 0;
}
UINT WINAPI GetCurrentDirectoryA(UINT size, LPSTR out) {
  if (size > 0) out[0] = '\0';
  return 0;
}
FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  struct stat st;
  if (name == nullptr || stat(name, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// The library finds itself by name to load its strings; any non-null
// module will do, and every string reads "Error N".
HMODULE WINAPI GetModuleHandleA(LPCSTR) { return reinterpret_cast<HMODULE>(std::intptr_t{1}); }

INT WINAPI LoadStringA(HINSTANCE, UINT id, LPSTR text, INT size) {
  if (text == nullptr || size <= 0) return 0;
  return std::snprintf(text, static_cast<std::size_t>(size), "Error %u", id);
}

INT WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

void WINAPI OutputDebugStringA(LPCSTR) {}

// No resources in a native build: the lookup tables that live in the
// DLL's resources are missing, and the code that wants them must cope.
HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR) { return nullptr; }
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC) { return nullptr; }
LPVOID WINAPI LockResource(HGLOBAL) { return nullptr; }
DWORD WINAPI SizeofResource(HMODULE, HRSRC) { return 0; }

// The wait cursor that long reads show: there is no screen here.
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
HCURSOR WINAPI SetCursor(HCURSOR) { return nullptr; }

void WINAPI GetLocalTime(LPSYSTEMTIME out) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  *out = {WORD(t.tm_year + 1900), WORD(t.tm_mon + 1), WORD(t.tm_wday), WORD(t.tm_mday),
          WORD(t.tm_hour),        WORD(t.tm_min),     WORD(t.tm_sec),  0};
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR out) {
  const char* dir = std::getenv("TMPDIR");
  int n = std::snprintf(out, size, "%s/", dir ? dir : "/tmp");
  return n < 0 || DWORD(n) >= size ? 0 : DWORD(n);
}

UINT WINAPI GetTempFileNameA(LPCSTR dir, LPCSTR prefix, UINT, LPSTR out) {
  std::snprintf(out, MAX_PATH, "%s%.3sXXXXXX", dir, prefix ? prefix : "");
  int fd = mkstemp(out);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

DWORD WINAPI TlsAlloc() { return 0; }
BOOL WINAPI TlsFree(DWORD) { return TRUE; }
BOOL WINAPI TlsSetValue(DWORD, LPVOID) { return TRUE; }

// A screen without a palette, as Wine's display reports it.
HDC WINAPI GetDC(HWND) { return reinterpret_cast<HDC>(std::intptr_t{1}); }
INT WINAPI ReleaseDC(HWND, HDC) { return 1; }
INT WINAPI GetDeviceCaps(HDC, INT index) { return index == BITSPIXEL ? 32 : 0; }
UINT WINAPI GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) { return 0; }

BOOL WINAPI DeleteObject(HGDIOBJ) { return TRUE; }
BOOL WINAPI DeleteDC(HDC) { return TRUE; }
HDC WINAPI CreateCompatibleDC(HDC) { return nullptr; }
HBITMAP WINAPI CreateCompatibleBitmap(HDC, INT, INT) { return nullptr; }
HBITMAP WINAPI CreateBitmap(INT, INT, UINT, UINT, LPCVOID) { return nullptr; }
HBITMAP WINAPI CreateDIBitmap(HDC, const BITMAPINFOHEADER*, DWORD, LPCVOID, const BITMAPINFO*,
                              UINT) {
  return nullptr;
}
INT WINAPI GetDIBits(HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT) { return 0; }
INT WINAPI GetObjectA(HGDIOBJ, INT, LPVOID) { return 0; }
DWORD WINAPI GetObjectType(HGDIOBJ) { return 0; }
HPALETTE WINAPI CreatePalette(const LOGPALETTE*) { return nullptr; }
UINT WINAPI GetPaletteEntries(HPALETTE, UINT, UINT, LPPALETTEENTRY) { return 0; }
HGDIOBJ WINAPI SelectObject(HDC, HGDIOBJ) { return nullptr; }
HPALETTE WINAPI SelectPalette(HDC, HPALETTE, BOOL) { return nullptr; }
UINT WINAPI RealizePalette(HDC) { return 0; }
UINT WINAPI GetNearestPaletteIndex(HPALETTE, COLORREF) { return 0; }
HWND WINAPI GetActiveWindow() { return nullptr; }
HGDIOBJ WINAPI GetStockObject(INT) { return nullptr; }
INT WINAPI SetStretchBltMode(HDC, INT) { return 0; }
COLORREF WINAPI SetBkColor(HDC, COLORREF) { return CLR_INVALID; }
COLORREF WINAPI SetTextColor(HDC, COLORREF) { return CLR_INVALID; }
INT WINAPI SetBkMode(HDC, INT) { return 0; }
INT WINAPI StretchDIBits(HDC, INT, INT, INT, INT, INT, INT, INT, INT, const void*,
                         const BITMAPINFO*, UINT, DWORD) {
  return 0;
}

}  // extern "C"
