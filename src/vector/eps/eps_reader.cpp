// The EPS reader: finds the image's size, depth and colour model from a few
// comments and keywords of the PostScript text, and decodes the hexadecimal
// data after the last occurrence of the search word. It does not interpret
// PostScript. The text is read in bounded pieces, so that a read needs
// little beyond the picture, and the information functions read only the
// text in front of the image data.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_io.h"
#include "vector/eps/eps.h"

namespace kova::eps {

namespace {

constexpr std::size_t kMaxSearchWord = 49;
constexpr std::size_t kConvEpsKey = 9;  // "/ConvEpsX"
constexpr std::size_t kImageDataSkip = 12;
constexpr std::size_t kDeviceRgbKey = 10;
constexpr std::size_t kPaletteKey = 4;  // " <" CR LF

// The text is read in pieces of this size; a key's value is read from the
// bytes that follow its start, at most this many.
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kLookahead = 512;

// The keys whose first occurrence counts.
enum Key { kLevel2, kCmyk, kConvX, kConvY, kImageData, kHexFilter, kDeviceRgb, kIndexed, kPalette };
constexpr std::array<std::string_view, 9> kKeys = {
    "%%LanguageLevel: 2", "%%Extensions: CMYK", "/ConvEpsX", "/ConvEpsY", "%ImageData:",
    "/ASCIIHexDecode",    "/DeviceRGB",         "/Indexed",  " <\r\n"};
constexpr std::string_view kLzwFilter = "/LZWDecode";
constexpr std::string_view kColorImage = "colorimage";

bool isSpace(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// 0-15 for a hex digit, -1 for anything else.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class Filter { None, Hex, Lzw };

}  // namespace

// The PostScript text from `start` of the source, `length` bytes long or up
// to its first zero byte, whichever comes first (the text is searched as a
// zero-ended text). Holds one piece and what a caller keeps of the last.
class TEPS::TextReader {
 public:
  // Takes the open source over: it is closed with the reader.
  TextReader(TEPS& eps, HANDLE h, std::int64_t start, std::int64_t length)
      : eps_(eps), h_(h), start_(start), length_(length), buffer_(kPiece + kLookahead) {}
  ~TextReader() { eps_.Close(h_); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next bytes come from `offset` of the text.
  void seek(std::int64_t offset) {
    next_ = std::min(offset, length_);
    base_ = next_;
    begin_ = end_ = buffer_.data();
    ended_ = false;
  }
  // Keeps the bytes from `keep` on and appends the next piece; false when
  // nothing more came (the end of the text is in the buffer).
  bool more(const char*& keep) {
    if (ended_) return false;
    std::size_t kept = static_cast<std::size_t>(end_ - keep);
    base_ += keep - begin_;
    std::memmove(buffer_.data(), keep, kept);
    keep = begin_ = buffer_.data();
    end_ = begin_ + kept;
    std::size_t room = buffer_.size() - kept;
    std::int64_t left = length_ - next_;
    std::uint32_t want =
        static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(room), left));
    std::uint32_t got = 0;
    if (want > 0 && eps_.Seek(h_, start_ + next_, FILE_BEGIN) >= 0)
      got = eps_.Read(h_, buffer_.data() + kept, want);
    if (const void* zero = std::memchr(buffer_.data() + kept, 0, got)) {
      got = static_cast<std::uint32_t>(static_cast<const char*>(zero) - (buffer_.data() + kept));
      ended_ = true;
    }
    if (got < want || next_ + got >= length_) ended_ = true;
    next_ += got;
    end_ += got;
    if (ended_) length_ = next_;  // where the text really ends
    return got > 0;
  }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  bool ended() const { return ended_; }
  std::int64_t offsetOf(const char* p) const { return base_ + (p - begin_); }
  // The text's length, once its end was met.
  std::int64_t length() const { return length_; }

