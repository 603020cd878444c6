// The PCX and DCX exports: argument checks and one road each. Every PCX
// decoding failure reaches the caller as "Not a valid graphic image"; the
// writers show only the failures found before encoding.
#include "codecs/pcx/pcx.h"
#include "core/boundary.h"

using namespace kova;

namespace {

short guardedRead(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_NOT_GRAPHIC, KOVA_E_NOT_GRAPHIC, showErrors, body);
}
short guardedWrite(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_WRITE, showErrors, body);
}

// Decodes the PCX and matches its depth. `out.dib` holds the picture
// whenever one was decoded, also when the matching failed.
Status readPcx(const Source& source, const ReadArgs& args, HPALETTE palette, Decoded& out) {
  TargetColors target(palette);
  LoadedSource in = LoadSource(source);
  if (in.status == KOVA_E_INPUT_BUFFER) return report(in.status, args.showErrors);
  Progress progress{args.userData, args.progress};
  TPcx pcx(args.targetBits, progress);
  if (in.status == kOk) out.dib = pcx.Read(in.bytes);
  if (!out.dib) return report(KOVA_E_NOT_GRAPHIC, args.showErrors);
  out.depth = pcx.decodedBits();
  DibDecodedHook(out.dib.get());
  Status s = MatchDibDepth(out.dib, out.depth, args.targetBits, args.dither, target.span(),
                           args.showErrors, progress);
  if (progress.keepGoing == 1 && args.progress != nullptr) args.progress(100, args.userData);
  return s;
}

Status readPcxToDib(const Source& source, const ReadArgs& args, HPALETTE palette, HGLOBAL* dib) {
  if (dib == nullptr) return report(KOVA_E_NOT_GRAPHIC, args.showErrors);
  *dib = nullptr;
  Decoded out;
  Status s = readPcx(source, args, palette, out);
  if (out.dib) *dib = out.dib.release();
  return s;
}

Status readPcxToDdb(const Source& source, const ReadArgs& args, HBITMAP* bitmap,
                    HPALETTE* palette) {
  if (bitmap == nullptr || palette == nullptr) return report(KOVA_E_NOT_GRAPHIC, args.showErrors);
  HPALETTE callerPalette = *palette;
  *bitmap = nullptr;
  Decoded out;
  Status s = readPcx(source, args, callerPalette, out);
  if (s != kOk) return s;
  return DibToCallerDdb(std::move(out.dib), bitmap, palette);
}

// Encodes into the target; the encoder's failures are returned unshown.
Status encodePcx(const Target& target, const WriteArgs& args, const DibView& dib) {
  Status s = kOk;
  std::optional<ByteSink> sink = OpenSink(target, args.showErrors, s);
  if (!sink) return s;
  Progress progress{args.userData, args.progress};
  TPcx pcx(args.targetBits, progress);
  s = pcx.Write(dib, *sink);
  if (s == kOk) return FinishSink(*sink, target, 0);
  if (target.inMemory) *target.size = static_cast<int>(sink->written());
  return s;
}

Status writePcxFromDib(const Target& target, const WriteArgs& args, HGLOBAL dib) {
  short bits = DibBitCount(dib);
  if (dib == nullptr || bits == args.targetBits) {
    LockedDib view(dib);
    return encodePcx(target, args, view.view());
  }
  GlobalMem matched;
  Status s = MatchWriteDepth(dib, matched, bits, args.targetBits, 1, args.showErrors, args.userData,
                             nullptr);
  if (s != kOk) return s;
  LockedDib view(matched.get());
  return encodePcx(target, args, view.view());
}

Status writePcxFromDdb(const Target& target, const WriteArgs& args, HBITMAP bitmap,
                       HPALETTE palette) {
  GlobalMem dib;
  Status s = DdbToDibInto(bitmap, palette, args.targetBits, 1, dib, {}, args.showErrors,
                          args.userData, nullptr);
  if (s != kOk) return s;
  LockedDib view(dib.get());
  s = encodePcx(target, args, view.view());
  if (s == kOk && args.progress != nullptr) args.progress(100, args.userData);
  return s;
}

// The DIB forms report 100 whatever the outcome.
Status writePcxDibReporting(const Target& target, const WriteArgs& args, HGLOBAL dib) {
  Status s = writePcxFromDib(target, args, dib);
  if (args.progress != nullptr) args.progress(100, args.userData);
  return s;
}

// ---- DCX: a signature, a table of page offsets, the PCX pages.

constexpr std::uint32_t kDcxSignature = 987654321;
constexpr int kDcxTableEntries = 1023;
constexpr std::size_t kMacBinaryPrefix = 128;

