// Page operations: the page order of a multi-page TIFF is changed in place
// by rewriting only the 4-byte links of the IFD chain; deleting marks an
// IFD; nothing is written before every position is known.
#include <string>
#include <vector>

#include "tiff/cores.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"

namespace kova::tiff {

namespace {

// The file opened for changing, its header, and its counted pages.
struct Chain {
  std::optional<TiffFile> file;
  TiffHeader header;
  std::vector<IfdPlace> pages;
};

// Walks until `wanted` pages are known (all when -1). False for a missing
// file, no TIFF, or an IFD walked that does not begin with NewSubfileType.
bool openChain(TTIF& object, const char* name, int wanted, Chain& c) {
  if (!TargetExists(object, name)) return false;
  c.file = TiffFile::TiffFileOpen(object, name, TiffFile::kReadWrite);
  if (!c.file) return false;
  auto header = ReadHeader(*c.file);
  if (!header) return false;
  c.header = *header;
  IfdWalk walk(*c.file, c.header);
  IfdPlace place;
  while ((wanted < 0 || int(c.pages.size()) < wanted) && walk.next(place)) {
    if (!place.leadsWithSubfileType()) return false;
    if (!place.deleted) c.pages.push_back(place);
  }
  return true;
}

bool readLink(Chain& c, std::uint32_t at, std::uint32_t& value) {
  std::uint8_t b[4];
  if (!c.file->readAt(at, b, 4)) return false;
  value = c.header.order.u32(b);
  return true;
}

bool writeLink(Chain& c, std::uint32_t at, std::uint32_t value) {
  std::uint8_t b[4];
  c.header.order.put32(b, value);
  return c.file->writeAt(at, b, 4);
}

}  // namespace

Status TiffSwapPages(TTIF& object, const char* name, int a, int b) {
  if (a == b || a < 0 || b < 0 || !object.valid) return kFail;
  int lo = std::min(a, b), hi = std::max(a, b);
  Chain c;
  if (!openChain(object, name, hi + 1, c) || int(c.pages.size()) <= hi) return kFail;
  const IfdPlace L = c.pages[lo], H = c.pages[hi];
  // Links first, then the next fields, each read after the writes before it:
  // so neighbouring pages are exchanged correctly too.
  std::uint32_t nextL = 0, nextH = 0;
  bool ok = writeLink(c, L.link, H.offset) && writeLink(c, H.link, L.offset) &&
            readLink(c, L.nextField, nextL) && readLink(c, H.nextField, nextH) &&
            writeLink(c, L.nextField, nextH) && writeLink(c, H.nextField, nextL);
  return ok ? kOk : kFail;
}

Status TiffMovePage(TTIF& object, const char* name, int to, int from, LinkJournal* journal) {
  if (to == from || to < 0 || from < 0 || !object.valid) return kFail;
  Chain c;
  if (!openChain(object, name, std::max(to, from) + 1, c) ||
      int(c.pages.size()) <= std::max(to, from))
    return kFail;
  const IfdPlace T = c.pages[to], F = c.pages[from];
  if (T.link == F.nextField) return kOk;  // already in front of it
  std::uint32_t toValue = 0, fromNext = 0, fromValue = 0;
  if (!readLink(c, T.link, toValue) || !readLink(c, F.nextField, fromNext) ||
      !readLink(c, F.link, fromValue))
    return kFail;
  if (journal != nullptr)
    *journal = {{F.link, fromValue}, {F.nextField, fromNext}, {T.link, toValue}};
  bool ok = writeLink(c, T.link, F.offset) && writeLink(c, F.nextField, toValue) &&
            writeLink(c, F.link, fromNext);
  return ok ? kOk : kFail;
}

Status TiffDeletePage(TTIF& object, const char* name, int page) {
  if (page < 0 || !object.valid) return kFail;
  Chain c;
  if (!openChain(object, name, page + 1, c) || int(c.pages.size()) <= page) return kFail;
  TiffIfdEntry mark{kNewSubfileType, kLong, 1, {}};
  c.header.order.put32(mark.field, 1);
  std::uint8_t raw[kEntryBytes];
  StoreEntry(raw, mark, c.header.order);
  return c.file->writeAt(c.pages[page].offset + 2, raw, kEntryBytes) ? kOk : kFail;
}

Status TiffRestoreLinks(TTIF& object, const char* name, const LinkJournal& journal) {
  Chain c;
  if (!openChain(object, name, 0, c)) return kFail;
  bool ok = true;
  for (const auto& [at, value] : journal) ok = writeLink(c, at, value) && ok;
  return ok ? kOk : kFail;
}

Status TiffCountPages(TTIF& object, const char* name, int& pages, int& deleted) {
  pages = deleted = 0;
  if (!TargetExists(object, name)) return kFail;
  auto f = TiffFile::TiffFileOpen(object, name, TiffFile::kRead);
  if (!f) return kFail;
  auto header = ReadHeader(*f);
  if (!header) return kFail;
  PageCount count = TiffCountPages(*f, *header);
  if (count.broken) return kFail;
  pages = count.pages;
  deleted = count.deleted;
  return kOk;
}

}  // namespace kova::tiff
