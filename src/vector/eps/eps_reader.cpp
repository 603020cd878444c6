// The EPS reader: loads the PostScript text, finds the image's size, depth
// and colour model from a few comments and keywords, and decodes the
// hexadecimal data after the last occurrence of the search word. It does
// not interpret PostScript.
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

bool isSpace(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// 0-15 for a hex digit, -1 for anything else.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads hex pairs from a zero-ended text, passing over white space between
// any two digits; false when a non-digit comes first.
class HexCursor {
 public:
  explicit HexCursor(const char* p) : p_(p) {}
  bool byte(std::uint8_t& out) {
    int hi = digit(), lo = hi < 0 ? -1 : digit();
    if (lo < 0) return false;
    out = static_cast<std::uint8_t>(hi << 4 | lo);
    return true;
  }
  const char* where() const { return p_; }

 private:
  int digit() {
    while (isSpace(*p_)) ++p_;
    int v = hexValue(*p_);
    if (v >= 0) ++p_;
    return v;
  }
  const char* p_;
};

}  // namespace

TEPS::Analysis TEPS::LoadText(const char* name, bool messages) {
  auto say = [&](const char* text) {
    if (messages) Message(text);
  };
  HANDLE h = Open(name, 0);
  if (h == nullptr) {
    say("EPS-File does not exist!");
    return Analysis::NotEps;
  }
  struct Closer {
    TEPS* t;
    HANDLE h;
    ~Closer() { t->Close(h); }
  } closer{this, h};
  std::uint8_t head[kDosHeader];
  if (Read(h, head, 4) < 4) return Analysis::NotEps;
  std::int64_t total = Seek(h, 0, FILE_END);
  std::uint64_t length = 0;
  if (le32(head) == kDosMagic) {
    if (Seek(h, 0, FILE_BEGIN) != 0 || Read(h, head, kDosHeader) < kDosHeader) {
      say("Failed to read EPS header!");
      return Analysis::Unreadable;
    }
    std::uint32_t offset = le32(head + 4);
    std::uint32_t psLength = le32(head + 8);
    if (psLength == 0xFFFFFFFF) {
      say("EPS file is empty!");
      return Analysis::Unreadable;
    }
    // The PostScript section must lie inside the data.
    if (total < 0 || offset > std::uint64_t(total) || psLength > std::uint64_t(total) - offset ||
        Seek(h, offset, FILE_BEGIN) < 0) {
      say("Failed to read EPS data!");
      return Analysis::Unreadable;
    }
    length = psLength;
  } else if (head[0] == '%' && head[1] == '!') {
    if (total < 0 || Seek(h, 0, FILE_BEGIN) != 0) {
      say("EPS file is empty!");
      return Analysis::Unreadable;
    }
    length = static_cast<std::uint64_t>(total);
  } else {
    say("Cannot determine EPS data type!");
    return Analysis::NotEps;
  }
  if (length >= 0x7FFFFFFF) {
    say("Could not allocate EPS memory buffer!");
    return Analysis::Unreadable;
  }
  try {
    text_.assign(static_cast<std::size_t>(length) + 1, 0);
  } catch (const std::bad_alloc&) {
    say("Could not allocate EPS memory buffer!");
    return Analysis::Unreadable;
  }
  if (Read(h, text_.data(), static_cast<std::uint32_t>(length)) != length) {
    say("Failed to read EPS data!");
    text_.clear();
    return Analysis::Unreadable;
  }
  return Analysis::Ok;
}

