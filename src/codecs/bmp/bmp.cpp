// BMP reading and writing. The reader accepts the 12-byte core header, the
// 40-byte info header and its longer successors, top-down rows and bit-field
// pixels; it always delivers a DIB with a 40-byte header, with the pixels as
// the file stores them: plain rows bottom-up, bit-field pixels with their
// three masks after the header, run-length data and other codings still
// compressed. It reads the file in pieces, straight into the DIB.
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
constexpr std::uint64_t kBelievedBytes = std::uint64_t(4) << 20;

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

// The first bytes of a file: the file header, the info header and the masks
// that may follow it.
constexpr std::size_t kHeadBytes = kFileHeader + 40 + 12;

// How the pixels are stored: plain rows (uncompressed or bit fields), or
// bytes copied as the file holds them (run-length data, and any other
// compression, which no reader here decodes).
bool plainRows(const BmpHeader& h) {
  return h.compression == BI_RGB ||
         (h.compression == BI_BITFIELDS && (h.bits == 16 || h.bits == 32));
}
bool knownCoding(const BmpHeader& h) {
  return plainRows(h) || (h.compression == BI_RLE8 && h.bits == 8) ||
         (h.compression == BI_RLE4 && h.bits == 4);
}

// Parses and checks the headers of a file of `fileSize` bytes that begins
// with `head` (`got` bytes of it); false for anything impossible or cut off.
bool parseHeader(const std::uint8_t* head, std::size_t got, std::size_t fileSize, BmpHeader& h) {
  if (got < kFileHeader + 12 || le16(head) != kSignature) return false;
  h.fileSize = le32(&head[2]);
  h.dataOffset = le32(&head[10]);
  h.headerSize = le32(&head[14]);
  const std::uint8_t* p = &head[14];
  if (h.headerSize == sizeof(BITMAPCOREHEADER)) {
    h.width = le16(p + 4);
    h.height = le16(p + 6);
    h.bits = le16(p + 10);
    h.tableEntryBytes = 3;
  } else if (h.headerSize >= sizeof(BITMAPINFOHEADER) && got >= kFileHeader + 40 &&
             h.headerSize <= fileSize - kFileHeader) {
    std::memcpy(&h.info, p, sizeof h.info);
    h.width = h.info.biWidth;
    h.height = h.info.biHeight;
    h.bits = h.info.biBitCount;
    h.compression = h.info.biCompression;
    h.colorsUsed = h.info.biClrUsed;
    if (h.compression == BI_BITFIELDS && (h.bits == 16 || h.bits == 32)) {
      // The masks follow a 40-byte header and sit inside the longer ones.
      if (got < kFileHeader + 40 + 12) return false;
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(&head[kFileHeader + 40 + 4 * i]);
    }
  } else {
    return false;
  }
  if (h.width <= 0 || h.height == 0 || h.height == std::numeric_limits<std::int32_t>::min())
    return false;
  if (knownCoding(h)) {
    bool depthOk = h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8 || h.bits == 16 ||
                   h.bits == 24 || h.bits == 32;
    if (!depthOk) return false;
    // Compressed rows cannot be turned over.
    if (!plainRows(h) && h.height < 0) return false;
  }
  // The pixels may be cut off, even before they begin: what is missing reads 0.
  return h.dataOffset >= kFileHeader + h.headerSize;
}

// Where the colour table starts in the file.
std::size_t tableOffset(const BmpHeader& h) {
  bool masks =
      h.compression == BI_BITFIELDS && h.headerSize == 40 && (h.bits == 16 || h.bits == 32);
  return kFileHeader + h.headerSize + (masks ? 12 : 0);
}

