/*
 * Adapts the library's differing codec functions to the six signatures of CodecCalls, so that a
 * test can loop over formats without knowing their argument lists. Each row holds an extension and
 * six lambdas that fill in fixed options and pass on only the name or buffer, the picture and the
 * size. The result code of the library comes back unchanged. A row's memory writer updates the
 * size through its pointer, and that value is what the row's memory reader expects.
 */
#include "endurance/codec_calls.h"

#include "kova.h"

namespace kova::test {

// Rows are filled by position, in the order of the struct's fields. The compiler does not catch
// every mix-up: HGLOBAL is a plain void pointer, so a DIB file writer placed in the reader's slot
// would still compile and receive the address of the handle as if it were the handle.
const std::vector<CodecCalls>& AllCodecCalls() {
  // Built on the first call, which C++ makes safe even when threads race to it, and kept until the
  // program ends. The lambdas capture nothing, so threads can share the table.
  static const std::vector<CodecCalls> calls = {
      {"bmp", [](const char* f, HGLOBAL d) { return wrbmpfiledib(f, 24, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return rdbmpfiledib(f, 0, 0, d, nullptr, 0, nullptr, 0); },
       [](char* b, int* n, HGLOBAL d) { return wrbmpstreamdib(b, n, 24, d, 0, nullptr, 0); },
       [](const char* b, int n, HGLOBAL* d) {
         return rdbmpstreamdib(b, n, 0, 0, d, nullptr, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readbmpfile(f, 0, 0, b, p, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         return writebmpfile(f, 24, b, p, 0, nullptr, 0);
       }},
      {"jpg", [](const char* f, HGLOBAL d) { return wrjpgfiledib(f, 90, 0, 24, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) {
         return rdjpgfiledib(f, 0, 1, 0, d, nullptr, 0, nullptr, 0);
       },
       [](char* b, int* n, HGLOBAL d) { return wrjpgstreamdib(b, n, 90, 0, 24, d, 0, nullptr, 0); },
       [](const char* b, int n, HGLOBAL* d) {
         return rdjpgstreamdib(b, n, 0, 1, 0, d, nullptr, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readjpgfile(f, 0, 1, 0, b, p, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         return writejpgfile(f, 90, 0, 24, b, p, 0, nullptr, 0);
       }},
      {"png", [](const char* f, HGLOBAL d) { return wrpngfiledib(f, 24, 1, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return rdpngfiledib(f, 0, 0, d, nullptr, 0, nullptr, 0); },
       [](char* b, int* n, HGLOBAL d) { return wrpngstreamdib(b, n, 24, 0, d, 0, nullptr, 0); },
       [](const char* b, int n, HGLOBAL* d) {
         return rdpngstreamdib(b, n, 0, 0, d, nullptr, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readpngfile(f, 0, 0, b, p, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         // PNG's file DIB writer passes 1 for the argument after the depth, while the memory and
         // bitmap writers pass 0, so both values get exercised.
         return writepngfile(f, 24, 0, b, p, 0, nullptr, 0);
       }},
      {"gif",
       [](const char* f, HGLOBAL d) { return wrgiffiledib(f, 8, d, 0, nullptr, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) {
         return rdgiffiledib(f, 0, 0, d, nullptr, 0, nullptr, 0, nullptr, 0);
       },
       [](char* b, int* n, HGLOBAL d) { return wrgifstreamdib(b, n, 8, d, 0, nullptr, 0, 0, 0); },
       [](const char* b, int n, HGLOBAL* d) {
         return rdgifstreamdib(b, n, 0, 0, d, nullptr, 0, nullptr, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readgiffile(f, 0, 0, b, p, 0, nullptr, 0, nullptr, nullptr);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         // GIF pictures have at most 256 colours, so its writers ask for 8 bits where the other
         // rows ask for 24. A true-colour picture may therefore not come back pixel for pixel.
         return writegiffile(f, 8, b, p, 0, nullptr, 0, nullptr, 0);
       }},
      {"pcx", [](const char* f, HGLOBAL d) { return wrpcxfiledib(f, 24, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return rdpcxfiledib(f, 0, 0, d, nullptr, 0, nullptr, 0); },
       [](char* b, int* n, HGLOBAL d) { return wrpcxstreamdib(b, n, 24, d, 0, nullptr, 0); },
       [](const char* b, int n, HGLOBAL* d) {
         return rdpcxstreamdib(b, n, 0, 0, d, nullptr, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readpcxfile(f, 0, 0, b, p, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         return writepcxfile(f, 24, b, p, 0, nullptr, 0);
       }},
      {"tga",
       [](const char* f, HGLOBAL d) { return writetgafiledib(f, 24, 0, 1, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return readtgafiledib(f, 0, 0, d, 0, nullptr, 0); },
       [](char* b, int* n, HGLOBAL d) {
         return writetgafilestreamdib(b, n, 24, 0, 1, d, 0, nullptr, 0);
       },
       [](const char* b, int n, HGLOBAL* d) {
         // TGA's DIB readers take one null and zero pair fewer after the handle than the other
         // formats' readers do.
         return readtgafilestreamdib(b, n, 0, 0, d, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP* b, HPALETTE* p) {
         return readtgafile(f, 0, 0, b, p, 0, nullptr, 0);
       },
       [](const char* f, HBITMAP b, HPALETTE p) {
         return writetgafile(f, 24, 0, 1, b, p, 0, nullptr, 0);
       }},
  };
  return calls;
}

}  // namespace kova::test
