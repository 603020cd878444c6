// Records a parsed DXF drawing into a memory metafile with GDI.
#pragma once

#include <windows.h>

#include "core/convert.h"
#include "vector/dxf/dxf_model.h"

namespace kova::dxf {

// The metafile of `drawing` fitted by `fit`; null when no metafile DC could
// be made. A cancel through `progress` ends drawing; what was drawn stays.
HMETAFILE RecordMetafile(const Drawing& drawing, const Fit& fit, Progress& progress);

}  // namespace kova::dxf
