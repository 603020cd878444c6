// Measuring what the process holds. Heap blocks are counted by walking the
// heaps, kernel handles by the slot a fresh one takes (the lowest free one),
// GDI objects by the table's high-water mark once every freed slot is used.
#include "support/process_use.h"

#include <windows.h>

#include <vector>

namespace kova::test {

namespace {

std::size_t HeapBusyBytes() {
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    heaps.resize(count);
    count = GetProcessHeaps(count, heaps.data());
  }
  std::size_t busy = 0;
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

std::size_t FreshHandleSlot() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::size_t slot = reinterpret_cast<std::size_t>(event);
  CloseHandle(event);
  return slot;
}

// A new GDI object takes a freed slot while there is one, and otherwise the
// next slot above every slot ever used. So brushes are made until a long run
// of them took slots one after another above any that an earlier count saw:
// then every slot below is in use, and the live objects other than these
// brushes are the last slot less the brushes made. (Freed slots come back in
// an order of Wine's own, so a run among them must not count.)
std::size_t GdiObjectsInUse() {
  constexpr int kRun = 256, kMost = 12000;
  static std::size_t highestSeen = 0;
  std::vector<HBRUSH> brushes;
  std::size_t last = 0;
  int run = 0;
  while (run < kRun && int(brushes.size()) < kMost) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    if (b == nullptr) break;
    brushes.push_back(b);
    std::size_t slot = reinterpret_cast<std::size_t>(b) & 0xFFFF;
    run = slot > highestSeen && slot == last + 1 ? run + 1 : 0;
    last = slot;
  }
  for (HBRUSH b : brushes) DeleteObject(b);
  if (last > highestSeen) highestSeen = last;
  return last - brushes.size();
}

}  // namespace

std::size_t CommittedBytes() {
  std::size_t total = 0;
  MEMORY_BASIC_INFORMATION m{};
  for (char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;) {
    if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
    char* next = static_cast<char*>(m.BaseAddress) + m.RegionSize;
    if (next <= p) break;
    p = next;
  }
  return total;
}

ProcessUse MeasureProcessUse() {
  ProcessUse use{};
  use.gdiObjects = GdiObjectsInUse();
  use.handleSlot = FreshHandleSlot();
  use.heapBytes = HeapBusyBytes();
  use.committedBytes = CommittedBytes();
  return use;
}

}  // namespace kova::test
