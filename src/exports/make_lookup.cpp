// Build-time generator of the two RGB555 lookup resources: for every 15-bit
// colour code the index of the nearest colour of the 16- and of the
// 256-colour fixed palette, as little-endian 16-bit words.
//
//   make_lookup OUT16 OUT256
#include <cstdio>

#include "core/fixed_palettes.h"

namespace {

template <std::size_t N>
bool writeTable(const char* path, const std::array<kova::FixedColor, N>& palette) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (int code = 0; code < kova::kRgb555Codes && ok; ++code) {
    int index = kova::NearestFixedColor(palette, kova::Rgb555Color(code));
    unsigned char word[2] = {static_cast<unsigned char>(index & 0xFF),
                             static_cast<unsigned char>(index >> 8)};
    ok = std::fwrite(word, 1, 2, f) == 2;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_lookup OUT16 OUT256\n");
    return 2;
  }
  if (!writeTable(argv[1], kova::kFixedPalette16) || !writeTable(argv[2], kova::kFixedPalette256)) {
    std::fprintf(stderr, "make_lookup: cannot write the tables\n");
    return 1;
  }
  return 0;
}
