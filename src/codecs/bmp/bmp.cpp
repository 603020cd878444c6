// BMP reading and writing. The reader accepts the 12-byte core header, the
// 40-byte info header and its longer successors, top-down rows and bit-field
// pixels; it always delivers a bottom-up DIB with a 40-byte header, with the
// pixels as the file stores them: run-length data still compressed, and
// bit-field pixels with their three masks after the header.
#include "codecs/bmp/bmp.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kova {

namespace {

constexpr std::uint16_t kSignature = 0x4D42;  // "BM"
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kChunk = 30720;  // bytes moved between progress reports
constexpr std::uint64_t kMaxDib = 0x7FFF0000;

// What the file's headers say, checked once.
struct BmpHeader {
  std::uint32_t fileSize = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t headerSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored: negative for top-down rows
  int bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  int tableEntryBytes = 4;  // 3 after a core header
  std::uint32_t masks[3] = {};
  BITMAPINFOHEADER info{};  // the 40 bytes the DIB starts with
};

bool rleCompressed(std::uint32_t c) { return c == BI_RLE8 || c == BI_RLE4; }

// Parses and checks the headers; false for anything impossible or cut off.
bool parseHeader(Bytes data, BmpHeader& h) {
  if (data.size() < kFileHeader + 12 || le16(data.data()) != kSignature) return false;
  h.fileSize = le32(&data[2]);
  h.dataOffset = le32(&data[10]);
  h.headerSize = le32(&data[14]);
  const std::uint8_t* p = &data[14];
  if (h.headerSize == sizeof(BITMAPCOREHEADER)) {
    h.width = le16(p + 4);
    h.height = le16(p + 6);
    h.bits = le16(p + 10);
    h.tableEntryBytes = 3;
  } else if (h.headerSize >= sizeof(BITMAPINFOHEADER) && data.size() >= kFileHeader + 40 &&
             h.headerSize <= data.size() - kFileHeader) {
    std::memcpy(&h.info, p, sizeof h.info);
    h.width = h.info.biWidth;
    h.height = h.info.biHeight;
    h.bits = h.info.biBitCount;
    h.compression = h.info.biCompression;
    h.colorsUsed = h.info.biClrUsed;
    if (h.compression == BI_BITFIELDS) {
      // The masks follow a 40-byte header and sit inside the longer ones.
      std::size_t at = kFileHeader + 40;
      if (data.size() < at + 12) return false;
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(&data[at + 4 * i]);
    }
  } else {
    return false;
  }
  bool depthOk =
      h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
  bool compressionOk = h.compression == BI_RGB || (h.compression == BI_RLE8 && h.bits == 8) ||
                       (h.compression == BI_RLE4 && h.bits == 4) ||
                       (h.compression == BI_BITFIELDS && (h.bits == 16 || h.bits == 32));
  if (!depthOk || !compressionOk || h.width <= 0 || h.height == 0 ||
      h.height == std::numeric_limits<std::int32_t>::min())
    return false;
  if (rleCompressed(h.compression) && h.height < 0) return false;
  if (h.bits <= 8 && h.colorsUsed > (1u << h.bits)) return false;
  if (h.bits > 8 && h.colorsUsed > 256) return false;
  // The pixels may be cut off, even before they begin: what is missing reads 0.
  return h.dataOffset >= kFileHeader + h.headerSize;
}

// Colour-table entries the DIB gets: biClrUsed, or else as many as the data
// offset leaves room for (the table every writer puts there), at most the
// full table of the depth. A palette picture without room for any entry
// still gets its full table (black), so that its pixels follow a table.
int tableEntries(const BmpHeader& h) {
  if (h.colorsUsed != 0) return static_cast<int>(h.colorsUsed);
  std::uint64_t full = h.bits <= 8 ? 1u << h.bits : 0;
  if (h.tableEntryBytes == 3) return static_cast<int>(full);  // core headers have full tables
  std::uint64_t tableAt =
      kFileHeader + h.headerSize + (h.compression == BI_BITFIELDS && h.headerSize == 40 ? 12 : 0);
  std::uint64_t room = h.dataOffset > tableAt ? (h.dataOffset - tableAt) / 4 : 0;
  if (room == 0) return static_cast<int>(full);
  return static_cast<int>(std::min(room, h.bits <= 8 ? full : 256));
}

}  // namespace

