// The save engine and the tag writer.
#include "tiff/writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dib.h"
#include "core/pixel_steps.h"
#include "core/progress.h"
#include "core/replace_file.h"
#include "tiff/coders/ccitt.h"
#include "tiff/coders/lzw.h"
#include "tiff/coders/packbits.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"

namespace kova::tiff {

namespace {

constexpr char kSoftwareName[] = "Pictavon by Quorvel Tools, Inc.";
constexpr std::uint32_t kSoftwareBytes = 36;
constexpr std::size_t kFlushBytes = 32768;    // strips are written in pieces of this size
constexpr std::uint64_t kStripTarget = 8096;  // raw image bytes a strip holds
constexpr std::uint32_t kMostStrips = 200;
constexpr double kInchesPerMetre = 0.0254000508001016;
constexpr std::uint32_t kDefaultDpi = 300;
constexpr std::uint32_t kResolutionScale = 100;  // the denominator written

struct PendingEntry {
  std::uint16_t tag, type;
  std::uint32_t count;
  std::vector<std::uint8_t> data;  // the values in file order
};

class EntryList {
 public:
  explicit EntryList(ByteOrder order) : order_(order) {}
  void shorts(std::uint16_t tag, std::initializer_list<std::uint32_t> v) {
    add(tag, kShort, v.begin(), v.size());
  }
  void shortArray(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
    add(tag, kShort, v.data(), v.size());
  }
  void longs(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
    add(tag, kLong, v.data(), v.size());
  }
  void rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
    PendingEntry e{tag, kRational, 1, std::vector<std::uint8_t>(8)};
    order_.put32(e.data.data(), num);
    order_.put32(e.data.data() + 4, den);
    entries_.push_back(std::move(e));
  }
  void ascii(std::uint16_t tag, const std::string& text, std::uint32_t bytes = 0) {
    PendingEntry e{tag, kAscii, 0, std::vector<std::uint8_t>(text.begin(), text.end())};
    e.data.resize(std::max<std::size_t>(bytes, text.size() + 1), 0);
    e.count = static_cast<std::uint32_t>(e.data.size());
    entries_.push_back(std::move(e));
  }
  std::vector<PendingEntry>& entries() { return entries_; }

 private:
  void add(std::uint16_t tag, std::uint16_t type, const std::uint32_t* v, std::size_t n) {
    std::size_t size = type == kShort ? 2 : 4;
    PendingEntry e{tag, type, static_cast<std::uint32_t>(n), std::vector<std::uint8_t>(n * size)};
    for (std::size_t i = 0; i < n; ++i) {
      if (type == kShort)
        order_.put16(&e.data[i * 2], v[i]);
      else
        order_.put32(&e.data[i * 4], v[i]);
    }
    entries_.push_back(std::move(e));
  }
  ByteOrder order_;
  std::vector<PendingEntry> entries_;
};

std::uint32_t decimal(const std::string& s) {
  std::uint32_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  return v;
}

// No export sets TIFF_XRES or TIFF_YRES: the write core's option list
// leaves them out, so the DIB's own resolution is written. The save engine
// keeps the keys for the option list it reads.
std::uint32_t resolution(const OptionList& o, const char* key, LONG pixelsPerMetre) {
  std::uint32_t n;
  if (auto v = o.OptionListGet(key))
    n = decimal(*v) * kResolutionScale;
  else
    n = static_cast<std::uint32_t>(
            std::floor(std::max<LONG>(pixelsPerMetre, 0) * kInchesPerMetre + 0.5)) *
        kResolutionScale;
  return n == 0 ? kDefaultDpi * kResolutionScale : n;
}

int lightness(const RGBQUAD& c) { return 30 * c.rgbRed + 59 * c.rgbGreen + 11 * c.rgbBlue; }

std::uint32_t compressionOf(const OptionList& o, int bits) {
  if (!o.is("COMPRESS", "ON")) return kUncompressed;
  auto scheme = o.OptionListGet("TIFF_COMPRESS").value_or("");
  if (bits == 1) {
    if (scheme == "MODCCITT") return kModifiedHuffman;
    if (scheme == "GROUP3") return kGroup3;
    if (scheme == "GROUP4") return kGroup4;
    if (scheme == "LZW") return kLzw;
    return kPackBits;
  }
  return scheme == "LZW" ? kLzw : kPackBits;
}

std::uint32_t stripsWanted(const OptionList& o, std::uint64_t rowBytes, std::uint32_t height) {
  if (o.OptionListGet("TIFF_ROWSPERSTRIP")) return 0;
  if (GetPrivateProfileIntA("TIFFDLL", "STRIPSOFFSETS", 0, "FILEDATA.INI") == 1) return 1;
  std::uint64_t n = (rowBytes * height + kStripTarget - 1) / kStripTarget;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, kMostStrips));
}

