// The probes of the image-information functions: each recognises one
// format from its header and reports what it holds, without decoding.
#pragma once

#include <cstdint>

#include "codecs/info/probe_source.h"

namespace kova::info {

// The caller's outputs. The format buffer holds 5 bytes, the compression
// buffer 20.
struct Outputs {
  char* format;
  short* width;
  short* height;
  short* bits;
  short* planes;
  short* colours;
  char* compression;

  void setFormat(const char* text) const;
  void setCompression(const char* text) const;
  void preset() const;
};

bool ProbeBmp(const ProbeSource& s, const Outputs& o);
bool ProbeDcx(const ProbeSource& s, const Outputs& o);
bool ProbePcx(const ProbeSource& s, const Outputs& o);
bool ProbePng(const ProbeSource& s, const Outputs& o);
bool ProbeJpeg(const ProbeSource& s, const Outputs& o);
// The GIF probe: the file form from offset 0, the memory form behind a
// MacBinary prefix.
bool ProbeGif(const ProbeSource& s, const Outputs& o, bool fileForm);
// The first directory of a TIFF, read from offset 0.
bool ProbeTiff(const ProbeSource& s, const Outputs& o);

// True when the data start like a format that carries a signature; the TGA
// probe, which has none, must not claim such data.
bool HasSignature(const ProbeSource& s);

}  // namespace kova::info
