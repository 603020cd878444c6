// The EPS exports: argument checks and one TEPS road each. Depths are
// matched with CVTDIB; failures come back as -1, and the codec's own
// messages are shown only when asked.
#include "core/boundary.h"
#include "core/convert.h"
#include "kova.h"
#include "vector/eps/eps.h"

using namespace kova;
using kova::eps::TEPS;
using kova::eps::WriteOptions;

namespace {

// All ten exports run their body through this wrapper, so the failure values given to guarded are
// set in one place. A body has to return a short or something that converts to one.
short guardedEps(auto&& body) { return guarded<short>(KOVA_FAIL, KOVA_FAIL, 0, body); }

// The sign of the depth picks the conversion: 8 gives KOVA_ORDERED_DITHER, while 0 and -8 give
// KOVA_GRAYSCALE.
int cvtFlags(short bits) { return bits <= 0 ? KOVA_GRAYSCALE : KOVA_ORDERED_DITHER; }

// The read road: decode, then match the depth asked.
short readDib(const char* name, char* buffer, int size, bool memory, short bits, HGLOBAL* out,
              int userData, KOVA_PROGRESS progress, short show) {
  // Checked before any decoding. *out is written only on the success path, so after a failure the
  // caller's variable keeps its old value.
  if (out == nullptr) return KOVA_FAIL;
  // Only the exact value 1 turns messages on; a show of 2 or -1 stays silent.
  TEPS eps(userData, progress, show == 1);
  // Not growable, so the buffer may be any readable memory and need not belong to a global block.
  if (memory && !eps.SetMemorySource(buffer, size)) return KOVA_FAIL;
  // The name must be null in memory mode: TEPS::Open picks the caller's buffer only when no name
  // is given.
  GlobalMem dib = eps.ReadEPS(memory ? nullptr : name);
  if (!dib) return KOVA_FAIL;
  // A null from CVTDIB is not treated as a failure. The decoded DIB then goes out at its own
  // depth, and the call still returns KOVA_OK.
  if (HGLOBAL converted = CVTDIB(dib.get(), bits, cvtFlags(bits))) dib = GlobalMem(converted);
  *out = dib.release();
  return KOVA_OK;
}

// Decodes through readDib into an intermediate DIB, then builds the bitmap and palette from its
// locked memory. Both outputs are required and are checked before the source is opened.
short readDdb(const char* name, char* buffer, int size, bool memory, short bits, HBITMAP* bitmap,
              HPALETTE* palette, int userData, KOVA_PROGRESS progress, short show) {
  if (bitmap == nullptr || palette == nullptr) return KOVA_FAIL;
  HGLOBAL raw = nullptr;
  short s = readDib(name, buffer, size, memory, bits, &raw, userData, progress, show);
  // raw is still null here, so there is nothing to free.
  if (s != KOVA_OK) return s;
  GlobalMem dib(raw);
  // Declared after dib so that it is destroyed first: the block is unlocked before it is freed.
  GlobalLockGuard lock(dib.get());
  return CreateDdbFromDib(lock.get(), bitmap, palette);
}

// The write road: the caller's DIB, or a copy at the depth asked.
short writeDib(const char* name, char* buffer, int size, bool memory, short bits,
               const WriteOptions& options, HGLOBAL dib, int userData, KOVA_PROGRESS progress,
               short show) {
  TEPS eps(userData, progress, show == 1);
  // Growable here, so buffer must be the locked pointer of a global block, which SetMemorySource
  // looks up with GlobalHandle.
  if (memory && !eps.SetMemorySource(buffer, size, true)) return KOVA_FAIL;
  // No DIB fails before anything could be shown.
  if (dib == nullptr) return KOVA_FAIL;
  // A header of another size is refused by the writer, not misread here.
  GlobalMem converted(eps::DibHeaderSize(dib) == sizeof(BITMAPINFOHEADER)
                          ? CVTDIB(dib, bits, cvtFlags(bits))
                          : nullptr);
  // Without a converted copy the caller's own DIB is written at the depth it has. The copy stays
  // owned by this function and must outlive this call.
  bool written = eps.WriteEPS(memory ? nullptr : name, converted ? converted.get() : dib, options);
  // Runs after a failed write too, because the block may have grown by then. With the 32 KB step,
  // a 1,000-byte block overrun by one short write counts as 33,768 bytes. For a file it does
  // nothing.
  eps.FinishMemory();
  return written ? KOVA_OK : KOVA_FAIL;
}

// Turns the bitmap into a temporary DIB and passes that to writeDib, which matches the depth again
// as for a caller's DIB.
short writeDdb(const char* name, char* buffer, int size, bool memory, short bits,
               const WriteOptions& options, HBITMAP bitmap, HPALETTE palette, int userData,
               KOVA_PROGRESS progress, short show) {
  GlobalMem dib;
  Status s = DdbToDibInto(bitmap, palette, bits, 1, dib, {}, show, userData, nullptr);
  // The converter's status is returned unchanged, so it need not be KOVA_FAIL. No output has been
  // opened yet at this point.
  if (s != kOk) return s;
  return writeDib(name, buffer, size, memory, bits, options, dib.get(), userData, progress, show);
}

// The values fill WriteOptions by position, so their order must follow its members. Any nonzero
// grey or border counts as true: (2, 0, 5, 2, 0) means level 2, no preview, grey, LZW and no
// border.
WriteOptions optionsOf(short level, short preview, short grey, short compression, short border) {
  return {level, preview, grey != 0, compression, border != 0};
}

}  // namespace

