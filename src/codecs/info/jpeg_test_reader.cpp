// readjpgfile_test: runs the JPEG decoder over a file without keeping a
// picture, after asking the image information for the file's depth.
#include "codecs/info/probes.h"
#include "codecs/jpeg/jpeg_read.h"
#include "core/boundary.h"
#include "kova.h"

using namespace kova;

namespace {

// The depth fileinfo reports, or 0. It shows its own failure whatever the
// caller asked.
short GetFileBitDepth(const char* fileName) {
  char format[5], compression[20];
  short width, height, bits = 0, planes, colours;
  short r = fileinfo(fileName, format, &width, &height, &bits, &planes, &colours, compression, 1);
  return r == 0 ? 0 : bits;
}

}  // namespace

extern "C" short KOVA_API readjpgfile_test(const char* fileName, short bits, short scale,
                                           int /*unused*/, HBITMAP* bitmap, HPALETTE* palette,
                                           int userData, KOVA_PROGRESS progress, short showErrors) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_NOT_GRAPHIC, showErrors, [&]() -> short {
    if (bitmap == nullptr || palette == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    TargetColors target(*palette);
    (void)target;
    GetFileBitDepth(fileName);
    // No picture is kept, so the caller receives no handles.
    *bitmap = nullptr;
    *palette = nullptr;
    LoadedSource in = LoadSource(Source::file(fileName));
    if (in.status != kOk) return report(in.status, showErrors);
    Progress p{userData, progress};
    JpegReadRequest request;
    request.targetBits = bits;
    request.scale = scale;
    request.showErrors = showErrors;
    request.userData = userData;
    request.keepPixels = false;
    JpegImage image;
    Status s = ReadJpegDib(in.bytes, request, p, image);
    if (s == kOk && p.keepGoing == 1 && progress != nullptr) progress(100, userData);
    return s;
  });
}