 private:
  TEPS& eps_;
  HANDLE h_;
  std::int64_t start_, length_;
  std::vector<char> buffer_;
  std::int64_t next_ = 0;  // offset of the byte after the buffer's last
  std::int64_t base_ = 0;  // offset of begin_
  char* begin_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
};

// Reads hex pairs from the text, passing over white space between any two
// digits; false when a non-digit or the end comes first.
class TEPS::HexCursor {
 public:
  HexCursor(TextReader& text, std::int64_t offset) : text_(text) {
    text_.seek(offset);
    p_ = text_.begin();
  }
  bool byte(std::uint8_t& out) {
    int hi = digit(), lo = hi < 0 ? -1 : digit();
    if (lo < 0) return false;
    out = static_cast<std::uint8_t>(hi << 4 | lo);
    return true;
  }

 private:
  int digit() {
    for (;;) {
      if (p_ == text_.end()) {
        if (!text_.more(p_)) return -1;
      }
      if (!isSpace(*p_)) break;
      ++p_;
    }
    int v = hexValue(*p_);
    if (v >= 0) ++p_;
    return v;
  }
  TextReader& text_;
  const char* p_;
};

struct TEPS::Scan {
  // The first place of each key (-1 when absent) and the text after it.
  std::array<std::int64_t, kKeys.size()> at;
  std::array<std::string, kKeys.size()> value;
  // The last place of the search word, the first of "colorimage", and
  // the filter named last before each.
  std::int64_t lastWord = -1, colorImage = -1;
  Filter filterAtWord = Filter::None, filterAtColorImage = Filter::None;
  std::int64_t textLength = 0;  // known after a whole pass

  Scan() { at.fill(-1); }
  bool has(Key k) const { return at[k] >= 0; }
  const char* after(Key k, std::size_t skip) const {
    return value[k].size() > skip ? value[k].c_str() + skip : "";
  }
};

namespace {

// The search word that a "%ImageData:" comment names, without one leading
// and one trailing double quote; empty when the comment gives none.
struct ImageData {
  int width = 0, height = 0;
  std::string word;
  bool found = false;
};
ImageData ReadImageData(const char* text) {
  ImageData d;
  int skip[5];
  char word[kMaxSearchWord + 1] = {};
  if (std::sscanf(text, "%d %d %d %d %d %d %d %49s", &d.width, &d.height, &skip[0], &skip[1],
                  &skip[2], &skip[3], &skip[4], word) != 8)
    return d;
  std::string_view wv(word);
  if (!wv.empty() && wv.front() == '"') wv.remove_prefix(1);
  if (!wv.empty() && wv.back() == '"') wv.remove_suffix(1);
  d.word = std::string(wv);
  d.found = true;
  return d;
}

// True when the data begin after the word that ends at `p`: the word ends
// its line, and the next line starts with a hex digit or a byte that is no
// text (the coded data). `end` bounds what may be looked at.
bool DataFollow(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || (*p != '\r' && *p != '\n')) return false;
  while (p < end && (*p == '\r' || *p == '\n')) ++p;
  if (p == end) return false;
  auto c = static_cast<unsigned char>(*p);
  return hexValue(*p) >= 0 || c >= 0x80 || (c < 0x20 && !isSpace(*p));
}

}  // namespace

