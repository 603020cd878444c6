// The GIF and animated GIF exports: argument checks and one road each.
#include "codecs/gif/gif.h"
#include "codecs/road.h"
#include "core/boundary.h"

using namespace kova;

namespace {

// The GIF decoder on the read road. `background` (may be null) receives the
// background index once the source was opened. Whatever went wrong inside
// the decoder, the caller hears "not a valid graphic image".
auto GifDecoder(const Source& source, short* background) {
  // The closure copies the in-memory flag and the pointer instead of keeping a reference to the
  // source, so it stays valid after GifDecoder has returned.
  return [inFile = !source.inMemory, background](InputStream& in, const ReadArgs& args,
                                                 Progress& progress, Decoded& out) -> Status {
    TGif gif(in, inFile, args.targetBits, progress);
    out.dib = gif.Decode();
    // This is stored before the DIB is tested, so the caller gets a value even when decoding
    // fails. TGif starts the index at -1, and that is what arrives if the decoder never set it.
    if (background != nullptr) *background = gif.BackgroundIndex();
    // The DIB is tested rather than the decoder's status, because a file without an image gives
    // status 1, the same value as success.
    if (!out.dib) return report(KOVA_E_NOT_GRAPHIC, args.showErrors);
    // The road is told the depth the DIB really has, which may differ from the requested
    // targetBits.
    out.depth = gif.DecodedBits();
    return kOk;
  };
}

Status ReadGifToDdb(const Source& source, const ReadArgs& args, HBITMAP* bitmap, HPALETTE* palette,
                    short* background) {
  return ReadToDdb(source, args, bitmap, palette, GifDecoder(source, background));
}

// This form has no way to return a background index, so the decoder gets null and skips that
// store.
Status ReadGifToDib(const Source& source, const ReadArgs& args, HPALETTE palette, HGLOBAL* out) {
  return ReadToDib(source, args, palette, out, GifDecoder(source, nullptr));
}

// The single-image write road: the depth is checked, the target opened,
// then the DIB matched and encoded. Only the depth and target checks are
// shown; the file is made only once the whole GIF was encoded.
constexpr FinishRule kGifFinish{KOVA_E_WRITE, KOVA_E_OPEN_INPUT, true, false};

// Exactly one input is used: with fromBitmap set, the bitmap and palette are converted and
// callerDib is ignored; otherwise callerDib is the source and the other two are ignored.
Status WriteGif(const Target& target, const WriteArgs& args, HBITMAP bitmap, HPALETTE palette,
                HGLOBAL callerDib, bool fromBitmap) {
  // Both depth checks come before OpenSink, so a refused request never touches the target. For
  // example, 8 goes on, 24 ends with KOVA_E_RESOLUTION and 1 with KOVA_E_NOT_IMPLEMENTED.
  if (args.targetBits == 1) return report(KOVA_E_NOT_IMPLEMENTED, args.showErrors);
  if (args.targetBits > 8) return report(KOVA_E_RESOLUTION, args.showErrors);
  Status s = kOk;
  std::optional<ByteSink> opened = OpenSink(target, 0, s);
  // A target that can't be created is reported as KOVA_E_OPEN_INPUT, the code kGifFinish also
  // carries; every other code passes unchanged.
  if (!opened) return report(s == KOVA_E_CREATE_OUTPUT ? KOVA_E_OPEN_INPUT : s, args.showErrors);
  ByteSink& sink = *opened;

  // Owns any DIB converted here, while dib below is only a borrowed handle. It must stay declared
  // before the lock on that DIB, so that the unlock runs first and the memory is freed afterwards.
  GlobalMem made;
  HGLOBAL dib = callerDib;
  if (fromBitmap) {
    s = DdbToDibInto(bitmap, palette, args.targetBits, 1, made, {}, args.showErrors, args.userData,
                     nullptr);
    if (s != kOk) return s;
    dib = made.get();
  } else {
    short bits = DibBitCount(dib);
    // The lock is only a probe: the temporary releases it at the end of this condition, before the
    // handle goes to MatchWriteDepth.
    if (!LockedDib(dib)) return KOVA_E_DIB_INVALID;
    // A caller's 24-bit DIB with targetBits 8 is converted into made, and dib then points there.
    // An 8-bit DIB with targetBits 8 is encoded straight from the caller's handle, without a copy.
    if (args.targetBits != bits) {
      s = MatchWriteDepth(dib, made, bits, args.targetBits, 1, args.showErrors, args.userData,
                          nullptr);
      if (s != kOk) return s;
      dib = made.get();
    }
  }
  // This lock has to last through Encode, since the encoder keeps a reference to the view and
  // reads the pixels through it.
  LockedDib view(dib);
  if (!view) return KOVA_E_DIB_INVALID;
  Progress progress{args.userData, args.progress};
  // Encode runs while the arguments are evaluated, so FinishSink starts with the encoder's final
  // status in hand, be it 1, 20100 or 20140.
  s = FinishSink(sink, target, TEncGif(sink, view.view(), progress).Encode(), args.showErrors,
                 kGifFinish);
  // The 100 is sent only once the sink has been finished successfully. The callback's answer is
  // ignored, as nothing is left to cancel.
  if (s == kOk && args.progress != nullptr) args.progress(100, args.userData);
  return s;
}

// Both codes are the same, so a GIF read gives one answer whichever of the two guarded picks.
short guardedRead(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_NOT_GRAPHIC, KOVA_E_NOT_GRAPHIC, showErrors, body);
}
short guardedWrite(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_WRITE, showErrors, body);
}
// The animated functions never show a message.
short guardedSilent(auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_DIB_INVALID, 0, body);
}

