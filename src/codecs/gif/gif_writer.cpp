// TEncGif and TAniEncGif: one image as GIF87a, and the caller's frames as a
// GIF89a animation. Both lay out their blocks here and leave the pixels to
// the shared image writer.
#include <cstring>

#include "codecs/gif/gif.h"
#include "codecs/gif/gif_format.h"
#include "codecs/gif/gif_image_writer.h"

namespace kova {

using namespace gif;

namespace {

// Both writers put GIF blocks front to back into a sink and never go back to patch one, so sizes
// and flags must be known before their block is written. A still picture goes out as screen,
// colour table, descriptor, pixels and trailer. An animation asks the callback for one frame at a
// time and takes the screen's colour table from frame 0. The table bits k must agree between a
// packed byte, the table behind it and the image data that use it.
constexpr std::uint32_t kMaxSide = 0xFFFF;  // GIF sizes are 16-bit
// 2040 is eight full sub-blocks of 255 bytes. The limit stays below kCommentBuffer, so the scan
// for the end of a comment cannot leave the buffer even when the callback wrote no NUL.
constexpr std::size_t kMaxComment = 2040;
constexpr std::size_t kCommentBuffer = 2505;
// An application extension's identifier has exactly 11 bytes, as this one has; a replacement must
// keep that length.
constexpr char kCreditId[] = "QUORVEL 1.0";
constexpr char kCreditText[] =
    "Written with Pictavon by Quorvel, a library for animated GIF89a pictures.";

// A DIB the writers can store: uncompressed, 1, 4 or 8 bits, with colours.
bool Storable(const DibView& dib) {
  // An empty view is refused before its header is asked for anything. The casts turn a negative
  // side into a huge unsigned number, so the one upper limit refuses it too.
  return dib && !dib.compressed() && (dib.bits() == 1 || dib.bits() == 4 || dib.bits() == 8) &&
         dib.colorCount() > 0 && std::uint32_t(dib.width()) <= kMaxSide &&
         std::uint32_t(dib.height()) <= kMaxSide;
}

void Put16(ByteSink& sink, std::uint32_t v) {
  std::uint8_t b[2];
  putLe16(b, v);
  sink.write(b, 2);
}

void PutScreen(ByteSink& sink, const char* signature, std::uint32_t width, std::uint32_t height,
               int resolutionBits, int k, int background) {
  sink.write(signature, 6);
  Put16(sink, width);
  Put16(sink, height);
  // The table flag is the top bit, the resolution less one sits in bits 4 to 6 and the table size
  // less one in bits 0 to 2. With 8 bits and k = 8 that is 0x80 | 0x70 | 7 = 0xF7. k must lie in 1
  // to 8, or it would spill into its neighbours.
  sink.put(std::uint8_t(kTableFlag | ((resolutionBits - 1) & 7) << 4 | (k - 1)));
  sink.put(std::uint8_t(background));
  sink.put(0);  // pixel aspect ratio: none given
}

void PutDescriptor(ByteSink& sink, int left, int top, const DibView& dib, int packed) {
  sink.put(kImageSeparator);
  Put16(sink, std::uint32_t(left));
  Put16(sink, std::uint32_t(top));
  Put16(sink, std::uint32_t(dib.width()));
  Put16(sink, std::uint32_t(dib.height()));
  sink.put(std::uint8_t(packed));
}

// Text in sub-blocks of at most 255 bytes, then the terminator.
void PutSubBlocks(ByteSink& sink, const char* text, std::size_t length) {
  // 600 bytes go out as blocks of 255, 255 and 90. The loop never writes a block of length 0,
  // which readers would take for the end of the chain; empty text gives the terminator alone.
  for (std::size_t at = 0; at < length; at += kMaxSubBlock) {
    std::size_t n = std::min<std::size_t>(kMaxSubBlock, length - at);
    sink.put(std::uint8_t(n));
    sink.write(text + at, n);
  }
  sink.put(0);
}

}  // namespace

TEncGif::TEncGif(ByteSink& sink, const DibView& dib, Progress& progress)
    : sink_(sink), dib_(dib), progress_(progress) {}

short TEncGif::Encode() {
  // The check comes before the first write, so a refused DIB leaves the sink untouched.
  if (!Storable(dib_)) return KOVA_E_DIB_INVALID;
  auto colours = dib_.colors();
  int k = TableBitsFor(dib_);
  PutScreen(sink_, "GIF87a", std::uint32_t(dib_.width()), std::uint32_t(dib_.height()), dib_.bits(),
            k, 0);
  WriteColourTable(sink_, colours, k);
  PutDescriptor(sink_, 0, 0, dib_, 0);
  WriteImageData(sink_, dib_, colours, k, false, [&](int percent) { progress_.report(percent); });
  sink_.put(kTrailer);
  // The writes above are not checked one by one; a failure among them shows up here through the
  // sink's state.
  return sink_.ok() ? kOk : KOVA_E_WRITE;
}

TAniEncGif::TAniEncGif(ByteSink& sink, short lastFrame, int screenWidth, int screenHeight,
                       short backgroundIndex, short bits, short commentCount, int loopCount,
                       int userData, KOVA_GIFFRAME_WRITE callback)
    : sink_(sink),
      lastFrame_(lastFrame),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      background_(backgroundIndex),
      bits_(bits),
      commentCount_(commentCount),
      loopCount_(loopCount),
      userData_(userData),
      callback_(callback) {}

short TAniEncGif::Run() {
  // lastFrame_ is an index, not a count: 0 means one frame, and only negative values are refused.
  if (callback_ == nullptr || lastFrame_ < 0) return KOVA_E_DIB_INVALID;
  // The frame description stays from call to call: what the callback does
  // not set keeps the previous frame's value.
  HGLOBAL frameDib = nullptr;
  short left = 0, top = 0, unused4 = 0, unused5 = 0, delay = 0;
  unsigned char localTable = 0, interlace = 0, sort = 0, tableSize = 0, unused10 = 0;
  unsigned char disposal = 0, userInput = 0, transparency = 0, transparentIndex = 0;
  std::vector<char> comment(kCommentBuffer, 0);
  // Progress calls reuse the frame callback with null pointers and put the percentage where the
  // other calls pass KOVA_GIF_FRAME or KOVA_GIF_COMMENT. The callback must look at that argument
  // before it writes through a pointer.
  auto progress = [&](int percent) {
    callback_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, percent, userData_);
  };