// The rows of one page into strips, through one encoder.
class TiffWriterState {
 public:
  TiffWriterState(TiffFile& file, std::uint32_t compression, std::uint32_t width, bool reverseBits)
      : file_(file), bits_(buffer_), compression_(compression), reverse_(reverseBits) {
    if (compression == kLzw) lzw_ = std::make_unique<LzwEncoder>();
    if (compression == kModifiedHuffman || compression == kGroup3 || compression == kGroup4)
      ccitt_ = std::make_unique<CcittEncoder>(
          width, compression == kModifiedHuffman ? CcittEncoder::Scheme::kModifiedHuffman
                 : compression == kGroup3        ? CcittEncoder::Scheme::kGroup3
                                                 : CcittEncoder::Scheme::kGroup4);
  }

  bool startStrip() {
    offsets.push_back(static_cast<std::uint32_t>(file_.tell()));
    if (lzw_) lzw_->startStrip(bits_);
    return true;
  }
  bool row(const std::uint8_t* data, std::size_t n) {
    switch (compression_) {
      case kUncompressed: buffer_.insert(buffer_.end(), data, data + n); break;
      case kPackBits: PackBitsEncode(data, n, buffer_); break;
      case kLzw: lzw_->LzwEncode(data, n, bits_); break;
      default: ccitt_->encodeRow(data, bits_); break;
    }
    return buffer_.size() < kFlushBytes || flush();
  }
  bool endStrip(bool lastOfPage) {
    if (lzw_) lzw_->endStrip(bits_);
    if (ccitt_) ccitt_->endStrip(bits_, lastOfPage);
    if (!flush()) return false;
    counts.push_back(static_cast<std::uint32_t>(file_.tell() - offsets.back()));
    return true;
  }

  std::vector<std::uint32_t> offsets, counts;

 private:
  bool flush() {
    if (reverse_) ReverseBits(buffer_.data(), buffer_.size());
    bool ok =
        file_.write(buffer_.data(), static_cast<std::uint32_t>(buffer_.size())) == buffer_.size();
    buffer_.clear();
    return ok;
  }
  TiffFile& file_;
  std::vector<std::uint8_t> buffer_;
  BitWriter bits_;
  std::uint32_t compression_;
  bool reverse_;
  std::unique_ptr<LzwEncoder> lzw_;
  std::unique_ptr<CcittEncoder> ccitt_;
};

// The job of one save: where the page goes and how to take it back.
struct TiffWriteJob {
  // A new file is written beside its place first and takes it only when
  // complete: a failed write never costs the old pages. Declared before the
  // file, so that the file is closed before the temporary is removed.
  std::unique_ptr<FileReplacement> replacement;
  std::optional<TiffFile> file;
  ByteOrder order;
  std::uint32_t link = kFirstIfdLink;
  std::uint64_t oldSize = 0;
  bool newFile = true;
};

