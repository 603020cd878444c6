// A caller's movable global block that a memory writer fills and grows.
//
// Each format has its own rule for how much the block grows when a write
// would pass its end, and callers see the result (GlobalSize). Following
// that rule step by step moves the whole block on every step, which makes
// a big picture cost the square of its size. CallerBlock grows the block
// geometrically while writing and, at the end, brings it to the size the
// format's rule would have given, so that a caller sees the same block.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kova {

// How a format grows a caller's block when a write would pass its end.
class GrowthRule {
 public:
  // By `step` bytes, or by the write's own size when that is larger.
  static constexpr GrowthRule stepOrWrite(std::size_t step) { return {false, step}; }
  // By as many whole `step`s as reach the end of the write.
  static constexpr GrowthRule wholeSteps(std::size_t step) { return {true, step}; }

  // The size after a write of `n` bytes that ends at `end` (past `size`);
  // 0 when that passes the largest block.
  std::size_t after(std::size_t size, std::size_t end, std::size_t n) const;

 private:
  constexpr GrowthRule(bool whole, std::size_t step) : whole_(whole), step_(step) {}
  bool whole_;
  std::size_t step_;
};

class CallerBlock {
 public:
  // The largest block a writer makes.
  static constexpr std::size_t kMostBytes = 0x7FFFFFFF;

  CallerBlock() = default;
  // `block` holds `size` usable bytes at `base` (a pointer the caller has
  // locked, or the block's own pointer); `block` may be null, and then
  // nothing can grow.
  CallerBlock(HGLOBAL block, std::uint8_t* base, std::size_t size, GrowthRule rule);
  CallerBlock(CallerBlock&&) = default;
  CallerBlock& operator=(CallerBlock&&) = default;

  // Makes bytes [0, end) writable for a write of `n` bytes ending at `end`,
  // which the caller then makes; the bytes before the write that nobody
  // wrote read 0. False when the block could not grow; it is then as it was.
  bool reserve(std::size_t end, std::size_t n);
  // Grows the block ahead to hold `bytes`, when the writer knows about how
  // much it will write: then it need not move as it fills. What the caller
  // sees does not change (the block still ends at the rule's size), and a
  // block that cannot grow that far stays as it is.
  void expect(std::size_t bytes);
  // Copies `n` bytes to `position`, growing first. False when it could not.
  bool write(std::size_t position, const void* data, std::size_t n);

  // Brings the block to the size of the format's rule and returns that
  // size (GlobalSize of the block); the block stays the caller's.
  std::size_t finish();

  HGLOBAL handle() const { return block_; }
  std::uint8_t* base() const { return base_; }
  // The size the format's rule has reached: what the caller will see.
  std::size_t size() const { return size_; }

 private:
  bool resize(std::size_t bytes);
  // Zeroes the bytes from clean_ to `to`.
  void clear(std::size_t to);

  HGLOBAL block_ = nullptr;
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;      // by the format's rule
  std::size_t capacity_ = 0;  // what the block holds now, at least size_
  std::size_t clean_ = 0;     // bytes below are the caller's, written or cleared
  GrowthRule rule_ = GrowthRule::stepOrWrite(1);
};

}  // namespace kova
