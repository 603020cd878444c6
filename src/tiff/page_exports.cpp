// The page-operation exports on files and on memory.
#include "tiff/export_frame.h"
#include "tiff/cores.h"

using namespace kova;
using namespace kova::tiff;

extern "C" {

short KOVA_API swappages(const char* file, short a, short b) {
  return onFile([&](TTIF& o) { return TiffSwapPages(o, file, a, b); });
}
// The block goes in by value: a swap rewrites four-byte links where they lie, so neither its
// address nor its size changes.
short KOVA_API swappagesstream(void* buffer, int size, short a, short b) {
  return onBlock(buffer, size, [&](TTIF& o) { return TiffSwapPages(o, nullptr, a, b); });
}
// The moved page lands in front of the page numbered `to`: of A B C D, `to` 3 and `from` 1 give A
// C B D.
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
// Takes pointers to the block and its size because packing replaces both; on failure, or with no
// page marked deleted, they stay as they were.
short KOVA_API packtiffstream(void** buffer, int* size, int userData, KOVA_PROGRESS progress) {
  return guardedTiff([&] { return TiffPackMemory(buffer, size, userData, progress); });
}

}  // extern "C"
