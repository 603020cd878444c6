/*
 * kova.h - the whole public interface of KOVA2001.DLL, an imaging library
 * for 32-bit Windows programs. Usable from C and C++.
 *
 * Conventions that hold for every function unless its comment says otherwise:
 *  - Functions use the standard Windows calling convention (KOVA_API); every
 *    callback is called with the C convention (KOVA_CALLBACK).
 *  - Arguments documented as 16-bit travel in a full 32-bit slot.
 *  - Most functions return a KOVA status: KOVA_OK (1) for success, otherwise
 *    the id of a message in the library's string table (KOVA_E_..., each
 *    below with its text). Only the low 16 bits of the result are defined.
 *    The TIFF, TGA, DXF, Photo CD and EPS functions and DibtoDdb return
 *    KOVA_FAIL (-1) instead; the TWAIN, compression and annotation
 *    functions say what they return.
 *  - A code's text is the DLL's own string resource of that id, in English:
 *        char text[80];
 *        if (LoadStringA(GetModuleHandleA("KOVA2001.DLL"), code, text, sizeof text) == 0)
 *          strcpy(text, "no text");
 *    LoadStringA returns 0 for an id without a text (KOVA_OK, KOVA_FAIL, a
 *    few JPEG ids, TWAIN return codes). No text is longer than 63 characters.
 *  - The last argument of most functions is `showErrors`: exactly 1 shows the
 *    failure's text in a message box captioned "Error" (no owner window; it
 *    waits for the user on the calling thread); any other value keeps the
 *    library silent.
 *  - Images cross the boundary either as a packed DIB (a movable global memory
 *    block: BITMAPINFOHEADER, colour table, bottom-up rows padded to 4 bytes)
 *    or as a bitmap pair (HBITMAP and its HPALETTE, null for 24-bit images).
 *  - Ownership: every DIB, bitmap and palette that the library hands out
 *    belongs to the caller, who frees DIBs with GlobalFree and bitmaps and
 *    palettes with DeleteObject: a reader's *dib, *bitmap and *palette (the
 *    palette handle a caller passes in stays the caller's and is not
 *    deleted), the new DIBs of the conversions, each frame that the animated
 *    GIF reader hands to its callback with KOVA_GIF_FRAME_DONE (the one of
 *    KOVA_GIF_FIRST_FRAME is the same block, not yet filled), the DIB of a
 *    progressive reader's display callback, each TWAIN page given to a
 *    callback, the block of a TIFF stream writer, readtag's text and
 *    StreamSaveAnnotation's text. What the caller passes in stays the
 *    caller's: the writers and conversions neither free nor change a DIB
 *    or bitmap given to them (ReduceDib and the DIB rotations, which
 *    replace *dib and free the old block, and the memory writers that grow
 *    the caller's block say so). Lent only for the call: the records, texts
 *    and comments given to callbacks, a TWAIN page sent with
 *    KOVA_WM_TWAIN_IMAGE that the scan goes on to deliver, and the texts
 *    and objects of the annotation layer (GetLabelNotesText, AnnoRec),
 *    which live as long as their object. KOVA_TWAIN handles end with
 *    pv_close_twain.
 *  - Files written: a file writer replaces its target only with a complete
 *    file, written beside it first. A write that fails or is cancelled (a
 *    target another program holds or that may not be changed, a full disk,
 *    a callback that stops the EPS writers) keeps the old file whole and
 *    leaves nothing beside it; where another program reads the target while
 *    letting others write it, the new bytes go into it in place. The TIFF
 *    writers that add a page say below what a failure leaves; the file
 *    compressor writes its target as it goes.
 *  - Caller memory: a stream reader's `buffer` may be any readable memory of
 *    `size` bytes, and a stream writer's any writable memory of *size
 *    bytes (it never grows), except where the text says otherwise: these
 *    need the LOCKED pointer of a global memory block (GlobalAlloc,
 *    GlobalLock), because they find or grow the block through GlobalHandle:
 *    every TIFF stream function (`buffer`; the writers' *buffer) and the
 *    DXF stream readers, which give KOVA_FAIL for other memory, and the TGA
 *    and EPS memory writers, which fail when the block must grow.
 *    ReduceDib takes and DdbtoDib hands out the locked pointer of a DIB's
 *    block; DibtoDdb reads a DIB in any memory.
 *  - `targetBits` (or `bits`) asks readers for 1, 4, 8 or 24 bits and writers
 *    for the depth to write. What 0 and other values mean differs:
 *
 *      functions                     0                        other values
 *      BMP, JPEG, PNG, GIF, PCX,     keep the decoded depth   keep the decoded
 *      DCX readers                                            depth
 *      TGA readers                   a 24-bit picture becomes 1-8: 2^bits
 *                                    8 bits of one colour     colours (8 bits);
 *                                                             above: keep
 *      Photo CD readers, with        grey                     below 0: grey;
 *      `convert` not 0                                        else as asked
 *      BMP, PNG, GIF, PCX writers,   4 bits in the first 16   refused or
 *      ReduceDib, DdbtoDib           system colours,          written at the
 *                                    dithered                 depth as it is
 *      TGA writers                   8 bits, colour-mapped    24: true colour;
 *                                                             else 8 bits
 *      JPEG writers (colourBits)     grey                     24: colour; else
 *                                                             grey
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

/* The library's own codes. The table also holds texts that no function
 * returns: 20093, 20094, 20097, 20099 and 20101 below, the PNG library's
 * messages 20104-20139 (every failure inside it is reported as
 * KOVA_E_NOT_GRAPHIC), and 20142-20184 (TIFF and TWAIN texts; those
 * functions return KOVA_FAIL or TWAIN codes). */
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
#define KOVA_E_PNG_FIRST 20104      /* the PNG library's messages, not returned */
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
/* The JPEG functions return the JPEG library's errors as these ids (20057
 * also for a message of the library that has none of its own); its
 * warnings, 20236-20245, are only shown, never returned. */
