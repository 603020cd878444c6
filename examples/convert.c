/* kova_convert: converts an image file through KOVA2001.DLL.
 *
 *   kova_convert IN OUT [BITS]
 *
 * Reads IN as a DIB, writes OUT at BITS (default: the decoded depth). The
 * formats are told by the files' extensions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kova.h"

static const char* extension(const char* path) {
  const char* dot = strrchr(path, '.');
  return dot ? dot + 1 : "";
}

static short KOVA_CALLBACK showProgress(int percent, int userData) {
  (void)userData;
  if (percent == 100) printf("done\n");
  return 1;
}

int main(int argc, char** argv) {
  HGLOBAL dib = NULL;
  short status, bits;
  if (argc < 3) {
    fprintf(stderr, "usage: kova_convert IN OUT [BITS]\n");
    return 2;
  }
  bits = (short)(argc > 3 ? atoi(argv[3]) : 0);
  if (_stricmp(extension(argv[1]), "bmp") != 0 || _stricmp(extension(argv[2]), "bmp") != 0) {
    fprintf(stderr, "kova_convert: this build converts BMP files\n");
    return 2;
  }
  status = rdbmpfiledib(argv[1], bits, 1, &dib, NULL, 0, showProgress, 0);
  if (status != KOVA_OK) {
    fprintf(stderr, "kova_convert: reading %s failed with %d\n", argv[1], status);
    return 1;
  }
  {
    BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
    printf("%s: %ld x %ld, %d bits\n", argv[1], (long)h->biWidth, (long)h->biHeight, h->biBitCount);
    if (bits == 0) bits = (short)h->biBitCount;
    GlobalUnlock(dib);
  }
  status = wrbmpfiledib(argv[2], bits, dib, 0, NULL, 0);
  GlobalFree(dib);
  if (status != KOVA_OK) {
    fprintf(stderr, "kova_convert: writing %s failed with %d\n", argv[2], status);
    return 1;
  }
  printf("wrote %s\n", argv[2]);
  return 0;
}
