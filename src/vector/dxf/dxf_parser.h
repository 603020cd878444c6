// The DXF parser: walks the groups of a text or binary DXF and builds the
// drawing (angle direction, line types, layers, blocks and entities) with
// the two boxes of everything it read.
#pragma once

#include <cstdint>
#include <span>

#include "vector/dxf/dxf_model.h"

namespace kova::dxf {

struct ParseOutcome {
  ParseError error = ParseError::None;
  int line = 0;  // line of the group at which parsing stopped
};

// Parses a whole DXF held in `data`. A drawing without any entity (an empty
// file, another format) is an error.
ParseOutcome Parse(std::span<const std::uint8_t> data, Drawing& drawing);

}  // namespace kova::dxf