  // A copy of frame 0's colours, because later frames without a local table still need them when
  // frame 0's lock is gone.
  std::vector<RGBQUAD> global;
  int globalBits = 1;
  for (int index = 0; index <= lastFrame_; ++index) {
    callback_(&frameDib, &left, &top, &unused4, &unused5, &localTable, &interlace, &sort,
              &tableSize, &unused10, &disposal, &userInput, &transparency, &delay,
              &transparentIndex, comment.data(), short(index), KOVA_GIF_FRAME, userData_);
    LockedDib locked(frameDib);
    const DibView& dib = locked.view();
    if (!Storable(dib)) return KOVA_E_DIB_INVALID;
    auto colours = dib.colors();
    int k = TableBitsFor(dib);
    // Derived from the frame's DIB, replacing whatever the callback stored there: k = 8 gives 7.
    tableSize = std::uint8_t(k - 1);
    // The screen waits for the first callback because its table and table size come from that
    // frame's DIB.
    if (index == 0) {
      global.assign(colours.begin(), colours.end());
      globalBits = k;
      PutScreen(sink_, "GIF89a", std::uint32_t(screenWidth_), std::uint32_t(screenHeight_), bits_,
                k, background_);
      WriteColourTable(sink_, global, k);
      // The looping extension: an 11-byte identifier, then a sub-block of 3 bytes whose first is
      // 1. The loop count and the terminator written next complete it, so the three writes belong
      // together. A count of 0 means endless repetition.
      static constexpr std::uint8_t kLoop[] = {kExtension, kLabelApplication,
                                               11,         'N',
                                               'E',        'T',
                                               'S',        'C',
                                               'A',        'P',
                                               'E',        '2',
                                               '.',        '0',
                                               3,          1};
      sink_.write(kLoop, sizeof kLoop);
      Put16(sink_, std::uint32_t(loopCount_));
      sink_.put(0);
    }
    // Disposal goes in bits 2 to 4, user input in bit 1 and transparency in bit 0: disposal 2 with
    // transparency gives 2 << 2 | 1 = 9. The masks keep larger callback values out of neighbouring
    // bits. The two zeros after the packed byte are filled with the delay below, in hundredths of
    // a second. The block must precede the descriptor of the image it governs.
    std::uint8_t control[] = {
        kExtension,
        kLabelControl,
        4,
        std::uint8_t((disposal & 7) << 2 | (userInput & 1) << 1 | (transparency & 1)),
        0,
        0,
        transparentIndex,
        0};
    putLe16(control + 4, std::uint16_t(delay));
    sink_.write(control, sizeof control);
    bool local = localTable != 0;
    PutDescriptor(sink_, left, top, dib,
                  (local ? 0x80 : 0) | (interlace & 1) << 6 | (sort & 1) << 5 | tableSize);
    // The pixels must be written against the table a reader will use for this image: the frame's
    // own if it is written locally, otherwise frame 0's, together with the matching table bits.
    std::span<const RGBQUAD> inForce = global;
    int kInForce = globalBits;
    if (local) {
      WriteColourTable(sink_, colours, k);
      inForce = colours;
      kInForce = k;
    }
    WriteImageData(sink_, dib, inForce, kInForce, interlace != 0, progress);
    // Checked after each frame, so that a failed sink ends the run before the callback is asked
    // for another one.
    if (!sink_.ok()) return KOVA_E_WRITE;
  }
  for (int i = 1; i <= commentCount_; ++i) {
    // The buffer is not cleared between calls, so a callback that leaves it alone gets the
    // previous text written again. The index passed is 0 for every comment.
    callback_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, comment.data(), 0,
              KOVA_GIF_COMMENT, userData_);
    sink_.put(kExtension);
    sink_.put(kLabelComment);
    PutSubBlocks(sink_, comment.data(), strnlen(comment.data(), kMaxComment));
  }
  sink_.put(kExtension);
  sink_.put(kLabelApplication);
  sink_.put(std::uint8_t(sizeof kCreditId - 1));
  sink_.write(kCreditId, sizeof kCreditId - 1);
  PutSubBlocks(sink_, kCreditText, sizeof kCreditText - 1);
  sink_.put(kTrailer);
  return sink_.ok() ? kOk : KOVA_E_WRITE;
}

}  // namespace kova