// Colour-table entries the DIB gets: biClrUsed, or else as many as the data
// offset leaves room for (the table every writer puts there). A palette
// picture keeps at most its full table, whose entries its pixels can reach,
// and without room for any entry still gets it (black), so that its pixels
// follow a table. A deeper picture keeps the table it stores (-1 for more
// entries than 256 that the file has no room for).
int tableEntries(const BmpHeader& h) {
  std::uint64_t full = h.bits >= 1 && h.bits <= 8 ? 1u << h.bits : 0;
  std::uint64_t tableAt = tableOffset(h);
  std::uint64_t room = h.dataOffset > tableAt ? (h.dataOffset - tableAt) / 4 : 0;
  if (h.colorsUsed != 0) {
    if (full != 0) return static_cast<int>(std::min<std::uint64_t>(h.colorsUsed, full));
    if (h.colorsUsed > std::max<std::uint64_t>(room, 256)) return -1;
    return static_cast<int>(h.colorsUsed);
  }
  if (h.tableEntryBytes == 3) return static_cast<int>(full);  // core headers have full tables
  if (room == 0) return static_cast<int>(full);
  return static_cast<int>(std::min(room, full != 0 ? full : 256));
}

// The bytes a stored-as-is picture takes: all that the file holds after the
// data offset, and never less than the headers say (the file size less its
// header, the image size), so that whoever trusts those finds a block that
// long. A claim beyond what any coding of the picture could take is not
// believed; it is then replaced by the block's own size.
std::uint64_t storedBytes(const BmpHeader& h, std::size_t fileSize, bool& claimKept) {
  std::uint64_t have = fileSize > h.dataOffset ? fileSize - h.dataOffset : 0;
  std::uint64_t claim = std::max<std::uint64_t>(
      h.fileSize > h.dataOffset ? h.fileSize - h.dataOffset : 0, h.info.biSizeImage);
  std::uint64_t rows =
      static_cast<std::uint64_t>(h.height < 0 ? -std::int64_t(h.height) : h.height);
  // Run-length codes take at most two bytes a pixel and an end of line each
  // row; four bytes a pixel bound the other codings. A few MB are believed
  // whatever the picture.
  std::uint64_t most = std::max<std::uint64_t>(
      kBelievedBytes,
      (std::uint64_t(h.width) + 2) * rows * (rleCompressed(h.compression) ? 2 : 4) + 2);
  claimKept = claim <= most;
  return claimKept ? std::max(have, claim) : have;
}

}  // namespace

