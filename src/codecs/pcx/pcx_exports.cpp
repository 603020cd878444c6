// The PCX and DCX exports: argument checks and one road each. Every PCX
// decoding failure reaches the caller as "Not a valid graphic image"; the
// writers show only the failures found before encoding.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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

// Every failure of a PCX read, also a file that cannot be read or a missing
// output pointer, is "not a valid graphic image".
constexpr ReadRule kPcxRule{KOVA_E_NOT_GRAPHIC, KOVA_E_NOT_GRAPHIC, false};

Status decodePcx(InputStream& in, const ReadArgs& args, Progress& progress, Decoded& out) {
  TPcx pcx(args.targetBits, progress);
  out.dib = pcx.Read(in);
  if (!out.dib) return report(KOVA_E_NOT_GRAPHIC, args.showErrors);
  out.depth = pcx.decodedBits();
  return kOk;
}

Status readPcxToDib(const Source& source, const ReadArgs& args, HPALETTE palette, HGLOBAL* dib) {
  return ReadToDib(source, args, palette, dib, decodePcx, kPcxRule);
}

Status readPcxToDdb(const Source& source, const ReadArgs& args, HBITMAP* bitmap,
                    HPALETTE* palette) {
  return ReadToDdb(source, args, bitmap, palette, decodePcx, kPcxRule);
}

// Encodes into the target; the encoder's failures are returned unshown.
// A file that cannot be created is the encoder's failure, and as such not
// shown; a caller buffer that cannot be used is the export's, shown.
Status encodePcx(const Target& target, const WriteArgs& args, const DibView& dib) {
  Status s = kOk;
  std::optional<ByteSink> sink = OpenSink(target, target.inMemory ? args.showErrors : 0, s);
  if (!sink) return s;
  Progress progress{args.userData, args.progress};
  TPcx pcx(args.targetBits, progress);
  return FinishSink(*sink, target, pcx.Write(dib, *sink), 0);
}

Status writePcxFromDib(const Target& target, const WriteArgs& args, HGLOBAL dib) {
  // No DIB: the encoder's 20100, before the target is touched.
  if (dib == nullptr) return KOVA_E_DIB_INVALID;
  short bits = DibBitCount(dib);
  if (bits == args.targetBits) {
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
// Pages are handed on with an int size.
constexpr std::uint64_t kMaxDcxPage = 0x7FFFFFFF;

// The page that `pageIndex` picks (the first page when the index is out of
// range or its entry is empty), copied into a zeroed block of one byte more
// than the page; a page running past the end of the source keeps zeros
// there. False for a wrong signature, an empty table, a page whose end does
// not lie after its start, or a block that cannot be had.
bool copyDcxPage(Bytes source, short pageIndex, std::vector<std::uint8_t>& page) {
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
  if (end <= start || end - start >= kMaxDcxPage) return false;
  try {
    page.assign(static_cast<std::size_t>(end - start + 1), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (start < source.size())
    std::memcpy(page.data(), source.data() + start,
                static_cast<std::size_t>(std::min<std::uint64_t>(end, source.size()) - start));
  return true;
}

// Finds the page, then hands it to one of the PCX memory readers.
template <class ReadPage>
short readDcx(const Source& source, short pageIndex, short showErrors, ReadPage&& readPage) {
  LoadedSource in = LoadSource(source);
  if (in.status != kOk) return report(in.status, showErrors);
  std::vector<std::uint8_t> page;
  if (!copyDcxPage(in.bytes, pageIndex, page)) return kFail;
  return readPage(reinterpret_cast<const char*>(page.data()), static_cast<int>(page.size() - 1));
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
