// What the process holds of memory, kernel handles and GDI objects, measured
// in ways that work under Wine (where GetGuiResources returns 0 and private
// usage is not reported), for tests that a call leaves nothing behind.
#pragma once

#include <cstddef>

namespace kova::test {

struct ProcessUse {
  std::size_t heapBytes;       // busy bytes of every process heap
  std::size_t committedBytes;  // private committed pages (large blocks live here)
  std::size_t handleSlot;      // where a fresh kernel handle lands: the lowest free slot
  std::size_t gdiObjects;      // live GDI objects, up to a constant
};

ProcessUse MeasureProcessUse();

// Private committed memory of the process.
std::size_t CommittedBytes();

}  // namespace kova::test