Status ReadBmpDib(InputStream& in, const ReadArgs& args, Progress& progress, Decoded& out) {
  std::uint8_t head[kHeadBytes] = {};
  std::size_t got = in.readAt(0, head, sizeof head);
  BmpHeader h;
  if (!parseHeader(head, got, in.size(), h)) return report(KOVA_E_BMP_INVALID, args.showErrors);
  int colors = tableEntries(h);
  if (colors < 0) return report(KOVA_E_BMP_INVALID, args.showErrors);

  bool plain = plainRows(h);
  bool bitfields = plain && h.compression == BI_BITFIELDS;
  int dibBits = h.bits;
  // The masks of bit-field pixels follow the DIB's 40-byte header.
  std::uint64_t maskBytes = bitfields ? sizeof h.masks : 0;
  std::size_t fileSize = in.size();
  std::uint64_t have = fileSize > h.dataOffset ? fileSize - h.dataOffset : 0;
  std::uint32_t rows = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  std::uint64_t fileStride = DibStride(static_cast<std::uint32_t>(h.width), h.bits);
  std::uint64_t dibStride = fileStride;
  std::uint64_t tableBytes = std::uint64_t(colors) * 4;
  bool claimKept = true;
  std::uint64_t pixelBytes = plain ? dibStride * rows : storedBytes(h, fileSize, claimKept);
  std::uint64_t headBytes = 40 + maskBytes + tableBytes;
  std::uint64_t dibBytes = headBytes + pixelBytes;
  if (dibBytes > kMaxDib) return report(KOVA_E_BMP_INVALID, args.showErrors);

  // Plain rows that the file holds in full, copied in one piece, overwrite
  // every pixel byte: only the header and table need clearing then.
  bool everyPixel = plain && args.progress == nullptr && have >= pixelBytes;
  GlobalMem dib = everyPixel ? GlobalMem::allocUncleared(static_cast<std::size_t>(dibBytes))
                             : GlobalMem::alloc(static_cast<std::size_t>(dibBytes));
  if (!dib) return report(KOVA_E_DIB_ALLOC, args.showErrors);
  GlobalLockGuard lock(dib.get());
  if (!lock) return report(KOVA_E_DIB_ALLOC, args.showErrors);
  auto* base = static_cast<std::uint8_t*>(lock.get());
  if (everyPixel) std::memset(base, 0, static_cast<std::size_t>(headBytes));

  // Header: the file's own 40 bytes where it has them, else made from the
  // core header; plain rows always bottom-up, other pixels as stored.
  BITMAPINFOHEADER info =
      h.headerSize == sizeof(BITMAPCOREHEADER) ? MakeDibHeader(h.width, h.height, h.bits) : h.info;
  info.biSize = sizeof info;
  if (plain) info.biHeight = static_cast<LONG>(rows);
  info.biBitCount = static_cast<WORD>(dibBits);
  info.biClrUsed = static_cast<DWORD>(colors);
  if (!claimKept) info.biSizeImage = static_cast<DWORD>(pixelBytes);
  std::memcpy(base, &info, sizeof info);
  if (bitfields)
    for (int i = 0; i < 3; ++i) putLe32(base + 40 + 4 * i, h.masks[i]);
  // An entry the file does not hold stays black.
  std::size_t tableAt = tableOffset(h);
  std::uint8_t* table = base + 40 + maskBytes;
  std::size_t tableEnd = std::min<std::size_t>(h.dataOffset, fileSize);
  if (tableAt < tableEnd) {
    std::size_t entries = std::min<std::size_t>(colors, (tableEnd - tableAt) / h.tableEntryBytes);
    std::vector<std::uint8_t> stored(entries * h.tableEntryBytes);
    entries = in.readAt(tableAt, stored.data(), stored.size()) / h.tableEntryBytes;
    for (std::size_t i = 0; i < entries; ++i)
      std::memcpy(table + i * 4, &stored[i * h.tableEntryBytes], 3);
  }

  // Pixels, in chunks of the DIB's bytes with progress between them. What
  // the file does not hold stays 0.
  std::uint8_t* dst = base + headBytes;
  auto copy = [&](std::uint64_t from, std::uint8_t* to, std::uint64_t n) {
    std::size_t k = from < have ? in.readAt(static_cast<std::size_t>(h.dataOffset + from), to,
                                            static_cast<std::size_t>(std::min(n, have - from)))
                                : 0;
    if (k < n && everyPixel) std::memset(to + k, 0, static_cast<std::size_t>(n - k));
  };
  // Bottom-up rows lie in the file as in the DIB: a run of them is one read.
  auto fillRows = [&](std::uint32_t first, std::uint32_t end) {
    if (h.height < 0) {
      for (std::uint32_t r = first; r < end; ++r)
        copy((rows - 1 - r) * fileStride, dst + r * dibStride, fileStride);
      return;
    }
    copy(first * fileStride, dst + first * dibStride, (end - first) * fileStride);
  };

  // Without a progress callback the whole picture is one chunk.
  std::uint64_t total = dibBytes;
  std::uint64_t done = headBytes;
  RowProgress chunks(
      progress, {std::int64_t(kChunk), std::int64_t(total) * ReadShare(dibBits, args.targetBits)});
  std::uint32_t nextRow = 0;
  std::uint64_t storedPos = 0;
  while (done < total) {
    std::uint64_t chunkEnd = args.progress == nullptr
                                 ? total
                                 : std::min<std::uint64_t>(total, (done / kChunk + 1) * kChunk);
    if (!plain) {
      std::uint64_t n = chunkEnd - done;
      copy(storedPos, dst + storedPos, n);
      storedPos += n;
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