extern "C" {

short KOVA_API readepsfiledib(const char* fileName, short bits, short /*unused*/, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short show) {
  return guardedEps(
      [&] { return readDib(fileName, nullptr, 0, false, bits, dib, userData, progress, show); });
}

short KOVA_API readepsfile(const char* fileName, short bits, short /*unused*/, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress, short show) {
  return guardedEps([&] {
    return readDdb(fileName, nullptr, 0, false, bits, bitmap, palette, userData, progress, show);
  });
}

// The buffer is only read, and size must be above 0.
short KOVA_API readepsfiledibstream(char* buffer, int size, short bits, short /*unused*/,
                                    HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                    short show) {
  return guardedEps(
      [&] { return readDib(nullptr, buffer, size, true, bits, dib, userData, progress, show); });
}

short KOVA_API readepsfilestream(char* buffer, int size, short bits, short /*unused*/,
                                 HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short show) {
  return guardedEps([&] {
    return readDdb(nullptr, buffer, size, true, bits, bitmap, palette, userData, progress, show);
  });
}

short KOVA_API writeepsfiledib(const char* fileName, short bits, short level, short preview,
                               short grey, short compression, short border, HGLOBAL dib,
                               int userData, KOVA_PROGRESS progress, short show) {
  return guardedEps([&] {
    return writeDib(fileName, nullptr, 0, false, bits,
                    optionsOf(level, preview, grey, compression, border), dib, userData, progress,
                    show);
  });
}

short KOVA_API writeepsfile(const char* fileName, short bits, short level, short preview,
                            short grey, short compression, short border, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress, short show) {
  return guardedEps([&] {
    return writeDdb(fileName, nullptr, 0, false, bits,
                    optionsOf(level, preview, grey, compression, border), bitmap, palette, userData,
                    progress, show);
  });
}

// buffer is passed by value, so neither a new address nor a new size of the grown block can come
// back through the arguments; the caller has to go by the block's handle.
short KOVA_API writeepsfiledibstream(char* buffer, int size, short bits, short level, short preview,
                                     short grey, short compression, short border, HGLOBAL dib,
                                     int userData, KOVA_PROGRESS progress, short show) {
  return guardedEps([&] {
    return writeDib(nullptr, buffer, size, true, bits,
                    optionsOf(level, preview, grey, compression, border), dib, userData, progress,
                    show);
  });
}

short KOVA_API writeepsfilestream(char* buffer, int size, short bits, short level, short preview,
                                  short grey, short compression, short border, HBITMAP bitmap,
                                  HPALETTE palette, int userData, KOVA_PROGRESS progress,
                                  short show) {
  return guardedEps([&] {
    return writeDdb(nullptr, buffer, size, true, bits,
                    optionsOf(level, preview, grey, compression, border), bitmap, palette, userData,
                    progress, show);
  });
}

short KOVA_API getepsinfo(const char* fileName, short* width, short* height, short* bits,
                          short* colours, short* reserved) {
  return guardedEps([&] {
    // The result is GetInfo's own scale, 1, 0 or -1, rather than KOVA_OK or KOVA_FAIL. No message
    // can appear, as show is false.
    return TEPS(0, nullptr, false).GetInfo(fileName, width, height, bits, colours, reserved);
  });
}

short KOVA_API getepsinfostream(char* buffer, int size, short* width, short* height, short* bits,
                                short* colours, short* reserved) {
  // The return type is spelled out because the two return statements could otherwise deduce
  // different types.
  return guardedEps([&]() -> short {
    TEPS eps(0, nullptr, false);
    // Leaves before GetInfo runs, so a refused buffer leaves the outputs as they were instead of
    // at -1.
    if (!eps.SetMemorySource(buffer, size)) return KOVA_FAIL;
    return eps.GetInfo(nullptr, width, height, bits, colours, reserved);
  });
}

}  // extern "C"
