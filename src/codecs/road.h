// The read and write roads that every raster codec's exports follow:
//   read:  source bytes -> decoder -> DIB at the format's depth -> depth
//          matching -> the caller's DIB, or a bitmap pair made from it;
//   write: the caller's DIB or bitmap pair -> a DIB of the depth asked ->
//          encoder -> file or caller memory.
// A codec supplies only the decoder or encoder; its exports are one call here.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "core/byte_io.h"
#include "core/convert.h"
#include "core/dib.h"
#include "core/status.h"

namespace kova {

// Where a reader's bytes come from: a file, or a caller buffer of fixed size.
struct Source {
  const char* path = nullptr;
  const char* buffer = nullptr;
  int size = 0;
  bool inMemory = false;

  static Source file(const char* p) { return {p, nullptr, 0, false}; }
  static Source memory(const char* b, int n) { return {nullptr, b, n, true}; }
};

// The source's bytes, held for one call; `status` is not kOk when the file
// cannot be read (20085) or the buffer cannot be used (20098).
struct LoadedSource {
  std::vector<std::uint8_t> fileBytes;
  Bytes bytes;
  Status status = kOk;
};
LoadedSource LoadSource(const Source& source);

// Where a writer's bytes go: a file, or a caller buffer whose capacity comes
// in *size and whose bytes stored go back there.
struct Target {
  const char* path = nullptr;
  char* buffer = nullptr;
  int* size = nullptr;
  bool inMemory = false;

  static Target file(const char* p) { return {p, nullptr, nullptr, false}; }
  static Target memory(char* b, int* n) { return {nullptr, b, n, true}; }
  bool isFile() const { return !inMemory; }
};

// The common arguments of a reader export.
struct ReadArgs {
  short targetBits = 0;
  short dither = 0;
  int userData = 0;
  KOVA_PROGRESS progress = nullptr;
  short showErrors = 0;
};

// What a decoder hands back: the new DIB and the depth it was decoded at.
struct Decoded {
  GlobalMem dib;
  short depth = 0;
};

// The common arguments of a writer export.
struct WriteArgs {
  short targetBits = 0;
  int userData = 0;
  KOVA_PROGRESS progress = nullptr;
  short showErrors = 0;
};

// Reads the caller's palette into the target palette (empty for none).
struct TargetColors {
  PALETTEENTRY entries[256] = {};
  short count = 0;
  explicit TargetColors(HPALETTE palette) : count(GetPaletteColors(palette, entries)) {}
  TargetPalette span() const { return {entries, static_cast<std::size_t>(count)}; }
};

// Decode, then match the depth. `decode(Bytes, const ReadArgs&, Progress&,
// Decoded&) -> Status` reports its failures itself.
template <class Decode>
Status DecodeAndMatch(const Source& source, const ReadArgs& args, HPALETTE palette, Decode&& decode,
                      Decoded& out) {
  TargetColors target(palette);
  LoadedSource in = LoadSource(source);
  if (in.status != kOk) return report(in.status, args.showErrors);
  Progress progress{args.userData, args.progress};
  if (Status s = decode(in.bytes, args, progress, out); s != kOk) return s;
  DibDecodedHook(out.dib.get());
  Status s = MatchDibDepth(out.dib, out.depth, args.targetBits, args.dither, target.span(),
                           args.showErrors, progress);
  if (s != kOk) return s;
  if (progress.keepGoing == 1 && args.progress != nullptr) args.progress(100, args.userData);
  return kOk;
}

// The DIB variant: the caller receives the new DIB unlocked.
template <class Decode>
Status ReadToDib(const Source& source, const ReadArgs& args, HPALETTE palette, HGLOBAL* dib,
                 Decode&& decode) {
  if (dib == nullptr) return report(KOVA_E_DIB_INVALID, args.showErrors);
  *dib = nullptr;
  Decoded out;
  Status s = DecodeAndMatch(source, args, palette, decode, out);
  if (s == kOk) *dib = out.dib.release();
  return s;
}

// The plain variant: the caller receives a bitmap pair; *palette is read as
// the target palette first and is not deleted.
Status DibToCallerDdb(GlobalMem dib, HBITMAP* bitmap, HPALETTE* palette);
template <class Decode>
Status ReadToDdb(const Source& source, const ReadArgs& args, HBITMAP* bitmap, HPALETTE* palette,
                 Decode&& decode) {
  if (bitmap == nullptr || palette == nullptr) return report(KOVA_E_DIB_INVALID, args.showErrors);
  HPALETTE callerPalette = *palette;
  *bitmap = nullptr;
  Decoded out;
  Status s = DecodeAndMatch(source, args, callerPalette, decode, out);
  if (s != kOk) return s;
  return DibToCallerDdb(std::move(out.dib), bitmap, palette);
}

// Opens the target's sink after the arguments were checked. 20087 or 20098
// when there is nowhere to write.
std::optional<ByteSink> OpenSink(const Target& target, short showErrors, Status& status);
// Finishes the sink: writes the file or stores the byte count.
Status FinishSink(ByteSink& sink, const Target& target, short showErrors);

// Encodes `dib` (locked view) into the target. `encode(const DibView&,
// ByteSink&, Progress&) -> Status` reports its failures itself.
template <class Encode>
Status EncodeInto(const Target& target, const WriteArgs& args, const DibView& dib,
                  Encode&& encode) {
  Status s = kOk;
  std::optional<ByteSink> sink = OpenSink(target, args.showErrors, s);
  if (!sink) return s;
  Progress progress{args.userData, args.progress};
  s = encode(dib, *sink, progress);
  if (s != kOk) return s;
  if ((s = FinishSink(*sink, target, args.showErrors)) != kOk) return s;
  if (args.progress != nullptr) args.progress(100, args.userData);
  return kOk;
}

// The DIB variant of the write road: the caller's DIB is encoded as it is
// when it has the depth asked, otherwise a matched copy; it stays untouched.
template <class Encode>
Status WriteFromDib(const Target& target, const WriteArgs& args, HGLOBAL dib, Encode&& encode) {
  short bits = DibBitCount(dib);
  {
    LockedDib view(dib);
    if (!view) return report(KOVA_E_DIB_INVALID, args.showErrors);
    if (args.targetBits == bits) return EncodeInto(target, args, view.view(), encode);
  }
  GlobalMem matched;
  Status s = MatchWriteDepth(dib, matched, bits, args.targetBits, 1, args.showErrors, args.userData,
                             nullptr);
  if (s != kOk) return s;
  LockedDib view(matched.get());
  if (!view) return report(KOVA_E_DIB_ALLOC, args.showErrors);
  return EncodeInto(target, args, view.view(), encode);
}

// The plain variant: the bitmap pair is read into a DIB of the depth asked.
template <class Encode>
Status WriteFromDdb(const Target& target, const WriteArgs& args, HBITMAP bitmap, HPALETTE palette,
                    Encode&& encode) {
  GlobalMem dib;
  Status s = DdbToDibInto(bitmap, palette, args.targetBits, 1, dib, {}, args.showErrors,
                          args.userData, nullptr);
  if (s != kOk) return s;
  LockedDib view(dib.get());
  if (!view) return report(KOVA_E_DIB_INVALID, args.showErrors);
  return EncodeInto(target, args, view.view(), encode);
}

}  // namespace kova
