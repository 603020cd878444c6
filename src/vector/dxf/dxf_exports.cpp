// The DXF exports: argument checks and one TDXF road each. They show no
// message boxes; a drawing that cannot be parsed leaves one line in the
// debugger output.
#include "core/boundary.h"
#include "kova.h"
#include "vector/dxf/dxf.h"

using namespace kova;
using kova::dxf::TDXF;

namespace {

short guardedDxf(auto&& body) { return guarded<short>(KOVA_FAIL, KOVA_FAIL, 0, body); }

// A TDXF reading the global block that `buffer` points into, to the
// block's end (the size the caller gives is not needed for that); false
// when it points into none.
bool attachMemory(TDXF& dxf, const char* buffer, int /*size*/) {
  HGLOBAL block = buffer != nullptr ? GlobalHandle(buffer) : nullptr;
  return block != nullptr && dxf.SetMemorySource(block);
}

}  // namespace

extern "C" {

short KOVA_API readdxftowmf(const char* fileName, HMETAFILE* metafile, int userData,
                            KOVA_PROGRESS progress, short /*show*/) {
  return guardedDxf([&] { return TDXF(userData, progress).ToMetafile(fileName, metafile); });
}

short KOVA_API readdxftoddb(const char* fileName, short /*bits*/, short /*dither*/, HBITMAP* bitmap,
                            HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                            short /*show*/) {
  return guardedDxf([&] { return TDXF(userData, progress).ToDdb(fileName, bitmap, palette); });
}

short KOVA_API readdxftodib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                            int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedDxf(
      [&] { return TDXF(userData, progress).ToDib(fileName, bits, dither, dib, showErrors); });
}

short KOVA_API getdxfinfo(const char* fileName, short* width, short* height, short* bits) {
  return guardedDxf([&] { return TDXF(0, nullptr).GetInfo(fileName, width, height, bits); });
}

short KOVA_API readdxftowmfstream(const char* buffer, int size, HMETAFILE* metafile, int userData,
                                  KOVA_PROGRESS progress, short /*show*/) {
  return guardedDxf([&]() -> short {
    TDXF dxf(userData, progress);
    if (!attachMemory(dxf, buffer, size)) return KOVA_FAIL;
    return dxf.ToMetafile(nullptr, metafile);
  });
}

short KOVA_API readdxftoddbstream(const char* buffer, int size, short /*bits*/, short /*dither*/,
                                  HBITMAP* bitmap, HPALETTE* palette, int userData,
                                  KOVA_PROGRESS progress, short /*show*/) {
  return guardedDxf([&]() -> short {
    TDXF dxf(userData, progress);
    if (!attachMemory(dxf, buffer, size)) return KOVA_FAIL;
    return dxf.ToDdb(nullptr, bitmap, palette);
  });
}

short KOVA_API readdxftodibstream(const char* buffer, int size, short bits, short dither,
                                  HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                  short showErrors) {
  return guardedDxf([&]() -> short {
    TDXF dxf(userData, progress);
    if (!attachMemory(dxf, buffer, size)) return KOVA_FAIL;
    return dxf.ToDib(nullptr, bits, dither, dib, showErrors);
  });
}

short KOVA_API getdxfinfostream(const char* buffer, int size, short* width, short* height,
                                short* bits) {
  return guardedDxf([&]() -> short {
    TDXF dxf(0, nullptr);
    if (!attachMemory(dxf, buffer, size)) return KOVA_FAIL;
    return dxf.GetInfo(nullptr, width, height, bits);
  });
}

}  // extern "C"
