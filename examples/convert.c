/* kova_convert: converts an image file through KOVA2001.DLL.
 *
 *   kova_convert IN OUT [BITS]
 *
 * The input's format is found from its contents by fileinfo (a .dxf drawing
 * by its extension); the output's from its extension. The picture is read
 * as a DIB and written at BITS (default: the depth read). */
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

/* Readers: a DIB at its own depth; 1 for success. */
static short readBmp(const char* f, HGLOBAL* d) {
  return rdbmpfiledib(f, 0, 1, d, NULL, 0, showProgress, 0);
}
static short readJpeg(const char* f, HGLOBAL* d) {
  return rdjpgfiledib(f, 0, 1, 1, d, NULL, 0, showProgress, 0);
}
static short readPng(const char* f, HGLOBAL* d) {
  return rdpngfiledib(f, 0, 1, d, NULL, 0, showProgress, 0);
}
static short readGif(const char* f, HGLOBAL* d) {
  return rdgiffiledib(f, 0, 1, d, NULL, 0, showProgress, 0, NULL, 0);
}
static short readPcx(const char* f, HGLOBAL* d) {
  return rdpcxfiledib(f, 0, 1, d, NULL, 0, showProgress, 0);
}
static short readDcx(const char* f, HGLOBAL* d) {
  return rddcxfiledib(f, 0, 1, 0, d, NULL, 0, showProgress, 0);
}
static short readTga(const char* f, HGLOBAL* d) {
  /* 24 keeps true colour; the TGA reader's other depths reduce colours. */
  return readtgafiledib(f, 24, 1, d, 0, showProgress, 0);
}
static short readPcd(const char* f, HGLOBAL* d) {
  return readpcdfiledib(f, 24, 0, 2, d, 0, showProgress, 0);
}
static short readTiff(const char* f, HGLOBAL* d) {
  return readtiffiledib(f, 0, 0, 0, d, 0, showProgress, 0, NULL);
}
static short readEps(const char* f, HGLOBAL* d) {
  short bits = 0, w, h, colours, reserved;
  if (getepsinfo(f, &w, &h, &bits, &colours, &reserved) != 1) return KOVA_FAIL;
  return readepsfiledib(f, bits, 0, d, 0, showProgress, 0);
}
static short readDxf(const char* f, HGLOBAL* d) {
  return readdxftodib(f, 24, 0, d, 0, showProgress, 0);
}

static const struct {
  const char* format; /* as fileinfo names it */
  short (*read)(const char*, HGLOBAL*);
} readers[] = {
    {"BMP", readBmp}, {"GIF", readGif},   {"PCX", readPcx}, {"DCX", readDcx},   {"TGA", readTga},
    {"PCD", readPcd}, {"TIFF", readTiff}, {"EPS", readEps}, {"JPEG", readJpeg}, {"PNG", readPng},
};

/* Writers: from a DIB at `bits`; 1 for success. */
static short writeBmp(const char* f, short bits, HGLOBAL d) {
  return wrbmpfiledib(f, bits, d, 0, showProgress, 0);
}
static short writeJpeg(const char* f, short bits, HGLOBAL d) {
  /* Quality 90, no smoothing; grey for pictures of 8 bits or less. */
  return wrjpgfiledib(f, 90, 0, bits > 8 ? 24 : 8, d, 0, showProgress, 0);
}
static short writePng(const char* f, short bits, HGLOBAL d) {
  return wrpngfiledib(f, bits, 0, d, 0, showProgress, 0);
}
static short writeGif(const char* f, short bits, HGLOBAL d) {
  return wrgiffiledib(f, bits, d, 0, showProgress, 0, NULL, 0);
}
static short writePcx(const char* f, short bits, HGLOBAL d) {
  return wrpcxfiledib(f, bits, d, 0, showProgress, 0);
}
static short writeTga(const char* f, short bits, HGLOBAL d) {
  return writetgafiledib(f, bits, 1, 1, d, 0, showProgress, 0);
}
static short writeEps(const char* f, short bits, HGLOBAL d) {
  /* Level 2, colour, hex data (which the reader reads back), no preview,
   * no frame. */
  return writeepsfiledib(f, bits, 2, 0, 0, 1, 0, d, 0, showProgress, 0);
}

static const struct {
  const char* extension;
  short (*write)(const char*, short, HGLOBAL);
  short maxBits; /* deeper pictures are reduced to this depth */
} writers[] = {
    {"bmp", writeBmp, 24}, {"gif", writeGif, 8},   {"pcx", writePcx, 24},   {"tga", writeTga, 24},
    {"eps", writeEps, 24}, {"jpg", writeJpeg, 24}, {"jpeg", writeJpeg, 24}, {"png", writePng, 24},
};

int main(int argc, char** argv) {
  HGLOBAL dib = NULL;
  short status, bits;
  char format[5], compression[20];
  short width, height, depth, planes, colours;
  short (*read)(const char*, HGLOBAL*) = NULL;
  short (*write)(const char*, short, HGLOBAL) = NULL;
  short maxBits = 24;
  size_t i;
  if (argc < 3) {
    fprintf(stderr, "usage: kova_convert IN OUT [BITS]\n");
    return 2;
  }
  bits = (short)(argc > 3 ? atoi(argv[3]) : 0);
  if (_stricmp(extension(argv[1]), "dxf") == 0) {
    read = readDxf;
    printf("%s: DXF drawing\n", argv[1]);
  } else {
    status = fileinfo(argv[1], format, &width, &height, &depth, &planes, &colours, compression, 0);
    if (status != KOVA_OK) {
      fprintf(stderr, "kova_convert: %s is no image this library reads (%d)\n", argv[1], status);
      return 1;
    }
    printf("%s: %s, %d x %d, %d bits, %s\n", argv[1], format, width, height, depth, compression);
    for (i = 0; i < sizeof readers / sizeof readers[0]; ++i)
      if (strcmp(readers[i].format, format) == 0) read = readers[i].read;
  }
  for (i = 0; i < sizeof writers / sizeof writers[0]; ++i)
    if (_stricmp(writers[i].extension, extension(argv[2])) == 0) {
      write = writers[i].write;
      maxBits = writers[i].maxBits;
    }
  if (read == NULL || write == NULL) {
    fprintf(stderr, "kova_convert: cannot %s this format\n", read == NULL ? "read" : "write");
    return 2;
  }
  status = read(argv[1], &dib);
  if (status != KOVA_OK || dib == NULL) {
    fprintf(stderr, "kova_convert: reading %s failed with %d\n", argv[1], status);
    return 1;
  }
  {
    BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
    printf("read %ld x %ld, %d bits\n", (long)h->biWidth, (long)h->biHeight, h->biBitCount);
    if (bits == 0) bits = (short)h->biBitCount;
    if (bits > maxBits) bits = maxBits;
    GlobalUnlock(dib);
  }
  status = write(argv[2], bits, dib);
  GlobalFree(dib);
  if (status != KOVA_OK) {
    fprintf(stderr, "kova_convert: writing %s failed with %d\n", argv[2], status);
    return 1;
  }
  printf("wrote %s\n", argv[2]);
  return 0;
}
