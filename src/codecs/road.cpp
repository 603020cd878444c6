// The non-template parts of the read and write roads.
#include "codecs/road.h"

namespace kova {

LoadedSource LoadSource(const Source& source) {
  LoadedSource in;
  if (source.inMemory) {
    if (source.buffer == nullptr || source.size < 0) in.status = KOVA_E_INPUT_BUFFER;
    // On a bad buffer `bytes` may still pair a null pointer with a positive length, so `status`
    // has to be checked before the bytes are touched. The view borrows the caller's memory.
    in.bytes = Bytes(reinterpret_cast<const std::uint8_t*>(source.buffer),
                     static_cast<std::size_t>(source.size < 0 ? 0 : source.size));
    return in;
  }
  if (source.path == nullptr) {
    in.status = KOVA_E_OPEN_INPUT;
    return in;
  }
  auto data = ReadWholeFile(source.path);
  if (!data) {
    in.status = KOVA_E_OPEN_INPUT;
    return in;
  }
  in.fileBytes = std::move(*data);
  // The view is taken after the move, so it points into `fileBytes` of this same object; a copied
  // LoadedSource would still view the original's vector.
  in.bytes = in.fileBytes;
  return in;
}

OpenedSource OpenSource(const Source& source) {
  OpenedSource in;
  if (source.inMemory) {
    if (source.buffer == nullptr || source.size < 0) in.status = KOVA_E_INPUT_BUFFER;
    in.stream = InputStream::memory(Bytes(
        reinterpret_cast<const std::uint8_t*>(source.buffer),
        static_cast<std::size_t>(source.buffer == nullptr || source.size < 0 ? 0 : source.size)));
    return in;
  }
  in.stream = InputStream::file(source.path);
  if (!in.stream) in.status = KOVA_E_OPEN_INPUT;
  return in;
}

Status MatchDecoded(Decoded& out, Status decoded, const ReadArgs& args, const TargetColors& target,
                    Progress& progress, const ReadRule& rule) {
  DibDecodedHook(out.dib.get());
  // Under the default rule a picture from a stopped but successful decoding goes on to be matched;
  // `matchWholeOnly` returns it at its decoded depth.
  if (decoded != kOk || (rule.matchWholeOnly && progress.keepGoing != 1)) return decoded;
  Status s = MatchDibDepth(out.dib, out.depth, args.targetBits, args.dither, target.span(),
                           args.showErrors, progress);
  // With `keepGoing` at 1 and a failed matching, the default rule still sends 100, while
  // `matchWholeOnly` sends nothing.
  bool report100 = progress.keepGoing == 1 && (s == kOk || !rule.matchWholeOnly);
  if (report100 && args.progress != nullptr) args.progress(100, args.userData);
  return s;
}

Status HandDibToCaller(Decoded& out, Status s, HGLOBAL* dib) {
  if (out.dib) *dib = out.dib.release();
  return s;
}

Status HandDdbToCaller(Decoded& out, Status s, HBITMAP* bitmap, HPALETTE* palette) {
  if (!out.dib) return s;
  return DibToCallerDdb(std::move(out.dib), bitmap, palette);
}

Status DibToCallerDdb(GlobalMem dib, HBITMAP* bitmap, HPALETTE* palette) {
  // Declared after the parameter, the lock is destroyed first, so the memory is unlocked before
  // `dib` frees it.
  GlobalLockGuard lock(dib.get());
  return CreateDdbFromDib(lock.get(), bitmap, palette);
}

namespace {

// Whether a file can be made at `path`, found before any encoding (and so
// before any progress report). An existing file is opened, not truncated; a
// file made only to find out is removed again.
bool canCreate(const char* path) {
  FileHandle f(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  // Read before any other system call can overwrite it: OPEN_ALWAYS succeeds either way, and only
  // the last error tells an existing file from a new one.
  bool made = GetLastError() != ERROR_ALREADY_EXISTS;
  // The handle does not share delete access, so DeleteFileA would fail while it is open.
  f.close();
  if (made) DeleteFileA(path);
  return true;
}

}  // namespace

std::optional<ByteSink> OpenSink(const Target& target, short showErrors, Status& status) {
  if (target.isFile()) {
    if (target.path == nullptr || !canCreate(target.path)) {
      status = report(KOVA_E_CREATE_OUTPUT, showErrors);
      return std::nullopt;
    }
    return ByteSink::file(target.path);
  }
  if (target.buffer == nullptr || target.size == nullptr || *target.size < 0) {
    status = report(KOVA_E_INPUT_BUFFER, showErrors);
    return std::nullopt;
  }
  return ByteSink::memory(target.buffer, *target.size);
}

Status FinishSink(ByteSink& sink, const Target& target, Status encoded, short showErrors,
                  const FinishRule& rule) {
  // `finish` runs only after a successful encoding.
  Status s = encoded == kOk ? sink.finish() : encoded;
  if (target.inMemory && (s == kOk || rule.countAfterFailure))
    *target.size = static_cast<int>(sink.written());
  // Past this line the failure came from `finish`, which nobody has reported yet; an encoder
  // reports its own.
  if (s == kOk || encoded != kOk) return s;
  if (s == KOVA_E_CREATE_OUTPUT) return report(rule.createFailure, showErrors);
  return rule.showWriteFailure ? report(rule.writeFailure, showErrors) : rule.writeFailure;
}

}  // namespace kova
