// Feeds arbitrary bytes to the PCX, TGA and Photo CD decoders, the TGA
// header reader, and (as a DIB made of the bytes) to the PCX and TGA
// encoders (built and run by scripts/fuzz-pcx-tga-pcd.sh). The first byte
// picks the target, the second its arguments.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/pcd/pcd.h"
#include "codecs/pcx/pcx.h"
#include "codecs/tga/tga.h"

using namespace kova;

namespace {

// A small DIB of 1, 4, 8 or 24 bits whose header fields, table and pixels
// come from the input.
GlobalMem dibOf(Bytes b) {
  static const int kBits[] = {1, 4, 8, 24};
  if (b.size() < 3) return {};
  int width = 1 + b[0] % 70, height = 1 + b[1] % 20, bits = kBits[b[2] % 4];
  int colours = bits == 24 ? b[2] / 4 % 3 : 1 << bits;
  GlobalMem dib = AllocDib(width, height, bits, colours);
  LockedDib v(dib.get());
  if (!v) return {};
  std::size_t room = v->blockBytes() - sizeof(BITMAPINFOHEADER);
  std::memcpy(v->colors().data(), b.data() + 3, std::min(room, b.size() - 3));
  return dib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t target = data[0], args = data[1];
  Bytes b(data + 2, size - 2);
  Progress progress{};
  switch (target % 6) {
    case 0: {
      TPcx pcx(args % 25, progress);
      GlobalMem dib = pcx.Read(b);
      break;
    }
    case 1: {
      GlobalMem dib = ReadTga(b, 24, 0, progress);
      break;
    }
    case 2: {
      TPCD pcd(0, progress);
      GlobalMem dib = pcd.LoadImage(b, args % 4);
      break;
    }
    case 3: {
      char format[5], compression[12];
      short width, height, bits, planes, colours;
      GetTgaInfo(b, {format, &width, &height, &bits, &planes, &colours, compression});
      break;
    }
    case 4: {
      GlobalMem dib = dibOf(b);
      std::vector<char> out(1 << 20);
      ByteSink sink = ByteSink::memory(out.data(), static_cast<std::int32_t>(out.size()));
      LockedDib v(dib.get());
      TPcx pcx(24, progress);
      pcx.Write(v.view(), sink, (args & 1) != 0);
      break;
    }
    case 5: {
      GlobalMem dib = dibOf(b);
      std::vector<char> out(1 << 20);
      TgaSink sink = TgaSink::block(out.data(), static_cast<int>(out.size()));
      WriteTga(dib.get(), (args & 1) ? 24 : 8, (args >> 1) & 1, (args >> 2) & 1, sink, progress);
      break;
    }
  }
  return 0;
}
