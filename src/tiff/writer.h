// The save engine: writes one packed DIB as one page of a TIFF file or
// memory block, as a new file or appended to the existing chain. Layout of
// a page: its strips (the first at an even offset, no gaps), then the tag
// values that do not fit in their entries, in tag order, then the IFD;
// last, the IFD's offset goes into the link that ended the chain.
#pragma once

#include <windows.h>

#include "core/status.h"
#include "tiff/cores.h"
#include "tiff/options.h"
#include "tiff/ttif.h"

namespace kova::tiff {

// kOk, or kFail with the target as it was (an append links nothing and
// leaves no bytes behind; a new file is removed).
Status TiffSaveImage(TTIF& object, const char* name, HGLOBAL dib, const OptionList& options,
                     AppendUndo* undo = nullptr, std::uint32_t endLink = 0);

}  // namespace kova::tiff
