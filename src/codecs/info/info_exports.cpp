// fileinfo and streaminfo: what an image file or buffer holds, found by
// trying the formats' probes in turn until one recognises the data.
#include "codecs/info/probes.h"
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
bool probeAll(const ProbeSource& s, const Outputs& o, bool file) {
  if (ProbeBmp(s, o)) return true;
  if (ProbeDcx(s, o)) return true;
  if (ProbePcx(s, o)) return true;
  if (ProbePng(s, o)) return true;
  // Files ask TIFF before JPEG, memory JPEG before TIFF.
  (void)file;
  if (ProbeTiff(s, o)) return true;
  return false;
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
    return probeAll(s, o, true) ? KOVA_OK : KOVA_FAIL;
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
    return probeAll(s, o, false) ? KOVA_OK : report(KOVA_E_NOT_GRAPHIC, showErrors);
  });
}

}  // extern "C"
