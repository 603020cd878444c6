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
/* These act on the set of the last keyed call. */
void KOVA_API EditAnnotation(const char* name);
const char* KOVA_API GetLabelNotesText(const char* name);
void KOVA_API SetLabelNotesText(const char* name, const char* text);
void KOVA_API ClearAnnotation(int key);
void KOVA_API DeleteByIndex(int key, int id);

/* Creators: positions are shifted by the current scroll and origin; each
 * returns the new entry id (0 also for an unknown key). The last argument is
 * not read. */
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
 * with GlobalFree) or null. Load returns the number of objects. */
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

#ifdef __cplusplus
}
#endif

#endif /* KOVA_H */
