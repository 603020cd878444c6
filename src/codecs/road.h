// The read and write roads that every raster codec's exports follow:
//   read:  source bytes -> decoder -> DIB at the format's depth -> depth
//          matching -> the caller's DIB, or a bitmap pair made from it;
//   write: the caller's DIB or bitmap pair -> a DIB of the depth asked ->
//          encoder -> file or caller memory.
// A codec supplies only the decoder or encoder; its exports are one call here.
#pragma once

#include <windows.h>

#include <optional>
#include <type_traits>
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

// The same source read in pieces, for the decoders that need little of it
// at a time; `status` as for LoadSource.
struct OpenedSource {
  std::optional<InputStream> stream;
  Status status = kOk;
};
OpenedSource OpenSource(const Source& source);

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

// Where the readers' roads differ.
struct ReadRule {
  // The codes for a file that cannot be read and for a missing output
  // pointer (a reader may report every failure alike).
  Status unreadableFile = KOVA_E_OPEN_INPUT;
  Status noOutput = KOVA_E_DIB_INVALID;
  // The depth matching and the final 100 follow only a decoding that ran to
  // its end with success, and 100 only a matching that succeeded; otherwise
  // every decoded picture is matched and 100 comes whenever the reader was
  // not stopped.
  bool matchWholeOnly = false;
};

// The frame's steps after decoding: the decoded-picture hook, the depth
// matching and the final 100. `decoded` is the decoder's result; a picture
// it left after a failure is kept unmatched. A failed matching leaves the
// unconverted picture in `out` and returns its code.
Status MatchDecoded(Decoded& out, Status decoded, const ReadArgs& args, const TargetColors& target,
                    Progress& progress, const ReadRule& rule);

// Decode, then match the depth. `decode(Bytes, const ReadArgs&, Progress&,
// Decoded&) -> Status` reports its failures itself; `out.dib` holds the
// picture whenever one was decoded.
// A decoder may take an InputStream& in place of the Bytes; it then reads
// the source in pieces.
template <class Decode>
Status DecodeAndMatch(const Source& source, const ReadArgs& args, HPALETTE palette, Decode&& decode,
                      Decoded& out, const ReadRule& rule = {}) {
  TargetColors target(palette);
  Progress progress{args.userData, args.progress};
  Status s = kOk;
  auto unreadable = [&](Status status) {
    return report(status == KOVA_E_OPEN_INPUT ? rule.unreadableFile : status, args.showErrors);
  };
  if constexpr (std::is_invocable_v<Decode&, InputStream&, const ReadArgs&, Progress&, Decoded&>) {
    OpenedSource in = OpenSource(source);
    if (in.status != kOk) return unreadable(in.status);
    s = decode(*in.stream, args, progress, out);
  } else {
    LoadedSource in = LoadSource(source);
    if (in.status != kOk) return unreadable(in.status);
    s = decode(in.bytes, args, progress, out);
  }
  if (!out.dib) return s;
  return MatchDecoded(out, s, args, target, progress, rule);
}

// The DIB forms: the caller receives the picture whenever one was decoded,
// with the road's result.
Status HandDibToCaller(Decoded& out, Status s, HGLOBAL* dib);
// The plain forms: a bitmap pair whenever a picture was decoded, and then
// the result of making it; *palette was read as the target palette first and
// is not deleted.
Status HandDdbToCaller(Decoded& out, Status s, HBITMAP* bitmap, HPALETTE* palette);
Status DibToCallerDdb(GlobalMem dib, HBITMAP* bitmap, HPALETTE* palette);

template <class Decode>
Status ReadToDib(const Source& source, const ReadArgs& args, HPALETTE palette, HGLOBAL* dib,
                 Decode&& decode, const ReadRule& rule = {}) {
  if (dib == nullptr) return report(rule.noOutput, args.showErrors);
  *dib = nullptr;
  Decoded out;
  Status s = DecodeAndMatch(source, args, palette, decode, out, rule);
  return HandDibToCaller(out, s, dib);
}

template <class Decode>
Status ReadToDdb(const Source& source, const ReadArgs& args, HBITMAP* bitmap, HPALETTE* palette,
                 Decode&& decode, const ReadRule& rule = {}) {
  if (bitmap == nullptr || palette == nullptr) return report(rule.noOutput, args.showErrors);
  HPALETTE callerPalette = *palette;
  *bitmap = nullptr;
  Decoded out;
  Status s = DecodeAndMatch(source, args, callerPalette, decode, out, rule);
  return HandDdbToCaller(out, s, bitmap, palette);
}

// Opens the target's sink after the arguments were checked. 20087 or 20098
// when there is nowhere to write.
std::optional<ByteSink> OpenSink(const Target& target, short showErrors, Status& status);

// Where the writers' ends differ.
struct FinishRule {
  // The codes for a write that did not all reach the file or the buffer, and
  // for a file that cannot be created.
  Status writeFailure = KOVA_E_WRITE;
  Status createFailure = KOVA_E_CREATE_OUTPUT;
  // Whether a memory target's byte count is stored after a failure too.
  bool countAfterFailure = true;
  // Whether a failed write is shown (a file that cannot be made always is).
  bool showWriteFailure = true;
};

// Ends a writer's road once it has encoded with result `encoded`: on success
// the file is written, and a memory target's byte count goes back to the
// caller; a failed encoding writes no file and is returned unshown.
Status FinishSink(ByteSink& sink, const Target& target, Status encoded, short showErrors,
                  const FinishRule& rule = {});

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
  if ((s = FinishSink(*sink, target, kOk, args.showErrors)) != kOk) return s;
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
