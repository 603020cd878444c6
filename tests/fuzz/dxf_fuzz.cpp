// A native fuzz target for the DXF group reader and parser, built with the
// address and undefined-behaviour sanitizers by scripts/fuzz-dxf.sh: every
// input is parsed and, when it loads, fitted and walked as the renderer
// walks it. Parsing and geometry use no system calls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vector/dxf/dxf_parser.h"

using namespace kova::dxf;

namespace {

// Walks every entity drawn, insertions multiplied out, as the renderer does.
std::uint64_t Walk(const Drawing& d, const std::vector<Entity>& list, const Transform& t,
                   int depth) {
  std::uint64_t n = 0;
  for (const Entity& e : list) {
    if (e.kind == Kind::Insert) {
      const Block& b = d.blocks.at(static_cast<std::size_t>(e.block));
      n += Walk(d, b.entities, Transform::compose(e.transform, t), depth + 1);
      continue;
    }
    for (Point p : e.points) (void)t.apply(p);
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Drawing d;
  ParseOutcome o = Parse({data, size}, d);
  if (o.error != ParseError::None) return 0;
  Fit fit = ComputeScale(d);
  if (fit.right < 0 || fit.bottom < 0 || fit.right > 32766 || fit.bottom > 32766) __builtin_trap();
  Transform page = Transform::compose(Transform::translation(-d.tight.minX, -d.tight.maxY),
                                      Transform::scaling(fit.scale, -fit.scale));
  if (Walk(d, d.entities, page, 0) != d.drawn) __builtin_trap();
  return 0;
}
