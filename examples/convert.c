/* kova_convert: converts an image file through KOVA2001.DLL.
 *
 *   kova_convert IN OUT [BITS]
 *
 * The input's format is found from its contents by fileinfo (a .dxf drawing
 * by its extension); the output's from its extension: .bmp, .gif, .jpg or
 * .jpeg, .png, .tif or .tiff, .pcx, .tga or .eps. The picture is read as a
 * DIB and written at BITS (default: the depth read, within what the format
 * stores). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kova.h"

static const char* extension(const char* path) {
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '\\');
  if (slash == NULL) slash = strrchr(path, '/');
  return dot != NULL && (slash == NULL || dot > slash) ? dot + 1 : "";
}

/* Readers: a DIB at its own depth; 1 for success. */
static short readBmp(const char* f, HGLOBAL* d) {
  return rdbmpfiledib(f, 0, 1, d, NULL, 0, NULL, 0);
}
static short readJpeg(const char* f, HGLOBAL* d) {
  return rdjpgfiledib(f, 0, 1, 1, d, NULL, 0, NULL, 0);
}
static short readPng(const char* f, HGLOBAL* d) {
  return rdpngfiledib(f, 0, 1, d, NULL, 0, NULL, 0);
}
static short readGif(const char* f, HGLOBAL* d) {
  return rdgiffiledib(f, 0, 1, d, NULL, 0, NULL, 0, NULL, 0);
}
static short readPcx(const char* f, HGLOBAL* d) {
  return rdpcxfiledib(f, 0, 1, d, NULL, 0, NULL, 0);
}
static short readDcx(const char* f, HGLOBAL* d) {
  return rddcxfiledib(f, 0, 1, 0, d, NULL, 0, NULL, 0);
}
static short readTga(const char* f, HGLOBAL* d) {
  /* 24 keeps true colour; the TGA reader's other depths reduce colours. */
  return readtgafiledib(f, 24, 1, d, 0, NULL, 0);
}
static short readPcd(const char* f, HGLOBAL* d) {
  return readpcdfiledib(f, 24, 0, 2, d, 0, NULL, 0);
}
static short readTiff(const char* f, HGLOBAL* d) {
  return readtiffiledib(f, 0, 0, 0, d, 0, NULL, 0, NULL);
}
static short readEps(const char* f, HGLOBAL* d) {
  short bits = 0, w, h, colours, reserved;
  if (getepsinfo(f, &w, &h, &bits, &colours, &reserved) != 1) return KOVA_FAIL;
  return readepsfiledib(f, bits, 0, d, 0, NULL, 0);
}
static short readDxf(const char* f, HGLOBAL* d) { return readdxftodib(f, 24, 0, d, 0, NULL, 0); }

static const struct {
  const char* format; /* as fileinfo names it */
  short (*read)(const char*, HGLOBAL*);
} readers[] = {
    {"BMP", readBmp}, {"GIF", readGif},   {"PCX", readPcx}, {"DCX", readDcx},   {"TGA", readTga},
    {"PCD", readPcd}, {"TIFF", readTiff}, {"EPS", readEps}, {"JPEG", readJpeg}, {"PNG", readPng},
};

/* Whether every colour of the DIB's table is grey (false without a table). */
static int greyTable(HGLOBAL dib) {
  BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
  RGBQUAD* table = (RGBQUAD*)((char*)h + h->biSize);
  DWORD n = h->biBitCount > 8 ? 0 : h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount;
  DWORD i;
  int grey = n > 0;
  for (i = 0; i < n && grey; ++i)
    grey = table[i].rgbRed == table[i].rgbGreen && table[i].rgbGreen == table[i].rgbBlue;
  GlobalUnlock(dib);
  return grey;
}

/* Writers: from a DIB at `bits`; 1 for success. */
static short writeBmp(const char* f, short bits, HGLOBAL d) {
  return wrbmpfiledib(f, bits, d, 0, NULL, 0);
}
static short writeJpeg(const char* f, short bits, HGLOBAL d) {
  /* Quality 90, no smoothing; grey for grey pictures, colour otherwise. */
  return wrjpgfiledib(f, 90, 0, bits <= 8 && greyTable(d) ? 8 : 24, d, 0, NULL, 0);
}
static short writePng(const char* f, short bits, HGLOBAL d) {
  return wrpngfiledib(f, bits, 0, d, 0, NULL, 0);
}
static short writeGif(const char* f, short bits, HGLOBAL d) {
  return wrgiffiledib(f, bits, d, 0, NULL, 0, NULL, 0);
}
static short writeTiff(const char* f, short bits, HGLOBAL d) {
  /* Group 4 for black and white, LZW otherwise; the file is replaced. */
  return writetiffiledib(f, bits == 1 ? 4 : 5, bits, 0, d, 0, NULL, 0, NULL);
}
static short writePcx(const char* f, short bits, HGLOBAL d) {
  return wrpcxfiledib(f, bits, d, 0, NULL, 0);
}
static short writeTga(const char* f, short bits, HGLOBAL d) {
  /* Run-length encoded; 24 bits true colour, fewer colour-mapped. */
  return writetgafiledib(f, bits, 1, 1, d, 0, NULL, 0);
}
static short writeEps(const char* f, short bits, HGLOBAL d) {
  /* Level 2, colour, hex data (which the reader reads back), no preview,
   * no frame. */
  return writeepsfiledib(f, bits, 2, 0, 0, 1, 0, d, 0, NULL, 0);
}

