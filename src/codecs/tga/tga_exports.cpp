// The TGA exports. Unlike the other codec families they return -1 for every
// failure and never show a message; their show-errors argument is not read.
#include "codecs/road.h"
#include "codecs/tga/tga.h"
#include "core/boundary.h"

using namespace kova;

namespace {

// Turns the flat C calls into decodes and encodes of TGA pictures. Each export passes its work as
// a lambda to guardedTga, which gives kFail when memory runs out or an unforeseen exception
// arrives, with 0 as the show-errors value. Reads run from a Source through readToDib, and the
// bitmap forms continue through readToDdb. Writes take a DIB, made from the bitmap first where
// needed, through write into a TgaSink. New handles stay in owning wrappers until the last step
// that can fail, so a caller's output handle is filled only on success.
short guardedTga(auto&& body) { return guarded<short>(kFail, kFail, 0, body); }

// The source, read in pieces; `ok` false for a file that cannot be read, a
// null buffer or an empty one.
struct TgaSource {
  OpenedSource in;
  bool ok = false;
  explicit TgaSource(const Source& source) : in(OpenSource(source)) {
    // The size test covers memory sources only, since a file's length is not in source.size; an
    // empty file is not refused by it.
    ok = in.status == kOk && (!source.inMemory || source.size > 0);
  }
};

// *dib is nulled before the source is opened, so after a failure the caller finds null rather than
// a stale handle. After kOk the caller owns the DIB.
short readToDib(const Source& source, short bits, short dither, HGLOBAL* dib, int userData,
                KOVA_PROGRESS callback) {
  if (dib == nullptr) return kFail;
  *dib = nullptr;
  // src has to outlive ReadTga, which pulls its bytes through the stream that src holds.
  TgaSource src(source);
  if (!src.ok) return kFail;
  Progress progress{userData, callback};
  GlobalMem made = ReadTga(*src.in.stream, bits, dither, progress);
  if (!made) return kFail;
  // The hook runs while `made` still owns the DIB; ownership passes to the caller only afterwards.
  DibDecodedHook(made.get());
  *dib = made.release();
  return kOk;
}

// An 8-bit picture gets a palette; the bitmap is made under a memory budget.
short readToDdb(const Source& source, short bits, short dither, HBITMAP* bitmap, HPALETTE* palette,
                int userData, KOVA_PROGRESS callback) {
  if (bitmap == nullptr) return kFail;
  *bitmap = nullptr;
  HGLOBAL raw = nullptr;
  if (readToDib(source, bits, dither, &raw, userData, callback) != kOk) return kFail;
  // Ownership is taken at once, so each return below frees the intermediate DIB.
  GlobalMem dib(raw);
  // Only an 8-bit picture has a palette to hand over, so only it needs
  // somewhere to put one.
  const bool paletted = DibBitCount(dib.get()) == 8;
  // This can be tested only after decoding, because the depth of the result is not known earlier.
  // A null palette pointer is accepted for a 24-bit result and refused for an 8-bit one.
  if (paletted && palette == nullptr) return kFail;
  Palette made(paletted ? DibToPalette(dib.get()) : nullptr);
  // For anything but 8 bits, made.get() is null here and the bitmap is built without a palette.
  HBITMAP fitted = DibtoDdbFit(dib.get(), made.get());
  if (fitted == nullptr) return kFail;
  *bitmap = fitted;
  // *palette is written only when a palette was made; for a 24-bit result it keeps whatever the
  // caller had in it.
  if (made) *palette = made.release();
  return kOk;
}

// Takes the sink by value and finishes it only after WriteTga succeeds, so a failed encode never
// reaches finish. blockSize is null for the file forms, which have no block size to report.
short write(TgaSink sink, int* blockSize, short bits, short dither, short runLength, HGLOBAL dib,
            int userData, KOVA_PROGRESS callback) {
  Progress progress{userData, callback};
  if (WriteTga(dib, bits, dither, runLength, sink, progress) != kOk) return kFail;
  return sink.finish(blockSize);
}

// The bitmap forms read the bitmap at its own depth (16 and 32 bits as 24).
GlobalMem bitmapAsDib(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0) return {};
  // Planes times bits per pixel gives the real depth: 4 planes of 1 bit make 4, while 1 plane of
  // 32 bits makes 32 and is then lowered to 24.
  int depth = bm.bmPlanes * bm.bmBitsPixel;
  if (depth == 16 || depth == 32) depth = 24;
  return GlobalMem(DdbtoDibDepth(bitmap, palette, static_cast<short>(depth)));
}

