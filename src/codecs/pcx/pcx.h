// The PCX codec: PCX pictures of 1, 4, 8 and 24 bits to packed DIBs and
// back, and the DCX container of PCX pages, which is read only.
#pragma once

#include "codecs/road.h"

namespace kova {

// One PCX read or write. The reader decodes a PCX file read in pieces; the
// writer encodes a DIB as a version 5 PCX with run-length encoding, a scan
// line at a time.
class TPcx {
 public:
  TPcx(short requestedBits, Progress& progress)
      : requestedBits_(requestedBits), progress_(progress) {}

  // The new DIB (locked by nobody), or an empty owner with the status set.
  GlobalMem Read(InputStream& file);
  // 1, or the failure code (also left in the status).
  Status Write(const DibView& dib, ByteSink& sink, bool runLength = true);

  Status status() const { return status_; }
  short decodedBits() const { return decodedBits_; }
  bool continued() const { return !progress_.stopped(); }

 private:
  Status fail(Status code) {
    status_ = code;
    return code;
  }

  short requestedBits_;
  Progress& progress_;
  short decodedBits_ = 0;
  Status status_ = kOk;
};

}  // namespace kova
