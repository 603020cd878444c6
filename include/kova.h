/*
 * kova.h - the whole public interface of KOVA2001.DLL, an imaging library
 * for 32-bit Windows programs. Usable from C and C++.
 *
 * Conventions that hold for every function unless its comment says otherwise:
 *  - Functions use the standard Windows calling convention (KOVA_API); every
 *    callback is called with the C convention (KOVA_CALLBACK).
 *  - Arguments documented as 16-bit travel in a full 32-bit slot.
 *  - Most functions return a KOVA status: KOVA_OK (1) for success, otherwise
 *    the id of a message in the library's string table (KOVA_E_...). Only the
 *    low 16 bits of the result are defined. The TIFF, TGA, DXF, Photo CD and
 *    EPS functions and DibtoDdb return KOVA_FAIL (-1) instead.
 *  - The last argument of most functions is `showErrors`: exactly 1 shows the
 *    failure's text in a message box captioned "Error"; any other value keeps
 *    the library silent.
 *  - Images cross the boundary either as a packed DIB (a movable global memory
 *    block: BITMAPINFOHEADER, colour table, bottom-up rows padded to 4 bytes)
 *    or as a bitmap pair (HBITMAP and its HPALETTE, null for 24-bit images).
 *    Every handle the library returns belongs to the caller, who frees DIBs
 *    with GlobalFree and bitmaps and palettes with DeleteObject.
 *  - `targetBits` asks readers for 1, 4, 8 or 24 bits; 0 and any other value
 *    keep the decoded depth. Writers read 0 as 4 bits in the first 16 colours
 *    of the system palette, dithered.
 *  - A progress callback receives a percentage (0-100) and the caller's
 *    userData; a reader stops when it returns 0 and still delivers what it has
 *    decoded, with success. Null is allowed wherever a callback is taken.
 */
#ifndef KOVA_H
#define KOVA_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KOVA_API __stdcall
#define KOVA_CALLBACK __cdecl

typedef short(KOVA_CALLBACK* KOVA_PROGRESS)(int percent, int userData);

/* ---- Result codes ------------------------------------------------------ */

#define KOVA_OK 1
#define KOVA_FAIL (-1)

#define KOVA_E_OPEN_INPUT 20085     /* "Cannot open the input file" */
#define KOVA_E_DIB_ALLOC 20086      /* "Error allocation memory for DIB" */
#define KOVA_E_CREATE_OUTPUT 20087  /* "Cannot create output file" */
#define KOVA_E_PCX_INVALID 20088    /* "Invalid PCX Image" */
#define KOVA_E_PCX_PIXEL_SIZE 20089 /* "Invalid PCX pixel size" */
#define KOVA_E_BMP_INVALID 20090    /* "Invalid BMP image" */
#define KOVA_E_BUFFER_ALLOC 20091   /* "Error allocating buffer" */
#define KOVA_E_NOT_GRAPHIC 20092    /* "Not a valid graphic image" */
#define KOVA_E_GIF_CODE_SIZE 20093  /* "Bad Code Size in image" */
#define KOVA_E_GIF_NO_SCREEN 20094  /* "No screen descriptor in GIF image" */
#define KOVA_E_GIF_INVALID 20095    /* "Invalid GIF image" */
#define KOVA_E_READ 20096           /* "Read Error" */
#define KOVA_E_NO_COLOR_MAP 20097   /* "No color map found" */
#define KOVA_E_INPUT_BUFFER 20098   /* "Cannot access input buffer" */
#define KOVA_E_OUTPUT_BUFFER 20099  /* "Cannot access output buffer" */
#define KOVA_E_DIB_INVALID 20100    /* "Invalid DIB data" */
#define KOVA_E_PNG_INVALID 20101    /* "Invalid PNG image" */
#define KOVA_E_REDUCE 20102         /* "Error converting 24 bit image to indexed image" */
#define KOVA_E_NOT_24BIT 20103      /* "Error Not a 24bit input Dib" */
#define KOVA_E_PNG_FIRST 20104      /* PNG library messages 20104-20139 */
#define KOVA_E_PNG_LAST 20139
#define KOVA_E_WRITE 20140           /* "Error writing to file or stream" */
#define KOVA_E_RESOLUTION 20141      /* "Invalid Resolution for this image type" */
#define KOVA_E_NOT_IMPLEMENTED 20186 /* "This feature is not currently implemented" */
#define KOVA_E_PCX_NO_PALETTE 20187  /* "The Palette is missing in PCX image" */
#define KOVA_E_PCX_RLE_DIB 20188     /* "Cannot use a RLE DIB for PCX write function" */
#define KOVA_E_PCX_BAD_DIB 20189     /* "Invalid DIB given for PCX write function" */
#define KOVA_E_PCX_BAD_4BIT 20190    /* "Invalid 4 bit PCX image" */
#define KOVA_E_PCX_BAD_8BIT 20191    /* "Invalid 8 bit PCX image" */
#define KOVA_E_PCX_BAD_24BIT 20192   /* "Invalid 24 bit PCX image" */
#define KOVA_E_FLIP 20193            /* "The Flip Image operation failed" */
#define KOVA_E_ROTATE180 20194       /* "The Rotate Image 180 degrees operation failed" */
#define KOVA_E_ROTATE90 20195 /* "The Rotate Image 90 degrees (clockwise) operation failed" */
/* The JPEG library's message n has the id KOVA_E_JPEG_BASE + n: errors
 * 20006-20076, warnings 20236-20245. */