short ReadFrames(const Source& source, int transparentColour, KOVA_GIFFRAME_READ callback,
                 int userData) {
  // Must outlive the TAniGif below, which keeps a reference to this stream and reads from it as
  // the frames come.
  OpenedSource in = OpenSource(source);
  if (in.status != kOk) return in.status;
  // A COLORREF holds red in its lowest byte, so 0x0000FF gives red 255, green 0 and blue 0.
  // TAniGif puts this colour into the table entry a frame marks as transparent.
  auto colour = static_cast<COLORREF>(transparentColour);
  TAniGif gif(*in.stream, GetRValue(colour), GetGValue(colour), GetBValue(colour), callback,
              userData);
  short s = gif.Run();
  // Continued holds the callback's last progress answer, and only exactly 1 earns this closing
  // call. An answer of 2 keeps the walk going but drops the call; 0, or data that end without a
  // trailer, drops it too.
  if (gif.Continued() == 1 && callback != nullptr)
    callback(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 100, userData);
  // A cancelled or cut-off walk still returns kOk, so the absent 100 call is the caller's sign
  // that the file was not read to its end.
  return s;
}

short WriteFrames(const Target& target, short lastFrame, int screenWidth, int screenHeight,
                  short backgroundIndex, short bits, short commentCount, int loopCount,
                  KOVA_GIFFRAME_WRITE callback, int userData) {
  // Checked before OpenSink, so that a call without a callback leaves the target alone.
  if (callback == nullptr) return KOVA_E_DIB_INVALID;
  // A target that cannot be made fails before the first frame is asked for.
  Status s = kOk;
  std::optional<ByteSink> opened = OpenSink(target, 0, s);
  if (!opened) return s;
  // The sink lives inside opened, which must therefore stay in scope until FinishSink returns. The
  // finish rule below differs from kGifFinish only in its second code: a target that can't be
  // created keeps KOVA_E_CREATE_OUTPUT here.
  ByteSink& sink = *opened;
  // The animated functions show nothing.
  return FinishSink(sink, target,
                    TAniEncGif(sink, lastFrame, screenWidth, screenHeight, backgroundIndex, bits,
                               commentCount, loopCount, userData, callback)
                        .Run(),
                    0, {KOVA_E_WRITE, KOVA_E_CREATE_OUTPUT, true, false});
}

}  // namespace

extern "C" {

// The one GIF read export that can return the background index; backgroundOut may be null. The
// unnamed string parameter is ignored.
short KOVA_API readgiffile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors, const char*, short* backgroundOut) {
  return guardedRead(showErrors, [&] {
    return ReadGifToDdb(Source::file(fileName),
                        {targetBits, dither, userData, progress, showErrors}, bitmap, palette,
                        backgroundOut);
  });
}

