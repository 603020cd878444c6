// The progress callback sequence of every reader and writer, on pictures of
// several sizes and depths and on the fixtures, compared line for line with
// the sequences kept in progress_sequences.inc. Each case runs once to the
// end and once cancelled at the second call, so both the schedule and what
// a cancel does stay fixed. A mismatch leaves the whole log in the written
// folder (progress-sequences.txt).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

using namespace kova::test;

namespace {

// Drives the codecs, the animated GIF calls, the colour reducer and the file compressor through
// callbacks that note what they are told, and gathers one line of text per run in logText.
// RecordWrites feeds RecordReads: the bytes a writer stored come back as reader input, so a change
// in a writer can also move later read lines. The callbacks share file-level state (seen, shown,
// frameCodes, stopAt) that is reset around runs, so runs cannot overlap. Lines are compared by
// position, so adding or reordering a case shifts all that follow.
const char* const kRecorded =
#include "codecs/progress_sequences.inc"
    ;

using Bytes = std::vector<std::uint8_t>;

// Percentages of the current run. Its length doubles as the call counter that Log holds against
// stopAt, so it must be empty when a run starts.
std::vector<int> seen;
std::size_t stopAt = 0;  // the call (counted from 1) that answers 0; 0 never

// The percentage is stored before the test, so the call that cancels is itself logged: with stopAt
// 2, the second value is pushed, the size is 2 and the answer is 0. With stopAt 0 the size, at
// least 1 by then, never matches.
short KOVA_CALLBACK Log(int percent, int userData) {
  EXPECT_EQ(userData, 77);
  seen.push_back(percent);
  return seen.size() == stopAt ? 0 : 1;
}

// The display readers hand their DIB over before decoding into it; it is
// freed once the call is over.
std::vector<HGLOBAL> shown;
// Takes over the handle without freeing it, since the reader still decodes into that DIB. Record
// frees what is gathered here, so a reader given Keep has to run inside Record.
void KOVA_CALLBACK Keep(HGLOBAL dib, int) { shown.push_back(dib); }

std::ostringstream logText;

// Runs `call` to the end and cancelled at its second callback, and logs the
// result and the percentages of both.
void Record(const std::string& name, const std::function<int()>& call) {
  // The full run comes first, the cancelled one second, so `call` must be repeatable: whatever it
  // reads and changes has to be set again inside it. Variables it assigns outside itself hold the
  // cancelled run's values afterwards.
  for (std::size_t stop : {std::size_t(0), std::size_t(2)}) {
    seen.clear();
    stopAt = stop;
    int result = call();
    for (HGLOBAL dib : shown) GlobalFree(dib);
    shown.clear();
    // Gives lines of the form "rgb13x7 bmp write 8 cancel: result; p1 p2", the percentages in call
    // order. The name is part of the compared text.
    logText << name << (stop != 0 ? " cancel" : "") << ": " << result << ";";
    for (int p : seen) logText << ' ' << p;
    logText << '\n';
  }
  // Log and OnFrame both read stopAt, so a leftover 2 would cancel a later call made outside this
  // function.
  stopAt = 0;
}

// A global block holding `bytes`, for the readers that take a locked block.
struct Block {
  HGLOBAL h;
  char* p;
  explicit Block(const Bytes& bytes) {
    // The extra byte holds a terminating zero, which is not counted in the length the readers are
    // given. It also keeps the request above 0, for which a moveable GlobalAlloc gives a discarded
    // block with no memory to lock.
    h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
  }
  ~Block() {
    GlobalUnlock(h);
    GlobalFree(h);
  }
  // A copy would unlock and free the same handle a second time.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

const char* Chars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

// The name opens the log lines and also steers the test, which looks for "x101", "x333" and
// "rgb5x1" in it to choose what is read back.
struct Picture {
  std::string name;
  Dib dib;
};

// Pictures of 1, 4, 8 and 24 bits whose heights meet the step rules on both
// sides (fewer rows than steps, a few steps, many rows).
std::vector<Picture> Pictures() {
  std::vector<Picture> all;
  for (auto [w, h] : {std::pair{5, 1}, {13, 7}, {40, 30}, {61, 101}, {90, 333}}) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    all.push_back({"rgb" + size, GradientDib24(w, h)});
    // Both sizes have odd widths, so packed rows end inside a byte: 13 pixels fill one byte and 5
    // bits at 1 bit, and six and a half bytes at 4 bits.
    if (h == 7 || h == 101) {
      all.push_back({"mono" + size, CheckerDib1(w, h)});
      all.push_back({"pal" + size, IndexDib8(w, h, 40)});
      // The palette has five entries, and the remainder by 5 below keeps the pixel values at 0 to
      // 4, within it.
      Dib four = MakeDib(w, h, 4, {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xffffff});
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(four, x, y, std::uint32_t((x + y) % 5));
      all.push_back({"four" + size, std::move(four)});
    }
  }
  return all;
}

// The bytes a memory writer stored, or none.
Bytes Stored(const Bytes& buffer, int size, int result) {
  // An empty result stands for failure, and the callers skip it. On success `size` must not exceed
  // the buffer, as the copy does not check it.
  if (result != KOVA_OK || size <= 0) return {};
  return Bytes(buffer.begin(), buffer.begin() + size);
}

// Reads `file` with every DIB reader variant of `kind` that the depth
// matching changes, at targets 0 (own depth), 1, 8 and 24.
void RecordReads(const std::string& name, const std::string& kind, const Bytes& file) {
  // No lines are logged for an empty file.
  if (file.empty()) return;
  const char* b = Chars(file);
  int n = int(file.size());
  for (short bits : {0, 1, 8, 24}) {
    // For a picture, `name` already carries the writer's label, so the line reads "rgb61x101 bmp 8
    // bmp read 24": written as bmp at 8 bits, read at 24.
    std::string at = name + " " + kind + " read " + std::to_string(bits);
    Dib dib;
    if (kind == "bmp")
      Record(at, [&] { return rdbmpstreamdib(b, n, bits, 0, dib.out(), nullptr, 77, Log, 0); });
    if (kind == "jpg") {
      Record(at, [&] { return rdjpgstreamdib(b, n, bits, 1, 0, dib.out(), nullptr, 77, Log, 0); });
      if (bits == 24)
        Record(at + " scale 4",
               [&] { return rdjpgstreamdib(b, n, bits, 4, 0, dib.out(), nullptr, 77, Log, 0); });
      if (bits == 8 || bits == 24)
        Record(at + " display",
               [&] { return rdjpgstreamdibprog(b, n, bits, 77, Log, Keep, 0, 0); });
    }
    if (kind == "png") {
      Record(at, [&] { return rdpngstreamdib(b, n, bits, 0, dib.out(), nullptr, 77, Log, 0); });
      if (bits == 8 || bits == 24)
        for (short rowMode : {0, 1})
          Record(at + " display " + std::to_string(rowMode),
                 [&] { return rdpngstreamdibprog(b, n, bits, rowMode, 77, Log, Keep, 0, 0); });
    }
    if (kind == "gif")
      Record(at, [&] {
        return rdgifstreamdib(b, n, bits, 0, dib.out(), nullptr, 77, Log, 0, nullptr, 0);
      });
    if (kind == "pcx")
      Record(at, [&] { return rdpcxstreamdib(b, n, bits, 0, dib.out(), nullptr, 77, Log, 0); });
    if (kind == "dcx")
      Record(at, [&] { return rddcxstreamdib(b, n, bits, 0, 1, dib.out(), nullptr, 77, Log, 0); });
    if (kind == "tga")
      Record(at, [&] { return readtgafilestreamdib(b, n, bits, 0, dib.out(), 77, Log, 0); });
    if (kind == "tif") {
      Block block(file);
      Record(at, [&] {
        return readtiffiledibstream(block.p, n, bits, 0, 1, dib.out(), 77, Log, 0, nullptr);
      });
    }
    if (kind == "eps") {
      Block block(file);
      Record(at, [&] { return readepsfiledibstream(block.p, n, bits, 0, dib.out(), 77, Log, 0); });
    }
    // Two depths, three resolutions and two runs make 12 lines for a file.
    if (kind == "pcd" && (bits == 0 || bits == 24))
      for (short resolution : {0, 1, 2})
        Record(at + " resolution " + std::to_string(resolution), [&] {
          return readpcdfiledibstream(b, n, bits, 0, resolution, dib.out(), 77, Log, 0);
        });
    if (kind == "dxf") {
      Block block(file);
      Record(at, [&] { return readdxftodibstream(block.p, n, bits, 0, dib.out(), 77, Log, 0); });
    }
  }
}

// Writes `picture` with every writer at each depth it takes, records the
// sequences, and returns what each wrote (by format) for the readers.
std::vector<std::pair<std::string, Bytes>> RecordWrites(const Picture& picture) {
  std::vector<std::pair<std::string, Bytes>> written;
  HGLOBAL dib = picture.dib.get();
  const std::string& name = picture.name;
  // One buffer of 4,194,304 bytes serves all the memory writers. The largest picture, 90x333 at 24
  // bits, has rows of 270 bytes padded to 272, or 90,576 bytes of pixels.
  Bytes buffer(4 << 20);
  // Copies the bytes out at once, because the next writer overwrites the buffer. The first word of
  // the stored label must be a kind that RecordReads knows, as the test cuts it out to pick the
  // reader.
  auto keep = [&](const std::string& kind, const std::string& label, int size, int result) {
    Bytes bytes = Stored(buffer, size, result);
    if (!bytes.empty()) written.emplace_back(kind + " " + label, std::move(bytes));
  };
  char* out = reinterpret_cast<char*>(buffer.data());
  for (short bits : {1, 4, 8, 24}) {
    std::string b = std::to_string(bits);
    int size = 0;
    int r = 0;
    Record(name + " bmp write " + b, [&] {
      // `size` goes in as the room available and comes back as the bytes written. Without this
      // reset the second run would be offered no more room than the first one used.
      size = int(buffer.size());
      // `r` and `size` end up with the values of the cancelled run, so the picture is passed on to
      // the readers only if that run also returned KOVA_OK.
      return r = wrbmpstreamdib(out, &size, bits, dib, 77, Log, 0);
    });
    keep("bmp", b, size, r);
    Record(name + " png write " + b, [&] {
      size = int(buffer.size());
      return r = wrpngstreamdib(out, &size, bits, 0, dib, 77, Log, 0);
    });
    keep("png", b, size, r);
    // The interlaced result is logged but not kept, so it is not read back.
    if (bits == 24)
      Record(name + " png write interlaced", [&] {
        size = int(buffer.size());
        return wrpngstreamdib(out, &size, bits, 1, dib, 77, Log, 0);
      });
    Record(name + " gif write " + b, [&] {
      size = int(buffer.size());
      return r = wrgifstreamdib(out, &size, bits, dib, 77, Log, 0, 0, 0);
    });
    keep("gif", b, size, r);
    Record(name + " pcx write " + b, [&] {
      size = int(buffer.size());
      return r = wrpcxstreamdib(out, &size, bits, dib, 77, Log, 0);
    });
    keep("pcx", b, size, r);
    for (short runLength : {0, 1}) {
      std::string label = b + (runLength ? " rle" : "");
      Record(name + " tga write " + label, [&] {
        size = int(buffer.size());
        return r = writetgafilestreamdib(out, &size, bits, 0, runLength, dib, 77, Log, 0);
      });
      keep("tga", label, size, r);
    }
  }
  for (short colourBits : {8, 24}) {
    std::string b = std::to_string(colourBits);
    int size = 0;
    int r = 0;
    Record(name + " jpg write " + b, [&] {
      size = int(buffer.size());
      return r = wrjpgstreamdib(out, &size, 75, 0, colourBits, dib, 77, Log, 0);
    });
    keep("jpg", b, size, r);
  }
  // TIFF: none, CCITT G4 (1 bit), LZW and PackBits.
  for (auto [compression, bits] : {std::pair<short, short>{1, 0}, {4, 1}, {5, 0}, {32773, 8}}) {
    // 32773 does not fit a short and is held as 32773 - 65536, so this label reads "-32763 8" in
    // the log.
    std::string label = std::to_string(compression) + " " + std::to_string(bits);
    void* block = nullptr;
    int size = 0;
    int r = 0;
    Record(name + " tif write " + label, [&] {
      // The writer hands back a block of its own through the pointer, so the first run's block has
      // to be freed before the second run replaces it. GlobalHandle finds the handle from the
      // locked address.
      if (block != nullptr) {
        GlobalUnlock(GlobalHandle(block));
        GlobalFree(GlobalHandle(block));
        block = nullptr;
      }
      size = 0;
      return r = writetiffiledibstream(&block, &size, compression, bits, 0, dib, 77, Log, 0,
                                       nullptr);
    });
    // The bytes are copied before the block is freed below, which happens whatever the result was.
    if (r == 1 && block != nullptr)
      written.emplace_back("tif " + label, Bytes(static_cast<std::uint8_t*>(block),
                                                 static_cast<std::uint8_t*>(block) + size));
    if (block != nullptr) {
      GlobalUnlock(GlobalHandle(block));
      GlobalFree(GlobalHandle(block));
    }
  }
  // EPS: level 1 and 2, with and without compression.
  for (auto [level, compression] : {std::pair<short, short>{1, 0}, {2, 1}}) {
    std::string label = std::to_string(level) + " " + std::to_string(compression);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    int r = 0;
    Record(name + " eps write " + label, [&] {
      char* p = static_cast<char*>(GlobalLock(block));
      r = writeepsfiledibstream(p, 16, 0, level, 0, 0, compression, 0, dib, 77, Log, 0);
      GlobalUnlock(block);
      return r;
    });
    if (r == KOVA_OK) {
      // The block is moveable and was unlocked after the write, so its address is taken afresh.
      // The call reports no length; the text is measured up to its terminating zero.
      char* p = static_cast<char*>(GlobalLock(block));
      written.emplace_back("eps " + label, Bytes(p, p + std::strlen(p)));
      GlobalUnlock(block);
    }
    GlobalFree(block);
  }
  return written;
}

// Codes from OnFrame and Supply, and OnFrame's call counter. It is cleared before each animated
// call.
std::vector<int> frameCodes;
short KOVA_CALLBACK OnFrame(HGLOBAL dib, const GifScreenInfo*, const GifImageInfo*,
                            const GifControlInfo*, int, const char*, int code, int userData) {
  EXPECT_EQ(userData, 77);
  // The DIB belongs to the callback from here on and is not needed for the log, so it is freed at
  // once; calls without a picture pass null.
  if (dib != nullptr) GlobalFree(dib);
  frameCodes.push_back(code);
  return frameCodes.size() == stopAt ? 0 : 1;
}

std::vector<HGLOBAL> frames;
short KOVA_CALLBACK Supply(HGLOBAL* dib, short*, short*, short*, short*, unsigned char*,
                           unsigned char*, unsigned char*, unsigned char*, unsigned char*,
                           unsigned char*, unsigned char*, unsigned char*, short*, unsigned char*,
                           char* comment, short index, int code, int userData) {
  EXPECT_EQ(userData, 77);
  // Frame and comment requests are answered but leave no trace in the log; other codes are
  // recorded. The handles handed out still belong to the caller's Dib objects, and at() throws if
  // an index beyond the supplied frames is asked for.
  if (code == KOVA_GIF_FRAME)
    *dib = frames.at(std::size_t(index));
  else if (code == KOVA_GIF_COMMENT)
    std::strcpy(comment, "note");
  else
    frameCodes.push_back(code);
  return 1;
}

void RecordAnimated(const std::string& name, const Bytes& file) {
  // Cancels at the third callback, not the second as Record does.
  for (std::size_t stop : {std::size_t(0), std::size_t(3)}) {
    frameCodes.clear();
    stopAt = stop;
    int r = an_rdgifstreamdib(Chars(file), int(file.size()), 0, OnFrame, 77, nullptr, 0);
    logText << name << " animated read" << (stop ? " cancel" : "") << ": " << r << ";";
    for (int c : frameCodes) logText << ' ' << c;
    logText << '\n';
  }
  stopAt = 0;
}

std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both texts advance one line per turn. The end flags are compared too, since a surplus blank
    // line in one text would otherwise equal the empty string left by the text that has ended.
    bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
    if (ea && eb) return {};
    if (la != lb || ea != eb)
      return "line " + std::to_string(line) + "\n  kept: " + (ea ? "(end)" : la) +
             "\n  now:  " + (eb ? "(end)" : lb);
  }
}