bool TiffBeginFile(TTIF& object, const std::string& name, bool append, std::uint32_t endLink,
                   TiffWriteJob& t) {
  bool exists = TargetExists(object, name.c_str());
  if (append && exists) {
    t.newFile = false;  // nothing of it may go, whatever fails
    t.file = TiffFile::TiffFileOpen(object, name.c_str(), TiffFile::kReadWrite);
    if (!t.file) return false;
    t.oldSize = t.file->dataEnd();
    if (t.oldSize > 0) {
      // Only a TIFF whose chain can be walked to its end takes a page.
      auto header = ReadHeader(*t.file);
      std::uint8_t version[2];
      if (!header || !t.file->readAt(2, version, 2) || header->order.u16(version) != 42)
        return false;
      t.order = header->order;
      if (endLink != 0) {
        // The caller appended the page before and knows where the chain ends.
        if (endLink + 4 > t.oldSize) return false;
        t.link = endLink;
      } else {
        IfdWalk walk(*t.file, *header);
        IfdPlace place;
        while (walk.next(place)) {
        }
        if (walk.broken()) return false;
        t.link = walk.endLink();
      }
      return t.file->seekEnd();
    }
  } else {
    const char* written = name.c_str();
    if (!object.inMemory()) {
      t.replacement = std::make_unique<FileReplacement>(written);
      if (!*t.replacement) return false;
      written = t.replacement->temporary().c_str();
    }
    t.file = TiffFile::TiffFileOpen(object, written, TiffFile::kWrite | TiffFile::kDeleteFirst);
    if (!t.file) return false;
  }
  // A new TIFF: little-endian, the first-IFD link still 0.
  const std::uint8_t header[kHeaderBytes] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  t.order = ByteOrder{};
  return t.file->truncate(0) && t.file->writeAt(0, header, kHeaderBytes);
}

// Takes a failed page back out of the target. A new file's temporary goes
// with the job.
void abandon(TiffWriteJob& t) {
  if (t.replacement == nullptr && t.file) t.file->truncate(t.newFile ? 0 : t.oldSize);
}

// The target's name and whether the page may go there: appended, into a
// new file, or over an existing one (asking the user when told to).
std::optional<std::string> TiffOpenTarget(TTIF& object, const char* name, const OptionList& o,
                                          bool append) {
  std::string n =
      name != nullptr && *name != 0 ? name : o.OptionListGet("FILENAME").value_or("junk.jnk");
  if (n.find_first_of("\\:") == std::string::npos)
    if (auto path = o.OptionListGet("PATH")) n = *path + n;
  // No export asks to be prompted: the write core always sets OVERWRITE or
  // APPEND to ON. The prompt stays for an option list that says PROMPT.
  if (!append && TargetExists(object, n.c_str()) && !o.is("OVERWRITE", "ON")) {
    auto policy =
        o.OptionListGet("OVERWRITE") ? o.OptionListGet("OVERWRITE") : o.OptionListGet("APPEND");
    if (policy != "PROMPT") return std::nullopt;
    std::string text = n + "\r\nFile exists. Do you want to overwrite it?";
    if (MessageBoxA(nullptr, text.c_str(), "File Conflict", MB_YESNO | MB_ICONQUESTION) == IDNO)
      return std::nullopt;
  }
  return n;
}

// The rows, top first, into strips; false when a write fails or the
// callback cancels.
bool TiffWriteRows(TTIF& object, const DibView& v, std::uint32_t rowsPerStrip, bool invert,
                   TiffWriterState& strips) {
  const int bits = v.bits();
  const std::uint32_t width = static_cast<std::uint32_t>(v.width());
  const std::uint32_t height = static_cast<std::uint32_t>(v.height());
  const std::uint32_t rowBytes = static_cast<std::uint32_t>((std::uint64_t(width) * bits + 7) / 8);
  std::vector<std::uint8_t> scratch(rowBytes + 4);
  // A report each time the rows written since the last one pass a 50th of
  // the bytes.
  const std::uint64_t total = std::uint64_t(v.stride()) * height;
  const ProgressSteps steps{std::int64_t(total / kTiffReports), std::int64_t(total)};
  std::uint64_t sum = 0, done = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (y % rowsPerStrip == 0) {
      if (y > 0 && !strips.endStrip(false)) return false;
      strips.startStrip();
    }
    sum += v.stride();
    if (sum > std::uint64_t(steps.step)) {
      done += sum;
      sum = 0;
      if (!object.report(steps.percent(std::int64_t(done)))) return false;
    }
    const std::uint8_t* row = v.row(static_cast<int>(height - 1 - y));
    const std::uint8_t* data = row;
    if (bits == 24) {
      SwapRedBlue(row, scratch.data(), width);
      data = scratch.data();
    } else if (invert) {
      for (std::uint32_t i = 0; i < rowBytes; ++i) scratch[i] = static_cast<std::uint8_t>(~row[i]);
      data = scratch.data();
    }
    if (!strips.row(data, rowBytes)) return false;
  }
  if (!strips.endStrip(true)) return false;

  return true;
}

