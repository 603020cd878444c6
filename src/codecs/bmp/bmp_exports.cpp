// The BMP exports: argument checks and one road each.
#include "codecs/bmp/bmp.h"
#include "core/boundary.h"

using namespace kova;

namespace {

// The read exports share this wrapper, so all of them hand guarded the same two codes, the
// allocation one first and the invalid-BMP one second. The short that guarded returns is the
// export's own result.
short guardedRead(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_BMP_INVALID, showErrors, body);
}
// Writes use a different pair, buffer allocation and write failure, which is why the read and
// write exports can't share one wrapper.
short guardedWrite(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_WRITE, showErrors, body);
}

}  // namespace

extern "C" {

short KOVA_API readbmpfile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedRead(showErrors, [&] {
    // The braces fill the read arguments by position: depth, dither, user data, callback,
    // showErrors. The first two are both short, so swapping them would still compile.
    return ReadToDdb(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     bitmap, palette, ReadBmpDib);
  });
}

short KOVA_API readbmpstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    // The caller's buffer and size go on exactly as given, with no check here. Apart from the
    // source, this call matches readbmpfile.
    return ReadToDdb(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, bitmap, palette,
                     ReadBmpDib);
  });
}

// The palette comes in by value here, whereas readbmpfile takes a pointer, so this export can't
// hand a palette handle back. Its only output is the DIB.
short KOVA_API rdbmpfiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedRead(showErrors, [&] {
    // ReadToDib takes the palette before the output handle, the reverse of this export's own
    // parameter order.
    return ReadToDib(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     palette, dib, ReadBmpDib);
  });
}

short KOVA_API rdbmpstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedRead(showErrors, [&] {
    return ReadToDib(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, palette, dib,
                     ReadBmpDib);
  });
}

short KOVA_API writebmpfile(const char* fileName, short targetBits, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedWrite(showErrors, [&] {
    // The write arguments have no dither field, so the braces hold four values rather than the
    // five of a read.
    return WriteFromDdb(Target::file(fileName), {targetBits, userData, progress, showErrors},
                        bitmap, palette, WriteBmpDib);
  });
}

// The size is a pointer, unlike in readbmpstream, so the memory target can change the caller's
// count as well as read it.
short KOVA_API writebmpstream(char* buffer, int* size, short targetBits, HBITMAP bitmap,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedWrite(showErrors, [&] {
    return WriteFromDdb(Target::memory(buffer, size), {targetBits, userData, progress, showErrors},
                        bitmap, palette, WriteBmpDib);
  });
}

short KOVA_API wrbmpfiledib(const char* fileName, short targetBits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    // No palette is passed on this path, because a packed DIB carries its own colour table.
    return WriteFromDib(Target::file(fileName), {targetBits, userData, progress, showErrors}, dib,
                        WriteBmpDib);
  });
}

short KOVA_API wrbmpstreamdib(char* buffer, int* size, short targetBits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return WriteFromDib(Target::memory(buffer, size), {targetBits, userData, progress, showErrors},
                        dib, WriteBmpDib);
  });
}

}  // extern "C"