TEST(ProgressSequences, EveryReaderAndWriterKeepsItsRecordedSchedule) {
  logText.str("");
  for (const Picture& picture : Pictures()) {
    auto written = RecordWrites(picture);
    // What was written is read back for the sizes whose steps differ.
    if (picture.name.find("x101") == std::string::npos &&
        picture.name.find("x333") == std::string::npos && picture.name != "rgb5x1")
      continue;
    // Everything before the first space names the reader: "tga 8 rle" gives "tga".
    for (auto& [label, bytes] : written)
      RecordReads(picture.name + " " + label, label.substr(0, label.find(' ')), bytes);
  }
  // The second entry selects the branch in RecordReads; a kind unknown there would log nothing.
  // The order of the rows is the order of the log.
  const char* fixtures[][2] = {
      {"bmp-24.bmp", "bmp"},
      {"bmp-8-rle.bmp", "bmp"},
      {"bmp-4.bmp", "bmp"},
      {"bmp-1.bmp", "bmp"},
      {"jpg-base.jpg", "jpg"},
      {"jpg-prog.jpg", "jpg"},
      {"jpg-grey.jpg", "jpg"},
      {"jpg-cmyk.jpg", "jpg"},
      {"jpg-cut.jpg", "jpg"},
      {"gif-large.gif", "gif"},
      {"gif-8-interlaced.gif", "gif"},
      {"gif-1.gif", "gif"},
      {"gif-4.gif", "gif"},
      {"pcx-im-24.pcx", "pcx"},
      {"pcx-nb-4.pcx", "pcx"},
      {"pcx-nb-1.pcx", "pcx"},
      {"pcx-pil-8.pcx", "pcx"},
      {"dcx-three.dcx", "dcx"},
      {"tga-im-24-rle.tga", "tga"},
      {"tga-im-8.tga", "tga"},
      {"tga-im-32.tga", "tga"},
      {"tga-im-grey.tga", "tga"},
      {"tiff-photo-lzw-pred.tif", "tif"},
      {"tiff-rgb-lzw-pred.tif", "tif"},
      {"tiff-rgb-planes.tif", "tif"},
      {"tiff-pal4.tif", "tif"},
      {"tiff-grey16.tif", "tif"},
      {"tiff-cmyk-lzw.tif", "tif"},
      {"tiff-noise-g4.tif", "tif"},
      {"tiff-noise-g3-2d.tif", "tif"},
      {"pcd-landscape.pcd", "pcd"},
      {"dxf-ezdxf.dxf", "dxf"},
      {"dxf-ezdxf-binary.dxf", "dxf"},
  };
  for (auto& [file, kind] : fixtures) {
    std::string path = Fixture(file);
    // Stops the test here, so a missing fixture is reported by name and not as a shifted log.
    ASSERT_TRUE(FileExists(path)) << file;
    RecordReads(file, kind, ReadFileBytes(path));
  }
  for (const char* file : {"gif-anim.gif", "gif-anim-magick.gif"})
    RecordAnimated(file, ReadFileBytes(Fixture(file)));

  // The animated writer, three frames of two sizes.
  frames.clear();
  Dib a = IndexDib8(30, 45, 50), b = IndexDib8(30, 45, 20), c = IndexDib8(30, 45, 7);
  // These are bare handles, so the three Dib objects must outlive the write.
  frames = {a.get(), b.get(), c.get()};
  Bytes out(1 << 20);
  frameCodes.clear();
  int size = int(out.size());
  int r = an_wtgifstreamdib(reinterpret_cast<char*>(out.data()), &size, 2, 30, 45, 0, 8, 1, 0,
                            Supply, 77, 0, 0);
  logText << "animated write: " << r << ";";
  for (int code : frameCodes) logText << ' ' << code;
  logText << '\n';
  // After a failed write this leaves no bytes, and the read below still logs its two lines.
  out.resize(std::size_t(r == KOVA_OK ? size : 0));
  RecordAnimated("ours", out);

  // The colour reducer, from 24 bits to 4 and 8 with each palette rule.
  for (auto [w, h] : {std::pair{9, 1}, {40, 30}, {61, 101}})
    for (short bits : {0, 4, 8}) {
      std::string at =
          "reduce " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(bits);
      Record(at, [&] {
        // Built inside the call, so the cancelled run also starts from a fresh 24-bit picture.
        Dib picture = GradientDib24(w, h);
        void* p = GlobalLock(picture.get());
        int result = ReduceDib(&p, bits, 1, 0, nullptr, 0, 77, Log);
        HGLOBAL h2 = GlobalHandle(p);
        GlobalUnlock(h2);
        // ReduceDib may leave `p` pointing into another block. Then the picture lets go of its old
        // handle and the new block is freed here; otherwise the picture keeps its handle.
        if (h2 != picture.get()) {
          picture.release();
          GlobalFree(h2);
        }
        return result;
      });
    }

  // The file compressor both ways over 300 KB.
  Bytes plain(300000);
  // Repeatable data: a pattern of period 251, raised by 1 every 999 bytes and wrapped to a byte.
  // Byte 1000 is 7000 % 251 + 1 = 224; byte 299999 is 127 + 300 = 427, stored as 171.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 7 % 251 + i / 999);
  std::string source = Written("progress-plain.bin"), packed = Written("progress-packed.z"),
              unpacked = Written("progress-unpacked.bin");
  WriteFileBytes(source, plain);
  Record("compress",
         [&] { return pvcompressfile(source.c_str(), packed.c_str(), "KV", 2, 6, 77, Log); });
  // The cancelled run left a cut stream; decompress a whole one.
  pvcompressfile(source.c_str(), packed.c_str(), "KV", 2, 6, 0, nullptr);
  Record("decompress",
         [&] { return pvdecompressfile(packed.c_str(), unpacked.c_str(), 2, 77, Log); });
  for (const std::string& f : {source, packed, unpacked}) std::remove(f.c_str());

  std::string got = logText.str();
  std::string difference = FirstDifference(kRecorded, got);
  if (!difference.empty()) {
    // Binary mode keeps the line ends as single newlines, so the file holds exactly the text that
    // was compared.
    std::FILE* f = std::fopen(Written("progress-sequences.txt").c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(got.data(), 1, got.size(), f);
      std::fclose(f);
    }
  }
  EXPECT_EQ(difference, "") << "the callback sequences moved; the new log is in "
                            << Written("progress-sequences.txt");
}

}  // namespace
