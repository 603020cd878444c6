// The IFD chain walk and the reading of one IFD into the page summary.
// Every count and offset is checked against the source's size before
// anything is read or allocated.
#include "tiff/ifd.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kova::tiff {

// Turns the bytes of a TIFF into a header, a chain of IFD places and the summary of one page. The
// header gives the byte order and the first offset, from which an IfdWalk follows the next offsets
// one IFD per call; finding a page and counting pages are both loops over such a walk. TiffReadIfd
// then takes the offset of one IFD, gathers its entries in a single pass and works out afterwards
// what depends on several tags at once.
std::optional<TiffHeader> ParseHeader(const std::uint8_t (&b)[kHeaderBytes]) {
  // Each mark is one letter twice, II or MM, so it reads the same before the byte order is known.
  std::uint16_t mark = std::uint16_t(b[0] | b[1] << 8);
  if (mark != kLittleEndianMark && mark != kBigEndianMark) return std::nullopt;
  TiffHeader h;
  h.order.big = mark == kBigEndianMark;
  h.firstIfd = h.order.u32(b + kFirstIfdLink);
  return h;
}

std::optional<TiffHeader> ReadHeader(TiffSource& source) {
  std::uint8_t b[kHeaderBytes];
  if (!source.readAt(0, b, kHeaderBytes)) return std::nullopt;
  return ParseHeader(b);
}

TiffIfdEntry ParseEntry(const std::uint8_t* p, ByteOrder order) {
  TiffIfdEntry e;
  e.tag = order.u16(p);
  e.type = order.u16(p + 2);
  e.count = order.u32(p + 4);
  // The field stays as raw file bytes: whether it holds values or an offset, and how wide they
  // are, depends on the type and count.
  std::memcpy(e.field, p + 8, 4);
  return e;
}

// The reverse of ParseEntry; `e.field` is copied as it is, so it must already be in the file's
// byte order.
void StoreEntry(std::uint8_t* p, const TiffIfdEntry& e, ByteOrder order) {
  order.put16(p, e.tag);
  order.put16(p + 2, e.type);
  order.put32(p + 4, e.count);
  std::memcpy(p + 8, e.field, 4);
}

IfdWalk::IfdWalk(TiffSource& source, const TiffHeader& header)
    : source_(source), order_(header.order), nextOffset_(header.firstIfd), size_(source.size()) {}

// While the offsets only rise, none can come again: they are only listed.
// The first that does not rise makes the set that every later one is
// looked up in.
bool IfdWalk::seenBefore(std::uint32_t offset) {
  // With offsets 8, 200, 100 the third does not rise: the set becomes {8, 200}, 100 is not in it
  // and the walk goes on. A later 200 is found and ends it. An IFD that points at itself does not
  // rise either and is caught at once.
  if (seen_.empty() && (rising_.empty() || offset > rising_.back())) return false;
  if (seen_.empty()) seen_.insert(rising_.begin(), rising_.end());
  return seen_.contains(offset);
}

// The set is built from a list that is not empty, so an empty `seen_` means that the offsets have
// only risen so far.
void IfdWalk::remember(std::uint32_t offset) {
  if (seen_.empty())
    rising_.push_back(offset);
  else
    seen_.insert(offset);
}

// Fills `place` and returns true, or returns false in one of two ways: the chain ended, with
// `endLink_` set, or an IFD could not be read, with `broken_` set. `place` is written only after
// the checks have passed.
bool IfdWalk::next(IfdPlace& place) {
  std::uint32_t offset = nextOffset_;
  if (offset == 0) {
    endLink_ = link_;
    return false;
  }
  if (seenBefore(offset)) {
    // The link that leads back counts as the chain's end, and the walk is not marked broken.
    endLink_ = link_;
    return false;  // a cycle: every IFD was visited once
  }
  // A visit reads the entry count, the first entry and the next offset: in
  // one read for a directory of up to kOneReadEntries entries, the next
  // offset apart for a larger one.
  std::uint8_t head[2 + kOneReadEntries * kEntryBytes + 4];
  // An offset at or past the end leaves 0 bytes instead of wrapping below zero, and the length
  // test that follows then reports a broken chain.
  const std::uint64_t left = offset < size_ ? size_ - offset : 0;
  const auto headBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof head, left));
  if (headBytes < 2 || !source_.readAt(offset, head, headBytes)) {
    broken_ = true;
    return false;
  }
  std::uint16_t n = order_.u16(head);
  // Worked out in 64 bits, since a large offset plus the entries could pass 32. Three entries at
  // offset 8 put the next field at 8 + 2 + 36 = 46, so the source must have at least 50 bytes.
  std::uint64_t nextField = std::uint64_t(offset) + 2 + std::uint64_t(n) * kEntryBytes;
  if (nextField + 4 > size_ || (n > 0 && headBytes < 2 + kEntryBytes)) {
    broken_ = true;
    return false;
  }
  const std::uint8_t* first = head + 2;
  std::uint8_t next[4];
  if (nextField + 4 <= offset + headBytes) {
    std::memcpy(next, head + (nextField - offset), 4);
  } else if (!source_.readAt(nextField, next, 4)) {
    broken_ = true;
    return false;
  }
  remember(offset);
  place.link = link_;
  place.offset = offset;
  place.entryCount = n;
  place.nextField = static_cast<std::uint32_t>(nextField);
  place.next = order_.u32(next);
  place.first = ParseEntry(first, order_);
  // Only the first entry can mark an IFD as deleted, and only with the value 1; the same tag
  // further down leaves it a page. The count is tested first because an empty directory has no
  // first entry.
  place.deleted = n > 0 && place.first.tag == kNewSubfileType && order_.u32(place.first.field) == 1;
  link_ = place.nextField;
  nextOffset_ = place.next;
  return true;
}