// The header pass ends at a search word after which the data begin.
void TEPS::ScanText(TextReader& text, const std::string& word, bool header, Scan& scan) {
  struct Event {
    std::int64_t at;
    int kind;  // 0 hex filter, 1 LZW filter, 2 search word, 3 colorimage
    bool dataFollow;
  };
  std::vector<Event> events;
  Filter last = Filter::None;
  std::string imageWord;  // the word of a "%ImageData:" comment, once seen
  std::int64_t stop = -1;
  text.seek(0);
  const char* from = text.begin();
  while (stop < 0 && !text.ended()) {
    text.more(from);
    const char* end = text.end();
    // Occurrences starting before `limit` are taken now: their lookahead is
    // in the buffer. The rest wait for the next piece.
    const char* limit = text.ended() ? end : end - kLookahead;
    if (limit <= from) continue;
    std::string_view hay(from, static_cast<std::size_t>(end - from));
    std::size_t lim = static_cast<std::size_t>(limit - from);
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      if (scan.at[k] >= 0) continue;
      std::size_t pos = hay.find(kKeys[k]);
      if (pos >= lim) continue;
      scan.at[k] = text.offsetOf(from + pos);
      scan.value[k] = std::string(hay.substr(pos, kLookahead));
      if (k == kImageData) imageWord = ReadImageData(scan.after(kImageData, kImageDataSkip)).word;
    }
    events.clear();
    auto collect = [&](std::string_view what, int kind, bool first) {
      if (what.empty()) return;
      for (std::size_t pos = hay.find(what); pos < lim; pos = hay.find(what, pos + 1)) {
        const char* p = from + pos;
        events.push_back({text.offsetOf(p), kind, header && DataFollow(p + what.size(), end)});
        if (first) break;
      }
    };
    collect(kKeys[kHexFilter], 0, false);
    collect(kLzwFilter, 1, false);
    collect(word, 2, false);
    if (scan.colorImage < 0) collect(kColorImage, 3, true);
    if (header && !imageWord.empty() && imageWord != word) collect(imageWord, 2, false);
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    for (const Event& e : events) {
      if (e.kind == 0) last = Filter::Hex;
      if (e.kind == 1) last = Filter::Lzw;
      if (e.kind == 2) scan.lastWord = e.at, scan.filterAtWord = last;
      if (e.kind == 3 && scan.colorImage < 0)
        scan.colorImage = e.at, scan.filterAtColorImage = last;
      if (e.dataFollow && e.kind >= 2) {
        stop = e.at;
        break;
      }
    }
    from = limit;
  }
  // What lies beyond the data's start is no header.
  if (stop >= 0)
    for (std::size_t k = 0; k < kKeys.size(); ++k)
      if (scan.at[k] > stop) scan.at[k] = -1, scan.value[k].clear();
  scan.textLength = text.length();
}

TEPS::Analysis TEPS::OpenText(const char* name, bool messages, HANDLE& h, std::int64_t& start,
                              std::int64_t& length) {
  auto say = [&](const char* text) {
    if (messages) Message(text);
  };
  h = Open(name, 0);
  if (h == nullptr) {
    say("EPS-File does not exist!");
    return Analysis::NotEps;
  }
  auto fail = [&](Analysis a) {
    Close(h);
    h = nullptr;
    return a;
  };
  std::uint8_t head[kDosHeader];
  if (Read(h, head, 4) < 4) return fail(Analysis::NotEps);
  std::int64_t total = Seek(h, 0, FILE_END);
  if (le32(head) == kDosMagic) {
    if (Seek(h, 0, FILE_BEGIN) != 0 || Read(h, head, kDosHeader) < kDosHeader) {
      say("Failed to read EPS header!");
      return fail(Analysis::Unreadable);
    }
    std::uint32_t offset = le32(head + 4);
    std::uint32_t psLength = le32(head + 8);
    if (psLength == 0xFFFFFFFF) {
      say("EPS file is empty!");
      return fail(Analysis::Unreadable);
    }
    // The PostScript section must lie inside the data.
    if (total < 0 || offset > std::uint64_t(total) || psLength > std::uint64_t(total) - offset) {
      say("Failed to read EPS data!");
      return fail(Analysis::Unreadable);
    }
    start = offset;
    length = psLength;
  } else if (head[0] == '%' && head[1] == '!') {
    if (total < 0) {
      say("EPS file is empty!");
      return fail(Analysis::Unreadable);
    }
    start = 0;
    length = total;
  } else {
    say("Cannot determine EPS data type!");
    return fail(Analysis::NotEps);
  }
  return Analysis::Ok;
}

