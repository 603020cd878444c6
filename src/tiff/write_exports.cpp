// The TIFF write exports: plain and page writers on files and on memory,
// from DIBs and from bitmaps. Each checks its arguments and runs one core.
#include "tiff/export_frame.h"
#include "core/convert.h"
#include "core/dib.h"
#include "tiff/cores.h"

using namespace kova;
using namespace kova::tiff;

namespace {

// A page written in front of page `index` (replacing it when `replace`).
// A move or delete that fails takes the new page back out: the pages stay
// as they were. A negative index has no page to stand in front of: the new
// page stays at the end, and nothing is replaced.
Status TiffWriteDibPage(TTIF& object, const char* name, int compression, int bits, int index,
                        HGLOBAL dib, bool replace) {
  AppendUndo undo;
  // The page is appended first even for a replace, so the old pages stay linked until the new one
  // is complete. A failed append takes itself back out inside TiffSaveImage and leaves undo
  // unfilled, so there is nothing to undo here.
  if (TiffWriteDib(object, name, compression, bits, true, dib, &undo) != kOk) return kFail;
  if (index < 0) return kOk;
  // The append has already reported up to 100. With the callback cleared, report() answers true,
  // so the steps below neither report again nor get cancelled halfway through relinking.
  object.progress = nullptr;
  int pages = 0, deleted = 0;
  // The count comes after the append, so it includes the new page, which is page pages - 1.
  if (TiffCountPages(object, name, pages, deleted) != kOk) {
    TiffUndoAppend(object, name, undo);
    return kFail;
  }
  // With three old pages, pages is 4 and the new page is number 3: index 3 or more leaves it
  // there, also for a replace, which then removes nothing. Index 1 goes on to the move.
  if (index >= pages - 1) return kOk;  // it stays at the end
  LinkJournal moved;
  if (TiffMovePage(object, name, index, pages - 1, &moved) != kOk) {
    TiffUndoAppend(object, name, undo);
    return kFail;
  }
  // The move has pushed the old page back by one. With index 1 the order is now 0, new, 1, 2, so
  // the page to delete stands at 2.
  if (replace && TiffDeletePage(object, name, index + 1) != kOk) {
    // The links must go back before the append is undone. TiffUndoAppend zeroes only the link
    // where the chain used to end and cuts off the new page's bytes; with the moved order still in
    // place, an earlier page would point past the cut.
    TiffRestoreLinks(object, name, moved);
    TiffUndoAppend(object, name, undo);
    return kFail;
  }
  return kOk;
}

// The DIB of a bitmap at its own depth (32 bits as 24), or DdbtoDib's status.
Status bitmapDib(HBITMAP bitmap, HPALETTE palette, short showErrors, int userData,
                 KOVA_PROGRESS progress, GlobalMem& dib) {
  BITMAP bm{};
  // The type is tested first because GetObjectA also accepts pens, brushes and fonts and would
  // fill bm with their data.
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP ||
      GetObjectA(bitmap, sizeof bm, &bm) == 0)
    return kFail;
  // The depth the caller asked for plays no part here; TiffWriteDib converts to it later.
  short depth = bm.bmBitsPixel == 32 ? 24 : bm.bmBitsPixel;
  return DdbToDibInto(bitmap, palette, depth, 1, dib, {}, showErrors, userData, progress);
}

// Filled by position from braces in each export. The first three fields are all int, so a swapped
// pair would still compile.
struct Job {
  int compression, bits, userData;
  KOVA_PROGRESS progress;
};

// `appendOrIndex` is a flag for a plain write, where any nonzero value appends, and a zero-based
// page index for the other kinds.
Status run(TTIF& object, const char* name, const Job& job, int appendOrIndex, HGLOBAL dib,
           int kind) {
  object.userData = job.userData;
  object.progress = job.progress;
  switch (kind) {
    case 0: return TiffWriteDib(object, name, job.compression, job.bits, appendOrIndex != 0, dib);
    case 1:
      return TiffWriteDibPage(object, name, job.compression, job.bits, appendOrIndex, dib, false);
    default:
      return TiffWriteDibPage(object, name, job.compression, job.bits, appendOrIndex, dib, true);
  }
}

// These are the case labels of run(). kReplace has no label of its own and lands in the default,
// so a further kind needs its own case or it would replace a page.
constexpr int kPlain = 0, kPage = 1, kReplace = 2;

short fileDib(const char* file, const Job& job, int arg, HGLOBAL dib, int kind) {
  return guardedTiff([&] {
    TTIF object;
    return run(object, file, job, arg, dib, kind);
  });
}

// The bitmap is converted before the target is opened, so a failed conversion leaves the file
// untouched and its status reaches the caller. `dib` owns the converted picture and frees it on
// every way out.
short fileBitmap(const char* file, const Job& job, int arg, HBITMAP bitmap, HPALETTE palette,
                 short showErrors, int kind) {
  return guardedTiff([&]() -> short {
    GlobalMem dib;
    if (Status s = bitmapDib(bitmap, palette, showErrors, job.userData, job.progress, dib);
        s != kOk)
      return s;
    TTIF object;
    return run(object, file, job, arg, dib.get(), kind);
  });
}

