// Reading the capability containers a source hands back, and the capability
// query that reports every value of a list of capabilities to the caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "kova.h"
#include "twain/job.h"

namespace kova::twain {

// The whole part of the current value in a container the source filled:
// a range's CurrentValue, a one-value's item or an enumeration's current
// item, read by the container's own type and within its block. None for
// other containers, non-numeric items or a block too small.
std::optional<int> CurrentWholeValue(HANDLE container, std::uint16_t containerType);

// Queries `count` capabilities of the open source in `job`, or of the
// default source opened on a job of its own when `job` is null, and reports
// each value to `callback`. 0 for a null callback, else 1.
short EnumTwainCaps(const short* ids, int count, int userData, TwainJob* job,
                    KOVA_TWAIN_CAPS_CALLBACK callback);

}  // namespace kova::twain
