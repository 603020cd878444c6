// fileinfo and streaminfo: what an image file or buffer holds, found by
// trying the formats' probes in turn until one recognises the data.
#include "codecs/info/probes.h"
#include "codecs/pcd/pcd.h"
#include "core/boundary.h"
#include "kova.h"

using namespace kova;
using namespace kova::info;

namespace {

bool outputsGiven(const Outputs& o) {
  return o.format && o.width && o.height && o.bits && o.planes && o.colours && o.compression;
}

// The probes after the source is open, in their order; false when none
// recognised the data.
// EPS files through the EPS codec's own information function. A picture
// too large for the 16-bit size fails there but keeps its depth: it is
// still named EPS, its size left unknown.
bool probeEps(const char* fileName, const Outputs& o) {
  short width, height, bits, colours, reserved;
  short r = getepsinfo(fileName, &width, &height, &bits, &colours, &reserved);
  if (r != 1 && (r != 0 || bits <= 0)) return false;
  *o.width = width;
  *o.height = height;
  *o.bits = colours == 2 ? 1 : colours == 16 ? 4 : colours == 256 ? 8 : 24;
  *o.planes = 1;
  *o.colours = colours;
  o.setFormat("EPS");
  o.setCompression("BI_RGB");
  return r == 1;
}

// Photo CD: the signature gives the pack's largest lower resolution.
bool probePcd(const ProbeSource& s, const Outputs& o, const char* fileName) {
  short width, height, bits;
  if (fileName != nullptr) {
    if (GetpcdInfo(fileName, &width, &height, &bits) != 1) return false;
  } else {
    std::uint8_t head[kPcdSignatureEnd];
    if (!s.read(0, head, sizeof head) || !IsPhotoCd(Bytes(head, sizeof head))) return false;
    width = 768, height = 512, bits = 24;
  }
  *o.width = width;
  *o.height = height;
  *o.bits = bits;
  *o.planes = 1;
  *o.colours = static_cast<short>(bits >= 1 && bits <= 8 ? 1 << bits : 0);
  o.setFormat("PCD");
  return true;
}

// TGA has no signature: its probe is believed only for data that carry
// none of the other formats' signatures.
bool probeTga(const ProbeSource& s, const Outputs& o, const char* fileName, const char* buffer,
              int size) {
  short r = fileName != nullptr ? gettgainfo(fileName, o.format, o.width, o.height, o.bits,
                                             o.planes, o.colours, o.compression, 0)
                                : gettgainfostream(buffer, size, o.format, o.width, o.height,
                                                   o.bits, o.planes, o.colours, o.compression, 0);
  if (r == 1 && !HasSignature(s)) return true;
  o.preset();
  return false;
}

bool probeAll(const ProbeSource& s, const Outputs& o, const char* fileName,
              const char* buffer = nullptr, int size = 0) {
  bool file = fileName != nullptr;
  if (probePcd(s, o, fileName)) return true;
  if (probeTga(s, o, fileName, buffer, size)) return true;
  if (ProbeBmp(s, o)) return true;
  if (ProbeGif(s, o, file)) return true;
  if (ProbeDcx(s, o)) return true;
  if (ProbePcx(s, o)) return true;
  if (ProbePng(s, o)) return true;
  // Files ask JPEG before TIFF, memory TIFF before JPEG.
  if (file) {
    if (ProbeJpeg(s, o) || ProbeTiff(s, o)) return true;
    return probeEps(fileName, o);
  }
  return ProbeTiff(s, o) || ProbeJpeg(s, o);
}

}  // namespace

extern "C" {

short KOVA_API fileinfo(const char* fileName, char* format, short* width, short* height,
                        short* bits, short* planes, short* colours, char* compression,
                        short showErrors) {
  return guarded<short>(KOVA_FAIL, KOVA_FAIL, showErrors, [&]() -> short {
    Outputs o{format, width, height, bits, planes, colours, compression};
    if (!outputsGiven(o)) return KOVA_FAIL;
    o.preset();
    ProbeSource s = ProbeSource::file(fileName);
    if (!s.ok()) return report(KOVA_E_OPEN_INPUT, showErrors);
    return probeAll(s, o, fileName) ? KOVA_OK : KOVA_FAIL;
  });
}

short KOVA_API streaminfo(const char* buffer, int size, char* format, short* width, short* height,
                          short* bits, short* planes, short* colours, char* compression,
                          short showErrors) {
  return guarded<short>(KOVA_E_NOT_GRAPHIC, KOVA_E_NOT_GRAPHIC, showErrors, [&]() -> short {
    Outputs o{format, width, height, bits, planes, colours, compression};
    if (!outputsGiven(o)) return KOVA_E_NOT_GRAPHIC;
    o.preset();
    ProbeSource s = ProbeSource::memory(buffer, size);
    if (!s.ok()) return report(KOVA_E_INPUT_BUFFER, showErrors);
    return probeAll(s, o, nullptr, buffer, size) ? KOVA_OK : report(KOVA_E_NOT_GRAPHIC, showErrors);
  });
}

}  // extern "C"
