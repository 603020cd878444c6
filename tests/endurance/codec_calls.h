// Every raster codec's DIB and bitmap roads, file and memory forms, behind
// one shape, for tests that repeat them or run them side by side.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kova::test {

struct CodecCalls {
  const char* extension;
  std::function<short(const char*, HGLOBAL)> writeFile;
  std::function<short(const char*, HGLOBAL*)> readFile;
  // Memory writers take the capacity in *size and return the bytes stored.
  std::function<short(char*, int*, HGLOBAL)> writeMemory;
  std::function<short(const char*, int, HGLOBAL*)> readMemory;
  std::function<short(const char*, HBITMAP*, HPALETTE*)> readBitmap;
  std::function<short(const char*, HBITMAP, HPALETTE)> writeBitmap;
};

// BMP, JPEG, PNG, GIF, PCX and TGA; each reads what it writes at the
// file's own depth.
const std::vector<CodecCalls>& AllCodecCalls();

}  // namespace kova::test
