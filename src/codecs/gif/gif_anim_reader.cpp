// TAniGif: every frame of a GIF, each comment and the progress of each frame
// go to the caller's frame callback. Frames come at their natural depth; the
// file is read in pieces as the frames come.
#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/gif/gif.h"
#include "codecs/gif/gif_format.h"

namespace kova {

using namespace gif;

namespace {
constexpr std::size_t kNetscapeIdBytes = 11;  // "NETSCAPE2.0": 8 characters and a 3-byte code
constexpr std::size_t kMaxCommentText = 2039;
}  // namespace

TAniGif::TAniGif(InputStream& source, short red, short green, short blue,
                 KOVA_GIFFRAME_READ callback, int userData)
    : source_(source),
      transparent_{std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red), 0},
      callback_(callback),
      userData_(userData) {}

short TAniGif::progress(int percent) {
  if (callback_ == nullptr) return 1;
  return callback_(nullptr, nullptr, nullptr, nullptr, 0, nullptr, std::max(0, percent), userData_);
}

short TAniGif::Run() {
  ByteReader in(source_);
  std::uint8_t header[kHeaderBytes];
  if (in.read(header, sizeof header) < sizeof header) return KOVA_E_READ;
  if (!SignatureOk(header)) return KOVA_E_GIF_INVALID;
  std::uint8_t packed = header[10];
  globalCount_ = TableEntries(packed);
  if (packed & kTableFlag) {
    Bytes t = in.take(std::size_t(globalCount_) * 3);
    if (t.empty()) return KOVA_E_READ;
    for (int i = 0; i < globalCount_; ++i)
      global_[std::size_t(i)] = RGBQUAD{t[3 * i + 2], t[3 * i + 1], t[3 * i], 0};
  }
  screen_.width = le16(header + 6);
  screen_.height = le16(header + 8);
  screen_.globalTableSize = packed & 7;
  screen_.sortFlag = (packed >> 3) & 1;
  screen_.colorResolution = (packed >> 4) & 7;
  screen_.globalTableFlag = (packed >> 7) & 1;
  // A background index beyond the table has no colour: black.
  const RGBQUAD& bg = global_[header[11]];
  screen_.background = RGB(bg.rgbRed, bg.rgbGreen, bg.rgbBlue);
  screen_.aspectRatio = header[12];

  bool first = true;
  for (bool last = false; !last;) {
    last = continued_ == 0;
    int b = in.byte();
    if (b < 0) {
      continued_ = 0;  // no trailer: the data were cut off
      break;
    }
    if (b == kTrailer) break;
    if (b == kExtension) {
      extension(in);
    } else if (b == kImageSeparator) {
      if (!frame(in, first)) return KOVA_E_DIB_ALLOC;
      first = false;
    }
    // Anything else between blocks is passed over.
  }
  return kOk;
}

void TAniGif::extension(ByteReader& in) {
  int label = in.byte();
  if (label == kLabelControl) {
    int size = in.byte();
    Bytes body = in.take(std::size_t(std::max(size, 0)));
    control_.blockSize = std::uint8_t(std::max(size, 0));
    if (body.size() >= 4) {
      control_.disposal = (body[0] >> 2) & 7;
      control_.userInput = (body[0] >> 1) & 1;
      control_.transparencyFlag = body[0] & 1;
      control_.delay = le16(&body[1]);
      control_.transparentIndex = body[3];
      transparency_ = control_.transparencyFlag != 0;
    }
  } else if (label == kLabelComment) {
    std::vector<std::uint8_t> text;
    GatherSubBlocks(in, text);
    std::size_t n = std::min(text.size(), kMaxCommentText);
    if (n > 0) std::memcpy(comment_, text.data(), n);  // an empty vector may hold no buffer
    comment_[n] = 0;
    if (callback_ != nullptr)
      callback_(nullptr, nullptr, nullptr, nullptr, 0, comment_, KOVA_GIF_COMMENT, userData_);
    return;
  } else if (label == kLabelApplication) {
    int size = in.byte();
    Bytes id = in.take(std::size_t(std::max(size, 0)));
    bool netscape = id.size() == kNetscapeIdBytes &&
                    _strnicmp(reinterpret_cast<const char*>(id.data()), "NETSCAPE", 8) == 0;
    if (netscape) {
      int n = in.byte();
      Bytes loop = in.take(std::size_t(std::max(n, 0)));
      if (loop.size() >= 3) loopCount_ = le16(&loop[1]);
    }
  }
  // Whatever the block holds further (or all of it, for a label not known
  // here) is skipped by its sub-blocks.
  SkipSubBlocks(in);
}