short memoryDib(void** buffer, int* size, const Job& job, int arg, HGLOBAL dib, int kind) {
  // The flag is true only for a plain write that does not append, the one case that discards the
  // old pages. For a page write arg 0 means page 0, so the kind has to be tested too.
  return onMemory(buffer, size, kind == kPlain && arg == 0,
                  [&](TTIF& object) { return run(object, nullptr, job, arg, dib, kind); });
}

// The conversion runs before onMemory is given `buffer` and `size`, so a bitmap that cannot be
// converted leaves both as they were.
short memoryBitmap(void** buffer, int* size, const Job& job, int arg, HBITMAP bitmap,
                   HPALETTE palette, short showErrors, int kind) {
  return guardedTiff([&]() -> short {
    GlobalMem dib;
    if (Status s = bitmapDib(bitmap, palette, showErrors, job.userData, job.progress, dib);
        s != kOk)
      return s;
    return onMemory(buffer, size, kind == kPlain && arg == 0,
                    [&](TTIF& object) { return run(object, nullptr, job, arg, dib.get(), kind); });
  });
}

}  // namespace

extern "C" {

// Appending to a missing or empty file starts a new TIFF. The CCITT schemes store 1 bit whatever
// `bits` says.
short KOVA_API writetiffile(const char* file, short compression, short bits, short append,
                            HBITMAP bitmap, HPALETTE palette, int userData, KOVA_PROGRESS progress,
                            short showErrors, const char*) {
  return fileBitmap(file, {compression, bits, userData, progress}, append, bitmap, palette,
                    showErrors, kPlain);
}

// The unnamed short stands where the bitmap exports take showErrors; with no bitmap to convert it
// is ignored.
short KOVA_API writetiffiledib(const char* file, short compression, short bits, short append,
                               HGLOBAL dib, int userData, KOVA_PROGRESS progress, short,
                               const char*) {
  return fileDib(file, {compression, bits, userData, progress}, append, dib, kPlain);
}

short KOVA_API writetiffilepage(const char* file, short compression, short bits, short index,
                                HBITMAP bitmap, HPALETTE palette, int userData,
                                KOVA_PROGRESS progress, short showErrors, const char*) {
  return fileBitmap(file, {compression, bits, userData, progress}, index, bitmap, palette,
                    showErrors, kPage);
}

short KOVA_API writetiffiledibpage(const char* file, short compression, short bits, short index,
                                   HGLOBAL dib, int userData, KOVA_PROGRESS progress, short,
                                   const char*) {
  return fileDib(file, {compression, bits, userData, progress}, index, dib, kPage);
}

// On a missing file the new page becomes the only one and the call succeeds, with nothing
// replaced.
short KOVA_API writetiffilepagereplace(const char* file, short compression, short bits, short index,
                                       HBITMAP bitmap, HPALETTE palette, int userData,
                                       KOVA_PROGRESS progress, short showErrors, const char*) {
  return fileBitmap(file, {compression, bits, userData, progress}, index, bitmap, palette,
                    showErrors, kReplace);
}

short KOVA_API writetiffiledibpagereplace(const char* file, short compression, short bits,
                                          short index, HGLOBAL dib, int userData,
                                          KOVA_PROGRESS progress, short, const char*) {
  return fileDib(file, {compression, bits, userData, progress}, index, dib, kReplace);
}

short KOVA_API writetiffilestream(void** buffer, int* size, short compression, short bits,
                                  short append, HBITMAP bitmap, HPALETTE palette, int userData,
                                  KOVA_PROGRESS progress, short showErrors, const char*) {
  return memoryBitmap(buffer, size, {compression, bits, userData, progress}, append, bitmap,
                      palette, showErrors, kPlain);
}

short KOVA_API writetiffiledibstream(void** buffer, int* size, short compression, short bits,
                                     short append, HGLOBAL dib, int userData,
                                     KOVA_PROGRESS progress, short, const char*) {
  return memoryDib(buffer, size, {compression, bits, userData, progress}, append, dib, kPlain);
}

short KOVA_API writetiffilepagestream(void** buffer, int* size, short compression, short bits,
                                      short index, HBITMAP bitmap, HPALETTE palette, int userData,
                                      KOVA_PROGRESS progress, short showErrors, const char*) {
  return memoryBitmap(buffer, size, {compression, bits, userData, progress}, index, bitmap, palette,
                      showErrors, kPage);
}

// Undoing a failed page write in memory deletes no file: the block's data are cut back to their
// old size, 0 if it held none.
short KOVA_API writetiffiledibpagestream(void** buffer, int* size, short compression, short bits,
                                         short index, HGLOBAL dib, int userData,
                                         KOVA_PROGRESS progress, short, const char*) {
  return memoryDib(buffer, size, {compression, bits, userData, progress}, index, dib, kPage);
}

short KOVA_API writetiffilepagereplacestream(void** buffer, int* size, short compression,
                                             short bits, short index, HBITMAP bitmap,
                                             HPALETTE palette, int userData, KOVA_PROGRESS progress,
                                             short showErrors, const char*) {
  return memoryBitmap(buffer, size, {compression, bits, userData, progress}, index, bitmap, palette,
                      showErrors, kReplace);
}

short KOVA_API writetiffiledibpagereplacestream(void** buffer, int* size, short compression,
                                                short bits, short index, HGLOBAL dib, int userData,
                                                KOVA_PROGRESS progress, short, const char*) {
  return memoryDib(buffer, size, {compression, bits, userData, progress}, index, dib, kReplace);
}

}  // extern "C"