#define KOVA_E_JPEG_BASE 20005

/* ---- Library ----------------------------------------------------------- */

/* The library version, always 6.0. */
double KOVA_API kova_getversion(void);

/* ---- DIB and bitmap operations ----------------------------------------- */

/* A new block holding a byte copy of the whole block `dib`; null when `dib`
 * is null or memory runs out. The caller frees the copy. */
HGLOBAL KOVA_API CopyDIB(HGLOBAL dib);

/* A new uncompressed DIB holding the rectangle of `dib` whose lower left
 * corner is (x, y), counted from the bottom row as stored. Null for a null or
 * compressed DIB, a header other than 40 bytes, an empty rectangle or one
 * that does not lie inside the source. Resolution 75 dpi. */
HGLOBAL KOVA_API CropDIB(HGLOBAL dib, unsigned int x, unsigned int y, unsigned int width,
                         unsigned int height);

/* Makes a device-dependent bitmap and its palette (null when the DIB has no
 * colour table) from the locked DIB `dib`. A DIB whose two colours are both
 * black or white becomes a monochrome bitmap. Returns 1, or -1 with a null
 * bitmap when none could be made. */
short KOVA_API DibtoDdb(void* dib, HBITMAP* bitmap, HPALETTE* palette);

/* Reads `bitmap` (with `palette`, which may be null) into a new DIB of
 * `targetBits` (0 meaning 4 bits in the first 16 system colours, dithered),
 * reducing colours through ReduceDib where needed. *dib receives a locked
 * pointer to the new DIB, which the caller unlocks and frees (also after a
 * failed reduction, when it holds the 24-bit DIB). `paletteCount` entries of
 * `paletteEntries` (count 0: none) fix the colours of a reduction. */
short KOVA_API DdbtoDib(HBITMAP bitmap, HPALETTE palette, short targetBits, int dither, void** dib,
                        short paletteCount, const PALETTEENTRY* paletteEntries, short showErrors,
                        int userData, KOVA_PROGRESS progress);

/* Depth conversions. Each takes a DIB with a 40-byte header, leaves it
 * untouched and returns a new DIB, or null for a null handle, a source of the
 * wrong depth or compression, or when memory runs out. Widening copies the
 * palette colours; narrowing to 1 bit thresholds with error diffusion into a
 * black-and-white table. */
