// The PNG exports: argument checks and one road each.
#include "codecs/library_codecs.h"
#include "codecs/png/png_read.h"
#include "codecs/png/png_write.h"
#include "core/boundary.h"

using namespace kova;

namespace {

// Carries PNG pictures between C callers and the codec, in files or memory, as device bitmaps or
// DIBs. The exports wrap the file name or buffer as a Source or Target and run their work as a
// lambda inside the read or write guard. Plain reads hand ReadPngDib as the decoder to a shared
// road, while display reads go through ReadPngProgressive. Writes first bring the picture to a
// depth PNG stores, then encode it into a sink, which is finished only after a successful encode.
// Handles and progress state are locals of one call, so no state is kept here between calls.
short guardedRead(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_NOT_GRAPHIC, showErrors, body);
}
short guardedWrite(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_NOT_GRAPHIC, showErrors, body);
}

// PNG keeps colour at 24 bits: the 16- and 32-bit requests are served there.
short storedDepth(short targetBits) {
  // A request for 32 becomes 24, while 8 stays 8. Other values pass through unchecked, so a depth
  // that makes no sense is left to the conversion that follows.
  return targetBits == 16 || targetBits == 32 ? 24 : targetBits;
}

// Runs on a DIB already at the stored depth. The steps return at the first failure, so FinishSink
// is reached only when WritePngDib gave kOk.
Status encode(const Target& target, HGLOBAL dib, short interlace, short showErrors,
              Progress& progress) {
  Status s = kOk;
  std::optional<ByteSink> sink = OpenSink(target, showErrors, s);
  // OpenSink has put its failure in s and was given showErrors itself, so the code is returned
  // without a second report.
  if (!sink) return s;
  // The view stays in scope until the function returns, so it outlasts both the encoding and the
  // finishing of the sink. A DIB that cannot be viewed is noticed only here, after the target has
  // been opened.
  LockedDib view(dib);
  if (!view) return report(KOVA_E_DIB_INVALID, showErrors);
  s = WritePngDib(view.view(), *sink, interlace, showErrors, progress);
  if (s != kOk) return s;
  return FinishSink(*sink, target, kOk, showErrors, LibraryFinish(KOVA_E_NOT_GRAPHIC));
}

// The memory writers cannot store 1-bit images.
bool refusedInMemory(const Target& target, short targetBits) {
  // Judges the requested depth, not that of the picture: a 24-bit DIB with a request for 1 is
  // refused in memory, yet goes on to conversion when the target is a file.
  return target.inMemory && targetBits == 1;
}

Status writeFromDib(const Target& target, short targetBits, short interlace, HGLOBAL dib,
                    int userData, KOVA_PROGRESS callback, short showErrors) {
  // Refused before any conversion and before the target is opened; the callback is not called with
  // 100 on this path.
  if (refusedInMemory(target, targetBits)) return report(KOVA_E_NOT_IMPLEMENTED, showErrors);
  // The copy is owned here so that whatever PrepareWriteDib places in it lives until encode has
  // returned. The handle to encode is use, not the caller's dib.
  GlobalMem copy;
  HGLOBAL use = nullptr;
  Status s = PrepareWriteDib(dib, storedDepth(targetBits), showErrors, userData, copy, use);
  if (s != kOk) return s;
  Progress progress{userData, callback};
  s = encode(target, use, interlace, showErrors, progress);
  // Reports 100 even when encode failed, so a caller must judge success by the returned status.
  // The earlier returns skip this call.
  if (callback != nullptr) callback(100, userData);
  return s;
}