bool TEPS::FindSize(const Scan& scan, Layout& l, bool screenFallback) {
  auto number = [&](Key k) -> long {
    return scan.has(k) ? std::strtol(scan.after(k, kConvEpsKey), nullptr, 10) : 0;
  };
  long width = number(kConvX);
  long height = number(kConvY);
  if ((width == 0 || height == 0) && scan.has(kImageData)) {
    ImageData d = ReadImageData(scan.after(kImageData, kImageDataSkip));
    if (d.found) {
      if (!d.word.empty()) searchToken_ = d.word;
      width = d.width;
      height = d.height;
    }
  }
  if ((width == 0 || height == 0) && screenFallback) {
    WindowDC screen(nullptr);
    if (screen) {
      if (width == 0) width = GetDeviceCaps(screen.get(), HORZRES);
      if (height == 0) height = GetDeviceCaps(screen.get(), VERTRES);
    }
  }
  // A negative size is no size: there is no picture to make of it.
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return false;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);
  return true;
}

TEPS::Analysis TEPS::FindDepth(const Scan& scan, Layout& l) const {
  if (scan.has(kLevel2)) {
    if (!scan.has(kHexFilter)) return Analysis::Lzw;
    if (scan.has(kIndexed)) {
      long top = scan.has(kDeviceRgb)
                     ? std::strtol(scan.after(kDeviceRgb, kDeviceRgbKey), nullptr, 10)
                     : 0;
      l.indexed = true;
      l.bits = top == 255 ? 8 : top == 15 ? 4 : 1;
    } else {
      l.rgb = scan.has(kDeviceRgb);
      l.bits = l.rgb ? 24 : 8;
    }
  } else {
    l.rgb = scan.has(kCmyk);
    l.bits = l.rgb ? 24 : 8;
  }
  return Analysis::Ok;
}

bool TEPS::ReadPalette(TextReader& text, const Scan& scan, const Layout& l, const DibView& dib) {
  RGBQUAD* table = dib.colors().data();
  if (!l.indexed) {
    if (l.bits == 8)
      for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return true;
  }
  if (!scan.has(kPalette)) return false;
  HexCursor hex(text, scan.at[kPalette] + std::int64_t(kPaletteKey));
  for (int i = 0; i < (1 << l.bits); ++i) {
    std::uint8_t r, g, b;
    if (!hex.byte(r) || !hex.byte(g) || !hex.byte(b)) return false;
    table[i] = RGBQUAD{b, g, r, 0};
  }
  return true;
}

std::int64_t TEPS::RowBytes(const Layout& l) {
  std::int64_t w = l.width;
  return l.rgb ? w * 3 : l.indexed ? (w * l.bits + 7) / 8 : w;
}

std::int64_t TEPS::FindData(const Scan& scan, const Layout& l) const {
  std::int64_t data = -1;
  if (scan.lastWord >= 0)
    data = scan.lastWord + std::int64_t(searchToken_.size());
  else if (scan.colorImage >= 0 && l.rgb && !l.indexed)
    data = scan.colorImage + std::int64_t(kColorImage.size());
  if (data < 0) return -1;
  // Two digits for every byte must still be there.
  std::int64_t left = scan.textLength - data;
  if (std::uint64_t(RowBytes(l)) * std::uint64_t(l.height) * 2 >
      std::uint64_t(std::max<std::int64_t>(left, 0)))
    return -1;
  return data;
}

bool TEPS::LzwData(const Scan& scan, const Layout& l) {
  Filter f = scan.lastWord >= 0    ? scan.filterAtWord
             : l.rgb && !l.indexed ? scan.filterAtColorImage
                                   : Filter::None;
  return f == Filter::Lzw;
}

