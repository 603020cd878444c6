// The file compressor: the caller's header bytes, then one zlib stream.
#include "core/compress.h"

#include <cstring>

#include "core/boundary.h"
#include "core/handles.h"

namespace kova {

ZlibEngine::ZlibEngine() : z_stream_s{} {}

void ZlibEngine::Progress(short) {}
void ZlibEngine::Status(const char*) {}

void MyZlibEngine::Progress(short percent) {
  // Every report reaches the caller, also the final one after a cancel; a
  // cancel sticks: once the caller said stop, later answers do not undo it.
  if (callback_ == nullptr) return;
  if (static_cast<short>(callback_(percent, userData_)) <= 0) abort_ = 1;
}

short ZlibEngine::percent() const {
  if (length_ <= 0) return 100;
  std::uint64_t done = total_in;
  if (length_ <= 10000000) return static_cast<short>(done * 100 / std::uint64_t(length_));
  return static_cast<short>(done / std::uint64_t(length_ / 100));
}

bool ZlibEngine::flushOutput() {
  std::size_t have = kBufferBytes - avail_out;
  if (have > 0 && std::fwrite(out_, 1, have, output_) != have) {
    status_ = kWriteError;
    return false;
  }
  next_out = out_;
  avail_out = kBufferBytes;
  return true;
}

// The loop both directions share: `step(flush)` runs deflate or inflate.
template <class Step, class End>
int ZlibEngine::run(const char* source, const char* target, const char* header, int headerLength,
                    int skip, Step step, End end) {
  // The zlib stream is ended on every way out, also when a file fails to open.
  struct Ender {
    End& end;
    ~Ender() { end(); }
  } ender{end};
  status_ = 0;
  abort_ = 0;
  StdFile in = StdFile::open(source, "rb");
  if (!in) return kWriteError;  // and the target is not touched
  if (std::fseek(in.get(), 0, SEEK_END) != 0) return kWriteError;
  long size = std::ftell(in.get());
  std::rewind(in.get());
  length_ = size < 0 ? 0 : static_cast<std::int32_t>(size);
  if (skip > 0) {
    if (std::fseek(in.get(), skip, SEEK_SET) != 0 || skip > length_) return Z_BUF_ERROR;
  }
  StdFile out = StdFile::open(target, "wb");
  if (!out) return kWriteError;
  input_ = in.get();
  output_ = out.get();
  next_out = out_;
  avail_out = kBufferBytes;
  avail_in = 0;

  if (headerLength > 0 &&
      std::fwrite(header, 1, std::size_t(headerLength), output_) != std::size_t(headerLength))
    status_ = kWriteError;

  bool streamEnded = false;
  while (status_ == 0 && abort_ == 0) {
    if (avail_in == 0) {
      avail_in = static_cast<uInt>(std::fread(in_, 1, kBufferBytes, input_));
      next_in = in_;
      if (avail_in == 0) break;
    }
    int z = step(Z_NO_FLUSH);
    if (!flushOutput()) break;
    if (z == Z_STREAM_END) streamEnded = true;
    if (z != Z_OK) {
      if (z != Z_STREAM_END) status_ = z;
      break;
    }
    Progress(percent());
  }
  // Finish: deflate drains its buffers; inflate has nothing more to read.
  while (status_ == 0 && abort_ == 0 && !streamEnded) {
    int z = step(Z_FINISH);
    bool wrote = avail_out != kBufferBytes;
    if (!flushOutput()) break;
    if (z == Z_STREAM_END) {
      streamEnded = true;
      break;
    }
    if (z != Z_OK || !wrote) {
      // Inflate asked for more input that the file does not have.
      status_ = z == Z_OK ? Z_BUF_ERROR : z;
      break;
    }
  }
  Progress(percent());
  bool closed = out.close();
  if (abort_ != 0) {
    Status("User Abort");
    return kCancelled;
  }
  if (status_ == 0 && !closed) status_ = kWriteError;
  if (status_ != 0) {
    Status("Zlib Error");
    return status_;
  }
  Status("Success");
  return 0;
}

int ZlibEngine::Compress(const char* source, const char* target, int level, const char* header,
                         int headerLength) {
  // Arguments are checked before the target is touched.
  if (headerLength < 0 || (headerLength > 0 && header == nullptr)) return Z_STREAM_ERROR;
  if (deflateInit(this, level) != Z_OK) return Z_STREAM_ERROR;
  return run(
      source, target, header, headerLength, 0, [this](int flush) { return deflate(this, flush); },
      [this] { deflateEnd(this); });
}

int ZlibEngine::Decompress(const char* source, const char* target, int headerLength) {
  if (inflateInit(this) != Z_OK) return Z_STREAM_ERROR;
  return run(
      source, target, nullptr, 0, headerLength, [this](int flush) { return inflate(this, flush); },
      [this] { inflateEnd(this); });
}

}  // namespace kova

using namespace kova;

extern "C" int KOVA_API pvcompressfile(const char* source, const char* target, const char* header,
                                       int headerLength, int level, int userData,
                                       KOVA_PROGRESS progress) {
  return guarded<int>(Z_MEM_ERROR, ZlibEngine::kWriteError, 0, [&] {
    MyZlibEngine engine(progress, userData);
    return engine.Compress(source, target, level, header, headerLength);
  });
}

extern "C" int KOVA_API pvdecompressfile(const char* source, const char* target, int headerLength,
                                         int userData, KOVA_PROGRESS progress) {
  return guarded<int>(Z_MEM_ERROR, ZlibEngine::kWriteError, 0, [&] {
    MyZlibEngine engine(progress, userData);
    return engine.Decompress(source, target, headerLength);
  });
}
