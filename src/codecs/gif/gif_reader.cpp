// TGif: the first image of a GIF into a palette DIB, decoded straight into
// its rows. Every extension is skipped; only the first image is read, and
// of the file only the bytes up to its end.
#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/gif/gif.h"
#include "codecs/gif/gif_probe.h"

namespace kova {

using namespace gif;

TGif::TGif(InputStream& source, bool fileSource, short requestedBits, Progress& progress)
    : source_(source), requestedBits_(requestedBits), progress_(progress) {
  char format[5], compression[20];
  short width, height, bits, planes, colours, interlace;
  GifInfoFrom(source, fileSource, format, &width, &height, &bits, &planes, &background_, &colours,
              compression, &interlace);
}

// The rows between progress calls follow the readers' share of the scale,
// except that a 1-bit target still spaces them as for a reduction.
bool TGif::stepsInThirds() const {
  return !(requestedBits_ == decodedBits_ || requestedBits_ == 24 ||
           (decodedBits_ <= 4 && requestedBits_ != 0));
}

GlobalMem TGif::Decode() {
  // Read in pieces up to the end of the first image, and no further.
  source_.seek(0);
  ByteReader in(source_);
  std::uint8_t header[kHeaderBytes];
  if (in.read(header, sizeof header) < sizeof header) {
    status_ = KOVA_E_READ;
    return {};
  }
  if (!SignatureOk(header)) {
    status_ = KOVA_E_GIF_INVALID;
    return {};
  }
  // A screen without a table still sets the count of colours in force.
  std::array<RGBQUAD, 256> table{};
  auto readTable = [&](int entries) {
    table = {};
    Bytes t = in.take(std::size_t(entries) * 3);
    if (t.empty()) return false;
    for (int i = 0; i < entries; ++i)
      table[std::size_t(i)] = RGBQUAD{t[3 * i + 2], t[3 * i + 1], t[3 * i], 0};
    return true;
  };
  int colours = TableEntries(header[10]);
  if ((header[10] & kTableFlag) && !readTable(colours)) {
    status_ = KOVA_E_READ;
    return {};
  }

  std::uint8_t d[kDescriptorBytes];
  for (;;) {
    int b = in.byte();
    if (b == kTrailer) return {};  // no image: the export reports it
    if (b == kExtension) {
      in.byte();
      SkipSubBlocks(in);
      continue;
    }
    if (b != kImageSeparator || in.read(d, sizeof d) < sizeof d) {
      status_ = KOVA_E_READ;
      return {};
    }
    break;
  }
  if (d[8] & kTableFlag) {
    colours = TableEntries(d[8]);
    if (!readTable(colours)) {
      status_ = KOVA_E_READ;
      return {};
    }
  }
  bool interlaced = (d[8] & kInterlaceFlag) != 0;
  int width = le16(d + 4);
  int height = le16(d + 6);

  // The depth follows the table in force; its entries fill the DIB's table
  // and the entries that the file does not give stay black.
  decodedBits_ = colours > 16 ? 8 : colours > 2 ? 4 : 1;
  int dibColours = 1 << decodedBits_;
  if (width == 0 || height == 0) {
    // An image without pixels: the DIB of its header and table.
    GlobalMem empty =
        AllocPixellessDib(width, height, decodedBits_, {table.data(), std::size_t(dibColours)});
    if (!empty) status_ = KOVA_E_DIB_ALLOC;
    return empty;
  }
  GlobalMem dib = AllocDib(width, height, decodedBits_, dibColours);
  LockedDib locked(dib.get());
  if (!locked) {
    status_ = KOVA_E_DIB_ALLOC;
    return {};
  }
  const DibView& view = locked.view();
  view.header().biSizeImage = DWORD(view.stride() * std::size_t(height));
  std::copy_n(table.begin(), dibColours, view.colors().begin());

  ProgressSteps steps = EveryNth(height, kRasterReports, stepsInThirds() ? 3 : 1);
  steps.divisor = std::int64_t(ReadShare(decodedBits_, requestedBits_)) * height;
  DibRows rows(view, interlaced, steps, [&](int percent) { return progress_.report(percent); });
  int codeSize = in.byte();
  if (codeSize >= 0) {
    SubBlockReader codes(in);
    LzwDecoder lzw;
    lzw.decode(codes, codeSize, width, rows);
    codes.finish();
  }
  return dib;
}

}  // namespace kova