// The last parameter is a plain int where readgiffile has its output pointer. It is ignored, and
// null goes on as the background pointer.
short KOVA_API readgifstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors, const char*, int) {
  return guardedRead(showErrors, [&] {
    return ReadGifToDdb(Source::memory(buffer, size),
                        {targetBits, dither, userData, progress, showErrors}, bitmap, palette,
                        nullptr);
  });
}

short KOVA_API rdgiffiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char*, int) {
  return guardedRead(showErrors, [&] {
    return ReadGifToDib(Source::file(fileName),
                        {targetBits, dither, userData, progress, showErrors}, palette, dib);
  });
}

short KOVA_API rdgifstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors, const char*, int) {
  return guardedRead(showErrors, [&] {
    return ReadGifToDib(Source::memory(buffer, size),
                        {targetBits, dither, userData, progress, showErrors}, palette, dib);
  });
}

short KOVA_API writegiffile(const char* fileName, short targetBits, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char*, int) {
  return guardedWrite(showErrors, [&] {
    // The null DIB and the true flag select the bitmap branch of WriteGif.
    return WriteGif(Target::file(fileName), {targetBits, userData, progress, showErrors}, bitmap,
                    palette, nullptr, true);
  });
}

short KOVA_API writegifstream(char* buffer, int* size, short targetBits, HBITMAP bitmap,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors, const char*, int) {
  return guardedWrite(showErrors, [&] {
    return WriteGif(Target::memory(buffer, size), {targetBits, userData, progress, showErrors},
                    bitmap, palette, nullptr, true);
  });
}

short KOVA_API wrgiffiledib(const char* fileName, short targetBits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors, const char*, int) {
  return guardedWrite(showErrors, [&] {
    // Null bitmap and palette with a false flag select the DIB branch, which leaves the caller's
    // handle owned by the caller.
    return WriteGif(Target::file(fileName), {targetBits, userData, progress, showErrors}, nullptr,
                    nullptr, dib, false);
  });
}

// Ends in two ignored ints, where the other single-image write exports end in a string and an int.
short KOVA_API wrgifstreamdib(char* buffer, int* size, short targetBits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors, int, int) {
  return guardedWrite(showErrors, [&] {
    return WriteGif(Target::memory(buffer, size), {targetBits, userData, progress, showErrors},
                    nullptr, nullptr, dib, false);
  });
}

// Takes no showErrors or target depth: frames arrive at their own depth through the callback, and
// failures come back only as the return value.
short KOVA_API an_rdgiffiledib(const char* fileName, int transparentColour,
                               KOVA_GIFFRAME_READ callback, int userData, const char*, short) {
  return guardedSilent(
      [&] { return ReadFrames(Source::file(fileName), transparentColour, callback, userData); });
}

short KOVA_API an_rdgifstreamdib(const char* buffer, int size, int transparentColour,
                                 KOVA_GIFFRAME_READ callback, int userData, const char*, short) {
  return guardedSilent([&] {
    return ReadFrames(Source::memory(buffer, size), transparentColour, callback, userData);
  });
}

short KOVA_API an_wtgiffiledib(const char* fileName, short lastFrame, int screenWidth,
                               int screenHeight, short backgroundIndex, short bits,
                               short commentCount, int loopCount, KOVA_GIFFRAME_WRITE callback,
                               int userData, int, int) {
  return guardedSilent([&] {
    return WriteFrames(Target::file(fileName), lastFrame, screenWidth, screenHeight,
                       backgroundIndex, bits, commentCount, loopCount, callback, userData);
  });
}

short KOVA_API an_wtgifstreamdib(char* buffer, int* size, short lastFrame, int screenWidth,
                                 int screenHeight, short backgroundIndex, short bits,
                                 short commentCount, int loopCount, KOVA_GIFFRAME_WRITE callback,
                                 int userData, int, int) {
  return guardedSilent([&] {
    // The arguments reach WriteFrames in the export's own order. Several neighbours share a type,
    // such as backgroundIndex, bits and commentCount, so the compiler would not notice a swap.
    return WriteFrames(Target::memory(buffer, size), lastFrame, screenWidth, screenHeight,
                       backgroundIndex, bits, commentCount, loopCount, callback, userData);
  });
}

}  // extern "C"