Status ReadBmpDib(Bytes data, const ReadArgs& args, Progress& progress, Decoded& out) {
  BmpHeader h;
  if (!parseHeader(data, h)) return report(KOVA_E_BMP_INVALID, args.showErrors);

  bool bitfields = h.compression == BI_BITFIELDS;
  bool rle = rleCompressed(h.compression);
  int dibBits = h.bits;
  int colors = tableEntries(h);
  // The masks of bit-field pixels follow the DIB's 40-byte header.
  std::uint64_t maskBytes = bitfields ? sizeof h.masks : 0;
  Bytes pixels = h.dataOffset < data.size() ? data.subspan(h.dataOffset) : Bytes{};
  std::uint32_t rows = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  std::uint64_t fileStride = DibStride(static_cast<std::uint32_t>(h.width), h.bits);
  std::uint64_t dibStride = DibStride(static_cast<std::uint32_t>(h.width), dibBits);
  std::uint64_t tableBytes = std::uint64_t(colors) * 4;
  std::uint64_t pixelBytes = rle ? pixels.size() : dibStride * rows;
  std::uint64_t headBytes = 40 + maskBytes + tableBytes;
  std::uint64_t dibBytes = headBytes + pixelBytes;
  if (dibBytes > kMaxDib) return report(KOVA_E_BMP_INVALID, args.showErrors);

  // Plain rows that the file holds in full, copied in one piece, overwrite
  // every pixel byte: only the header and table need clearing then.
  bool everyPixel = !rle && args.progress == nullptr && pixels.size() >= pixelBytes;
  GlobalMem dib = everyPixel ? GlobalMem::allocUncleared(static_cast<std::size_t>(dibBytes))
                             : GlobalMem::alloc(static_cast<std::size_t>(dibBytes));
  if (!dib) return report(KOVA_E_DIB_ALLOC, args.showErrors);
  GlobalLockGuard lock(dib.get());
  if (!lock) return report(KOVA_E_DIB_ALLOC, args.showErrors);
  auto* base = static_cast<std::uint8_t*>(lock.get());
  if (everyPixel) std::memset(base, 0, static_cast<std::size_t>(headBytes));

  // Header: the file's own 40 bytes where it has them, else made from the
  // core header; always bottom-up.
  BITMAPINFOHEADER info =
      h.headerSize == sizeof(BITMAPCOREHEADER) ? MakeDibHeader(h.width, h.height, h.bits) : h.info;
  info.biSize = sizeof info;
  info.biHeight = static_cast<LONG>(rows);
  info.biBitCount = static_cast<WORD>(dibBits);
  info.biClrUsed = static_cast<DWORD>(colors);
  std::memcpy(base, &info, sizeof info);
  if (bitfields)
    for (int i = 0; i < 3; ++i) putLe32(base + 40 + 4 * i, h.masks[i]);
  // An entry the file does not hold stays black.
  std::size_t tableAt = kFileHeader + h.headerSize + (bitfields && h.headerSize == 40 ? 12 : 0);
  std::uint8_t* table = base + 40 + maskBytes;
  for (int i = 0; i < colors; ++i) {
    std::size_t at = tableAt + std::size_t(i) * h.tableEntryBytes;
    if (at + h.tableEntryBytes > std::min<std::size_t>(h.dataOffset, data.size())) break;
    std::memcpy(table + i * 4, &data[at], 3);
  }

  // Pixels, in chunks of the DIB's bytes with progress between them.
  std::uint8_t* dst = base + headBytes;
  auto fillRow = [&](std::uint32_t r) {
    std::uint32_t fileRow = h.height < 0 ? rows - 1 - r : r;
    std::uint64_t at = fileRow * fileStride;
    if (at >= pixels.size()) return;  // cut off: the row stays 0
    std::size_t have =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileStride, pixels.size() - at));
    std::memcpy(dst + r * dibStride, pixels.data() + at, have);
  };

  // Bottom-up rows lie in the file as in the DIB: a run of them is one copy
  // of the bytes the file holds.
  auto fillRows = [&](std::uint32_t first, std::uint32_t end) {
    if (h.height < 0) {
      for (std::uint32_t r = first; r < end; ++r) fillRow(r);
      return;
    }
    std::uint64_t from = first * fileStride;
    std::uint64_t to = std::min<std::uint64_t>(end * fileStride, pixels.size());
    if (to > from)
      std::memcpy(dst + from, pixels.data() + from, static_cast<std::size_t>(to - from));
  };

  // Without a progress callback the whole picture is one chunk.
  std::uint64_t total = dibBytes;
  std::uint64_t done = headBytes;
  RowProgress chunks(
      progress, {std::int64_t(kChunk), std::int64_t(total) * ReadShare(dibBits, args.targetBits)});
  std::uint32_t nextRow = 0;
  std::uint64_t rlePos = 0;
  while (done < total) {
    std::uint64_t chunkEnd = args.progress == nullptr
                                 ? total
                                 : std::min<std::uint64_t>(total, (done / kChunk + 1) * kChunk);
    if (rle) {
      std::uint64_t n = std::min<std::uint64_t>(chunkEnd - done, pixels.size() - rlePos);
      std::memcpy(dst + rlePos, pixels.data() + rlePos, static_cast<std::size_t>(n));
      rlePos += n;
    } else {
      // Whole rows whose last byte lies within the chunk, all rows at the end.
      std::uint32_t end = nextRow;
      while (end < rows && (chunkEnd == total || headBytes + (end + 1) * dibStride <= chunkEnd))
        ++end;
      fillRows(nextRow, end);
      nextRow = end;
    }
    done = chunkEnd;
    if (args.progress != nullptr && !chunks.report(std::int64_t(done))) break;
  }
  out.depth = static_cast<short>(dibBits);
  out.dib = std::move(dib);
  return kOk;
}

Status WriteBmpDib(const DibView& dib, ByteSink& sink, Progress& progress) {
  const BITMAPINFOHEADER& info = dib.header();
  // A run-length DIB takes biSizeImage bytes, or the whole rest of its block
  // when that is 0.
  std::uint64_t rleBytes = info.biSizeImage != 0
                               ? std::min<std::uint64_t>(info.biSizeImage, dib.pixelBytes())
                               : dib.pixelBytes();
  std::uint64_t body = dib.pixelOffset() + (dib.compressed() && info.biCompression != BI_BITFIELDS
                                                ? rleBytes
                                                : std::uint64_t(dib.stride()) * dib.height());
  if (body + kFileHeader > std::numeric_limits<std::uint32_t>::max()) return KOVA_E_DIB_INVALID;
  std::uint8_t header[kFileHeader] = {};
  putLe16(header, kSignature);
  putLe32(header + 2, static_cast<std::uint32_t>(kFileHeader + body));
  putLe32(header + 10, static_cast<std::uint32_t>(kFileHeader + dib.pixelOffset()));
  sink.write(header, sizeof header);

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
  RowProgress chunks(progress, {std::int64_t(kChunk), std::int64_t(body)});
  for (std::uint64_t done = 0; done < body;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, body - done));
    sink.write(bytes + done, n);
    done += n;
    chunks.report(std::int64_t(done));
  }
  return kOk;
}

}  // namespace kova
