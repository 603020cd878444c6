// The core operations that the TIFF exports run, one per export family.
// Each takes the call's TTIF object, set to file or memory mode.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/handles.h"
#include "core/status.h"
#include "tiff/ttif.h"

namespace kova::tiff {

// Page `page` (0 for one at or beyond the count) as a DIB: decoded, then at
// `bits` when `convert`. kOk or kFail.
Status TiffReadDib(TTIF& object, const char* name, int bits, bool convert, int page,
                   GlobalMem& out);

struct PageInfo {
  int width = 0, height = 0, colourMap = 0;
  short compression = 0, pages = 0, bitsPerPixel = 0;
};
Status TiffGetInfo(TTIF& object, const char* name, int page, PageInfo& info);

// What an append changed, so that a later step that fails can take it back,
// and where a page appended after it joins the chain.
struct AppendUndo {
  std::uint64_t oldSize = 0;
  std::uint32_t link = 0;  // the link that now points at the new page
  bool newFile = false;
  std::uint32_t nextField = 0;  // the new page's next-IFD field, the chain's end
};
// Writes `dib` as one page: appended when `append`, else as a new file.
// `endLink`, when not 0, is where the chain of the file ends (the nextField
// of the append before), so that it is not walked again.
Status TiffWriteDib(TTIF& object, const char* name, int compression, int bits, bool append,
                    HGLOBAL dib, AppendUndo* undo = nullptr, std::uint32_t endLink = 0);
// Takes back an append (the link to the new page and the bytes it added).
Status TiffUndoAppend(TTIF& object, const char* name, const AppendUndo& undo);

Status TiffSwapPages(TTIF& object, const char* name, int a, int b);
// The links a move rewrote and their old values, restored in this order.
using LinkJournal = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
Status TiffMovePage(TTIF& object, const char* name, int to, int from,
                    LinkJournal* journal = nullptr);
Status TiffRestoreLinks(TTIF& object, const char* name, const LinkJournal& journal);
Status TiffDeletePage(TTIF& object, const char* name, int page);
// Rewrites the file (or the caller's block, into a new one) without its
// deleted pages; kOk and nothing changed when there are none.
Status TiffPackFile(TTIF& object, const char* name, int userData, KOVA_PROGRESS progress);
Status TiffPackMemory(void** buffer, int* size, int userData, KOVA_PROGRESS progress);
// Pages and deleted IFDs, or kFail.
Status TiffCountPages(TTIF& object, const char* name, int& pages, int& deleted);

using TagCallback = void(KOVA_CALLBACK*)(int tag, int count, int value, const char* text,
                                         int userData);
Status TiffReturnTags(TTIF& object, const char* name, int page, int userData, TagCallback callback);
Status TiffReadTag(TTIF& object, const char* name, int page, int tag, short* count, int* value,
                   char** text);
Status TiffWriteTag(TTIF& object, const char* name, int page, int tag, int value);
Status TiffWriteTagString(TTIF& object, const char* name, int page, int tag, const char* text);

}  // namespace kova::tiff