// The page's entries in ascending tag order.
EntryList TiffBuildIfd(const DibView& v, const OptionList& options, ByteOrder order,
                       std::uint32_t compression, std::uint32_t rowsPerStrip, bool fillOrder2,
                       const TiffWriterState& strips) {
  const int bits = v.bits();
  const std::uint32_t width = static_cast<std::uint32_t>(v.width());
  const std::uint32_t height = static_cast<std::uint32_t>(v.height());
  EntryList e(order);
  e.longs(kNewSubfileType, {0});
  e.longs(kImageWidth, {width});
  e.longs(kImageLength, {height});
  if (bits == 24)
    e.shorts(kBitsPerSample, {8, 8, 8});
  else
    e.shorts(kBitsPerSample, {static_cast<std::uint32_t>(bits)});
  e.shorts(kCompression, {compression});
  std::uint32_t photometric = bits == 1 ? kBlackIsZero : bits == 24 ? kRgb : kPalette;
  if (compression == kModifiedHuffman || compression == kGroup3 || compression == kGroup4)
    photometric = kWhiteIsZero;
  e.shorts(kPhotometric, {photometric});
  if (fillOrder2) e.shorts(kFillOrder, {2});
  if (auto d = options.OptionListGet("TIFF_IMAGEDESCRIPTION")) e.ascii(kImageDescription, *d);
  e.longs(kStripOffsets, strips.offsets);
  e.shorts(kSamplesPerPixel, {bits == 24 ? 3u : 1u});
  if (rowsPerStrip > 0xFFFF)
    e.longs(kRowsPerStrip, {rowsPerStrip});
  else
    e.shorts(kRowsPerStrip, {rowsPerStrip});
  e.longs(kStripByteCounts, strips.counts);
  e.rational(kXResolution, resolution(options, "TIFF_XRES", v.header().biXPelsPerMeter),
             kResolutionScale);
  e.rational(kYResolution, resolution(options, "TIFF_YRES", v.header().biYPelsPerMeter),
             kResolutionScale);
  if (compression == kGroup3) e.longs(kT4Options, {4});  // fill bits before each EOL
  e.shorts(kResolutionUnit, {2});
  e.ascii(kSoftware, kSoftwareName, kSoftwareBytes);
  if (auto d = options.OptionListGet("TIFF_DATETIME")) e.ascii(kDateTime, *d);
  if (auto d = options.OptionListGet("TIFF_ARTIST")) e.ascii(kArtist, *d);
  // No export sets the host key; the engine writes it when a list has it.
  if (auto d = options.OptionListGet("TIFF_HOSTCOMPUTER")) e.ascii(kHostComputer, *d);
  if (bits == 4 || bits == 8) {
    std::size_t n = std::size_t(1) << bits;
    std::vector<std::uint32_t> map(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
      RGBQUAD c = v.color(static_cast<unsigned>(i));
      map[i] = c.rgbRed * 257u;
      map[n + i] = c.rgbGreen * 257u;
      map[2 * n + i] = c.rgbBlue * 257u;
    }
    e.shortArray(kColorMap, map);
  }
  if (auto d = options.OptionListGet("TIFF_COPYRIGHT")) e.ascii(kCopyright, *d);

  return e;
}