bool TAniGif::frame(ByteReader& in, bool first) {
  std::uint8_t d[kDescriptorBytes];
  if (in.read(d, sizeof d) < sizeof d) {
    continued_ = 0;
    return true;
  }
  image_.left = le16(d);
  image_.top = le16(d + 2);
  image_.width = le16(d + 4);
  image_.height = le16(d + 6);
  image_.localTableFlag = (d[8] >> 7) & 1;
  image_.interlaceFlag = (d[8] >> 6) & 1;
  image_.sortFlag = (d[8] >> 5) & 1;
  image_.localTableSize = d[8] & 7;

  std::array<RGBQUAD, 256>& table = table_;
  table = global_;
  int colours = globalCount_;
  if (image_.localTableFlag) {
    colours = TableEntries(d[8]);
    Bytes t = in.take(std::size_t(colours) * 3);
    if (t.empty()) {
      continued_ = 0;
      return true;
    }
    table = {};
    for (int i = 0; i < colours; ++i)
      table[std::size_t(i)] = RGBQUAD{t[3 * i + 2], t[3 * i + 1], t[3 * i], 0};
  }
  // 4 and 8 colours stay 8-bit with a short table.
  int bits = colours > 16 ? 8 : colours == 16 ? 4 : colours == 2 ? 1 : 8;
  int dibColours = colours > 16 ? 256 : colours;
  if (transparency_ && control_.transparentIndex < dibColours)
    table[control_.transparentIndex] = transparent_;

  int width = image_.width, height = image_.height;
  if (width == 0 || height == 0) {
    // A frame without pixels gets a DIB of its header and table; its image
    // data are passed over and the walk goes on.
    GlobalMem dib =
        AllocPixellessDib(width, height, bits, {table_.data(), std::size_t(dibColours)});
    if (!dib) return false;
    progress(0);
    if (first && callback_ != nullptr)
      callback_(dib.get(), &screen_, &image_, &control_, loopCount_, comment_, KOVA_GIF_FIRST_FRAME,
                userData_);
    if (in.byte() >= 0) SkipSubBlocks(in);
    return deliver(std::move(dib), first);
  }
  GlobalMem dib = AllocDib(width, height, bits, dibColours);
  {
    LockedDib locked(dib.get());
    if (!locked) return false;
    decodeInto(in, locked.view(), bits, first, dib.get());
  }
  return deliver(std::move(dib), first);
}

// Hands a decoded frame to the caller, who owns it from then on.
bool TAniGif::deliver(GlobalMem dib, bool first) {
  if (first) DibDecodedHook(dib.get());
  if (callback_ == nullptr) return true;  // nobody to hand the frame to
  // Unlocked first: from here on the caller may free it.
  HGLOBAL handed = dib.release();
  callback_(handed, &screen_, &image_, &control_, loopCount_, comment_, KOVA_GIF_FRAME_DONE,
            userData_);
  return true;
}

void TAniGif::decodeInto(ByteReader& in, const DibView& view, int bits, bool first, HGLOBAL dib) {
  int width = view.width(), height = view.height();
  std::copy_n(table_.begin(), view.colorCount(), view.colors().begin());
  view.header().biSizeImage = DWORD(view.stride() * std::size_t(height));

  progress(0);
  if (first && callback_ != nullptr)
    callback_(dib, &screen_, &image_, &control_, loopCount_, comment_, KOVA_GIF_FIRST_FRAME,
              userData_);
  // A frame of fewer than 256 colours is reported as a reader's rows before a
  // reduction: over the first third.
  DibRows rows(view, image_.interlaceFlag != 0, EveryNth(height, kRasterReports, bits == 8 ? 1 : 3),
               [&](int percent) {
                 continued_ = progress(percent);
                 return continued_ != 0;
               });
  int codeSize = in.byte();
  if (codeSize < 0) return;
  SubBlockReader codes(in);
  lzw_.decode(codes, codeSize, width, rows);
  codes.finish();  // the frame's data, all of it, before the next block
}

}  // namespace kova