// Pages count from 0 and deleted IFDs take no number: with a page, a deleted IFD and a page,
// number 1 is the third IFD. A page past the end and a chain that breaks before it both give
// nullopt.
std::optional<IfdPlace> TiffFindPage(TiffSource& source, const TiffHeader& header, int page) {
  if (page < 0) return std::nullopt;
  IfdWalk walk(source, header);
  IfdPlace place;
  int counted = 0;
  while (walk.next(place)) {
    if (place.deleted) continue;
    if (counted++ == page) return place;
  }
  return std::nullopt;
}

PageCount TiffCountPages(TiffSource& source, const TiffHeader& header) {
  PageCount c;
  IfdWalk walk(source, header);
  IfdPlace place;
  while (walk.next(place)) ++(place.deleted ? c.deleted : c.pages);
  // What was counted before a break is kept, so a caller must look at `broken` to know whether the
  // counts are complete.
  c.broken = walk.broken();
  return c;
}

namespace {

// The entry's single value as the page summary takes it, unsigned: a SHORT
// lies in the first two bytes of the field in either byte order, a BYTE in
// the first byte.
std::uint32_t summaryValue(const TiffIfdEntry& e, ByteOrder order) {
  if (e.type == kShort) return order.u16(e.field);
  if (e.type == kByte) return e.field[0];
  return order.u32(e.field);
}

// The entry's values widened to 32 bits, from the field itself when they fit
// there. Empty when they cannot be read or the count cannot be right.
std::optional<std::vector<std::uint32_t>> arrayOf(TiffSource& source, const TiffIfdEntry& e,
                                                  ByteOrder order, std::uint32_t count) {
  std::uint32_t size = e.type == kLong ? 4 : e.type == kByte ? 1 : 2;
  std::uint64_t bytes = std::uint64_t(count) * size;
  // Tested before the allocation, so a huge count in a small file fails here instead of asking for
  // gigabytes.
  if (count == 0 || bytes > source.size()) return std::nullopt;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
  // Two SHORTs fill the 4-byte field and are taken from it; three need 6 bytes, and then the field
  // is an offset.
  if (bytes <= 4 && count <= e.count)
    std::memcpy(raw.data(), e.field, raw.size());
  else if (!source.readAt(order.u32(e.field), raw.data(), static_cast<std::uint32_t>(bytes)))
    return std::nullopt;
  std::vector<std::uint32_t> v(count);
  for (std::uint32_t i = 0; i < count; ++i)
    v[i] = size == 4 ? order.u32(&raw[i * 4]) : size == 2 ? order.u16(&raw[i * 2]) : raw[i];
  return v;
}

bool rationalOf(TiffSource& source, const TiffIfdEntry& e, ByteOrder order,
                std::uint32_t (&out)[2]) {
  std::uint8_t b[8];
  if (!source.readAt(order.u32(e.field), b, 8)) return false;
  out[0] = order.u32(b);
  out[1] = order.u32(b + 4);
  // A zero denominator becomes 1, so the resolution can be divided out.
  if (out[1] == 0) out[1] = 1;
  return true;
}

bool supportedCompression(std::uint32_t c) {
  return c == kUncompressed || c == kModifiedHuffman || c == kGroup3 || c == kGroup4 || c == kLzw ||
         c == kPackBits;
}

}  // namespace