#define KOVA_E_JPEG_FIRST 20006
#define KOVA_E_JPEG_LAST 20076
#define KOVA_W_JPEG_FIRST 20236
#define KOVA_W_JPEG_LAST 20245
/* "Sorry, there are legal restrictions on arithmetic coding" */
#define KOVA_E_JPEG_ARITH 20006
#define KOVA_E_JPEG_BAD_ALIGN_TYPE 20007     /* "ALIGN_TYPE is wrong, please fix" */
#define KOVA_E_JPEG_BAD_ALLOC_CHUNK 20008    /* "MAX_ALLOC_CHUNK is wrong, please fix" */
#define KOVA_E_JPEG_BAD_BUFFER_MODE 20009    /* "Bogus buffer control mode" */
#define KOVA_E_JPEG_BAD_COMPONENT_ID 20010   /* "Invalid component ID in SOS" */
#define KOVA_E_JPEG_BAD_DCTSIZE 20011        /* "IDCT output block size not supported" */
#define KOVA_E_JPEG_BAD_IN_COLORSPACE 20012  /* "Bogus input colorspace" */
#define KOVA_E_JPEG_BAD_J_COLORSPACE 20013   /* "Bogus JPEG colorspace" */
#define KOVA_E_JPEG_BAD_LENGTH 20014         /* "Bogus marker length" */
#define KOVA_E_JPEG_BAD_LIB_VERSION 20015    /* (no text) */
#define KOVA_E_JPEG_BAD_MCU_SIZE 20016       /* "Sampling factors too large for interleaved scan" */
#define KOVA_E_JPEG_BAD_POOL_ID 20017        /* "Invalid memory pool code" */
#define KOVA_E_JPEG_BAD_PRECISION 20018      /* (no text) */
#define KOVA_E_JPEG_BAD_PROGRESSION 20019    /* (no text) */
#define KOVA_E_JPEG_BAD_PROG_SCRIPT 20020    /* (no text) */
#define KOVA_E_JPEG_BAD_SAMPLING 20021       /* "Bogus sampling factors" */
#define KOVA_E_JPEG_BAD_SCAN_SCRIPT 20022    /* (no text) */
#define KOVA_E_JPEG_BAD_STATE 20023          /* "Improper call to JPEG library in wrong state" */
#define KOVA_E_JPEG_BAD_STRUCT_SIZE 20024    /* (no text) */
#define KOVA_E_JPEG_BAD_VIRTUAL_ACCESS 20025 /* "Bogus virtual array access" */
#define KOVA_E_JPEG_BUFFER_SIZE 20026        /* "Buffer passed to JPEG library is too small" */
#define KOVA_E_JPEG_CANT_SUSPEND 20027       /* "Suspension not allowed here" */
#define KOVA_E_JPEG_CCIR601_NOTIMPL 20028    /* "CCIR601 sampling not implemented yet" */
#define KOVA_E_JPEG_COMPONENT_COUNT 20029    /* "Too many color components" */
#define KOVA_E_JPEG_CONVERSION_NOTIMPL 20030 /* "Unsupported color conversion request" */
#define KOVA_E_JPEG_DAC_INDEX 20031          /* "Bogus DAC index value" */
#define KOVA_E_JPEG_DAC_VALUE 20032          /* "Bogus DAC value" */
#define KOVA_E_JPEG_BAD_HUFF_TABLE 20033     /* "Bogus DHT counts value" */
#define KOVA_E_JPEG_DHT_INDEX 20034          /* "Bogus DHT index value" */
#define KOVA_E_JPEG_DQT_INDEX 20035          /* "Bogus DQT index value" */
#define KOVA_E_JPEG_EMPTY_IMAGE 20036        /* "Empty JPEG image (DNL not supported)" */
#define KOVA_E_JPEG_EMS_READ 20037           /* "Read from EMS failed" */
#define KOVA_E_JPEG_EMS_WRITE 20038          /* "Write to EMS failed" */
#define KOVA_E_JPEG_EOI_EXPECTED 20039       /* "Didn't expect more than one scan" */
#define KOVA_E_JPEG_FILE_READ 20040          /* "Input file read error" */
#define KOVA_E_JPEG_WRITE 20041              /* "Output file write error --- out of disk space?" */
#define KOVA_E_JPEG_FRACT_SAMPLE_NOTIMPL 20042 /* "Fractional sampling not implemented yet" */
#define KOVA_E_JPEG_HUFF_CLEN_OVERFLOW 20043   /* "Huffman code size table overflow" */
#define KOVA_E_JPEG_HUFF_MISSING_CODE 20044    /* "Missing Huffman code table entry" */
#define KOVA_E_JPEG_IMAGE_TOO_BIG 20045 /* "Maximum supported image dimension is 65500 pixels" */
#define KOVA_E_JPEG_EMPTY 20046         /* "Empty input file" */
#define KOVA_E_JPEG_INPUT_EOF 20047     /* "Premature end of input file" */
#define KOVA_E_JPEG_MISMATCHED_QUANT_TABLE 20048 /* (no text) */
#define KOVA_E_JPEG_MISSING_DATA 20049           /* (no text) */
#define KOVA_E_JPEG_MODE_CHANGE 20050            /* (no text) */
#define KOVA_E_JPEG_NOTIMPL 20051                /* "Not implemented yet" */
#define KOVA_E_JPEG_NOT_COMPILED 20052      /* "Requested feature was omitted at compile time" */
#define KOVA_E_JPEG_NO_BACKING_STORE 20053  /* "Backing store not supported" */
#define KOVA_E_JPEG_NO_HUFF_TABLE 20054     /* "A Huffman table was not defined" */
#define KOVA_E_JPEG_NO_IMAGE 20055          /* "JPEG datastream contains no image" */
#define KOVA_E_JPEG_NO_QUANT_TABLE 20056    /* "A Quantization table was not defined" */
#define KOVA_E_JPEG_INVALID 20057           /* "Invalid JPG image" */
#define KOVA_E_JPEG_OUT_OF_MEMORY 20058     /* "Insufficient memory" */
#define KOVA_E_JPEG_QUANT_COMPONENTS 20059  /* "Cannot quantize more than 3 color components" */
#define KOVA_E_JPEG_QUANT_FEW_COLORS 20060  /* "Cannot quantize to fewer than 8 colors" */
#define KOVA_E_JPEG_QUANT_MANY_COLORS 20061 /* "Cannot quantize to more than 256 colors" */
#define KOVA_E_JPEG_SOF_DUPLICATE 20062     /* "Invalid JPEG file structure: two SOF markers" */
#define KOVA_E_JPEG_SOF_NO_SOS 20063        /* "Invalid JPEG file structure: missing SOS marker" */
#define KOVA_E_JPEG_SOF_UNSUPPORTED 20064   /* "Unsupported JPEG process: A SOF type" */
#define KOVA_E_JPEG_SOI_DUPLICATE 20065     /* "Invalid JPEG file structure: two SOI markers" */
#define KOVA_E_JPEG_SOS_NO_SOF 20066        /* "Invalid JPEG file structure: SOS before SOF" */
#define KOVA_E_JPEG_TFILE_CREATE 20067      /* "Failed to create temporary file" */
#define KOVA_E_JPEG_TFILE_READ 20068        /* "Read failed on temporary file" */
#define KOVA_E_JPEG_TFILE_SEEK 20069        /* "Seek failed on temporary file" */
/* "Write failed on temporary file --- out of disk space?" */
#define KOVA_E_JPEG_TFILE_WRITE 20070
#define KOVA_E_JPEG_TOO_LITTLE_DATA 20071 /* "Application transferred too few scanlines" */
#define KOVA_E_JPEG_START 20072           /* "Unsupported marker type" */
#define KOVA_E_JPEG_VIRTUAL_BUG 20073     /* "Virtual array controller messed up" */
#define KOVA_E_JPEG_WIDTH_OVERFLOW 20074  /* "Image too wide for this implementation" */
#define KOVA_E_JPEG_XMS_READ 20075        /* "Read from XMS failed" */
#define KOVA_E_JPEG_XMS_WRITE 20076       /* "Write to XMS failed" */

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
 * colour table) from the DIB that `dib` points to: a locked global block, read
 * only within the block, or any other memory (a buffer, a resource, a file
 * mapping, a BMP file's bytes past its file header), read as far as its header
 * says. A DIB whose two colours are both black or white, run-length ones too,
 * becomes a monochrome bitmap. Returns 1, or -1 with a null bitmap when none
 * could be made; the palette is made and handed over in either case. */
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
/* 16 and 32 bits: plain (5-5-5, or blue, green, red and a byte not read)
 * or bit-field pixels (BI_BITFIELDS, each field widened to 8 bits by its
 * mask). */
HGLOBAL KOVA_API DIB16To24(HGLOBAL dib);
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

/* ---- Colour reduction and expansion ------------------------------------ */
/* Each function below takes a DIB handle, leaves it untouched (except
 * ReduceDib) and returns a new, unlocked DIB that the caller frees with
 * GlobalFree, or null. Nothing is shown.
 *
 * Flags of ImgReduceColors, ReduceColorToColor, CVTDIB and DitherToBW: */
#define KOVA_ORDERED_DITHER 0x01  /* two colours: 8 x 8 ordered dither */
#define KOVA_BURKES 0x02          /* two colours: Burkes diffusion; else diffusion */
#define KOVA_FLOYD_STEINBERG 0x04 /* two colours: Floyd-Steinberg; else diffusion */
#define KOVA_GRAYSCALE 0x08       /* 3-256 colours: a grey copy instead */
#define KOVA_FIXED_PALETTE 0x10   /* 3-256 colours: the fixed 16/256-colour palette */

/* Reduces the 24-bit DIB behind the locked pointer *dib to `bits` 4 or 8
 * through the median-cut quantizer; 0 means 4 bits in the first 16 colours of
 * the system palette (the fixed 16-colour palette when the display keeps
 * none), dithered. `dither` non-zero diffuses the error. `paletteCount` > 0
 * colours of `palette` (at most 16 or 256 used) replace the chosen palette.
 * On success the old block is freed and *dib receives a locked pointer to
 * the new DIB; on failure *dib is unchanged and stays the caller's: a DIB
 * that is not a sound 24-bit one gives KOVA_E_NOT_24BIT, then KOVA_E_REDUCE
 * (each shown when asked); a null pointer, a palette count without entries or
 * other bits give KOVA_E_REDUCE; KOVA_E_DIB_ALLOC when no block can be had.
 * The progress callback reports 33-66 while counting colours (optimal
 * palette only) and 66-100 while mapping; returning 0 stops with success and
 * the rows mapped so far. */
short KOVA_API ReduceDib(void** dib, short bits, int dither, short paletteCount,
                         const PALETTEENTRY* palette, short showErrors, int userData,
                         KOVA_PROGRESS progress);

/* `colours` 2: DitherToBW with `flags` (null for a 1-bit DIB); 3-256:
 * ReduceColorToColor; any other count: null. */
HGLOBAL KOVA_API ImgReduceColors(HGLOBAL dib, unsigned int colours, int flags);

/* A 4-bit (up to 16 colours) or 8-bit DIB of at most `colours` colours
 * chosen by median cut, or the fixed palette with KOVA_FIXED_PALETTE (0
 * colours: one median-cut colour, or the 16 fixed ones, in 4 bits); pixels
 * mapped to their colour, or diffused with KOVA_BURKES/KOVA_FLOYD_STEINBERG.
 * KOVA_GRAYSCALE gives ColorToGrayscale instead. Serves 8- and 24-bit DIBs,
 * and 4-bit ones onto the fixed palette; null for others, for more than 256
 * colours, or for more colours than a palette DIB can hold. */
HGLOBAL KOVA_API ReduceColorToColor(HGLOBAL dib, unsigned int colours, int flags);

/* A grey copy: a 4- or 8-bit DIB keeps its pixels and gets its table through
 * the tone curve; a 24-bit DIB becomes 8 bits with a linear grey table.
 * Null for 1-, 16- and 32-bit DIBs. */
HGLOBAL KOVA_API ColorToGrayscale(HGLOBAL dib);

/* Widens a 1-, 4- or 8-bit DIB to `bits` 4, 8 or 24, copying its palette.
 * Null unless the DIB is shallower, or when the result would exceed about
 * 16,000,000 bytes. */
HGLOBAL KOVA_API ImgIncreaseColors(HGLOBAL dib, int bits);

/* Converts to `bits`: null when the DIB already has that depth;
 * KOVA_GRAYSCALE: ColorToGrayscale; deeper: ImgIncreaseColors; shallower:
 * ImgReduceColors with 2, 16 or 256 colours for 1, 4 or 8 bits. A 16- or
 * 32-bit DIB, plain or with bit fields, is widened to 24 bits first (and
 * that is the result for 24). */
HGLOBAL KOVA_API CVTDIB(HGLOBAL dib, int bits, int flags);

/* A 1-bit black-and-white DIB (entry 1 white) from a 4-, 8- or 24-bit DIB
 * through a tone curve: by threshold, or by the lowest of the flags
 * KOVA_ORDERED_DITHER, KOVA_BURKES, KOVA_FLOYD_STEINBERG. */
HGLOBAL KOVA_API DitherToBW(HGLOBAL dib, int flags);

/* Rotation and mirroring of 1-, 4-, 8- and 24-bit pictures. The DIB forms
 * replace *dib by the turned copy and free the old block; on failure they
 * return their code and leave *dib as it was. The second argument is not
 * read. */
short KOVA_API RotateDib90(HGLOBAL* dib, short unused);  /* clockwise; KOVA_E_ROTATE90 */
short KOVA_API RotateDib180(HGLOBAL* dib, short unused); /* KOVA_E_ROTATE180 */
short KOVA_API FlipDib(HGLOBAL* dib, short unused);      /* left to right; KOVA_E_FLIP */
/* The bitmap forms read the pair into a DIB of `depth` (as DdbtoDib does),
 * turn it and store a new pair in *bitmap and *palette; the old handles are
 * not deleted and stay the caller's. Result of DibtoDdb, DdbtoDib's code, or
 * the rotation's code (the caller's handles left as they were). */
short KOVA_API RotateDdb90(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors);
short KOVA_API RotateDdb180(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors);
short KOVA_API FlipDdb(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors);

/* ---- File compression -------------------------------------------------- */
/* pvcompressfile writes `headerLength` bytes of `header`, then the whole
 * source as one zlib stream (`level` -1 for zlib's default, or 0-9).
 * pvdecompressfile skips `headerLength` bytes of the source and inflates the
 * rest. Results: 0 success, -7 cancelled (the progress callback returned 0
 * or less; it still hears the final percentage once, and the target keeps
 * what was written), -1 when a file cannot be
 * opened or written (a missing source leaves the target alone), or a
 * negative zlib code (a corrupt or truncated stream). */
#define KOVA_ZLIB_CANCELLED (-7)
int KOVA_API pvcompressfile(const char* source, const char* target, const char* header,
                            int headerLength, int level, int userData, KOVA_PROGRESS progress);
int KOVA_API pvdecompressfile(const char* source, const char* target, int headerLength,
                              int userData, KOVA_PROGRESS progress);

/* ---- BMP --------------------------------------------------------------- */
/* Readers: the plain variants return DibtoDdb's result (1, or -1 when no
 * bitmap could be made) or the reader's code; *palette is read as the target
 * palette and then receives the new bitmap's palette (the caller's handle is
 * not deleted). The DIB variants store a new unlocked DIB in *dib. When the
 * depth matching fails, the DIB variants still hand over the DIB as decoded,
 * with the failure's code, and the plain variants make the bitmap of it.
 * Writers: the stream variants take the buffer's capacity in *size and return
 * there the bytes stored; a buffer too small gives KOVA_E_WRITE.
 * Cut-off pixel rows read as 0 with success, also when the file ends before
 * its pixels begin; a cut-off header gives KOVA_E_BMP_INVALID. Run-length
 * and bit-field pictures are handed back as the file stores them (bit-field
 * ones with their three masks after the 40-byte header); depth matching
 * leaves them as they are. */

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

/* ---- JPEG and PNG ----------------------------------------------------- */
/* Both families follow the BMP family's conventions, with these additions.
 *
 * The progressive-display readers (rd...dibprog) call `display` once with the
 * new DIB, filled with `background` where the text below says so, before its
 * rows are decoded into it; from that call on the DIB is the caller's, also
 * when the read later fails or is cancelled. They do no depth matching. A
 * null `display` is refused with KOVA_E_DIB_INVALID.
 *
 * JPEG readers: `scale` asks for 1/8 of the size for 8 and more, 1/4 for 4
 * to 7, 1/2 for 2 and 3, full size otherwise. Colour JPEGs decode at 24 bits,
 * grey ones at 8 bits with a grey table; a CMYK JPEG becomes 24 bits with
 * red, green and blue taken from its C, M and Y samples as stored: the K
 * sample is dropped. A cancel delivers the rows read so far without depth
 * matching. A failure of the JPEG library returns its message id (20006-20076;
 * an empty input gives 20046, a missing quantization table 20056; a start of
 * decoding that fails in another way gives 20072); a file cut
 * short decodes with the missing rows left as they are and, when asked, shows
 * "Premature end of JPEG file" once. The display reader gives colour JPEGs
 * 24 bits for `targetBits` 24 and 8 bits in 256 colours chosen by the
 * library otherwise, grey JPEGs 8 bits, CMYK JPEGs 24 bits; it fills 24-bit
 * DIBs with the background, and 8-bit ones with the background's nearest
 * table colour when `targetBits` is 8.
 * JPEG writers: `quality` 1-100 with baseline tables, `smoothing` 0-100,
 * `colourBits` 24 for a colour JPEG, any other value for greyscale; the image
 * is written from a 24-bit copy when it has another depth. A buffer too
 * small gives 20041.
 *
 * PNG readers: grey and palette images keep 1, 4 or 8 bits (2-bit samples
 * become 8 bits), everything else gives 24 bits; 16-bit samples keep their
 * high byte. Alpha and tRNS transparency are composed on the file's bKGD
 * colour, otherwise on grey 128 (grey level 16 for grey images, in their own
 * depth below 8 bits). A file with a gAMA chunk is
 * corrected from its gamma to a screen gamma of 1.0 (an sRGB chunk alone
 * changes nothing). Any failure inside the PNG library gives 20092. The
 * display reader shows interlaced images pass by pass: `rowMode` 0 fills
 * each pass's blocks, 1 sets only the pixels read so far; a 24-bit image read
 * with `targetBits` 8 becomes 8 bits in a fixed 256-colour palette (a colour
 * cube and greys) and starts as the background's nearest colour, one read
 * with `targetBits` 24 starts as the background; other images start black.
 * PNG writers: 24-bit images as RGB, 1, 4 and 8 bits as palette images;
 * `interlace` 1 writes Adam7. The memory writers refuse `targetBits` 1 with
 * KOVA_E_NOT_IMPLEMENTED. Any failure inside the PNG library, a buffer too
 * small included, gives 20092. */

typedef void(KOVA_CALLBACK* KOVA_DISPLAY)(HGLOBAL dib, int userData);

short KOVA_API readjpgfile(const char* fileName, short targetBits, short scale, short dither,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readjpgstream(const char* buffer, int size, short targetBits, short scale,
                             short dither, HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors);
short KOVA_API rdjpgfiledib(const char* fileName, short targetBits, short scale, short dither,
                            HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API rdjpgstreamdib(const char* buffer, int size, short targetBits, short scale,
                              short dither, HGLOBAL* dib, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors);
short KOVA_API rdjpgfiledibprog(const char* fileName, short targetBits, int userData,
                                KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                COLORREF background);
short KOVA_API rdjpgstreamdibprog(const char* buffer, int size, short targetBits, int userData,
                                  KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                  COLORREF background);
short KOVA_API writejpgfile(const char* fileName, short quality, short smoothing, short colourBits,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API writejpgstream(char* buffer, int* size, short quality, short smoothing,
                              short colourBits, HBITMAP bitmap, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrjpgfiledib(const char* fileName, short quality, short smoothing, short colourBits,
                            HGLOBAL dib, int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrjpgstreamdib(char* buffer, int* size, short quality, short smoothing,
                              short colourBits, HGLOBAL dib, int userData, KOVA_PROGRESS progress,
                              short showErrors);

short KOVA_API readpngfile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readpngstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors);
short KOVA_API rdpngfiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API rdpngstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors);
short KOVA_API rdpngfiledibprog(const char* fileName, short targetBits, short rowMode, int userData,
                                KOVA_PROGRESS progress, KOVA_DISPLAY display, short showErrors,
                                COLORREF background);
short KOVA_API rdpngstreamdibprog(const char* buffer, int size, short targetBits, short rowMode,
                                  int userData, KOVA_PROGRESS progress, KOVA_DISPLAY display,
                                  short showErrors, COLORREF background);
short KOVA_API writepngfile(const char* fileName, short targetBits, short interlace, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API writepngstream(char* buffer, int* size, short targetBits, short interlace,
                              HBITMAP bitmap, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrpngfiledib(const char* fileName, short targetBits, short interlace, HGLOBAL dib,
                            int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrpngstreamdib(char* buffer, int* size, short targetBits, short interlace,
                              HGLOBAL dib, int userData, KOVA_PROGRESS progress, short showErrors);

/* ---- GIF and animated GIF ---------------------------------------------- */
/* Readers decode the first image of a GIF87a or GIF89a file into a DIB of 1,
 * 4 or 8 bits (by the size of the colour table in force), then match the
 * depth asked. Damaged or cut-off image data give the rows decoded so far,
 * with success; anything else unreadable gives KOVA_E_NOT_GRAPHIC. The
 * arguments marked "unused" are not read.
 * Writers store a 4- or 8-bit image as GIF87a: targetBits 1 gives
 * KOVA_E_NOT_IMPLEMENTED, above 8 KOVA_E_RESOLUTION; then the target is
 * checked (KOVA_E_OPEN_INPUT for a file that cannot be made), then the DIB
 * is matched and encoded. Only those three checks are shown. A pixel index
 * beyond the written table becomes a black entry. */

short KOVA_API readgiffile(const char* fileName, short targetBits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors, const char* unused, short* backgroundOut);
short KOVA_API readgifstream(const char* buffer, int size, short targetBits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors, const char* unused,
                             int unused2);
short KOVA_API rdgiffiledib(const char* fileName, short targetBits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char* unused, int unused2);
short KOVA_API rdgifstreamdib(const char* buffer, int size, short targetBits, short dither,
                              HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors, const char* unused, int unused2);
short KOVA_API writegiffile(const char* fileName, short targetBits, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char* unused, int unused2);
short KOVA_API writegifstream(char* buffer, int* size, short targetBits, HBITMAP bitmap,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors, const char* unused, int unused2);
short KOVA_API wrgiffiledib(const char* fileName, short targetBits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors, const char* unused,
                            int unused2);
short KOVA_API wrgifstreamdib(char* buffer, int* size, short targetBits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors, int unused, int unused2);

/* What the animated reader tells about the logical screen, each frame's
 * image descriptor and the last graphic control extension. Table sizes are
 * the 3-bit fields: a table has 2^(field + 1) entries. */
typedef struct GifScreenInfo {
  WORD width;
  WORD height;
  BYTE globalTableSize;
  BYTE sortFlag;
  BYTE colorResolution;
  BYTE globalTableFlag;
  COLORREF background; /* the global table's entry at the background index */
  BYTE aspectRatio;
} GifScreenInfo;

typedef struct GifImageInfo {
  WORD left;
  WORD top;
  WORD width;
  WORD height;
  BYTE localTableFlag;
  BYTE interlaceFlag;
  BYTE sortFlag;
  BYTE localTableSize;
} GifImageInfo;

typedef struct GifControlInfo {
  BYTE blockSize;
  BYTE disposal;
  BYTE userInput;
  BYTE transparencyFlag;
  WORD delay; /* hundredths of a second */
  BYTE transparentIndex;
} GifControlInfo;

/* Codes of the frame callbacks. */
#define KOVA_GIF_FIRST_FRAME (-20) /* reader: the first frame's DIB, pixels to come */
#define KOVA_GIF_FRAME_DONE (-80)  /* reader: a decoded frame; the DIB is the caller's */
#define KOVA_GIF_COMMENT (-50)     /* reader: a comment was read; writer: supply one */
#define KOVA_GIF_FRAME (-100)      /* writer: supply frame `frameIndex` */
/* Any code from 0 to 100 is progress in percent. */

/* The reader's frame callback. On progress calls every pointer is null; a
 * result of 0 from a progress call ends the frame being decoded, and
 * reading ends after the next block. Each frame is a new DIB at its own
 * depth that the reader never frees: with KOVA_GIF_FRAME_DONE it becomes
 * the callee's, who keeps it or frees it with GlobalFree. The DIB of
 * KOVA_GIF_FIRST_FRAME is the first frame's same block before its pixels
 * are decoded: not to be freed there. The records and the comment are
 * lent for the call. */
typedef short(KOVA_CALLBACK* KOVA_GIFFRAME_READ)(HGLOBAL dib, const GifScreenInfo* screen,
                                                 const GifImageInfo* image,
                                                 const GifControlInfo* control, int loopCount,
                                                 const char* comment, int code, int userData);

/* The writer's frame callback: for code KOVA_GIF_FRAME it fills in the
 * frame's DIB (1, 4 or 8 bits; the first frame's colours become the global
 * table) and its description; values it leaves alone keep those of the
 * previous frame. For KOVA_GIF_COMMENT it puts a zero-terminated text of at
 * most 2040 characters in `comment` (2505 bytes). Progress calls pass null
 * pointers. The result is not looked at. */
typedef short(KOVA_CALLBACK* KOVA_GIFFRAME_WRITE)(
    HGLOBAL* dib, short* left, short* top, short* unused4, short* unused5,
    unsigned char* localTable, unsigned char* interlace, unsigned char* sort,
    unsigned char* localTableSize, unsigned char* unused10, unsigned char* disposal,
    unsigned char* userInput, unsigned char* transparency, short* delay,
    unsigned char* transparentIndex, char* comment, short frameIndex, int code, int userData);

/* Hands every frame of the file (progress 0, KOVA_GIF_FIRST_FRAME for the
 * first, progress, KOVA_GIF_FRAME_DONE), every comment and a final 100 to
 * `callback`; `transparentColour` (0x00BBGGRR) replaces a frame's
 * transparent colour. 1, KOVA_E_OPEN_INPUT, KOVA_E_INPUT_BUFFER,
 * KOVA_E_GIF_INVALID (not a GIF), KOVA_E_READ (cut-off header) or
 * KOVA_E_DIB_ALLOC. A damaged frame is still delivered; a frame 0 pixels
 * wide or high comes as a DIB of its header and table only. Never shows a
 * message. */
short KOVA_API an_rdgiffiledib(const char* fileName, int transparentColour,
                               KOVA_GIFFRAME_READ callback, int userData, const char* unused,
                               short showErrors);
short KOVA_API an_rdgifstreamdib(const char* buffer, int size, int transparentColour,
                                 KOVA_GIFFRAME_READ callback, int userData, const char* unused,
                                 short showErrors);
/* Writes frames 0 to lastFrame as a GIF89a animation on a screen of the size
 * given, looping `loopCount` times (0: for ever), then `commentCount`
 * comments. 1, KOVA_E_CREATE_OUTPUT, KOVA_E_INPUT_BUFFER, KOVA_E_WRITE, or
 * KOVA_E_DIB_INVALID for a missing callback or a frame that cannot be
 * stored. */
short KOVA_API an_wtgiffiledib(const char* fileName, short lastFrame, int screenWidth,
                               int screenHeight, short backgroundIndex, short bits,
                               short commentCount, int loopCount, KOVA_GIFFRAME_WRITE callback,
                               int userData, int unused, int unused2);
short KOVA_API an_wtgifstreamdib(char* buffer, int* size, short lastFrame, int screenWidth,
                                 int screenHeight, short backgroundIndex, short bits,
                                 short commentCount, int loopCount, KOVA_GIFFRAME_WRITE callback,
                                 int userData, int unused, int unused2);
/* ---- DXF drawings and metafiles ---------------------------------------- */
/* AutoCAD DXF drawings (text or binary) rendered into a memory metafile, an
 * 800 x 600 bitmap or a DIB. The drawing is fitted into a logical space of at
 * most 32766 units, y growing downwards from its top edge. Every function
 * returns 1, or -1 for any failure (a missing file, a drawing that cannot be
 * parsed or has no entity, no memory); nothing is stored then. They show no
 * message boxes (`show` is not read); the DIB variants pass `showErrors` to
 * their DdbtoDib step. The stream variants read the global memory block that
 * `buffer` points into, `size` bytes from its start. */

short KOVA_API readdxftowmf(const char* fileName, HMETAFILE* metafile, int userData,
                            KOVA_PROGRESS progress, short show);
/* *palette: null makes a new 256-colour palette of the drawing colours,
 * returned there; a palette given is used and left as it is. `bits` and
 * `dither` are not read. */
short KOVA_API readdxftoddb(const char* fileName, short bits, short dither, HBITMAP* bitmap,
                            HPALETTE* palette, int userData, KOVA_PROGRESS progress, short show);
short KOVA_API readdxftodib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                            int userData, KOVA_PROGRESS progress, short showErrors);
/* The size of the drawing's logical space and 8 bits. */
short KOVA_API getdxfinfo(const char* fileName, short* width, short* height, short* bits);
short KOVA_API readdxftowmfstream(const char* buffer, int size, HMETAFILE* metafile, int userData,
                                  KOVA_PROGRESS progress, short show);
short KOVA_API readdxftoddbstream(const char* buffer, int size, short bits, short dither,
                                  HBITMAP* bitmap, HPALETTE* palette, int userData,
                                  KOVA_PROGRESS progress, short show);
short KOVA_API readdxftodibstream(const char* buffer, int size, short bits, short dither,
                                  HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                  short showErrors);
short KOVA_API getdxfinfostream(const char* buffer, int size, short* width, short* height,
                                short* bits);

/* Plays `metafile` into the caller's bitmap *bitmap over a black background,
 * mapping logical units of the bitmap's size onto 800 x 600 pixels; *palette
 * (may be null) is selected as background palette. Returns 1, or -1 for a
 * null metafile or bitmap. Both handles stay the caller's. */
short KOVA_API WMFtoDDB(HMETAFILE metafile, HBITMAP* bitmap, HPALETTE* palette);

/* ---- Image information -------------------------------------------------- */
/* What an image file or buffer holds, without decoding it: `format` (5
 * bytes: "BMP", "GIF", "DCX", "PCX", "PNG", "JPEG", "TIFF", "EPS", "TGA",
 * "PCD" or "None"), width, height, bits per pixel, planes, colours and a
 * `compression` text (20 bytes). Outputs start as -1 and "None". A file or
 * buffer behind a 128-byte MacBinary prefix (first byte 0) is recognised.
 * fileinfo: 1 found, KOVA_E_OPEN_INPUT, or -1 when no format recognised it
 * (no message box; the TGA probe, which runs first, prints its diagnostics
 * of a TGA header it cannot place to standard output, as the TGA readers
 * do). streaminfo: 1, KOVA_E_INPUT_BUFFER or KOVA_E_NOT_GRAPHIC. */
short KOVA_API fileinfo(const char* fileName, char* format, short* width, short* height,
                        short* bits, short* planes, short* colours, char* compression,
                        short showErrors);
short KOVA_API streaminfo(const char* buffer, int size, char* format, short* width, short* height,
                          short* bits, short* planes, short* colours, char* compression,
                          short showErrors);

/* ---- EPS ------------------------------------------------------------------ */
/* Encapsulated PostScript. The writers store a DIB of 1, 4, 8 or 24 bits
 * (after CVTDIB to `bits`; 0 or less: a grey copy) at `level` 2 or 1 with
 * `compression` 1 ASCIIHex or 2 LZW, `grey` data, a `border` frame, and for
 * `preview` 1-4 a DOS binary header and a TIFF preview (1 screen colours in
 * 1 bit, 2 one bit, 3 screen colours, 4 the picture). The readers read the
 * hexadecimal image data of such files (LZW data is refused) at the depth
 * written, then CVTDIB to `bits`. Results are 1, or -1 for any failure;
 * `show` 1 shows the codec's own message in a warning box captioned
 * "PVEPSXX.DLL". The stream writers take a locked pointer to a movable
 * global block and its capacity, and grow the block as needed: the caller
 * finds it again through its handle. getepsinfo: 1 read, 0 not readable, -1
 * not EPS. */
short KOVA_API readepsfiledib(const char* fileName, short bits, short unused, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short show);
short KOVA_API readepsfile(const char* fileName, short bits, short unused, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress, short show);
short KOVA_API readepsfiledibstream(char* buffer, int size, short bits, short unused, HGLOBAL* dib,
                                    int userData, KOVA_PROGRESS progress, short show);
short KOVA_API readepsfilestream(char* buffer, int size, short bits, short unused, HBITMAP* bitmap,
                                 HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                                 short show);
short KOVA_API writeepsfiledib(const char* fileName, short bits, short level, short preview,
                               short grey, short compression, short border, HGLOBAL dib,
                               int userData, KOVA_PROGRESS progress, short show);
short KOVA_API writeepsfile(const char* fileName, short bits, short level, short preview,
                            short grey, short compression, short border, HBITMAP bitmap,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress, short show);
short KOVA_API writeepsfiledibstream(char* buffer, int size, short bits, short level, short preview,
                                     short grey, short compression, short border, HGLOBAL dib,
                                     int userData, KOVA_PROGRESS progress, short show);
short KOVA_API writeepsfilestream(char* buffer, int size, short bits, short level, short preview,
                                  short grey, short compression, short border, HBITMAP bitmap,
                                  HPALETTE palette, int userData, KOVA_PROGRESS progress,
                                  short show);
short KOVA_API getepsinfo(const char* fileName, short* width, short* height, short* bits,
                          short* colours, short* reserved);
short KOVA_API getepsinfostream(char* buffer, int size, short* width, short* height, short* bits,
                                short* colours, short* reserved);
/* ---- TWAIN scanning ----------------------------------------------------- */
/* Scans through the TWAIN source manager TWAIN_32.DLL of the Windows
 * directory. A scan runs a modal message loop on the caller's thread with
 * the caller's window disabled (enabled again on every way out); a WM_QUIT
 * met in that loop ends the scan and is posted again for the caller's loop.
 * The window receives, by SendMessage:
 *  - KOVA_WM_TWAIN_STATE on every change among the TWAIN states 1 to 5:
 *    wParam the new state, lParam the scan's job record, whose first two
 *    16-bit fields are the magic 12345 and the state;
 *  - KOVA_WM_TWAIN_IMAGE for every image transferred: wParam the image as
 *    the source delivered it, lParam the job record. A page that the scan
 *    goes on to deliver (every page of a scan with a callback, the last page
 *    of one without) is lent for the message only (CopyDIB keeps it): the
 *    library converts, hands over or frees it. Every other page (those
 *    before the last of a scan without a callback, one left behind by a
 *    later cancel or failure, a block that is no DIB) is the host's from
 *    then on, and the host frees it.
 * The one-shot functions make a stand-in popup window, "Acquire Proxy",
 * when `window` is not a window; the pages only it was sent are freed.
 * A source that answers TWRC_CHECKSTATUS (2) has done what was asked in a
 * way of its own: enabled with its own dialog shown, or a capability such
 * as the transfer count set to a value it allows; the scan goes on with
 * that. Every call closes what it opened down to state 1 (disabled, closed,
 * manager closed and unloaded) whatever the source answers; only a manager
 * that the call opened is told to close. A manager that keeps one session
 * per process (Wine's does) cannot be opened by another call while a scan
 * from pv_open_twain holds it: that call ends as when no manager could be
 * opened, and the held scan goes on.
 * Results: note that several functions report success with 0, not KOVA_OK
 * (see each); a cancelled or failed transfer gives -1. */

#define KOVA_WM_TWAIN_IMAGE (WM_USER + 1001)
#define KOVA_WM_TWAIN_STATE (WM_USER + 1002)

/* A scan held open by the handle functions. */
typedef struct KovaTwainScan* KOVA_TWAIN;

/* Receives each image as a packed DIB, which belongs to the callee. */
typedef void(KOVA_CALLBACK* KOVA_TWAIN_DIB_CALLBACK)(HGLOBAL dib, int userData);
/* Receives each image as a bitmap pair, which belongs to the callee. */
typedef void(KOVA_CALLBACK* KOVA_TWAIN_DDB_CALLBACK)(HBITMAP* bitmap, HPALETTE* palette,
                                                     int userData);
/* One installed source; each name has at most 33 characters. */
typedef void(KOVA_CALLBACK* KOVA_TWAIN_SOURCE_CALLBACK)(const char* manufacturer,
                                                        const char* productFamily,
                                                        const char* productName, int userData);
/* One value of a capability: `text` for the string types (else null),
 * `smallValue` for the 8- and 16-bit types and BOOL, `value` for the 32-bit
 * integers, `fixValue` for FIX32 (whole + fraction / 65536); containerType
 * 3 array, 4 enumeration, 5 one value, 6 range. A range comes in one call
 * with itemType 2 (integers) or 7 (FIX32, truncated) and its five values. */
typedef void(KOVA_CALLBACK* KOVA_TWAIN_CAPS_CALLBACK)(const char* text, short smallValue, int value,
                                                      double fixValue, int containerType,
                                                      int itemType, int minValue, int maxValue,
                                                      int stepSize, int defaultValue,
                                                      int currentValue, short capability,
                                                      int userData);

/* One page with the source's own dialog, brought to `targetBits` (5 is read
 * as 4, 9 as 8) with the colours of *palette (aquireimage) or `palette`;
 * a page that cannot be converted comes at the depth it was scanned.
 * KOVA_OK with the page. Without one, the last TWAIN return code of the
 * call, which ends by closing the manager: 0 when the dialog was closed
 * without a scan, and also when the source could not be opened or set up;
 * KOVA_E_DIB_INVALID when no source manager could be loaded or opened, or
 * when the source's block was no DIB; -1 for a cancelled or failed transfer;
 * aquireimage -1 when no bitmap could be made of the page. */
short KOVA_API aquireimage(HWND window, short targetBits, short dither, int unused, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API aquiredibimage(HWND window, short targetBits, short dither, int unused, HGLOBAL* dib,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors);

/* A scan set up in full: language 0 means 13, country 0 means 1; the frame
 * in the source's unit (inches), sent only when an edge reaches 1; resolution
 * 0 keeps the source's; pages 10000 sends a transfer count of 1 and takes
 * pages while the source reports more; pixelType 0 keeps the source's, 1
 * black and white, 2 grey 8 bits, 3 grey 4 bits, 4 RGB, other values
 * palette; flags bit 0 feeder, bit 1 the source's dialog, bit 2 duplex. A
 * source may allow more or fewer pages than asked: the scan takes what it
 * delivers, up to `pages`.
 * With a callback every image is brought to `targetBits` (one that cannot
 * be converted comes at the depth scanned) and handed over, to the bitmap
 * callback also when no bitmap could be made (*bitmap null). The result is
 * then the last TWAIN return code of the scan: 0 for a normal end (not
 * KOVA_OK), also 2 (TWRC_CHECKSTATUS) when the source answered its last
 * triplet so, or 5 (TWRC_NOTDSEVENT) when a WM_QUIT ended the loop; it is
 * KOVA_E_DIB_INVALID when a block the source handed over was no DIB, or
 * when nothing was delivered and the last code was 1 (TWRC_FAILURE).
 * Without a callback the last image is returned in *dib (*bitmap, *palette)
 * and the result is KOVA_OK (twain_nu_ddb: -1 when no bitmap could be
 * made); without an image, the last TWAIN return code as above (0 when the
 * source ended without an image, 1 given as KOVA_E_DIB_INVALID: no manager,
 * or a source that could not be opened, set up or enabled); -1 for a
 * cancelled or failed transfer. */
short KOVA_API twain_nu_dib(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HGLOBAL* dib,
                            KOVA_TWAIN_DIB_CALLBACK dibCallback, KOVA_PROGRESS progress,
                            int userData, short showErrors);
short KOVA_API twain_nu_ddb(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HBITMAP* bitmap,
                            HPALETTE* palette, KOVA_TWAIN_DDB_CALLBACK ddbCallback,
                            KOVA_PROGRESS progress, int userData, short showErrors);
/* Scans nothing and returns 0: kept for old callers. Only `window`,
 * `userData` and `showErrors` are taken; the other arguments are not read. */
short KOVA_API twain_nu_file(int unused1, HWND window, int unused3, int unused4, int unused5,
                             int unused6, int unused7, int unused8, int unused9, int unused10,
                             int unused11, int unused12, int unused13, int unused14, int unused15,
                             int unused16, int unused17, int unused18, int userData,
                             short showErrors);

/* The source manager's own choice of source, remembered as its default;
 * all sources; the default source. 0 (not KOVA_OK) when the manager was
 * opened and closed, 1 when it could not be loaded or opened; getallsources
 * and getactivesource return 0 for a null callback without doing anything. */
short KOVA_API selectsource(HWND window, short showErrors);
short KOVA_API getallsources(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                             short showErrors);
short KOVA_API getactivesource(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                               short showErrors);
/* 1 when the source manager is there and has its entry, else 0; silent. */
short KOVA_API twainavailable(HWND window, short showErrors);
/* Reports the current values of `count` capabilities of the default source
 * (opened and closed around the queries, with the active window told of
 * each state); 0 for a null callback, else 1. */
short KOVA_API GetTwainCaps(const short* ids, int count, int userData,
                            KOVA_TWAIN_CAPS_CALLBACK callback);

/* Step by step: pv_open_twain opens the default source (state 4) or returns
 * null; set capabilities in state 4; pv_enablesource_twain (state 5);
 * pv_scan_twain runs the loop until images arrive, each handed to the
 * callback at the depth of the scan's first image; pv_close_twain closes
 * everything and ends the handle. Every function returns 0 (null) for a
 * handle that is not open. */
KOVA_TWAIN KOVA_API pv_open_twain(HWND window);
/* Closes everything down to state 1, whatever the source answers, and ends
 * the handle; 0 (and nothing done) from inside its own scan. */
short KOVA_API pv_close_twain(KOVA_TWAIN scan);
/* The TWAIN state, 1 to 7. */
short KOVA_API pv_getstatus_twain(KOVA_TWAIN scan);
/* State 4 only. The frame is sent when an edge reaches 1 unit; a left edge
 * of -92356.0 sends the frame stored before. */
short KOVA_API pv_setscanArea_twain(KOVA_TWAIN scan, float left, float top, float right,
                                    float bottom);
/* State 4 only. 1 when the source took the count or set one it allows
 * (TWRC_CHECKSTATUS); 10000 is sent as 1; a refusal of 0, 1 or 10000 is
 * accepted. */
short KOVA_API pv_setpages_twain(KOVA_TWAIN scan, int pages);
short KOVA_API pv_setpixeltype_twain(KOVA_TWAIN scan, short pixelType);
/* One-value capabilities; unless anyState is non-zero, state 4 only. 1 when
 * the source accepted the value as sent; 0 also when it set one of its own
 * (TWRC_CHECKSTATUS). The FIX32 setter sends the 32 bits of `value`: low
 * half the whole part, high half the fraction. */
short KOVA_API pv_setcap_bool_twain(KOVA_TWAIN scan, short capability, int value, int anyState);
short KOVA_API pv_setcap_uint16_twain(KOVA_TWAIN scan, short capability, unsigned short value,
                                      int anyState);
short KOVA_API pv_setcap_fix32_as_long_twain(KOVA_TWAIN scan, short capability, int value,
                                             int anyState);
/* State 4 only. 1 when the source is then enabled, also when it answered
 * TWRC_CHECKSTATUS: it shows its own dialog, whose Scan and Cancel end
 * pv_scan_twain's loop. */
short KOVA_API pv_enablesource_twain(KOVA_TWAIN scan, short showUI);
short KOVA_API pv_disablesource_twain(KOVA_TWAIN scan);
/* Runs the loop while the source is enabled; 1 for any open handle. A null
 * callback scans nothing. */
short KOVA_API pv_scan_twain(KOVA_TWAIN scan, int userData, KOVA_PROGRESS progress,
                             KOVA_TWAIN_DIB_CALLBACK dibCallback);
/* Replaces fields of the identity sent with later source-manager calls
 * (texts cut to 33 characters); 0 for a null text. */
short KOVA_API pv_register_application_twain(KOVA_TWAIN scan, short language, short country,
                                             const char* info, const char* manufacturer,
                                             const char* productFamily, const char* productName);
short KOVA_API pv_ScanLowSetTwainVersion(KOVA_TWAIN scan, short major, short minor);
/* The loaded TWAIN_32.DLL, or null. */
HMODULE KOVA_API pv_getdllhandle_twain(KOVA_TWAIN scan);
/* One raw call to the open source (pv_triplet_twain) or to the source
 * manager (pv_twain_mgr), in any state; 1 for TWRC_SUCCESS, else 0. */
short KOVA_API pv_triplet_twain(KOVA_TWAIN scan, int group, short dat, short msg, void* data);
short KOVA_API pv_twain_mgr(KOVA_TWAIN scan, int group, short dat, short msg, void* data);
/* As GetTwainCaps on the open source, state 4 only; the source stays open. */
short KOVA_API pv_getcaps_twain(KOVA_TWAIN scan, const short* ids, int count, int userData,
                                KOVA_TWAIN_CAPS_CALLBACK callback);
/* ---- PCX and DCX ------------------------------------------------------- */
/* PCX pictures of 1, 4, 8 and 24 bits; the writers store version 5 files
 * with run-length encoding. Arguments and results follow the BMP family.
 * Readers: every decoding failure gives KOVA_E_NOT_GRAPHIC; a picture cut off
 * early keeps its remaining rows 0 with success; 1-bit pictures always read
 * as black and white; the bitmap forms return -1 when no bitmap was made; the
 * DIB forms hand the decoded DIB over also when the depth matching fails.
 * Writers: the scan lines are padded with zero lines to a multiple of 8; the
 * DIB forms report 100 to the callback whatever the outcome; the encoder's
 * own failures (KOVA_E_WRITE for a short write, KOVA_E_PCX_RLE_DIB,
 * KOVA_E_PCX_BAD_DIB, KOVA_E_CREATE_OUTPUT) are returned without a message,
 * and no DIB gives KOVA_E_DIB_INVALID before the target is touched.
 * DCX readers pick page `pageIndex` (0 = first; out of range or empty: the
 * first page) and decode it as readpcxstream or rdpcxstreamdib do; a page
 * whose end lies beyond the source is read with the missing bytes 0; -1
 * without a message for a wrong signature, an empty table or a page whose
 * end does not lie after its start. */

short KOVA_API readpcxfile(const char* fileName, short bits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readpcxstream(const char* buffer, int size, short bits, short dither,
                             HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors);
short KOVA_API rdpcxfiledib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                            HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API rdpcxstreamdib(const char* buffer, int size, short bits, short dither, HGLOBAL* dib,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors);
short KOVA_API writepcxfile(const char* fileName, short bits, HBITMAP bitmap, HPALETTE palette,
                            int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API writepcxstream(char* buffer, int* size, short bits, HBITMAP bitmap, HPALETTE palette,
                              int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrpcxfiledib(const char* fileName, short bits, HGLOBAL dib, int userData,
                            KOVA_PROGRESS progress, short showErrors);
short KOVA_API wrpcxstreamdib(char* buffer, int* size, short bits, HGLOBAL dib, int userData,
                              KOVA_PROGRESS progress, short showErrors);
short KOVA_API readdcxfile(const char* fileName, short bits, short dither, short pageIndex,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readdcxstream(const char* buffer, int size, short bits, short dither,
                             short pageIndex, HBITMAP* bitmap, HPALETTE* palette, int userData,
                             KOVA_PROGRESS progress, short showErrors);
short KOVA_API rddcxfiledib(const char* fileName, short bits, short dither, short pageIndex,
                            HGLOBAL* dib, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API rddcxstreamdib(const char* buffer, int size, short bits, short dither,
                              short pageIndex, HGLOBAL* dib, HPALETTE palette, int userData,
                              KOVA_PROGRESS progress, short showErrors);

/* ---- TGA --------------------------------------------------------------- */
/* Every TGA function returns 1 or -1 and never shows a message (showErrors
 * is not read); damaged headers are described on standard output and the
 * reader goes on with what the header says, reading missing bytes as 0.
 * Readers deliver 8-bit (colour-mapped and grey), 24-bit or 32-bit DIBs; a
 * 24-bit picture is reduced to 2^bits colours for bits 0 to 8 where the
 * 15-bit histogram quantizer serves, and delivered at 24 bits otherwise. The
 * bitmap forms store a palette in *palette for 8-bit pictures only (it is
 * left alone otherwise) and make a bitmap of at most 8,000,000 estimated
 * bytes, shrinking the picture when needed.
 * Writers: bits 24 writes true colour (8-bit DIBs stay colour-mapped), any
 * other value a 256-entry colour-mapped file; dither 1 diffuses the
 * quantizer's error; runLength 1 or negative encodes runs. The DIB forms take
 * 1, 4, 8 and 24 bits, and 16 and 32 bits (plain or bit fields) as 24-bit
 * colour. The memory forms take a locked pointer into a movable global block
 * of *size usable bytes, grow the block as needed (GlobalReAlloc) and return
 * its GlobalSize in *size: the size that growing by 32,768 bytes at a time
 * (or by a write's size when larger) reaches; its data are reached through
 * its handle.
 * gettgainfo: `format` (5 bytes) receives "TGA", `compression` (12 bytes)
 * "TGA_" and the type name (MAP, RGB, MONO, RLEMAP, RLERGB, RLEMONO); returns
 * 1, -1 (not a TGA) or another pixel size as it is, 1 among them. */

short KOVA_API readtgafiledib(const char* fileName, short bits, short dither, HGLOBAL* dib,
                              int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API readtgafile(const char* fileName, short bits, short dither, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readtgafilestream(const char* buffer, int size, short bits, short dither,
                                 HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short showErrors);
short KOVA_API readtgafilestreamdib(const char* buffer, int size, short bits, short dither,
                                    HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                                    short showErrors);
short KOVA_API writetgafile(const char* fileName, short bits, short dither, short runLength,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors);
short KOVA_API writetgafiledib(const char* fileName, short bits, short dither, short runLength,
                               HGLOBAL dib, int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API writetgafilestream(char* buffer, int* size, short bits, short dither,
                                  short runLength, HBITMAP bitmap, HPALETTE palette, int userData,
                                  KOVA_PROGRESS progress, short showErrors);
short KOVA_API writetgafilestreamdib(char* buffer, int* size, short bits, short dither,
                                     short runLength, HGLOBAL dib, int userData,
                                     KOVA_PROGRESS progress, short showErrors);
short KOVA_API gettgainfo(const char* fileName, char* format, short* width, short* height,
                          short* bits, short* planes, short* colours, char* compression,
                          int unused);
short KOVA_API gettgainfostream(const char* buffer, int size, char* format, short* width,
                                short* height, short* bits, short* planes, short* colours,
                                char* compression, short unused);

/* ---- Photo CD ---------------------------------------------------------- */
/* Reads resolution 0, 1 or 2 (192 x 128, 384 x 256, 768 x 512) of a Photo CD
 * image pack into a 24-bit DIB; portrait pictures come out 512 x 768 and so
 * on, turned a quarter counter-clockwise. With `convert` not 0 the depth
 * changes: bits 1, 4 and 8 reduce to 2, 16 and 256 colours. Results are 1
 * or -1; with showErrors not 0 failures are described in warning boxes
 * captioned "MIRLAX.DLL". A progress callback that returns 0 fails the read.
 * The bitmap forms store the palette (null for 24 bits) in *palette.
 * GetpcdInfo stores 768, 512 and 24 for any file with the Photo CD signature
 * and returns 1, else -1. */

short KOVA_API readpcdfile(const char* fileName, short bits, short convert, short resolution,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors);
short KOVA_API readpcdfiledib(const char* fileName, short bits, short convert, short resolution,
                              HGLOBAL* dib, int userData, KOVA_PROGRESS progress, short showErrors);
short KOVA_API readpcdfilestream(const char* buffer, int size, short bits, short convert,
                                 short resolution, HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short showErrors);
short KOVA_API readpcdfiledibstream(const char* buffer, int size, short bits, short convert,
                                    short resolution, HGLOBAL* dib, int userData,
                                    KOVA_PROGRESS progress, short showErrors);
short KOVA_API GetpcdInfo(const char* fileName, short* width, short* height, short* bits);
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
 * (1, 4 for 2- and 4-bit, 8, 24; 12- and 16-bit grey become 8-bit grey, or
 * 5-bit grey in a 16-bit DIB for bits 16, 24-bit grey for 24, and keep
 * their samples, 12-bit ones widened to 16 bits, for bits 1616; CMYK
 * becomes 24-bit colour; extra samples are dropped); with `convert` non-zero
 * it is then brought to `bits` (1, 4, 8 or 24; 0 or less: grey). Readable:
 * uncompressed, PackBits, LZW (with the horizontal predictor at 8 and 16
 * bits), modified Huffman, Group 3 (1-D and 2-D) and Group 4 strips, in
 * either byte and fill order, of these samples: 1 bit (bilevel or palette);
 * 2 or 4 bits, grey or palette; 8 bits, grey or palette, RGB (3 samples)
 * or CMYK (4), with extra samples beside them; 12 or 16 bits, grey (one
 * sample). Tiles, compressed separate planes, other sample sizes and more
 * than 32 bits a pixel (16-bit RGB among them) give -1. CCITT pages are read
 * as WhiteIsZero whatever their PhotometricInterpretation says: a page that
 * says BlackIsZero (Pillow writes its CCITT pages so) reads inverted. A page
 * whose strips are cut short gives the rows decoded so far; the rest are 0,
 * except on CCITT pages, where a row whose codes end early, and every row
 * after it, is white, as a fax that stops. A progress callback that returns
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
 * always NewSubfileType. CCITT pages are written WhiteIsZero (modified
 * Huffman included); a 1-bit DIB whose colour 0 is the lighter one is
 * written inverted, so that every 1-bit page looks as its DIB did. Each page
 * carries space-filled placeholder texts
 * that writetagstring can later fill: ImageDescription and Copyright
 * ("100 CHARACTERS" and spaces, 102 characters) and Artist ("50
 * CHARACTERS" and spaces, 51 characters), beside the DateTime of the write
 * and the Software entry. A file that is replaced (by a write or by
 * packtiff) is written beside the old one first and takes its place only
 * when complete, keeping its attributes; a read-only file is refused, and
 * a failure leaves the old file whole and nothing beside it. Where another
 * program reads the file while letting others write it but not remove it
 * (the C runtime's fopen does), the new bytes are written into it in place.
 * The stream writers take in *buffer a locked pointer (or null: a new
 * block) and in *size its TIFF bytes (taken as 0 by the plain and DIB
 * writers when `append` is 0); the block grows in 256 KB steps, and on
 * success *buffer receives its locked address and *size the TIFF length.
 * On failure *buffer still points at the caller's block and *size keeps
 * its value. The page writers add the page in front of page `index` (at the
 * end for an index at or past the last page); the replace writers then
 * delete the old page `index`. When that move or delete fails, the new
 * page is taken out again and the result is -1.
 *
 * Page operations and tags need every IFD to begin with NewSubfileType (as
 * every page this library writes does): files of most other writers
 * (tiffcp, ImageMagick) begin theirs otherwise and give -1. Deleting marks the IFD (its first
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

/* Page `page`, counted as the readers count (one at or past the last gives
 * page 0): its width and height, its Compression, 1 when it has a ColorMap
 * (else 0), the number of pages of the file and its bits a pixel
 * (BitsPerSample x SamplesPerPixel). `compression` is a short, so a value
 * above 32767 arrives negative: PackBits (32773) reads as -32763; compare
 * (unsigned short)compression. 1, or -1 with every out-value 0. */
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
 * valid during the call); other entries with a count above 4 (the strip
 * tables of a page of several strips, a ColorMap) are not reported.
 * readtag: the first such entry of `tag`; 1 found, -1 not (then *count and
 * *value are -1). For an entry of at most 4 values, *count and *value as
 * above; values that do not fit in the entry's 4 bytes (three
 * BitsPerSample shorts) give their offset. For a text tag with a longer
 * count, set the pointer that `text` points to to any non-null value
 * before the call: it then receives the text in a new locked,
 * zero-terminated block, which the caller frees with
 *     HGLOBAL h = GlobalHandle(*text); GlobalUnlock(h); GlobalFree(h);
 * and *count and *value receive its count and offset. Left null, the
 * result is still 1 but *count and *value stay -1 and nothing is made.
 * writetag rewrites a value of count 1 to 4 in place (resolutions as
 * value/1); writetagstring rewrites a stored text in place, cut or padded
 * with zeros to its stored length. */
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

/* ---- Annotation layer ------------------------------------------------- */
/* Sets of editable drawing objects over an image shown in a host window,
 * each under a key chosen by the host (up to 1000 sets). The host forwards
 * WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP and WM_RBUTTONDOWN to MouseMon,
 * the WM_COMMAND ids of the layer's popup menus to MenuMsg, and paints with
 * DrawAnnotation. Calls come from one thread. The layer posts
 * KOVA_ANNO_SELECTION to the view window: wParam 1 when an object was
 * selected with the mouse, 2 when it starts to move; lParam the object. */

#define KOVA_ANNO_SELECTION (WM_USER + 513)

/* Type codes, also the New menu's command ids. */
#define KOVA_ANNO_RECTANGLE 1
#define KOVA_ANNO_HILITE 2
#define KOVA_ANNO_LINE 3
#define KOVA_ANNO_POINTER 4
#define KOVA_ANNO_ELLIPSE 5
#define KOVA_ANNO_POLYLINE 6
#define KOVA_ANNO_FREEHAND 7
#define KOVA_ANNO_POLYGON 8
#define KOVA_ANNO_IMAGE 9
#define KOVA_ANNO_LABEL 10
#define KOVA_ANNO_TRANSLABEL 11
#define KOVA_ANNO_NOTES 12
#define KOVA_ANNO_STAMP 13
#define KOVA_ANNO_CUSTOM 25

/* One entry of a set: the object, its type code and its entry id. */
typedef struct AnnoRec {
  void* object;
  int type;
  int id;
} AnnoRec;

/* Before an object draws: clearing *drawFlag skips it (until set again). */
typedef int(KOVA_CALLBACK* KOVA_PRE_DRAW)(int userData, int objectId, short* drawFlag,
                                          const char* name);
/* After an object drew; its result is the drawing call's result. */
typedef int(KOVA_CALLBACK* KOVA_POST_DRAW)(int userData, const char* name);
/* A custom object's box in window coordinates, or in image coordinates
 * when burnt into a bitmap. */
typedef int(KOVA_CALLBACK* KOVA_CUSTOM_DRAW)(int userData, HDC dc, char* customName, int left,
                                             int top, int right, int bottom);
typedef int(KOVA_CALLBACK* KOVA_CUSTOM_HARD_DRAW)(int userData, HBITMAP bitmap, char* customName,
                                                  int left, int top, int right, int bottom);
/* An interactive creation has ended. */
typedef int(KOVA_CALLBACK* KOVA_CREATE_DONE)(int userData);

/* Registers a set (always 0). A key already in use starts its set afresh.
 * `stampsPath` names the rubber-stamp file. */
int KOVA_API InitAnnotation(int key, HWND viewWindow, int userData, KOVA_CREATE_DONE createDone,
                            KOVA_CUSTOM_DRAW customDraw, KOVA_CUSTOM_HARD_DRAW customHardDraw,
                            KOVA_PRE_DRAW preDraw, KOVA_POST_DRAW postDraw, const char* stampsPath);
int KOVA_API DestroyAnnotation(int key);
int KOVA_API MouseMon(int key, UINT message, WPARAM wParam, LPARAM lParam);
void KOVA_API MenuMsg(int key, int id);

/* Paints the set; a null dc uses the view window's. A zoom that is not a
 * positive number draws nothing. The WholeDC form ignores the scroll
 * position and is not clipped to the view window. */
void KOVA_API DrawAnnotation(int key, double zoom, int scrollX, int scrollY, unsigned short originX,
                             unsigned short originY, int border, HDC dc);
void KOVA_API DrawAnnotationWholeDC(int key, double zoom, int scrollX, int scrollY,
                                    unsigned short originX, unsigned short originY, int border,
                                    HDC dc);
/* Burns the objects into `bitmap` (not selected elsewhere) in image
 * coordinates. */
void KOVA_API HardDrawAnnotation(int key, HBITMAP bitmap);
void KOVA_API RubberBandOFF(int key);
int KOVA_API IsAnnotation(int key);
AnnoRec KOVA_API GetAnnoRec(int key);
AnnoRec KOVA_API GetAnnoRecByIndex(int key, int id);
/* These act on the set of the last keyed call and name an object by its
 * name: its class's name followed by its entry id in decimal, as
 * "Rectangle0", "Hilite", "Line", "Pointer", "Ellipse", "Polyline",
 * "Freehand", "Polygon", "Image", "Label", "TransLabel", "Note", "Stamp"
 * or "Custom" and the id; a polygon loaded from a page is "Polygone" and
 * its id. Names are compared exactly (case and all) and are at most 15
 * characters; the last object of the name is meant. EditAnnotation selects
 * it (the selection is not kept in the set: the next keyed call forgets
 * it). GetLabelNotesText gives a label's, transparent label's or note's
 * text, owned by the object (valid until its text changes or it is
 * deleted), null for other objects or an unknown name; SetLabelNotesText
 * copies a new text into such an object and redraws it. */
void KOVA_API EditAnnotation(const char* name);
const char* KOVA_API GetLabelNotesText(const char* name);
void KOVA_API SetLabelNotesText(const char* name, const char* text);
void KOVA_API ClearAnnotation(int key);
void KOVA_API DeleteByIndex(int key, int id);

/* Creators: positions are shifted by the current scroll and origin; each
 * returns the new entry id (0 also for an unknown key). The last argument is
 * not read. The style arguments mean what the saved records hold:
 *  - penWidth in image units; penStyle a GDI pen style (0 solid, 1 dash,
 *    2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame);
 *  - fillMode 1 transparent (the gaps between hatch lines show what lies
 *    below), 2 opaque (they are painted backColor); 200 is drawn as 1 and
 *    becomes 1 once drawn;
 *  - pattern a GDI hatch: 0 horizontal, 1 vertical, 2 forward diagonal,
 *    3 backward diagonal, 4 cross, 5 diagonal cross, drawn in foreColor;
 *    100 no hatch: a hollow shape in fill mode 1 (then only a click on its
 *    outline selects it), one filled with foreColor in fill mode 2;
 *  - foreColor the pen and hatch colour; a highlight's `color`, a label's
 *    or note's backColor the box colour, fontBackColor and fontColor the
 *    text's, faceName a font face ("Arial") and fontHeight its height;
 *  - CreateImage's `path` a picture file, read by the library's own
 *    readers chosen by the extensions found in the path (.BMP, .GIF, .JPG,
 *    .PCX, .PNG, .TIF, .PCD; .JPEG is none of them); a picture that cannot
 *    be read shows "Can not load Image" in a message box;
 *  - CreateStamp's `stampName` a stamp of the stamp file, by its name as
 *    stored there (in upper case); another name gives the default text
 *    stamp;
 *  - CreateCustom's `name` is handed to the custom draw callbacks, which
 *    draw the box; without a name the layer draws a placeholder. */
int KOVA_API CreateRectangle(int key, int x, int y, int width, int height, int penWidth,
                             int penStyle, int fillMode, int pattern, COLORREF foreColor,
                             COLORREF backColor, int unused);
int KOVA_API CreateEllipse(int key, int x, int y, int width, int height, int penWidth, int penStyle,
                           int fillMode, int pattern, COLORREF foreColor, COLORREF backColor,
                           int unused);
int KOVA_API CreateHilite(int key, int x, int y, int width, int height, COLORREF color, int unused);
int KOVA_API CreateLine(int key, int x1, int y1, int x2, int y2, int penWidth, int penStyle,
                        COLORREF color, int unused);
int KOVA_API CreatePointer(int key, int x1, int y1, int x2, int y2, int penWidth, int penStyle,
                           COLORREF color, int unused);
int KOVA_API CreatePolyline(int key, const int* xs, const int* ys, int count, int penWidth,
                            int penStyle, COLORREF color, int unused);
int KOVA_API CreateFreehand(int key, const int* xs, const int* ys, int count, int penWidth,
                            int penStyle, COLORREF color, int unused);
int KOVA_API CreatePolygon(int key, const int* xs, const int* ys, int count, int penWidth,
                           int penStyle, int fillMode, int pattern, COLORREF foreColor,
                           COLORREF backColor, int unused);
int KOVA_API CreateImage(int key, int x, int y, int width, int height, COLORREF backColor,
                         const char* path, int unused);
int KOVA_API CreateLabel(int key, const char* text, int x, int y, int width, int height,
                         COLORREF backColor, COLORREF fontBackColor, COLORREF fontColor,
                         const char* faceName, int fontHeight, int unused);
int KOVA_API CreateNotes(int key, const char* text, int x, int y, int width, int height,
                         COLORREF backColor, COLORREF fontBackColor, COLORREF fontColor,
                         const char* faceName, int fontHeight, int unused);
int KOVA_API CreateTransParentLabel(int key, const char* text, int x, int y, int width, int height,
                                    COLORREF fontColor, const char* faceName, int fontHeight,
                                    int unused);
int KOVA_API CreateStamp(int key, int x, int y, const char* stampName, int unused);
int KOVA_API CreateCustom(int key, int x, int y, int width, int height, const char* name,
                          int unused);

/* Containers of numbered pages (0-99), in files and in memory. Save returns
 * the characters written, 0 when the container became empty (the file is
 * deleted) and -1 when the file cannot be written, is no container or the
 * page number does not fit; the old file is kept on failure. The memory form
 * hands back a new zero-terminated text (fixed global memory the caller frees
 * with GlobalFree) or null. Load returns the number of objects.
 * A file is written to a new temporary file in its folder and then put in
 * the old one's place, which keeps its attributes; no other file is touched.
 * Texts are saved as they stand, except that a line feed travels as byte
 * 0x01 and the bytes BEL (0x07), STX (0x02) and 0x1A, which would break the
 * record, are saved as blanks. A label's, note's or transparent label's text
 * reads 0x01 back as a line feed. The rubber-stamp file likewise saves BEL,
 * line feeds, 0x1A and 0xFF in its texts as blanks. */
int KOVA_API SaveAnnotation(int key, unsigned short page, const char* path);
int KOVA_API StreamSaveAnnotation(int key, unsigned short page, char** text);
int KOVA_API LoadAnnotation(int key, unsigned short page, const char* path);
int KOVA_API StreamLoadAnnotation(int key, unsigned short page, const char* text);
/* Page operations: characters written (file) or the new length (memory,
 * rewritten in place; a copy needs room for the page plus 25 characters);
 * 0 when nothing was written. */
int KOVA_API RemoveAnnotation(int key, unsigned short page, const char* path);
int KOVA_API StreamRemoveAnnotation(int key, unsigned short page, char* text);
int KOVA_API InsertAnnotation(int key, unsigned short page, const char* path);
int KOVA_API StreamInsertAnnotation(int key, unsigned short page, char* text);
int KOVA_API ExchangeAnnotation(int key, unsigned short pageA, unsigned short pageB,
                                const char* path);
int KOVA_API StreamExchangeAnnotation(int key, unsigned short pageA, unsigned short pageB,
                                      char* text);
int KOVA_API CopyAnnotation(int key, unsigned short fromPage, const char* sourcePath,
                            unsigned short toPage, const char* destinationPath);
int KOVA_API StreamCopyAnnotation(int key, unsigned short fromPage, const char* source,
                                  unsigned short toPage, char* destination);

/* Decodes the JPEG file `fileName` as readjpgfile does but keeps no
 * picture: the result is the decoder's code, 100 goes to the callback as
 * readjpgfile sends it, and *bitmap and *palette receive null (the caller's
 * palette is not deleted). It first asks fileinfo for the file's depth,
 * which shows its own message when the file cannot be opened, whatever
 * showErrors says. */
short KOVA_API readjpgfile_test(const char* fileName, short bits, short scale, int unused,
                                HBITMAP* bitmap, HPALETTE* palette, int userData,
                                KOVA_PROGRESS progress, short showErrors);

#ifdef __cplusplus
}
#endif

#endif /* KOVA_H */
