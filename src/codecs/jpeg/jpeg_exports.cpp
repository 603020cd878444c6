// The JPEG exports: argument checks and one road each. A JPEG read differs
// from the common road in two points: a cancelled read skips the depth
// matching, and a partly decoded image comes back with the failure's code.
#include <utility>

#include "codecs/jpeg/jpeg_read.h"
#include "codecs/jpeg/jpeg_write.h"
#include "codecs/library_codecs.h"
#include "core/boundary.h"

using namespace kova;

namespace {

// Both read and write exports funnel through a wrapper like this one, so an export body may throw;
// the two codes are what tell a read's faults from a write's. `body` is passed on as an lvalue, so
// the lambda is not moved from.
short guardedRead(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_NOT_GRAPHIC, showErrors, body);
}
short guardedWrite(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_JPEG_WRITE, showErrors, body);
}

// A cancelled or failed decoding skips the depth matching and the 100.
constexpr ReadRule kJpegRule{KOVA_E_OPEN_INPUT, KOVA_E_DIB_INVALID, true};

// Binds the one JPEG setting that ReadArgs does not carry. `scale` is captured by value because
// the returned lambda is called after this function has ended.
auto JpegDecoder(short scale) {
  return [scale](Bytes bytes, const ReadArgs& args, Progress& progress, Decoded& out) {
    JpegReadRequest request;
    request.targetBits = args.targetBits;
    request.scale = scale;
    request.showErrors = args.showErrors;
    request.userData = args.userData;
    JpegImage image;
    // The status is held back rather than tested, because the DIB and its depth must reach the
    // common road on failure too. When scanlines run short, `image` still holds the rows decoded
    // so far and `s` is 20071; when the library raises a fatal error, ReadJpegDib has already
    // released the DIB and an empty one is moved out.
    Status s = ReadJpegDib(bytes, request, progress, image);
    out.dib = std::move(image.dib);
    out.depth = image.decodedDepth();
    return s;
  };
}

// `palette` is an input here, while readToDdb below takes a pointer to one and hands it on beside
// the bitmap. Otherwise both use the same decoder and the same rule.
Status readToDib(const Source& source, const ReadArgs& args, short scale, HPALETTE palette,
                 HGLOBAL* dib) {
  return ReadToDib(source, args, palette, dib, JpegDecoder(scale), kJpegRule);
}

Status readToDdb(const Source& source, const ReadArgs& args, short scale, HBITMAP* bitmap,
                 HPALETTE* palette) {
  return ReadToDdb(source, args, bitmap, palette, JpegDecoder(scale), kJpegRule);
}

// This road bypasses JpegDecoder and kJpegRule. It takes no scale, since the progressive driver
// decodes at full size whatever the request says.
Status readForDisplay(const Source& source, short targetBits, int userData, KOVA_PROGRESS progress,
                      KOVA_DISPLAY display, short showErrors, COLORREF background) {
  return ReadForDisplay(source, showErrors, userData, progress, display,
                        [&](Bytes bytes, Progress& p) {
                          JpegReadRequest request;
                          request.targetBits = targetBits;
                          request.showErrors = showErrors;
                          request.userData = userData;
                          request.display = display;
                          request.background = background;
                          JpegImage image;
                          Status s = ReadJpegProgressive(bytes, request, p, image);
                          // Once the display callback has received the handle, `callerOwns` is set
                          // and the DIB must outlive `image`; without this call the destructor
                          // would take back a handle the caller is using. It covers ordinary
                          // returns, including a decoding that stopped early; after a fatal
                          // library error the driver has already disowned the DIB and the flag is
                          // still set.
                          if (image.callerOwns) image.dib.disown();
                          return s;
                        });
}

// Encodes `dib` into the target and finishes it.
Status encode(const Target& target, HGLOBAL dib, const JpegWriteSettings& settings,
              Progress& progress) {
  Status s = kOk;
  // OpenSink reports its reason through `s`, which is what goes back when there is no sink. The
  // target is opened before the DIB is locked, so if both are bad the caller gets the target's
  // code.
  std::optional<ByteSink> sink = OpenSink(target, settings.showErrors, s);
  if (!sink) return s;
  LockedDib view(dib);
  if (!view) return report(KOVA_E_DIB_INVALID, settings.showErrors);
  s = WriteJpegDib(view.view(), *sink, settings, progress);
  // FinishSink is reached only after a complete encoding, which is why it can be given a plain
  // kOk; otherwise the encoder's own code is returned.
  if (s != kOk) return s;
  return FinishSink(*sink, target, kOk, settings.showErrors, LibraryFinish(KOVA_E_JPEG_WRITE));
}

// The third field is a flag, not a depth: 24 gives false, and 8 or any other value gives true. The
// braces fill JpegWriteSettings by position, so the order here must follow its declaration.
JpegWriteSettings settingsOf(short quality, short smoothing, short colourBits, short showErrors) {
  return {quality, smoothing, colourBits != 24, showErrors};
}