HGLOBAL KOVA_API DIB1to4(HGLOBAL dib);
HGLOBAL KOVA_API DIB4To8(HGLOBAL dib);
HGLOBAL KOVA_API DIB8To24(HGLOBAL dib);
HGLOBAL KOVA_API DIB16To24(HGLOBAL dib); /* 5-5-5 pixels */
HGLOBAL KOVA_API DIB32To24(HGLOBAL dib);
HGLOBAL KOVA_API DIB1To8(HGLOBAL dib);
HGLOBAL KOVA_API DIB1To24(HGLOBAL dib);
HGLOBAL KOVA_API DIB4To24(HGLOBAL dib);
HGLOBAL KOVA_API DIB24To1(HGLOBAL dib);
HGLOBAL KOVA_API DIB8To1(HGLOBAL dib);
HGLOBAL KOVA_API DIB4To1(HGLOBAL dib);
/* A grey copy: a 24-bit DIB becomes 8 bits with a grey table; a palette DIB
 * keeps its pixels and gets a grey table. */
HGLOBAL KOVA_API GrayDIB(HGLOBAL dib);

/* A new DIB reduced to `colours` (2: black and white, 3-256: a palette);
 * null for more than 256 colours or nothing to reduce. */
HGLOBAL KOVA_API ImgReduceColors(HGLOBAL dib, unsigned int colours, int flags);

/* ---- BMP --------------------------------------------------------------- */
/* Readers: the plain variants return DibtoDdb's result (1, or -1 when no
 * bitmap could be made) or the reader's code; *palette is read as the target
 * palette and then receives the new bitmap's palette (the caller's handle is
 * not deleted). The DIB variants store a new unlocked DIB in *dib.
 * Writers: the stream variants take the buffer's capacity in *size and return
 * there the bytes stored; a buffer too small gives KOVA_E_WRITE.
 * Cut-off pixel rows read as 0 with success. Run-length compressed DIBs are
 * read and handed back still compressed. */

