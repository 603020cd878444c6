// ZlibEngine: whole-file compression behind an optional block of caller
// bytes, and decompression of such files, with progress and cancel.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>

#include "kova.h"

namespace kova {

class ZlibEngine : public z_stream_s {
 public:
  static constexpr int kCancelled = -7;
  static constexpr int kWriteError = -1;
  static constexpr int kBufferBytes = 4096;

  ZlibEngine();
  virtual ~ZlibEngine() = default;
  ZlibEngine(const ZlibEngine&) = delete;
  ZlibEngine& operator=(const ZlibEngine&) = delete;

  // 0 for success, kCancelled, kWriteError (also when a file cannot be
  // opened), or a negative zlib code (a truncated stream gives Z_BUF_ERROR).
  int Compress(const char* source, const char* target, int level, const char* header,
               int headerLength);
  int Decompress(const char* source, const char* target, int headerLength);

  virtual void Progress(short percent);
  virtual void Status(const char* text);

 protected:
  KOVA_PROGRESS callback_ = nullptr;
  int userData_ = 0;
  int abort_ = 0;

 private:
  template <class Step, class End>
  int run(const char* source, const char* target, const char* header, int headerLength, int skip,
          Step step, End end);
  short percent() const;
  bool flushOutput();

  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  std::int32_t length_ = 0;
  int status_ = 0;
  unsigned char in_[kBufferBytes];
  unsigned char out_[kBufferBytes];
};

// The exports' engine: progress goes to the caller's callback, and a result
// of 0 or below stops the work for good.
class MyZlibEngine : public ZlibEngine {
 public:
  MyZlibEngine(KOVA_PROGRESS callback, int userData) {
    callback_ = callback;
    userData_ = userData;
  }
  void Progress(short percent) override;
};

}  // namespace kova