Status writeFromDib(const Target& target, const JpegWriteSettings& settings, HGLOBAL dib,
                    int userData, KOVA_PROGRESS callback) {
  // `use` is the handle that gets encoded. `copy` is declared at this level so that whatever it
  // owns stays alive until encode() has returned.
  GlobalMem copy;
  HGLOBAL use = nullptr;
  // The DIB is prepared for 24 bits whatever the export's colourBits was, as that value only
  // reaches the settings flag. A failure here returns before any progress object exists and
  // without the closing 100.
  if (Status s = PrepareWriteDib(dib, 24, settings.showErrors, userData, copy, use); s != kOk)
    return s;
  Progress progress{userData, callback};
  Status s = encode(target, use, settings, progress);
  // Sent whatever encode() returned, so a caller must take success from the return code and not
  // from seeing 100. writeFromDdb makes no such call of its own.
  if (callback != nullptr) callback(100, userData);
  return s;
}

Status writeFromDdb(const Target& target, const JpegWriteSettings& settings, HBITMAP bitmap,
                    HPALETTE palette, int userData, KOVA_PROGRESS callback) {
  // Owns the intermediate 24-bit DIB until encode() is done; the caller's bitmap is not what the
  // encoder reads.
  GlobalMem dib;
  Status s = DdbToDibInto(bitmap, palette, 24, 1, dib, {}, settings.showErrors, userData, nullptr);
  if (s != kOk) return s;
  Progress progress{userData, callback};
  return encode(target, dib.get(), settings, progress);
}

}  // namespace

extern "C" {

// The braces build ReadArgs by position: targetBits, dither, userData, progress, showErrors.
// `scale` travels separately to JpegDecoder. Several of these are plain shorts, so a swapped pair
// would still compile.
short KOVA_API readjpgfile(const char* fileName, short targetBits, short scale, short dither,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedRead(showErrors, [&] {
    return readToDdb(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     scale, bitmap, palette);
  });
}

short KOVA_API readjpgstream(const char* buffer, int size, short targetBits, short scale,
                             short dither, HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    return readToDdb(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, scale, bitmap, palette);
  });
}

short KOVA_API rdjpgfiledib(const char* fileName, short targetBits, short scale, short dither,
                            HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedRead(showErrors, [&] {
    return readToDib(Source::file(fileName), {targetBits, dither, userData, progress, showErrors},
                     scale, palette, dib);
  });
}

short KOVA_API rdjpgstreamdib(const char* buffer, int size, short targetBits, short scale,
                              short dither, HGLOBAL* dib, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    return readToDib(Source::memory(buffer, size),
                     {targetBits, dither, userData, progress, showErrors}, scale, palette, dib);
  });
}

// There is no output parameter for the picture: its handle reaches the caller only through
// `display`, which is called before the first row is decoded. For a colour image targetBits picks
// the layout: 24 gives a 24-bit DIB, while 8 or any other value gives an 8-bit one with a
// 256-entry colour map.
short KOVA_API rdjpgfiledibprog(const char* fileName, short targetBits, int userData,
                                KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                COLORREF background) {
  return guardedRead(showErrors, [&] {
    return readForDisplay(Source::file(fileName), targetBits, userData, progress, display,
                          showErrors, background);
  });
}

short KOVA_API rdjpgstreamdibprog(const char* buffer, int size, short targetBits, int userData,
                                  KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                  COLORREF background) {
  return guardedRead(showErrors, [&] {
    return readForDisplay(Source::memory(buffer, size), targetBits, userData, progress, display,
                          showErrors, background);
  });
}

short KOVA_API writejpgfile(const char* fileName, short quality, short smoothing, short colourBits,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDdb(Target::file(fileName),
                        settingsOf(quality, smoothing, colourBits, showErrors), bitmap, palette,
                        userData, progress);
  });
}

// `size` is a pointer here, unlike the read exports' plain count. If the sink refuses a block, the
// JPEG destination raises JERR_FILE_WRITE, whose id is 20041.
short KOVA_API writejpgstream(char* buffer, int* size, short quality, short smoothing,
                              short colourBits, HBITMAP bitmap, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDdb(Target::memory(buffer, size),
                        settingsOf(quality, smoothing, colourBits, showErrors), bitmap, palette,
                        userData, progress);
  });
}

short KOVA_API wrjpgfiledib(const char* fileName, short quality, short smoothing, short colourBits,
                            HGLOBAL dib, int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDib(Target::file(fileName),
                        settingsOf(quality, smoothing, colourBits, showErrors), dib, userData,
                        progress);
  });
}

short KOVA_API wrjpgstreamdib(char* buffer, int* size, short quality, short smoothing,
                              short colourBits, HGLOBAL dib, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writeFromDib(Target::memory(buffer, size),
                        settingsOf(quality, smoothing, colourBits, showErrors), dib, userData,
                        progress);
  });
}

}  // extern "C"
