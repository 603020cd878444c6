// The tag API: list, read and rewrite single entries of one page in place.
// Text is handed out zero-terminated; a rewritten text keeps its stored length.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/handles.h"
#include "tiff/cores.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"

namespace kova::tiff {

namespace {

constexpr std::uint32_t kInlineCount = 4;  // entries up to this count are reported by value

bool isTextTag(std::uint16_t tag) {
  switch (tag) {
    case kDocumentName:
    case kImageDescription:
    case kMake:
    case kModel:
    case kPageName:
    case kSoftware:
    case kDateTime:
    case kArtist:
    case kHostComputer:
    case kCopyright: return true;
    default: return false;
  }
}

// The open file, its byte order and the entries of the page.
struct Page {
  std::optional<TiffFile> file;
  ByteOrder order;
  std::uint32_t ifd = 0;
  std::vector<TiffIfdEntry> entries;
};

bool openPage(TTIF& object, const char* name, int page, bool write, Page& p) {
  if (!object.valid || !TargetExists(object, name)) return false;
  p.file = TiffFile::TiffFileOpen(object, name, write ? TiffFile::kReadWrite : TiffFile::kRead);
  if (!p.file) return false;
  auto header = ReadHeader(*p.file);
  if (!header) return false;
  p.order = header->order;
  auto place = TiffFindPage(*p.file, *header, page);
  if (!place) return false;
  p.ifd = place->offset;
  std::vector<std::uint8_t> raw(std::size_t(place->entryCount) * kEntryBytes);
  if (!raw.empty() &&
      !p.file->readAt(place->offset + 2, raw.data(), static_cast<std::uint32_t>(raw.size())))
    return false;
  for (std::size_t i = 0; i < place->entryCount; ++i)
    p.entries.push_back(ParseEntry(&raw[i * kEntryBytes], p.order));
  return true;
}

// An entry's value as the tag API reports it: resolutions as numerator over
// denominator, a big-endian SHORT, BYTE or ASCII field as a signed 16-bit number.
int reportedValue(Page& p, const TiffIfdEntry& e) {
  if (e.tag == kXResolution || e.tag == kYResolution) {
    std::uint8_t r[8];
    if (!p.file->readAt(p.order.u32(e.field), r, 8)) return 0;
    std::uint32_t num = p.order.u32(r), den = p.order.u32(r + 4);
    return static_cast<int>(den == 0 ? num : num / den);
  }
  if (p.order.big && e.type <= kShort) return static_cast<std::int16_t>(p.order.u16(e.field));
  return static_cast<int>(p.order.u32(e.field));
}

// The text of a text entry in a new zero-terminated block.
GlobalMem textOf(Page& p, const TiffIfdEntry& e) {
  if (e.count > p.file->size()) return {};
  GlobalMem block = GlobalMem::alloc(std::size_t(e.count) + 1);
  if (!block) return {};
  GlobalLockGuard lock(block.get());
  if (!lock || !p.file->readAt(p.order.u32(e.field), lock.get(), e.count)) return {};
  return block;
}

// Whether `length` bytes at `offset` lie inside the source: a tag is only
// ever rewritten in place, never allowed to make its source grow.
bool inside(Page& p, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t size = p.file->size();
  return offset <= size && length <= size - offset;
}

}  // namespace

Status TiffReturnTags(TTIF& object, const char* name, int page, int userData,
                      TagCallback callback) {
  if (!object.valid || !TargetExists(object, name)) return kFail;
  Page p;
  if (!openPage(object, name, page, false, p)) return p.file ? kOk : kFail;
  for (const TiffIfdEntry& e : p.entries) {
    if (callback == nullptr) break;
    if (e.count <= kInlineCount) {
      callback(e.tag, static_cast<int>(e.count & 0xFFFF), reportedValue(p, e), nullptr, userData);
    } else if (isTextTag(e.tag)) {
      GlobalMem text = textOf(p, e);
      if (!text) continue;
      GlobalLockGuard lock(text.get());
      callback(e.tag, static_cast<int>(e.count & 0xFFFF), static_cast<int>(p.order.u32(e.field)),
               static_cast<const char*>(lock.get()), userData);
    }
  }
  return kOk;
}

Status TiffReadTag(TTIF& object, const char* name, int page, int tag, short* count, int* value,
                   char** text) {
  if (count != nullptr) *count = -1;
  if (value != nullptr) *value = -1;
  Page p;
  if (!openPage(object, name, page, false, p)) return kFail;
  for (const TiffIfdEntry& e : p.entries) {
    if (e.tag != static_cast<std::uint16_t>(tag)) continue;
    if (e.count <= kInlineCount) {
      if (count != nullptr) *count = static_cast<short>(e.count);
      if (value != nullptr) *value = reportedValue(p, e);
      return kOk;
    }
    if (!isTextTag(e.tag)) continue;
    // The caller asks for the text with a non-null pointer in *text.
    if (text == nullptr || *text == nullptr) return kOk;
    GlobalMem block = textOf(p, e);
    if (!block) return kFail;
    if (count != nullptr) *count = static_cast<short>(e.count);
    if (value != nullptr) *value = static_cast<int>(p.order.u32(e.field));
    // The caller receives the block locked and frees it.
    *text = static_cast<char*>(GlobalLock(block.release()));
    return kOk;
  }
  return kFail;
}

Status TiffWriteTag(TTIF& object, const char* name, int page, int tag, int value) {
  Page p;
  if (!openPage(object, name, page, true, p)) return kFail;
  for (std::size_t i = 0; i < p.entries.size(); ++i) {
    TiffIfdEntry e = p.entries[i];
    if (e.tag != static_cast<std::uint16_t>(tag) || e.count > kInlineCount) continue;
    if (e.tag == kXResolution || e.tag == kYResolution) {
      std::uint8_t r[8];
      p.order.put32(r, static_cast<std::uint32_t>(value));
      p.order.put32(r + 4, 1);
      const std::uint32_t at = p.order.u32(e.field);
      return inside(p, at, 8) && p.file->writeAt(at, r, 8) ? kOk : kFail;
    }
    std::memset(e.field, 0, 4);
    if (p.order.big && e.type <= kShort)
      p.order.put16(e.field, static_cast<std::uint32_t>(value) & 0xFFFF);
    else
      p.order.put32(e.field, static_cast<std::uint32_t>(value));
    std::uint8_t raw[kEntryBytes];
    StoreEntry(raw, e, p.order);
    return p.file->writeAt(p.ifd + 2 + i * kEntryBytes, raw, kEntryBytes) ? kOk : kFail;
  }
  return kFail;
}

Status TiffWriteTagString(TTIF& object, const char* name, int page, int tag, const char* text) {
  Page p;
  if (!openPage(object, name, page, true, p)) return kFail;
  for (const TiffIfdEntry& e : p.entries) {
    if (e.tag != static_cast<std::uint16_t>(tag)) continue;
    if (!isTextTag(e.tag) || e.count <= kInlineCount) return kFail;
    const std::uint32_t at = p.order.u32(e.field);
    if (!inside(p, at, e.count)) return kFail;
    // Cut or padded with zeros to the stored length, which never changes.
    std::vector<char> field(e.count, 0);
    if (text != nullptr)
      std::memcpy(field.data(), text, std::min<std::size_t>(std::strlen(text), e.count));
    return p.file->writeAt(at, field.data(), e.count) ? kOk : kFail;
  }
  return kFail;
}

}  // namespace kova::tiff