short KOVA_API readbmpfile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readbmpstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors);
short KOVA_API rdbmpfiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API rdbmpstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors);
short KOVA_API writebmpfile(const char* fileName, short targetBits, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API writebmpstream(char* buffer, int* size, short targetBits, HBITMAP bitmap,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors);
short KOVA_API wrbmpfiledib(const char* fileName, short targetBits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrbmpstreamdib(char* buffer, int* size, short targetBits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors);

/* ---- TIFF -------------------------------------------------------------- */
/* All TIFF functions return 1 on success and -1 on failure (the bitmap
 * writers pass on DdbtoDib's status instead) and show no message of their
 * own. `file` is a path; `buffer` is the LOCKED pointer of a global memory
 * block (GlobalLock) and `size` the number of TIFF bytes in it; a pointer
 * that is no such block gives -1. The last string argument of the read and
 * write functions is not read; nor is the short before it, except in the six
 * bitmap writers, where it is the show-errors flag of their DdbtoDib step.
 *
 * Reading: `page` counts the pages that are not marked deleted, from 0; one
 * at or beyond the last reads page 0. The page is decoded at its own depth
 * (1, 4 for 2- and 4-bit, 8, 24; 16-bit grey becomes 8-bit grey, or 5-bit
 * grey in a 16-bit DIB for bits 16, 24-bit grey for 24, and keeps its 16-bit
 * samples for bits 1616; CMYK becomes 24-bit colour; extra samples are
 * dropped); with `convert` non-zero it is then brought to `bits` (1, 4, 8 or
 * 24; 0 or less: grey). Readable: uncompressed, PackBits, LZW (with the
 * horizontal predictor), modified Huffman, Group 3 (1-D and 2-D) and Group 4
 * strips, 1, 2, 4, 8 and 16 bits a sample, in either byte and fill order.
 * Tiles, compressed separate planes, other sample sizes and more than 32 bits
 * a pixel give -1. CCITT pages are read as WhiteIsZero whatever their
 * PhotometricInterpretation says. A page whose strips are cut short gives
 * the rows decoded so far (the rest are 0). A progress callback that returns
 * 0 cancels the read (-1).
 *
 * Writing: `compression` 0 or 1 none, 2 modified Huffman, 3 Group 3, 4
 * Group 4 (these three write 1 bit), 5 LZW, any other PackBits. `bits` 1, 4,
 * 8 or 24 converts the picture (16- and 32-bit DIBs are stored as 24 bits
 * unless fewer are asked); other values keep its depth. `append` non-zero
 * adds the page to the file (a missing or empty file becomes a new TIFF;
 * a file that is no TIFF gives -1), 0 replaces the file. A cancelled or
 * failed write links no page. The layout written: strips of about 8 KB of
 * image data (at most 200; one with [TIFFDLL] STRIPSOFFSETS=1 in
 * FILEDATA.INI), then the tag values, then the IFD, whose first entry is
 * always NewSubfileType. Each page carries space-filled placeholder texts
 * ImageDescription ("100 CHARACTERS", 101 characters), Artist ("50
 * CHARACTERS", 50) and Copyright ("100 CHARACTERS", 101), the DateTime of
 * the write and the Software entry, which writetagstring can later fill.
 * The stream writers take in *buffer a locked pointer (or null: a new
 * block) and in *size its TIFF bytes (taken as 0 by the plain and DIB
 * writers when `append` is 0); the block grows in 256 KB steps, and on
 * success *buffer receives its locked address and *size the TIFF length.
 * On failure *buffer still points at the caller's block and *size keeps
 * its value. The page writers add the page in front of page `index` (at the
 * end for an index at or past the last page); the replace writers then
 * delete the old page `index`.
 *
 * Page operations and tags need every IFD to begin with NewSubfileType (as
 * every page this library writes does). Deleting marks the IFD (its first
 * entry becomes NewSubfileType 1); packtiff rewrites the file without the
 * marked pages, re-encoding every page with this library's own tags. */

typedef void(KOVA_CALLBACK* KOVA_TIFF_TAG)(int tag, int count, int value, const char* text,
                                           int userData);

short KOVA_API readtiffile(const char* file, short bits, short convert, short page, short scale,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short unused, const char* unusedText);
short KOVA_API readtiffiledib(const char* file, short bits, short convert, short page, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short unused,
                              const char* unusedText);
short KOVA_API readtiffilestream(void* buffer, int size, short bits, short convert, short page,
                                 short scale, HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short unused, const char* unusedText);
short KOVA_API readtiffiledibstream(void* buffer, int size, short bits, short convert, short page,
                                    HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                    short unused, const char* unusedText);

short KOVA_API writetiffile(const char* file, short compression, short bits, short append,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char* unusedText);
short KOVA_API writetiffiledib(const char* file, short compression, short bits, short append,
                               HGLOBAL dib, int userData, KOVA_PROGRESS progress, short unused,
                               const char* unusedText);
short KOVA_API writetiffilepage(const char* file, short compression, short bits, short index,
                                HBITMAP bitmap, HPALETTE palette, int userData,
                                KOVA_PROGRESS progress, short showErrors, const char* unusedText);
short KOVA_API writetiffiledibpage(const char* file, short compression, short bits, short index,
                                   HGLOBAL dib, int userData, KOVA_PROGRESS progress, short unused,
                                   const char* unusedText);
short KOVA_API writetiffilepagereplace(const char* file, short compression, short bits, short index,
                                       HBITMAP bitmap, HPALETTE palette, int userData,
                                       KOVA_PROGRESS progress, short showErrors,
                                       const char* unusedText);
short KOVA_API writetiffiledibpagereplace(const char* file, short compression, short bits,
                                          short index, HGLOBAL dib, int userData,
                                          KOVA_PROGRESS progress, short unused,
                                          const char* unusedText);
short KOVA_API writetiffilestream(void** buffer, int* size, short compression, short bits,
                                  short append, HBITMAP bitmap, HPALETTE palette, int userData,
                                  KOVA_PROGRESS progress, short showErrors, const char* unusedText);
short KOVA_API writetiffiledibstream(void** buffer, int* size, short compression, short bits,
                                     short append, HGLOBAL dib, int userData,
                                     KOVA_PROGRESS progress, short unused, const char* unusedText);
short KOVA_API writetiffilepagestream(void** buffer, int* size, short compression, short bits,
                                      short index, HBITMAP bitmap, HPALETTE palette, int userData,
                                      KOVA_PROGRESS progress, short showErrors,
                                      const char* unusedText);
short KOVA_API writetiffiledibpagestream(void** buffer, int* size, short compression, short bits,
                                         short index, HGLOBAL dib, int userData,
                                         KOVA_PROGRESS progress, short unused,
                                         const char* unusedText);
short KOVA_API writetiffilepagereplacestream(void** buffer, int* size, short compression,
                                             short bits, short index, HBITMAP bitmap,
                                             HPALETTE palette, int userData, KOVA_PROGRESS progress,
                                             short showErrors, const char* unusedText);
short KOVA_API writetiffiledibpagereplacestream(void** buffer, int* size, short compression,
                                                short bits, short index, HGLOBAL dib, int userData,
                                                KOVA_PROGRESS progress, short unused,
                                                const char* unusedText);

/* Page `page` (0 for one past the last): its size, Compression, whether it
 * has a ColorMap, the number of pages of the file and its bits a pixel
 * (BitsPerSample x SamplesPerPixel). The out-values are 0 on failure. */
short KOVA_API getinfo(const char* file, short page, int* width, int* height, short* compression,
                       int* colorMap, short* pages, short* bitsPerPixel);
short KOVA_API getinfostream(void* buffer, int size, short page, int* width, int* height,
                             short* compression, int* colorMap, short* pages, short* bitsPerPixel);

/* Page order, by rewriting the links between the IFDs in place. movepage
 * puts page `from` in front of the page now at `to`. */
short KOVA_API swappages(const char* file, short pageA, short pageB);
short KOVA_API swappagesstream(void* buffer, int size, short pageA, short pageB);
short KOVA_API movepage(const char* file, short to, short from);
short KOVA_API movepagestream(void* buffer, int size, short to, short from);
short KOVA_API deletepage(const char* file, short page);
short KOVA_API deletepagestream(void* buffer, int size, short page);
/* Rewrites the file without its deleted pages (1 and nothing changed when
 * there are none). The original is replaced only once the packed copy is
 * complete; a page that cannot be copied, or a cancel, gives -1 and keeps it.
 * The stream form frees the caller's block on success and hands back a new
 * locked block in *buffer with its TIFF length in *size. */
short KOVA_API packtiff(const char* file, int userData, KOVA_PROGRESS progress);
short KOVA_API packtiffstream(void** buffer, int* size, int userData, KOVA_PROGRESS progress);

/* Tags of one page. The callback receives each entry with a count of at most
 * 4 (value: the number, or XResolution/YResolution as numerator over
 * denominator) and each text tag (269-272, 285, 305, 306, 315, 316, 33432)
 * with a longer count (value: its offset, text: the zero-terminated text,
 * valid during the call). readtag: the first such entry of `tag`; for a text
 * tag *text, when not null on entry, receives a new locked, zero-terminated
 * block that the caller frees. writetag rewrites a value of count 1 to 4 in
 * place (resolutions as value/1); writetagstring rewrites a stored text in
 * place, cut or padded with zeros to its stored length. */
short KOVA_API returntags(const char* file, short page, int userData, KOVA_TIFF_TAG callback);
short KOVA_API returntagsstream(void* buffer, int size, short page, int userData,
                                KOVA_TIFF_TAG callback);
short KOVA_API readtag(const char* file, short page, short tag, short* count, int* value,
                       char** text);
short KOVA_API readtagstream(void* buffer, int size, short page, short tag, short* count,
                             int* value, char** text);
short KOVA_API writetag(const char* file, short page, short tag, int value);
short KOVA_API writetagstream(void* buffer, int size, short page, short tag, int value);
short KOVA_API writetagstring(const char* file, short page, short tag, const char* text);
short KOVA_API writetagstringstream(void* buffer, int size, short page, short tag,
                                    const char* text);

#ifdef __cplusplus
}
#endif

#endif /* KOVA_H */