// The bitmap counterpart of writeFromDib: DdbToDibInto builds a DIB at the stored depth, and the
// local owner keeps it until encoding is over.
Status writeFromDdb(const Target& target, short targetBits, short interlace, HBITMAP bitmap,
                    HPALETTE palette, int userData, KOVA_PROGRESS callback, short showErrors) {
  if (refusedInMemory(target, targetBits)) return report(KOVA_E_NOT_IMPLEMENTED, showErrors);
  GlobalMem dib;
  Status s = DdbToDibInto(bitmap, palette, storedDepth(targetBits), 1, dib, {}, showErrors,
                          userData, nullptr);
  if (s != kOk) return s;
  Progress progress{userData, callback};
  s = encode(target, dib.get(), interlace, showErrors, progress);
  // As in writeFromDib, 100 follows a failed encode too, but not a failed conversion.
  if (callback != nullptr) callback(100, userData);
  return s;
}

Status readForDisplay(const Source& source, short targetBits, short rowMode, int userData,
                      KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                      COLORREF background) {
  // Depth, row mode and background reach the decoder only through this request. The lambda below
  // holds it by reference, so it must not be kept beyond this call.
  PngDisplayRequest request{targetBits, rowMode, showErrors, userData, display, background};
  return ReadForDisplay(
      source, showErrors, userData, progress, display,
      [&](Bytes bytes, Progress& p) { return ReadPngProgressive(bytes, request, p); });
}

}  // namespace

extern "C" {

short KOVA_API readpngfile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  // The whole body, the making of the Source included, runs inside the guard.
  return guardedRead(showErrors, [&] {
    // No ReadRule is passed, unlike the PCX reads with their kPcxRule.
    return ReadToDdb(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     bitmap, palette, ReadPngDib);
  });
}

short KOVA_API readpngstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    return ReadToDdb(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, bitmap, palette,
                     ReadPngDib);
  });
}

// The palette is a handle passed in by value, so none can be handed back through it as readpngfile
// does.
short KOVA_API rdpngfiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedRead(showErrors, [&] {
    return ReadToDib(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     palette, dib, ReadPngDib);
  });
}

short KOVA_API rdpngstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedRead(showErrors, [&] {
    return ReadToDib(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, palette, dib,
                     ReadPngDib);
  });
}

// There is no dither argument and no output handle; a display callback takes their place.
short KOVA_API rdpngfiledibprog(const char* fileName, short targetBits, short rowMode, int userData,
                                KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                COLORREF background) {
  return guardedRead(showErrors, [&] {
    return readForDisplay(Source::file(fileName), targetBits, rowMode, userData, progress, display,
                          showErrors, background);
  });
}

short KOVA_API rdpngstreamdibprog(const char* buffer, int size, short targetBits, short rowMode,
                                  int userData, KOVA_PROGRESS progress, KOVA_DISPLAY display,
                                  short showErrors, COLORREF background) {
  return guardedRead(showErrors, [&] {
    return readForDisplay(Source::memory(buffer, size), targetBits, rowMode, userData, progress,
                          display, showErrors, background);
  });
}

short KOVA_API writepngfile(const char* fileName, short targetBits, short interlace, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDdb(Target::file(fileName), targetBits, interlace, bitmap, palette, userData,
                        progress, showErrors);
  });
}

// A request for 1 bit ends in KOVA_E_NOT_IMPLEMENTED here, while writepngfile accepts it.
short KOVA_API writepngstream(char* buffer, int* size, short targetBits, short interlace,
                              HBITMAP bitmap, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDdb(Target::memory(buffer, size), targetBits, interlace, bitmap, palette,
                        userData, progress, showErrors);
  });
}

short KOVA_API wrpngfiledib(const char* fileName, short targetBits, short interlace, HGLOBAL dib,
                            int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDib(Target::file(fileName), targetBits, interlace, dib, userData, progress,
                        showErrors);
  });
}

// The same 1-bit refusal applies as in writepngstream, whatever the depth of the DIB.
short KOVA_API wrpngstreamdib(char* buffer, int* size, short targetBits, short interlace,
                              HGLOBAL dib, int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDib(Target::memory(buffer, size), targetBits, interlace, dib, userData,
                        progress, showErrors);
  });
}

}  // extern "C"
