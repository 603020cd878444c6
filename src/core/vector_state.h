// The upper halves of the vector registers, on processors that have wider
// ones than the 16-byte registers the library's vector code uses.
#pragma once

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kova {

#if defined(__i386__) || defined(__x86_64__)
// AVX, and the system saving the wide registers' state (else the
// instruction that clears their upper halves faults).
inline bool HasWideVectors() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kSystemSavesState = 1u << 27, kAvx = 1u << 28;
  if ((c & (kSystemSavesState | kAvx)) != (kSystemSavesState | kAvx)) return false;
  std::uint32_t low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr std::uint32_t kVectorStates = 0x6;  // the 16-byte registers and the upper halves
  return (low & kVectorStates) == kVectorStates;
}
#endif

// Marks the upper halves of the wide vector registers unused, where the
// processor has them (AVX). Code that ran before ours in the thread may
// leave them in use (under Wine here the process starts so); then each
// 16-byte vector instruction that writes part of a register waits for the
// register's last value, and loops whose steps are otherwise independent
// run several times slower (the predictor loop of an LZW page measured six
// times slower, in some runs and not in others). The lower 16 bytes and
// every other register keep their values. Cheap: the processor is asked
// once.
inline void ClearUpperVectorHalves() {
#if defined(__i386__) || defined(__x86_64__)
  static const bool wide = HasWideVectors();
  if (wide) asm volatile("vzeroupper");
#endif
}

}  // namespace kova
