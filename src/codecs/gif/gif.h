// The GIF codec's four classes: TGif reads the first image of a GIF, TEncGif
// writes one image as GIF87a, TAniGif hands every frame of a GIF to the
// caller, TAniEncGif writes the frames a caller supplies as a GIF89a
// animation. All four share the LZW coder of gif_lzw.h.
#pragma once

#include <array>
#include <cstdint>

#include "codecs/gif/gif_lzw.h"
#include "core/convert.h"
#include "core/dib.h"
#include "core/status.h"
#include "kova.h"

namespace kova {

// Reads the first image of a GIF into a new palette DIB of 1, 4 or 8 bits.
class TGif {
 public:
  // `fileSource` picks the header probe's file form over its memory form.
  TGif(InputStream& source, bool fileSource, short requestedBits, Progress& progress);
  // The DIB, or an empty owner with the status set (status 1 and no DIB when
  // the file holds no image).
  GlobalMem Decode();
  short Status() const { return status_; }
  short DecodedBits() const { return decodedBits_; }
  short BackgroundIndex() const { return background_; }
  short Continued() const { return short(progress_.keepGoing); }

 private:
  bool stepsInThirds() const;

  InputStream& source_;
  short requestedBits_;
  Progress& progress_;
  short status_ = kOk;
  short decodedBits_ = 0;
  short background_ = -1;
};

// Writes one palette DIB of 1, 4 or 8 bits as a GIF87a file.
class TEncGif {
 public:
  TEncGif(ByteSink& sink, const DibView& dib, Progress& progress);
  // 1, or 20100 for a DIB that cannot be stored, 20140 for a failed write.
  short Encode();

 private:
  ByteSink& sink_;
  const DibView& dib_;
  Progress& progress_;
};

// Walks a whole GIF and hands each frame, comment and progress step to the
// caller's frame callback.
class TAniGif {
 public:
  TAniGif(InputStream& source, short red, short green, short blue, KOVA_GIFFRAME_READ callback,
          int userData);
  // 1, or 20095 (bad signature), 20096 (cut-off header), 20086 (a frame's DIB
  // could not be made).
  short Run();
  short Continued() const { return continued_; }

 private:
  bool frame(ByteReader& in, bool first);
  void decodeInto(ByteReader& in, const DibView& view, int bits, bool first, HGLOBAL dib);
  bool deliver(GlobalMem dib, bool first);
  void extension(ByteReader& in);
  short progress(int percent);

  InputStream& source_;
  RGBQUAD transparent_;
  KOVA_GIFFRAME_READ callback_;
  int userData_;
  short continued_ = 1;
  bool transparency_ = false;
  int loopCount_ = 0;
  GifScreenInfo screen_{};
  GifImageInfo image_{};
  GifControlInfo control_{};
  std::array<RGBQUAD, 256> global_{};
  std::array<RGBQUAD, 256> table_{};  // the table in force for the current frame
  int globalCount_ = 0;
  char comment_[2040] = {};
  gif::LzwDecoder lzw_;
};

// Writes the frames that the caller's frame callback supplies as a GIF89a
// animation with a loop extension, comments and a credit extension.
class TAniEncGif {
 public:
  TAniEncGif(ByteSink& sink, short lastFrame, int screenWidth, int screenHeight,
             short backgroundIndex, short bits, short commentCount, int loopCount, int userData,
             KOVA_GIFFRAME_WRITE callback);
  // 1, or 20100 (no callback, no frame, or a frame that cannot be stored),
  // 20140 (a failed write).
  short Run();

 private:
  ByteSink& sink_;
  short lastFrame_;
  int screenWidth_;
  int screenHeight_;
  short background_;
  short bits_;
  short commentCount_;
  int loopCount_;
  int userData_;
  KOVA_GIFFRAME_WRITE callback_;
};

}  // namespace kova
