// The page-operation exports on files and on memory.
#include "core/boundary.h"
#include "tiff/cores.h"

using namespace kova;
using namespace kova::tiff;

namespace {

short guardedTiff(auto&& body) { return guarded<short>(kFail, kFail, 0, body); }

// Runs `body` on the caller's block of `size` TIFF bytes, changed in place.
template <class Body>
short onBlock(void* buffer, int size, Body&& body) {
  return guardedTiff([&]() -> short {
    TTIF object;
    if (buffer == nullptr || size < 0 || !object.attach(buffer, static_cast<std::size_t>(size)))
      return kFail;
    return body(object);
  });
}

template <class Body>
short onFile(Body&& body) {
  return guardedTiff([&]() -> short {
    TTIF object;
    return body(object);
  });
}

}  // namespace

extern "C" {

short KOVA_API swappages(const char* file, short a, short b) {
  return onFile([&](TTIF& o) { return TiffSwapPages(o, file, a, b); });
}
short KOVA_API swappagesstream(void* buffer, int size, short a, short b) {
  return onBlock(buffer, size, [&](TTIF& o) { return TiffSwapPages(o, nullptr, a, b); });
}
short KOVA_API movepage(const char* file, short to, short from) {
  return onFile([&](TTIF& o) { return TiffMovePage(o, file, to, from); });
}
short KOVA_API movepagestream(void* buffer, int size, short to, short from) {
  return onBlock(buffer, size, [&](TTIF& o) { return TiffMovePage(o, nullptr, to, from); });
}
short KOVA_API deletepage(const char* file, short page) {
  return onFile([&](TTIF& o) { return TiffDeletePage(o, file, page); });
}
short KOVA_API deletepagestream(void* buffer, int size, short page) {
  return onBlock(buffer, size, [&](TTIF& o) { return TiffDeletePage(o, nullptr, page); });
}
short KOVA_API packtiff(const char* file, int userData, KOVA_PROGRESS progress) {
  return onFile([&](TTIF& o) { return TiffPackFile(o, file, userData, progress); });
}
short KOVA_API packtiffstream(void** buffer, int* size, int userData, KOVA_PROGRESS progress) {
  return guardedTiff([&] { return TiffPackMemory(buffer, size, userData, progress); });
}

}  // extern "C"
