// The TIFF read and information exports: argument checks and one core each.
#include "tiff/export_frame.h"
#include "tiff/cores.h"
#include "tiff/reader.h"

using namespace kova;
using namespace kova::tiff;

namespace {

// Reads into a DIB handed to the caller.
short readDib(TTIF& object, const char* name, short bits, short convert, short page, HGLOBAL* dib,
              int userData, KOVA_PROGRESS progress) {
  if (dib == nullptr) return kFail;
  *dib = nullptr;
  // Set before the read, because decoding reports through the object; a report that returns false
  // leaves no DIB, and the call fails.
  object.userData = userData;
  object.progress = progress;
  GlobalMem out;
  // `bits` matters even when `convert` is 0: the target depth for a 12- or 16-bit grey page is 8
  // unless `bits` is 16, 24 or kSixteenBitSamples.
  if (TiffReadDib(object, name, bits, convert != 0, page, out) != kOk) return kFail;
  *dib = out.release();
  return kOk;
}

// Reads into a bitmap pair made by the codec's own fitting step.
short readDdb(TTIF& object, const char* name, short bits, short convert, short page, short scale,
              HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress) {
  if (bitmap == nullptr || palette == nullptr) return kFail;
  *bitmap = nullptr;
  HGLOBAL dib = nullptr;
  if (readDib(object, name, bits, convert, page, &dib, userData, progress) != kOk) return kFail;
  // Owns the DIB from here on, so it is released on return whether or not a bitmap could be made;
  // only the bitmap and palette reach the caller.
  GlobalMem owned(dib);
  // A percentage, which the fitting step divides by 100: 50 gives a factor of 0.5. It has to be
  // set before TiffDibToDdb reads it.
  object.scale = scale;
  return TiffDibToDdb(object, owned.get(), bitmap, palette);
}

}  // namespace

extern "C" {

// The last two parameters are unnamed and have no effect on the read.
short KOVA_API readtiffile(const char* file, short bits, short convert, short page, short scale,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short, const char*) {
  return guardedTiff([&] {
    // A new object for each call, so the page, scale and progress settings of one read do not
    // carry over to the next.
    TTIF object;
    return readDdb(object, file, bits, convert, page, scale, bitmap, palette, userData, progress);
  });
}

short KOVA_API readtiffiledib(const char* file, short bits, short convert, short page, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short, const char*) {
  return guardedTiff([&] {
    TTIF object;
    return readDib(object, file, bits, convert, page, dib, userData, progress);
  });
}

short KOVA_API readtiffilestream(void* buffer, int size, short bits, short convert, short page,
                                 short scale, HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short, const char*) {
  return onBlock(buffer, size, [&](TTIF& object) {
    // The null name stands for the block held by the object, as it does when a block is packed.
    return readDdb(object, nullptr, bits, convert, page, scale, bitmap, palette, userData,
                   progress);
  });
}

short KOVA_API readtiffiledibstream(void* buffer, int size, short bits, short convert, short page,
                                    HGLOBAL* dib, int userData, KOVA_PROGRESS progress, short,
                                    const char*) {
  return onBlock(buffer, size, [&](TTIF& object) {
    return readDib(object, nullptr, bits, convert, page, dib, userData, progress);
  });
}

namespace {
short info(TTIF& object, const char* name, short page, int* width, int* height, short* compression,
           int* colorMap, short* pages, short* bitsPerPixel) {
  PageInfo i;
  // The status is kept rather than acted on at once: TiffGetInfo resets the summary before its
  // first check, so after a failure the outputs still receive defined values.
  Status s = TiffGetInfo(object, name, page, i);
  // Each output is optional; a null pointer skips that value alone.
  if (width) *width = i.width;
  if (height) *height = i.height;
  if (compression) *compression = i.compression;
  if (colorMap) *colorMap = i.colourMap;
  // Pages marked deleted are left out of this count.
  if (pages) *pages = i.pages;
  if (bitsPerPixel) *bitsPerPixel = i.bitsPerPixel;
  return s;
}
}  // namespace

short KOVA_API getinfo(const char* file, short page, int* width, int* height, short* compression,
                       int* colorMap, short* pages, short* bitsPerPixel) {
  return guardedTiff([&] {
    TTIF object;
    return info(object, file, page, width, height, compression, colorMap, pages, bitsPerPixel);
  });
}

short KOVA_API getinfostream(void* buffer, int size, short page, int* width, int* height,
                             short* compression, int* colorMap, short* pages, short* bitsPerPixel) {
  return onBlock(buffer, size, [&](TTIF& object) {
    return info(object, nullptr, page, width, height, compression, colorMap, pages, bitsPerPixel);
  });
}

}  // extern "C"