// Both pointers are needed up front: *size is read to learn the usable bytes before encoding, and
// the same variable takes the final size from finish.
bool validBlock(char* buffer, int* size) { return buffer != nullptr && size != nullptr; }

}  // namespace

extern "C" {

short KOVA_API readtgafiledib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short /*showErrors*/) {
  return guardedTga(
      [&] { return readToDib(Source::file(fileName), bits, dither, dib, userData, progress); });
}

short KOVA_API readtgafile(const char* fileName, short bits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short /*showErrors*/) {
  return guardedTga([&] {
    return readToDdb(Source::file(fileName), bits, dither, bitmap, palette, userData, progress);
  });
}

short KOVA_API readtgafilestream(const char* buffer, int size, short bits, short dither,
                                 HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short /*showErrors*/) {
  return guardedTga([&] {
    return readToDdb(Source::memory(buffer, size), bits, dither, bitmap, palette, userData,
                     progress);
  });
}

short KOVA_API readtgafilestreamdib(const char* buffer, int size, short bits, short dither,
                                    HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                    short /*showErrors*/) {
  return guardedTga([&] {
    return readToDib(Source::memory(buffer, size), bits, dither, dib, userData, progress);
  });
}

short KOVA_API writetgafile(const char* fileName, short bits, short dither, short runLength,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short /*showErrors*/) {
  return guardedTga([&]() -> short {
    // A null name is refused before the bitmap is converted, so no work is spent on a picture with
    // nowhere to go.
    if (fileName == nullptr) return kFail;
    GlobalMem dib = bitmapAsDib(bitmap, palette);
    if (!dib) return kFail;
    // The converted DIB belongs to this lambda and must live until write returns; only its raw
    // handle is passed on.
    return write(TgaSink::file(fileName), nullptr, bits, dither, runLength, dib.get(), userData,
                 progress);
  });
}

short KOVA_API writetgafiledib(const char* fileName, short bits, short dither, short runLength,
                               HGLOBAL dib, int userData, KOVA_PROGRESS progress,
                               short /*showErrors*/) {
  return guardedTga([&]() -> short {
    if (fileName == nullptr) return kFail;
    // The DIB stays the caller's: it is passed as a plain handle and never wrapped in an owner
    // here.
    return write(TgaSink::file(fileName), nullptr, bits, dither, runLength, dib, userData,
                 progress);
  });
}

short KOVA_API writetgafilestream(char* buffer, int* size, short bits, short dither,
                                  short runLength, HBITMAP bitmap, HPALETTE palette, int userData,
                                  KOVA_PROGRESS progress, short /*showErrors*/) {
  return guardedTga([&]() -> short {
    if (!validBlock(buffer, size)) return kFail;
    GlobalMem dib = bitmapAsDib(bitmap, palette);
    if (!dib) return kFail;
    return write(TgaSink::block(buffer, *size), size, bits, dither, runLength, dib.get(), userData,
                 progress);
  });
}

short KOVA_API writetgafilestreamdib(char* buffer, int* size, short bits, short dither,
                                     short runLength, HGLOBAL dib, int userData,
                                     KOVA_PROGRESS progress, short /*showErrors*/) {
  return guardedTga([&]() -> short {
    if (!validBlock(buffer, size)) return kFail;
    return write(TgaSink::block(buffer, *size), size, bits, dither, runLength, dib, userData,
                 progress);
  });
}

short KOVA_API gettgainfo(const char* fileName, char* format, short* width, short* height,
                          short* bits, short* planes, short* colours, char* compression,
                          int /*unused*/) {
  return guardedTga([&]() -> short {
    // The header is all that is looked at.
    auto header = ReadFilePrefix(fileName, kTgaHeaderBytes);
    // Empty means the file could not be opened or read. A file shorter than the header still
    // passes, with just the bytes it has: 5 bytes on disk give a 5-byte prefix.
    if (!header) return kFail;
    return GetTgaInfo(*header, {format, width, height, bits, planes, colours, compression});
  });
}

short KOVA_API gettgainfostream(const char* buffer, int size, char* format, short* width,
                                short* height, short* bits, short* planes, short* colours,
                                char* compression, short /*unused*/) {
  return guardedTga([&]() -> short {
    // Has to come before the cast to std::size_t below, which would turn a size of -1 into a huge
    // length.
    if (buffer == nullptr || size <= 0) return kFail;
    Bytes data(reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(size));
    // The braces fill TgaInfoOut by position, so this order must match its field order; several
    // neighbours share a type, and a swap would compile silently.
    return GetTgaInfo(data, {format, width, height, bits, planes, colours, compression});
  });
}

}  // extern "C"
