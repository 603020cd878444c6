// Photo CD decoding. Each pair of luma rows shares one line of each chroma
// component at half width; chroma is widened between samples and between
// this pair and the next, then each pixel goes from PhotoYCC to RGB.
#include "codecs/pcd/pcd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/dib.h"

namespace kova {

namespace {

constexpr std::size_t kSignatureAt = 2048;
constexpr char kSignature[] = "PCD_IPI";
constexpr std::size_t kAttributeAt = 194635;  // low 2 bits: the orientation
constexpr int kOrientationMask = 3;
constexpr char kCaption[] = "MIRLAX.DLL";

struct Resolution {
  int width;
  int height;
  std::size_t offset;
};
constexpr Resolution kResolutions[] = {{192, 128, 0x2000}, {384, 256, 0xB800}, {768, 512, 0x30000}};

// The conversion's terms, one table per product, so that every pixel costs
// lookups and the same double additions the formula makes.
struct YccTables {
  std::array<double, 256> luma{}, redC2{}, greenC2{}, greenC1{}, blueC1{};
  YccTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = 1.3584 * v;
      redC2[v] = 1.8215 * (v - 137);
      greenC2[v] = 0.9271435 * (v - 137);
      greenC1[v] = 0.4302726 * (v - 156);
      blueC1[v] = 2.2179 * (v - 156);
    }
  }
};
const YccTables kYcc;

// Truncated toward zero, then clamped to a byte.
inline std::uint8_t toByte(double v) {
  int i = static_cast<int>(v);
  return static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// A half-width chroma line widened to full width for the first row of a
// pair (between samples) and for the second (also toward the next pair).
// `c` and `next` hold width / 2 + 1 samples, the last one repeated.
void widenChroma(const std::uint8_t* c, const std::uint8_t* next, int width, std::uint8_t* row0,
                 std::uint8_t* row1) {
  for (int x = 0; x < width; x += 2) {
    int i = x / 2;
    row0[x] = c[i];
    row1[x] = static_cast<std::uint8_t>((c[i] + next[i]) / 2);
    if (x + 1 < width) {
      row0[x + 1] = static_cast<std::uint8_t>((c[i] + c[i + 1]) / 2);
      row1[x + 1] = static_cast<std::uint8_t>((c[i] + c[i + 1] + next[i] + next[i + 1]) / 4);
    }
  }
}

// One row of luma and widened chroma into BGR pixels `step` bytes apart.
void convertRow(const std::uint8_t* y, const std::uint8_t* c1, const std::uint8_t* c2, int width,
                std::uint8_t* out, std::size_t step) {
  for (int x = 0; x < width; ++x, out += step) {
    double luma = kYcc.luma[y[x]];
    out[0] = toByte(luma + kYcc.blueC1[c1[x]]);
    out[1] = toByte(luma - kYcc.greenC2[c2[x]] - kYcc.greenC1[c1[x]]);
    out[2] = toByte(luma + kYcc.redC2[c2[x]]);
  }
}

}  // namespace

bool IsPhotoCd(Bytes data) {
  return data.size() >= kSignatureAt + sizeof kSignature - 1 &&
         std::memcmp(data.data() + kSignatureAt, kSignature, sizeof kSignature - 1) == 0;
}

void TPCD::message(const char* text) const {
  if (show_ != 0) MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

GlobalMem TPCD::LoadImage(Bytes data, int resolution) {
  if (!IsPhotoCd(data)) {
    message("Not a valid PCD file!");
    return {};
  }
  if (data.size() <= kAttributeAt) {
    message("Error while reading PCD file!");
    return {};
  }
  if (resolution < 0 || resolution > 2) {
    message("Unknown image format!");
    return {};
  }
  const Resolution& res = kResolutions[resolution];
  bool portrait = (data[kAttributeAt] & kOrientationMask) != 0;
  int width = portrait ? res.height : res.width;
  int height = portrait ? res.width : res.height;
  GlobalMem dib = AllocDib(width, height, 24, 0);
  LockedDib locked(dib.get());
  if (!locked) {
    message("Not enough memory for DIB !");
    return {};
  }
  BITMAPINFOHEADER& info = locked->header();
  info.biSizeImage = static_cast<DWORD>(locked->stride() * height);
  info.biXPelsPerMeter = info.biYPelsPerMeter = kDefaultResolution;
  if (!Decode(data, res.offset, res.width, res.height, portrait, locked.view())) {
    message("Error while decoding PCD!");
    return {};
  }
  return dib;
}

bool TPCD::Decode(Bytes data, std::size_t offset, int w, int h, bool portrait, const DibView& dib) {
  std::size_t pairBytes = std::size_t(3) * w;
  int half = w / 2;
  int pairs = h / 2;
  std::vector<std::uint8_t> buffer(std::size_t(4) * (half + 1) + std::size_t(4) * w);
  std::uint8_t* c1 = buffer.data();
  std::uint8_t* c2 = c1 + half + 1;
  std::uint8_t* c1Next = c2 + half + 1;
  std::uint8_t* c2Next = c1Next + half + 1;
  std::uint8_t* c1Row0 = c2Next + half + 1;
  std::uint8_t* c1Row1 = c1Row0 + w;
  std::uint8_t* c2Row0 = c1Row1 + w;
  std::uint8_t* c2Row1 = c2Row0 + w;
  auto chromaLines = [&](std::size_t at, std::uint8_t* first, std::uint8_t* second) {
    std::memcpy(first, data.data() + at, std::size_t(half));
    std::memcpy(second, data.data() + at + half, std::size_t(half));
    first[half] = first[half - 1];
    second[half] = second[half - 1];
  };

  // A report after every step row pairs, the step counted in rows.
  RowProgress rowProgress(progress_, EveryNth(h, kCoarseReports));
  for (int k = 0; k < pairs; ++k) {
    int r = 2 * k;
    std::size_t at = offset + std::size_t(k) * pairBytes;
    std::size_t nextAt = k + 1 < pairs ? at + pairBytes : at;
    if (nextAt + pairBytes > data.size()) {
      message("Error while reading PCD file!");
      return false;
    }
    const std::uint8_t* luma0 = data.data() + at;
    const std::uint8_t* luma1 = luma0 + w;
    chromaLines(at + 2 * std::size_t(w), c1, c2);
    chromaLines(nextAt + 2 * std::size_t(w), c1Next, c2Next);
    widenChroma(c1, c1Next, w, c1Row0, c1Row1);
    widenChroma(c2, c2Next, w, c2Row0, c2Row1);
    if (portrait) {
      // Stored pixel (x, r) goes to row x, column r: a quarter turn
      // counter-clockwise.
      std::size_t stride = dib.stride();
      convertRow(luma0, c1Row0, c2Row0, w, dib.storedRow(0) + 3 * std::size_t(r), stride);
      convertRow(luma1, c1Row1, c2Row1, w, dib.storedRow(0) + 3 * std::size_t(r + 1), stride);
    } else {
      convertRow(luma0, c1Row0, c2Row0, w, dib.storedRow(h - 1 - r), 3);
      convertRow(luma1, c1Row1, c2Row1, w, dib.storedRow(h - 2 - r), 3);
    }
    if (!rowProgress.at(k + 1, r)) return false;
  }
  progress_.report(100);
  return true;
}

}  // namespace kova