bool TiffReadIfd(TiffSource& source, ByteOrder order, std::uint32_t offset, TiffIfdInfo& info) {
  info = TiffIfdInfo{};
  info.order = order;
  std::uint8_t countBytes[2];
  if (!source.readAt(offset, countBytes, 2)) return false;
  std::uint16_t n = order.u16(countBytes);
  std::uint64_t bytes = std::uint64_t(n) * kEntryBytes;
  if (offset + 2 + bytes > source.size()) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
  if (n > 0 && !source.readAt(offset + 2, raw.data(), static_cast<std::uint32_t>(bytes)))
    return false;

  // These entries wait until the loop is over, because how they are read can depend on other tags:
  // the colour map's size needs the bits per sample, whatever the order of the entries.
  std::optional<TiffIfdEntry> stripOffsets, colorMap, bitsArray;
  bool planarGiven = false;
  std::uint32_t planar = 1;
  for (std::uint16_t i = 0; i < n; ++i) {
    TiffIfdEntry e = ParseEntry(&raw[i * kEntryBytes], order);
    std::uint32_t value = summaryValue(e, order);
    std::uint16_t shortValue = static_cast<std::uint16_t>(value);
    switch (e.tag) {
      case kSubfileType: info.subfileType = shortValue; break;
      case kImageWidth: info.width = value; break;
      case kImageLength: info.length = value; break;
      case kBitsPerSample:
        // With several samples the field may hold an offset, so the value stored next is
        // provisional and the array's first value replaces it after the loop.
        if (e.count >= 2) bitsArray = e;
        info.bitsPerSample = shortValue;
        break;
      case kCompression:
        info.compression = shortValue;
        if (!supportedCompression(info.compression)) return false;
        break;
      case kPhotometric:
        info.photometric = shortValue;
        if (info.photometric > kSeparated) return false;
        break;
      case kThreshholding: info.threshholding = shortValue; break;
      case kFillOrder: info.fillOrder = shortValue; break;
      case kStripOffsets: stripOffsets = e; break;
      case kSamplesPerPixel: info.samplesPerPixel = shortValue; break;
      case kRowsPerStrip: info.rowsPerStrip = e.type == kLong ? value : shortValue; break;
      case kMinSampleValue: info.minSample = shortValue; break;
      case kMaxSampleValue: info.maxSample = shortValue; break;
      case kXResolution:
        if (!rationalOf(source, e, order, info.xResolution)) return false;
        break;
      case kYResolution:
        if (!rationalOf(source, e, order, info.yResolution)) return false;
        break;
      case kPlanarConfig:
        planarGiven = true;
        planar = shortValue;
        break;
      case kT4Options: info.t4Options = order.u32(e.field); break;
      case kT6Options: info.t6Options = order.u32(e.field); break;
      case kResolutionUnit: info.resolutionUnit = shortValue; break;
      case kPredictor:
        info.predictor = shortValue;
        if (info.predictor != 1 && info.predictor != 2) return false;
        break;
      case kColorMap: colorMap = e; break;
      case kTileWidth:
      case kTileLength:
      case kTileOffsets:
      // Tile tags only raise the flag; their values are not kept.
      case kTileByteCounts: info.tiled = true; break;
      case kExtraSamples: info.extraSamples = e.count; break;
      default: break;
    }
  }
  if (bitsArray) {
    // Every sample must have the same size.
    auto v = arrayOf(source, *bitsArray, order, bitsArray->count);
    if (!v) return false;
    if (std::any_of(v->begin(), v->end(), [&](std::uint32_t b) { return b != (*v)[0]; }))
      return false;
    info.bitsPerSample = (*v)[0];
  }
  // For 1-bit samples the planar value is neither checked nor stored, so an odd one does not fail
  // the page.
  if (planarGiven && info.bitsPerSample > 1) {
    if (planar != 1 && planar != 2) return false;
    info.planarConfig = planar;
  }
  // A strip height of 4,294,967,295 on a page of 100 rows becomes 100, which makes one strip.
  if (info.rowsPerStrip > info.length) info.rowsPerStrip = info.length;
  // The strip count below divides by `rowsPerStrip` and subtracts 1 from `length`, so neither may
  // be 0.
  if (info.width == 0 || info.length == 0 || info.rowsPerStrip == 0) return false;
  // Rounded up to whole bytes: 10 pixels of one 1-bit sample give (10 + 7) / 8 = 2.
  info.rowBytes = static_cast<std::uint32_t>(
      (std::uint64_t(info.width) * info.bitsPerSample * info.samplesPerPixel + 7) / 8);
  // 100 rows in strips of 30 give 99 / 30 + 1 = 4, the last strip holding 10 rows.
  info.stripsPerImage = (info.length - 1) / info.rowsPerStrip + 1;
  // The list is as long as the entry's count says, which need not equal `stripsPerImage`; without
  // the entry nothing is stored and the page still reads.
  if (stripOffsets) {
    if (stripOffsets->count <= 1) {
      info.stripOffsets = {summaryValue(*stripOffsets, order)};
    } else {
      auto v = arrayOf(source, *stripOffsets, order, stripOffsets->count);
      if (!v) return false;
      info.stripOffsets = std::move(*v);
    }
  }
  if (colorMap && info.bitsPerSample <= 8) {
    // Three tables of 2^bits entries, whatever the entry's count says.
    std::uint32_t entries = 3u << info.bitsPerSample;
    TiffIfdEntry e = *colorMap;
    // The map is read as 16-bit values whatever type the entry names: 8 bits per sample give 768
    // of them, 1,536 bytes.
    e.type = kShort;
    auto v = arrayOf(source, e, order, entries);
    // A map that cannot be read does not fail the page; no colours are stored then.
    if (v) {
      info.colorMap.resize(entries);
      std::copy(v->begin(), v->end(), info.colorMap.begin());
    }
  }
  return true;
}

}  // namespace kova::tiff