static const struct {
  const char* extension;
  short (*write)(const char*, short, HGLOBAL);
  short minBits, maxBits; /* other depths are widened or reduced to these */
} writers[] = {
    {"bmp", writeBmp, 1, 24},   {"gif", writeGif, 4, 8},  {"jpg", writeJpeg, 1, 24},
    {"jpeg", writeJpeg, 1, 24}, {"png", writePng, 1, 24}, {"tif", writeTiff, 1, 24},
    {"tiff", writeTiff, 1, 24}, {"pcx", writePcx, 1, 24}, {"tga", writeTga, 1, 24},
    {"eps", writeEps, 1, 24},
};

static void listWriters(void) {
  size_t i;
  fprintf(stderr, "kova_convert writes");
  for (i = 0; i < sizeof writers / sizeof writers[0]; ++i)
    fprintf(stderr, " .%s", writers[i].extension);
  fprintf(stderr, "\n");
}

/* A DIB that every writer takes: 16- and 32-bit pixels become 24-bit
 * ones, and a run-length or bit-field DIB is drawn into a bitmap and read
 * back, a palette one onto its own colours, at its depth. Frees the old
 * block when it makes a new one. */
static HGLOBAL plainDib(HGLOBAL dib) {
  BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
  WORD bits = h->biBitCount;
  DWORD compression = h->biCompression;
  HGLOBAL plain = NULL;
  if (compression != BI_RGB) {
    HBITMAP bitmap = NULL;
    HPALETTE palette = NULL;
    void* locked = NULL;
    PALETTEENTRY colours[256];
    const RGBQUAD* table = (const RGBQUAD*)((const char*)h + h->biSize);
    short count = 0;
    if (bits <= 8)
      for (; count < (h->biClrUsed ? (short)h->biClrUsed : 1 << bits) && count < 256; ++count) {
        colours[count].peRed = table[count].rgbRed;
        colours[count].peGreen = table[count].rgbGreen;
        colours[count].peBlue = table[count].rgbBlue;
        colours[count].peFlags = 0;
      }
    if (DibtoDdb(h, &bitmap, &palette) == KOVA_OK &&
        DdbtoDib(bitmap, palette, count > 0 ? (short)bits : 24, 0, &locked, count, colours, 0, 0,
                 NULL) == KOVA_OK) {
      plain = GlobalHandle(locked);
      GlobalUnlock(plain);
    }
    if (bitmap != NULL) DeleteObject(bitmap);
    if (palette != NULL) DeleteObject(palette);
  }
  GlobalUnlock(dib);
  if (compression == BI_RGB && bits == 16) plain = DIB16To24(dib);
  if (compression == BI_RGB && bits == 32) plain = DIB32To24(dib);
  if (plain == NULL) return dib;
  GlobalFree(dib);
  return plain;
}

int main(int argc, char** argv) {
  HGLOBAL dib = NULL;
  short status, bits;
  char format[5], compression[20];
  short width, height, depth, planes, colours;
  short (*read)(const char*, HGLOBAL*) = NULL;
  short (*write)(const char*, short, HGLOBAL) = NULL;
  short minBits = 1, maxBits = 24;
  size_t i;
  if (argc < 3) {
    fprintf(stderr, "usage: kova_convert IN OUT [BITS]\n");
    listWriters();
    return 2;
  }
  bits = (short)(argc > 3 ? atoi(argv[3]) : 0);
  for (i = 0; i < sizeof writers / sizeof writers[0]; ++i)
    if (_stricmp(writers[i].extension, extension(argv[2])) == 0) {
      write = writers[i].write;
      minBits = writers[i].minBits;
      maxBits = writers[i].maxBits;
    }
  if (write == NULL) {
    fprintf(stderr, "kova_convert: cannot write %s: the name's extension tells the format\n",
            argv[2]);
    listWriters();
    return 2;
  }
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
    if (read == NULL) {
      fprintf(stderr, "kova_convert: cannot read %s pictures\n", format);
      return 2;
    }
  }
  status = read(argv[1], &dib);
  if (status != KOVA_OK || dib == NULL) {
    fprintf(stderr, "kova_convert: reading %s failed with %d\n", argv[1], status);
    if (dib != NULL) GlobalFree(dib);
    return 1;
  }
  dib = plainDib(dib);
  {
    BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)GlobalLock(dib);
    if (bits == 0) bits = (short)h->biBitCount;
    GlobalUnlock(dib);
  }
  /* The depths the writers store: 1, 4, 8 and 24 bits. */
  bits = bits > 8 ? 24 : bits > 4 ? 8 : bits > 1 ? 4 : 1;
  if (bits < minBits) bits = minBits;
  if (bits > maxBits) bits = maxBits;
  status = write(argv[2], bits, dib);
  GlobalFree(dib);
  if (status != KOVA_OK) {
    fprintf(stderr, "kova_convert: writing %s failed with %d\n", argv[2], status);
    return 1;
  }
  printf("wrote %s, %d bits\n", argv[2], bits);
  return 0;
}