bool TEPS::FindSize(Layout& l, bool screenFallback) {
  const char* t = text_.data();
  auto number = [&](const char* key) -> long {
    const char* at = std::strstr(t, key);
    return at == nullptr ? 0 : std::strtol(at + kConvEpsKey, nullptr, 10);
  };
  long width = number("/ConvEpsX");
  long height = number("/ConvEpsY");
  if (width == 0 || height == 0) {
    if (const char* at = std::strstr(t, "%ImageData:")) {
      int w = 0, h = 0, skip[5];
      char word[kMaxSearchWord + 1] = {};
      std::size_t room = std::strlen(at);
      if (room > kImageDataSkip &&
          std::sscanf(at + kImageDataSkip, "%d %d %d %d %d %d %d %49s", &w, &h, &skip[0], &skip[1],
                      &skip[2], &skip[3], &skip[4], word) == 8) {
        std::string_view wv(word);
        if (!wv.empty() && wv.front() == '"') wv.remove_prefix(1);
        if (!wv.empty() && wv.back() == '"') wv.remove_suffix(1);
        if (!wv.empty()) searchToken_ = std::string(wv);
        width = w;
        height = h;
      }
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

TEPS::Analysis TEPS::FindDepth(Layout& l) {
  const char* t = text_.data();
  bool level2 = std::strstr(t, "%%LanguageLevel: 2") != nullptr;
  bool cmyk = std::strstr(t, "%%Extensions: CMYK") != nullptr;
  // LZW data cannot be read, whatever the level says.
  if (std::strstr(t, "/LZWDecode") != nullptr) return Analysis::Lzw;
  if (level2) {
    if (std::strstr(t, "/ASCIIHexDecode") == nullptr) return Analysis::Lzw;
    const char* rgb = std::strstr(t, "/DeviceRGB");
    if (std::strstr(t, "/Indexed") != nullptr) {
      long top = rgb ? std::strtol(rgb + kDeviceRgbKey, nullptr, 10) : 0;
      l.indexed = true;
      l.bits = top == 255 ? 8 : top == 15 ? 4 : 1;
    } else {
      l.rgb = rgb != nullptr;
      l.bits = l.rgb ? 24 : 8;
    }
  } else {
    l.rgb = cmyk;
    l.bits = cmyk ? 24 : 8;
  }
  return Analysis::Ok;
}

bool TEPS::ReadPalette(const Layout& l, const DibView& dib) {
  RGBQUAD* table = dib.colors().data();
  if (!l.indexed) {
    if (l.bits == 8)
      for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return true;
  }
  const char* at = std::strstr(text_.data(), " <\r\n");
  if (at == nullptr) return false;
  HexCursor hex(at + 4);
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

const char* TEPS::FindData(const Layout& l) const {
  const char* t = text_.data();
  const char* found = nullptr;
  for (const char* p = std::strstr(t, searchToken_.c_str()); p != nullptr;
       p = std::strstr(p + 1, searchToken_.c_str()))
    found = p;
  std::size_t skip = searchToken_.size();
  if (found == nullptr && l.rgb && !l.indexed) {
    found = std::strstr(t, "colorimage");
    skip = std::strlen("colorimage");
  }
  if (found == nullptr) return nullptr;
  const char* data = found + skip;
  // Two digits for every byte must still be there.
  std::size_t left = text_.size() - 1 - static_cast<std::size_t>(data - t);
  if (std::uint64_t(RowBytes(l)) * std::uint64_t(l.height) * 2 > left) return nullptr;
  return data;
}

bool TEPS::DecodeHexData(const Layout& l, const DibView& dib) {
  const char* data = FindData(l);
  if (data == nullptr) return false;
  std::int64_t rowBytes = RowBytes(l);
  HexCursor hex(data);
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
  if (LoadText(name, true) != Analysis::Ok) return {};
  Layout l;
  if (!FindSize(l, true)) {
    Message("Failure to aquire image dimensions!");
    return {};
  }
  if (FindDepth(l) == Analysis::Lzw) {
    Message("Cannot interpret LZW encoded data!");
    return {};
  }
  // Data too short for the size fail as their decoding would, before a
  // picture of that size is made.
  if (FindData(l) == nullptr) {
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
      BITMAPINFOHEADER& h = view->header();
      h.biXPelsPerMeter = h.biYPelsPerMeter = kDefaultResolution;
      h.biSizeImage = static_cast<DWORD>(view->stride() * l.height);
      ok = ReadPalette(l, view.view()) && DecodeHexData(l, view.view());
    }
  }
  text_.clear();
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
  Analysis a = LoadText(name, false);
  if (a == Analysis::NotEps) return -1;
  if (a != Analysis::Ok) return 0;
  Layout l;
  bool sized = FindSize(l, false);
  bool depth = sized && FindDepth(l) == Analysis::Ok;
  text_.clear();
  // The size is told in 16 bits: a larger one would come out wrong.
  if (!depth || l.width > SHRT_MAX || l.height > SHRT_MAX) return 0;
  *width = static_cast<short>(l.width);
  *height = static_cast<short>(l.height);
  *bits = static_cast<short>(l.bits);
  *colours = static_cast<short>(l.bits == 24 ? 0 : 1 << l.bits);
  *reserved = 0;
  return 1;
}

}  // namespace kova::eps