bool TEPS::DecodeHexData(TextReader& text, std::int64_t data, const Layout& l, const DibView& dib) {
  std::int64_t rowBytes = RowBytes(l);
  HexCursor hex(text, data);
  // A report after every step rows; a picture of fewer rows than reports
  // has none before the end.
  RowProgress rowProgress(progress_, EveryNth(l.height, kCoarseReports, 1, 0));
  for (int y = 0; y < l.height; ++y) {
    std::uint8_t* row = dib.storedRow(y);
    if (l.rgb) {
      for (int x = 0; x < l.width; ++x) {
        std::uint8_t r, g, b;
        if (!hex.byte(r) || !hex.byte(g) || !hex.byte(b)) return false;
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
      }
    } else {
      for (std::int64_t x = 0; x < rowBytes; ++x)
        if (!hex.byte(row[x])) return false;
    }
    if (!rowProgress.at(y + 1, y)) return false;
  }
  progress_.report(100);
  return true;
}

GlobalMem TEPS::ReadEPS(const char* name) {
  HANDLE h = nullptr;
  std::int64_t start = 0, length = 0;
  if (OpenText(name, true, h, start, length) != Analysis::Ok) return {};
  TextReader text(*this, h, start, length);
  Scan scan;
  ScanText(text, searchToken_, false, scan);
  Layout l;
  std::string word = searchToken_;
  if (!FindSize(scan, l, true)) {
    Message("Failure to aquire image dimensions!");
    return {};
  }
  // A word from "%ImageData:" is looked for anew.
  if (searchToken_ != word) {
    Scan again;
    ScanText(text, searchToken_, false, again);
    scan.lastWord = again.lastWord;
    scan.filterAtWord = again.filterAtWord;
  }
  // LZW data cannot be read: a level-2 text without the hex filter, or
  // data that the LZW filter decodes.
  if (FindDepth(scan, l) == Analysis::Lzw || LzwData(scan, l)) {
    Message("Cannot interpret LZW encoded data!");
    return {};
  }
  // Data too short for the size fail as their decoding would, before a
  // picture of that size is made.
  std::int64_t data = FindData(scan, l);
  if (data < 0) {
    Message("Failure to decode EPS data!");
    return {};
  }
  GlobalMem dib = AllocDib(l.width, l.height, l.bits, l.bits == 24 ? 0 : 1 << l.bits);
  if (!dib) {
    Message("Could not allocate space for new DIB!");
    return {};
  }
  bool ok;
  {
    WaitCursor wait;
    LockedDib view(dib.get());
    ok = static_cast<bool>(view);
    if (ok) {
      BITMAPINFOHEADER& hd = view->header();
      hd.biXPelsPerMeter = hd.biYPelsPerMeter = kDefaultResolution;
      hd.biSizeImage = static_cast<DWORD>(view->stride() * l.height);
      ok = ReadPalette(text, scan, l, view.view()) && DecodeHexData(text, data, l, view.view());
    }
  }
  if (!ok) {
    Message("Failure to decode EPS data!");
    return {};
  }
  return dib;
}

short TEPS::GetInfo(const char* name, short* width, short* height, short* bits, short* colours,
                    short* reserved) {
  short* outs[] = {width, height, bits, colours, reserved};
  for (short* o : outs)
    if (o == nullptr) return -1;
  for (short* o : outs) *o = -1;
  HANDLE h = nullptr;
  std::int64_t start = 0, length = 0;
  Analysis a = OpenText(name, false, h, start, length);
  if (a == Analysis::NotEps) return -1;
  if (a != Analysis::Ok) return 0;
  Scan scan;
  {
    TextReader text(*this, h, start, length);
    ScanText(text, searchToken_, true, scan);
  }
  Layout l;
  if (!FindSize(scan, l, false) || FindDepth(scan, l) != Analysis::Ok) return 0;
  *bits = static_cast<short>(l.bits);
  *colours = static_cast<short>(l.bits == 24 ? 0 : 1 << l.bits);
  *reserved = 0;
  // The size is told in 16 bits: a larger one would come out wrong. Such a
  // picture is still told apart as EPS by its depth.
  if (l.width > SHRT_MAX || l.height > SHRT_MAX) return 0;
  *width = static_cast<short>(l.width);
  *height = static_cast<short>(l.height);
  return 1;
}

}  // namespace kova::eps
