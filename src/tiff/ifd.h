// The reader's side of the TIFF container: the byte-order header, the chain
// of image file directories (IFDs), the one walk that finds pages while
// skipping those marked deleted, and the page summary read from one IFD.
// The walk serves reading, the page operations and the tags alike; it needs
// only a source that reads bytes at an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace kova::tiff {

// Anything the walk can read from: a file, a memory block, a buffer.
class TiffSource {
 public:
  virtual bool readAt(std::uint64_t offset, void* buffer, std::uint32_t count) = 0;
  virtual std::uint64_t size() = 0;

 protected:
  ~TiffSource() = default;
};

enum Tag : std::uint16_t {
  kNewSubfileType = 254,
  kSubfileType = 255,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kThreshholding = 263,
  kFillOrder = 266,
  kDocumentName = 269,
  kImageDescription = 270,
  kMake = 271,
  kModel = 272,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kMinSampleValue = 280,
  kMaxSampleValue = 281,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfig = 284,
  kPageName = 285,
  kT4Options = 292,
  kT6Options = 293,
  kResolutionUnit = 296,
  kSoftware = 305,
  kDateTime = 306,
  kArtist = 315,
  kHostComputer = 316,
  kPredictor = 317,
  kColorMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kExtraSamples = 338,
  kCopyright = 33432,
};

enum FieldType : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

enum Compression : std::uint32_t {
  kUncompressed = 1,
  kModifiedHuffman = 2,
  kGroup3 = 3,
  kGroup4 = 4,
  kLzw = 5,
  kPackBits = 32773,
};

enum Photometric : std::uint32_t {
  kWhiteIsZero = 0,
  kBlackIsZero = 1,
  kRgb = 2,
  kPalette = 3,
  kMask = 4,
  kSeparated = 5,
};

// Numbers of one file's byte order.
struct ByteOrder {
  bool big = false;
  std::uint16_t u16(const std::uint8_t* p) const {
    return big ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[0] | p[1] << 8);
  }
  std::uint32_t u32(const std::uint8_t* p) const {
    return big ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
               : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  void put16(std::uint8_t* p, std::uint32_t v) const {
    p[big ? 0 : 1] = std::uint8_t(v >> 8);
    p[big ? 1 : 0] = std::uint8_t(v);
  }
  void put32(std::uint8_t* p, std::uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = std::uint8_t(v >> (8 * i));
  }
};

constexpr std::uint16_t kLittleEndianMark = 0x4949;  // "II"
constexpr std::uint16_t kBigEndianMark = 0x4D4D;     // "MM"
constexpr std::uint32_t kHeaderBytes = 8;
constexpr std::uint32_t kFirstIfdLink = 4;  // where the header keeps the first IFD's offset
constexpr std::uint32_t kEntryBytes = 12;

struct TiffHeader {
  ByteOrder order;
  std::uint32_t firstIfd = 0;
};
// "II" or "MM" and the first IFD's offset; the version is not tested.
std::optional<TiffHeader> ParseHeader(const std::uint8_t (&bytes)[kHeaderBytes]);
std::optional<TiffHeader> ReadHeader(TiffSource& source);

// One 12-byte directory entry as stored.
struct TiffIfdEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint8_t field[4] = {};  // the value or the offset, in file order
};
TiffIfdEntry ParseEntry(const std::uint8_t* p, ByteOrder order);
void StoreEntry(std::uint8_t* p, const TiffIfdEntry& e, ByteOrder order);

// One IFD of the chain, as the walk sees it.
struct IfdPlace {
  std::uint32_t link = 0;  // the field that points at it (header or previous IFD)
  std::uint32_t offset = 0;
  std::uint16_t entryCount = 0;
  std::uint32_t nextField = 0;  // where its next-IFD offset is stored
  std::uint32_t next = 0;
  TiffIfdEntry first;    // its first entry
  bool deleted = false;  // first entry NewSubfileType with the value 1
  bool leadsWithSubfileType() const { return entryCount > 0 && first.tag == kNewSubfileType; }
};

// Walks the IFD chain from the header. Ends at a next offset of 0, at any
// IFD seen before (a cycle), or at an IFD that does not fit in the source
// (then `broken` is set).
class IfdWalk {
 public:
  IfdWalk(TiffSource& source, const TiffHeader& header);
  bool next(IfdPlace& place);
  bool broken() const { return broken_; }
  // Where the link that ends the chain lies (the last IFD's next field, or
  // the header's first-IFD field for an empty chain); valid once next() was false.
  std::uint32_t endLink() const { return endLink_; }

 private:
  TiffSource& source_;
  ByteOrder order_;
  std::uint32_t nextOffset_;
  std::uint32_t link_ = kFirstIfdLink;
  std::uint32_t endLink_ = kFirstIfdLink;
  // Entries a directory may have for one read to reach its next offset:
  // the directories of most writers have fewer.
  static constexpr std::uint32_t kOneReadEntries = 24;
  // The offsets walked: a cycle ends the walk.
  bool seenBefore(std::uint32_t offset);
  void remember(std::uint32_t offset);
  std::vector<std::uint32_t> rising_;       // while every offset is above the one before
  std::unordered_set<std::uint32_t> seen_;  // from the first that is not
  std::uint64_t size_;                      // the source's size when the walk began
  bool broken_ = false;
};

// The counted page `page` (deleted IFDs skipped); empty when there is none.
std::optional<IfdPlace> TiffFindPage(TiffSource& source, const TiffHeader& header, int page);

struct PageCount {
  int pages = 0;
  int deleted = 0;
  bool broken = false;  // an IFD lies outside the source
};
PageCount TiffCountPages(TiffSource& source, const TiffHeader& header);

// The summary of one page.
struct TiffIfdInfo {
  ByteOrder order;
  std::uint32_t subfileType = 1;
  std::uint32_t width = 100;
  std::uint32_t length = 100;
  std::uint32_t bitsPerSample = 1;
  std::uint32_t compression = kUncompressed;
  std::uint32_t stripsPerImage = 1;
  std::vector<std::uint32_t> stripOffsets;  // at least one entry once read
  std::uint32_t rowsPerStrip = 0xFFFFFFFF;
  std::uint32_t photometric = kWhiteIsZero;
  std::uint32_t minSample = 0;
  std::uint32_t maxSample = 1;
  std::uint32_t threshholding = 1;
  std::uint32_t fillOrder = 1;
  std::uint32_t xResolution[2] = {300, 1};
  std::uint32_t yResolution[2] = {300, 1};
  std::vector<std::uint16_t> colorMap;  // 3 x 2^bits: red, then green, then blue
  std::uint32_t samplesPerPixel = 1;
  std::uint32_t planarConfig = 1;
  std::uint32_t rowBytes = 1;
  std::uint32_t resolutionUnit = 2;
  std::uint32_t extraSamples = 0;  // the number of ExtraSamples values
  std::uint32_t t4Options = 0;
  std::uint32_t t6Options = 0;
  std::uint32_t predictor = 1;
  bool tiled = false;
};

// Reads the IFD at `offset` into `info`. False for a truncated IFD, an
// unsupported compression, photometric interpretation, planar configuration
// or predictor, unequal BitsPerSample values, unreadable arrays, and a zero
// width, length or rows per strip.
bool TiffReadIfd(TiffSource& source, ByteOrder order, std::uint32_t offset, TiffIfdInfo& info);

}  // namespace kova::tiff