// The bytes of the page that `pageIndex` picks (the first page when the
// index is out of range or its entry is empty); false for a wrong
// signature, an empty table or a page that does not lie inside the source.
bool findDcxPage(Bytes source, short pageIndex, Bytes& page) {
  ByteReader r(source);
  if (!source.empty() && source[0] == 0) r.skip(kMacBinaryPrefix);
  if (r.u32le() != kDcxSignature || r.truncated()) return false;
  std::uint32_t table[kDcxTableEntries] = {};
  int entries = 0;
  while (entries < kDcxTableEntries) {
    std::uint32_t offset = r.u32le();
    if (offset == 0) break;
    table[entries++] = offset;
  }
  if (entries == 0) return false;
  int index = pageIndex >= 0 && pageIndex < entries ? pageIndex : 0;
  std::uint64_t start = table[index];
  std::uint64_t end =
      index + 1 < kDcxTableEntries && table[index + 1] != 0 ? table[index + 1] : source.size();
  if (end <= start || end > source.size()) return false;
  page = source.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  return true;
}

// Finds the page, then hands it to one of the PCX memory readers.
template <class ReadPage>
short readDcx(const Source& source, short pageIndex, short showErrors, ReadPage&& readPage) {
  LoadedSource in = LoadSource(source);
  if (in.status != kOk) return report(in.status, showErrors);
  Bytes page;
  if (!findDcxPage(in.bytes, pageIndex, page)) return kFail;
  return readPage(reinterpret_cast<const char*>(page.data()), static_cast<int>(page.size()));
}

}  // namespace

extern "C" {

short KOVA_API readpcxfile(const char* fileName, short bits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedRead(showErrors, [&] {
    return readPcxToDdb(Source::file(fileName), {bits, dither, userData, progress, showErrors},
                        bitmap, palette);
  });
}

short KOVA_API readpcxstream(const char* buffer, int size, short bits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    return readPcxToDdb(Source::memory(buffer, size),
                        {bits, dither, userData, progress, showErrors}, bitmap, palette);
  });
}

short KOVA_API rdpcxfiledib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedRead(showErrors, [&] {
    return readPcxToDib(Source::file(fileName), {bits, dither, userData, progress, showErrors},
                        palette, dib);
  });
}

short KOVA_API rdpcxstreamdib(const char* buffer, int size, short bits, short dither, HGLOBAL* dib,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedRead(showErrors, [&] {
    return readPcxToDib(Source::memory(buffer, size),
                        {bits, dither, userData, progress, showErrors}, palette, dib);
  });
}

short KOVA_API writepcxfile(const char* fileName, short bits, HBITMAP bitmap, HPALETTE palette,
                            int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writePcxFromDdb(Target::file(fileName), {bits, userData, progress, showErrors}, bitmap,
                           palette);
  });
}

short KOVA_API writepcxstream(char* buffer, int* size, short bits, HBITMAP bitmap, HPALETTE palette,
                              int userData, KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writePcxFromDdb(Target::memory(buffer, size), {bits, userData, progress, showErrors},
                           bitmap, palette);
  });
}

short KOVA_API wrpcxfiledib(const char* fileName, short bits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writePcxDibReporting(Target::file(fileName), {bits, userData, progress, showErrors},
                                dib);
  });
}

short KOVA_API wrpcxstreamdib(char* buffer, int* size, short bits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedWrite(showErrors, [&] {
    return writePcxDibReporting(Target::memory(buffer, size),
                                {bits, userData, progress, showErrors}, dib);
  });
}

short KOVA_API readdcxfile(const char* fileName, short bits, short dither, short pageIndex,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedRead(showErrors, [&] {
    return readDcx(Source::file(fileName), pageIndex, showErrors, [&](const char* p, int n) {
      return readpcxstream(p, n, bits, dither, bitmap, palette, userData, progress, showErrors);
    });
  });
}

short KOVA_API readdcxstream(const char* buffer, int size, short bits, short dither,
                             short pageIndex, HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    return readDcx(Source::memory(buffer, size), pageIndex, showErrors, [&](const char* p, int n) {
      return readpcxstream(p, n, bits, dither, bitmap, palette, userData, progress, showErrors);
    });
  });
}

short KOVA_API rddcxfiledib(const char* fileName, short bits, short dither, short pageIndex,
                            HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors) {
  return guardedRead(showErrors, [&] {
    if (dib != nullptr) *dib = nullptr;
    return readDcx(Source::file(fileName), pageIndex, showErrors, [&](const char* p, int n) {
      return rdpcxstreamdib(p, n, bits, dither, dib, palette, userData, progress, showErrors);
    });
  });
}

short KOVA_API rddcxstreamdib(const char* buffer, int size, short bits, short dither,
                              short pageIndex, HGLOBAL* dib, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors) {
  return guardedRead(showErrors, [&] {
    if (dib != nullptr) *dib = nullptr;
    return readDcx(Source::memory(buffer, size), pageIndex, showErrors, [&](const char* p, int n) {
      return rdpcxstreamdib(p, n, bits, dither, dib, palette, userData, progress, showErrors);
    });
  });
}

}  // extern "C"