// The values that do not fit in their entries, then the IFD itself, and
// last the link that puts the page in the chain.
bool TiffFinishPage(TiffFile& f, const TiffWriteJob& t, EntryList& e, std::uint32_t& nextField) {
  std::vector<std::uint8_t> ifd(2 + e.entries().size() * kEntryBytes + 4, 0);
  t.order.put16(ifd.data(), static_cast<std::uint32_t>(e.entries().size()));
  std::size_t at = 2;
  for (PendingEntry& p : e.entries()) {
    TiffIfdEntry entry{p.tag, p.type, p.count, {}};
    if (p.data.size() <= 4) {
      std::memcpy(entry.field, p.data.data(), p.data.size());
    } else {
      t.order.put32(entry.field, static_cast<std::uint32_t>(f.tell()));
      if (f.write(p.data.data(), static_cast<std::uint32_t>(p.data.size())) != p.data.size())
        return false;
    }
    StoreEntry(&ifd[at], entry, t.order);
    at += kEntryBytes;
  }
  std::uint64_t ifdAt = f.tell();
  if (ifdAt > 0xFFFFFFFFu) return false;
  if (f.write(ifd.data(), static_cast<std::uint32_t>(ifd.size())) != ifd.size()) return false;
  nextField = static_cast<std::uint32_t>(ifdAt + ifd.size() - 4);
  // Last, the page joins the chain.
  std::uint8_t link[4];
  t.order.put32(link, static_cast<std::uint32_t>(ifdAt));
  if (!f.writeAt(t.link, link, 4)) return false;
  return true;
}

}  // namespace

Status TiffSaveImage(TTIF& object, const char* name, HGLOBAL dib, const OptionList& options,
                     AppendUndo* undo, std::uint32_t endLink) {
  LockedDib locked(dib);
  if (!locked || locked->compressed()) return kFail;
  const DibView& v = locked.view();
  int bits = v.bits();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return kFail;

  bool append = options.is("APPEND", "ON") || options.is("APPEND", "YES");
  auto named = TiffOpenTarget(object, name, options, append);
  if (!named) return kFail;
  const std::string& target = *named;

  TiffWriteJob t;
  if (!TiffBeginFile(object, target, append, endLink, t)) {
    abandon(t);
    return kFail;
  }
  TiffFile& f = *t.file;
  auto fail = [&] {
    abandon(t);
    return kFail;
  };
  if (f.tell() % 2 != 0) {
    const std::uint8_t zero = 0;
    if (f.write(&zero, 1) != 1) return fail();
  }

  const std::uint32_t width = static_cast<std::uint32_t>(v.width());
  const std::uint32_t height = static_cast<std::uint32_t>(v.height());
  const std::uint32_t rowBytes = static_cast<std::uint32_t>((std::uint64_t(width) * bits + 7) / 8);
  std::uint32_t compression = compressionOf(options, bits);
  std::uint32_t rowsPerStrip;
  if (auto r = options.OptionListGet("TIFF_ROWSPERSTRIP")) {
    rowsPerStrip = std::max<std::uint32_t>(1, decimal(*r));
  } else {
    std::uint32_t n = stripsWanted(options, rowBytes, height);
    rowsPerStrip = (height + n - 1) / n;
  }
  // No export sets TIFF_FILLORDER; the engine still writes reversed bits
  // (FillOrder 2) for a list that has the key.
  bool fillOrder2 = bits == 1 && options.OptionListGet("TIFF_FILLORDER").has_value();
  // A 1-bit picture is stored with 0 the darker colour (1 white for CCITT).
  bool invert = bits == 1 && lightness(v.color(0)) > lightness(v.color(1));

  TiffWriterState strips(f, compression, width, fillOrder2);
  if (!TiffWriteRows(object, v, rowsPerStrip, invert, strips)) return fail();
  EntryList e = TiffBuildIfd(v, options, t.order, compression, rowsPerStrip, fillOrder2, strips);
  std::uint32_t nextField = 0;
  if (!TiffFinishPage(f, t, e, nextField)) return fail();
  if (t.replacement != nullptr) {
    t.file.reset();
    if (!t.replacement->commit()) return kFail;
  }
  if (undo != nullptr) *undo = {t.oldSize, t.link, t.newFile, nextField};
  if (object.progress != nullptr) object.progress(100, object.userData);
  return kOk;
}

}  // namespace kova::tiff
