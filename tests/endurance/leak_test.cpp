// Calls of every family, repeated successfully and failing (missing file,
// damaged data, bad arguments), leave no memory block, file handle or GDI
// object behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "endurance/codec_calls.h"
#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/process_use.h"

namespace kova::test {
namespace {

// Rounds and allowances belong together: over ten rounds, 205 heap bytes left each time add up to
// 2050 and exceed the 2048 allowed. Fewer rounds would let larger leftovers pass.
constexpr int kRounds = 10;
// What Wine's own caches may still grow by over the rounds. A DIB left
// behind in every round would hold several times this.
constexpr std::size_t kHeapNoise = 2048;
constexpr std::size_t kCommittedNoise = 1024 * 1024;

// Has to stay absent from the working directory. Every reader gets this same name, whatever its
// format, because the failure wanted is the one at opening.
const std::string kMissing = "no-such-file.bmp";
// Bytes that no reader takes for a picture.
const std::string kGarbage(300, 'x');

// One round first, so that what stays by design (string tables, fonts,
// Wine's caches) is in place before counting; then the rounds must not add.
void ExpectNothingLeftBehind(const std::function<void()>& round) {
  // The round runs eleven times in all, so it must be repeatable: it has to reset its own
  // variables and cope with files left by the round before.
  round();
  ProcessUse before = MeasureProcessUse();
  for (int i = 0; i < kRounds; ++i) round();
  ProcessUse after = MeasureProcessUse();
  // Only growth counts, since use may also fall. A check that fails inside a round makes
  // GoogleTest store its message on the heap, so growth reported after such a failure may be just
  // that; look at the earlier failure first.
  EXPECT_LE(after.heapBytes, before.heapBytes + kHeapNoise)
      << before.heapBytes << " -> " << after.heapBytes << " heap bytes";
  EXPECT_LE(after.committedBytes, before.committedBytes + kCommittedNoise)
      << before.committedBytes << " -> " << after.committedBytes << " committed bytes";
  // Handles and GDI objects get no allowance: a single one left over in ten rounds is enough to
  // fail.
  EXPECT_LE(after.handleSlot, before.handleSlot) << "a kernel handle stayed open";
  EXPECT_LE(after.gdiObjects, before.gdiObjects)
      << after.gdiObjects - before.gdiObjects << " GDI objects stayed";
}

// A file that nobody holds open can be opened exclusively and deleted.
void ExpectFileFree(const std::string& path) {
  // Share mode 0 makes the open fail while any other handle to the file exists.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << path << " is still open";
  // Our own handle shares nothing either, so the deletion below would fail if it were still open.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
}

void DeleteBitmap(HBITMAP bitmap, HPALETTE palette) {
  // Either handle may be null, as after a failed read or for a picture without a palette.
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
}

// A DIB handed back as a locked pointer.
void FreeLocked(void* pointer) {
  // Null is accepted so that callers can pass on whatever a failed call left behind.
  if (pointer == nullptr) return;
  // The caller holds only the address, while unlocking and freeing go by handle, so the handle is
  // looked up first.
  HGLOBAL h = GlobalHandle(pointer);
  GlobalUnlock(h);
  GlobalFree(h);
}

// The caller's global block that the TIFF, EPS and DXF memory forms read.
struct Block {
  // Must stay declared before bytes: members are initialised in declaration order, and bytes comes
  // from locking this handle.
  HGLOBAL handle;
  char* bytes;
  explicit Block(const std::string& content)
      : handle(GlobalAlloc(GMEM_MOVEABLE, content.size() + 1)),
        bytes(static_cast<char*>(GlobalLock(handle))) {
    // The extra byte is the string's terminating zero. Tests pass the length without it, so it
    // lies just past the data the library is told about.
    std::memcpy(bytes, content.data(), content.size() + 1);
  }
  ~Block() {
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
  // A copy would unlock and free the same block a second time.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// Checks the measuring itself: one block, one event and one brush are left open on purpose and
// must show up. Without this, a measure that never moved would let every other test here pass. The
// heap may grow by more than the 4000 bytes asked for, but the GDI count must rise by exactly one.
TEST(Endurance, MeasuresSeeALeftBlockHandleAndGdiObject) {
  ProcessUse before = MeasureProcessUse();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4000);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  ProcessUse after = MeasureProcessUse();
  EXPECT_GE(after.heapBytes, before.heapBytes + 4000);
  EXPECT_GT(after.handleSlot, before.handleSlot);
  EXPECT_EQ(after.gdiObjects, before.gdiObjects + 1);
  GlobalFree(block);
  CloseHandle(event);
  DeleteObject(brush);
}

// Frames handed over are the caller's.
short KOVA_CALLBACK TakeFrame(HGLOBAL dib, const GifScreenInfo*, const GifImageInfo*,
                              const GifControlInfo*, int, const char*, int code, int) {
  // The wrapper lives only for this one statement, so the frame is freed at once. For other codes
  // nothing is taken over.
  if (code == KOVA_GIF_FRAME_DONE) Dib owned(dib);
  return 1;
}

TEST(Endurance, CodecCallsLeaveNothingBehind) {
  Dib picture = GradientDib24(48, 32);
  std::vector<std::string> written;
  for (const CodecCalls& c : AllCodecCalls()) {
    // Two names per codec, in table order; the round picks them up in the same order by counting.
    written.push_back(Written(std::string("endurance.") + c.extension));
    written.push_back(Written(std::string("endurance-bitmap.") + c.extension));
  }
  // Allocated outside the round, so it never counts as growth. The picture has 4608 bytes of
  // pixels, which leaves ample room for each format.
  std::vector<char> buffer(64 * 1024);
  ExpectNothingLeftBehind([&] {
    // Starts again in every round, as the list of names covers one pass over the table only.
    std::size_t i = 0;
    for (const CodecCalls& c : AllCodecCalls()) {
      SCOPED_TRACE(c.extension);
      const std::string& file = written[i++];
      const std::string& bitmapFile = written[i++];
      Dib dib;
      EXPECT_EQ(c.writeFile(file.c_str(), picture.get()), KOVA_OK);
      EXPECT_EQ(c.readFile(file.c_str(), dib.out()), KOVA_OK);
      // Goes in as the capacity and comes out as the bytes stored, which the memory reader and
      // streaminfo then use. Both must run before the short write further down, which reuses
      // buffer and size.
      int size = int(buffer.size());
      EXPECT_EQ(c.writeMemory(buffer.data(), &size, picture.get()), KOVA_OK);
      EXPECT_EQ(c.readMemory(buffer.data(), size, dib.out()), KOVA_OK);
      HBITMAP bitmap = nullptr;
      HPALETTE palette = nullptr;
      EXPECT_EQ(c.readBitmap(file.c_str(), &bitmap, &palette), KOVA_OK);
      EXPECT_EQ(c.writeBitmap(bitmapFile.c_str(), bitmap, palette), KOVA_OK);
      DeleteBitmap(bitmap, palette);

      char format[5], compression[20];
      short width, height, bits, planes, colours;
      EXPECT_EQ(
          fileinfo(file.c_str(), format, &width, &height, &bits, &planes, &colours, compression, 0),
          1);
      EXPECT_EQ(streaminfo(buffer.data(), size, format, &width, &height, &bits, &planes, &colours,
                           compression, 0),
                1);

      // From here on the calls must fail, and whatever they had opened or allocated by then must
      // be gone as well.
      EXPECT_NE(c.readFile(kMissing.c_str(), dib.out()), KOVA_OK);
      EXPECT_NE(c.readMemory(kGarbage.data(), int(kGarbage.size()), dib.out()), KOVA_OK);
      EXPECT_NE(c.writeFile(file.c_str(), nullptr), KOVA_OK);
      // Twenty bytes cannot hold the picture, so the writer has to give up after it has been
      // handed valid input.
      size = 20;
      EXPECT_NE(c.writeMemory(buffer.data(), &size, picture.get()), KOVA_OK);
      // The variables still hold handles deleted above. If the failing reader left them untouched,
      // DeleteBitmap would delete those a second time.
      bitmap = nullptr;
      palette = nullptr;
      EXPECT_NE(c.readBitmap(kMissing.c_str(), &bitmap, &palette), KOVA_OK);
      DeleteBitmap(bitmap, palette);
      EXPECT_EQ(fileinfo(kMissing.c_str(), format, &width, &height, &bits, &planes, &colours,
                         compression, 0),
                KOVA_E_OPEN_INPUT);
    }
    // The readers of formats that this library does not write, the
    // animation reader and the TGA header reader.
    Dib dib;
    EXPECT_EQ(an_rdgiffiledib(Fixture("gif-anim.gif").c_str(), 0, TakeFrame, 0, nullptr, 0), 1);
    EXPECT_NE(an_rdgifstreamdib(kGarbage.data(), int(kGarbage.size()), 0, TakeFrame, 0, nullptr, 0),
              1);
    char format[5], compression[12];
    short planes, colours;
    EXPECT_EQ(
        rddcxfiledib(Fixture("dcx-three.dcx").c_str(), 0, 0, 1, dib.out(), nullptr, 0, nullptr, 0),
        KOVA_OK);
    EXPECT_EQ(
        readpcdfiledib(Fixture("pcd-landscape.pcd").c_str(), 24, 0, 0, dib.out(), 0, nullptr, 0),
        KOVA_OK);
    short width, height, bits;
    // Reads the file that the loop wrote, so it also relies on the refused write of a null DIB
    // having left that file intact.
    EXPECT_EQ(gettgainfo(Written("endurance.tga").c_str(), format, &width, &height, &bits, &planes,
                         &colours, compression, 0),
              1);
    EXPECT_NE(gettgainfo(kMissing.c_str(), format, &width, &height, &bits, &planes, &colours,
                         compression, 0),
              1);
    EXPECT_EQ(GetpcdInfo(Fixture("pcd-landscape.pcd").c_str(), &width, &height, &bits), KOVA_OK);
    EXPECT_NE(readpcdfiledib(kMissing.c_str(), 24, 0, 0, dib.out(), 0, nullptr, 0), KOVA_OK);
    // An existing file of the wrong format fails only after it has been opened, which tests
    // another way out than a missing file does.
    EXPECT_NE(
        rddcxfiledib(Fixture("bmp-8.bmp").c_str(), 0, 0, 0, dib.out(), nullptr, 0, nullptr, 0),
        KOVA_OK);
  });
  for (const std::string& path : written) ExpectFileFree(path);
}

void KOVA_CALLBACK IgnoreTag(int, int, int, const char*, int) {}

TEST(Endurance, TiffCallsLeaveNothingBehind) {
  Dib picture = GradientDib24(40, 30);
  Dib mono = CheckerDib1(33, 5);
  const std::string file = Written("endurance.tif");
  ExpectNothingLeftBehind([&] {
    // Each round starts without the file, so pages from earlier rounds cannot pile up. The result
    // is ignored because there may be nothing to delete.
    DeleteFileA(file.c_str());
    // Success is written as 1 here and as KOVA_OK in thread_test.cpp for the same function; the
    // two are the same value.
    EXPECT_EQ(writetiffiledib(file.c_str(), 5, 24, 0, picture.get(), 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(writetiffiledib(file.c_str(), 4, 1, 1, mono.get(), 0, nullptr, 0, nullptr), 1);
    Dib dib;
    EXPECT_EQ(readtiffiledib(file.c_str(), 0, 0, 1, dib.out(), 0, nullptr, 0, nullptr), 1);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    EXPECT_EQ(readtiffile(file.c_str(), 0, 0, 0, 100, &bitmap, &palette, 0, nullptr, 0, nullptr),
              1);
    DeleteBitmap(bitmap, palette);
    int width, height, colorMap;
    short compression, pages, bits, count;
    EXPECT_EQ(getinfo(file.c_str(), 1, &width, &height, &compression, &colorMap, &pages, &bits), 1);
    EXPECT_EQ(returntags(file.c_str(), 0, 0, IgnoreTag), 1);
    int value = 0;
    EXPECT_EQ(readtag(file.c_str(), 0, 256, &count, &value, nullptr), 1);
    EXPECT_EQ(writetag(file.c_str(), 0, 282, 150), 1);
    EXPECT_EQ(
        writetiffiledibpagereplace(file.c_str(), 1, 24, 0, picture.get(), 0, nullptr, 0, nullptr),
        1);
    // Swapping and deleting need both pages written above, so these calls must keep their order:
    // deleting first would leave no second page to swap.
    EXPECT_EQ(swappages(file.c_str(), 0, 1), 1);
    EXPECT_EQ(deletepage(file.c_str(), 1), 1);
    EXPECT_EQ(packtiff(file.c_str(), 0, nullptr), 1);

    void* memory = nullptr;
    int size = 0;
    EXPECT_EQ(
        writetiffiledibstream(&memory, &size, 5, 24, 0, picture.get(), 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(readtiffiledibstream(memory, size, 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(
        getinfostream(memory, size, 0, &width, &height, &compression, &colorMap, &pages, &bits), 1);
    EXPECT_EQ(returntagsstream(memory, size, 0, 0, IgnoreTag), 1);
    // Takes the addresses of pointer and size because both may change. Only what they hold
    // afterwards may be freed, so FreeLocked comes last.
    EXPECT_EQ(packtiffstream(&memory, &size, 0, nullptr), 1);
    FreeLocked(memory);

    EXPECT_NE(readtiffiledib(kMissing.c_str(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr), 1);
    EXPECT_NE(getinfo(kMissing.c_str(), 0, &width, &height, &compression, &colorMap, &pages, &bits),
              1);
    // The file holds far too few pages for 7 or 9 to name one, so these calls fail on a readable
    // file rather than at opening.
    EXPECT_NE(readtag(file.c_str(), 7, 256, &count, &value, nullptr), 1);
    EXPECT_NE(swappages(file.c_str(), 0, 9), 1);
    Block garbage(kGarbage);
    EXPECT_NE(readtiffiledibstream(garbage.bytes, int(kGarbage.size()), 0, 0, 0, dib.out(), 0,
                                   nullptr, 0, nullptr),
              1);
    EXPECT_NE(writetiffiledib(file.c_str(), 5, 24, 1, nullptr, 0, nullptr, 0, nullptr), 1);
  });
  ExpectFileFree(file);
}

TEST(Endurance, EpsAndDxfCallsLeaveNothingBehind) {
  Dib picture = GradientDib24(30, 20);
  const std::string eps = Written("endurance.eps");
  const std::string dxf = Fixture("dxf-ezdxf.dxf");
  // Read once outside the round, so that the bytes are already counted in the first measurement.
  const std::vector<std::uint8_t> dxfBytes = ReadFileBytes(dxf);
  ExpectNothingLeftBehind([&] {
    // With a TIFF preview, which passes through a temporary file.
    EXPECT_EQ(writeepsfiledib(eps.c_str(), 8, 2, 4, 0, 1, 0, picture.get(), 0, nullptr, 0), 1);
    Dib dib;
    EXPECT_EQ(readepsfiledib(eps.c_str(), 24, 0, dib.out(), 0, nullptr, 0), 1);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    EXPECT_EQ(readepsfile(eps.c_str(), 24, 0, &bitmap, &palette, 0, nullptr, 0), 1);
    DeleteBitmap(bitmap, palette);
    short width, height, bits, colours, reserved;
    EXPECT_EQ(getepsinfo(eps.c_str(), &width, &height, &bits, &colours, &reserved), 1);
    // The EPS and DXF failures are held to exactly -1, where the TIFF test accepts any code but 1.
    EXPECT_EQ(readepsfiledib(kMissing.c_str(), 24, 0, dib.out(), 0, nullptr, 0), -1);
    Block garbage(kGarbage);
    EXPECT_EQ(
        readepsfiledibstream(garbage.bytes, int(kGarbage.size()), 24, 0, dib.out(), 0, nullptr, 0),
        -1);

    EXPECT_EQ(readdxftodib(dxf.c_str(), 0, 0, dib.out(), 0, nullptr, 0), 1);
    HMETAFILE metafile = nullptr;
    EXPECT_EQ(readdxftowmf(dxf.c_str(), &metafile, 0, nullptr, 0), 1);
    // A metafile has a deletion function of its own; DeleteObject, which DeleteBitmap uses, does
    // not free it.
    if (metafile) DeleteMetaFile(metafile);
    bitmap = nullptr;
    palette = nullptr;
    EXPECT_EQ(readdxftoddb(dxf.c_str(), 0, 0, &bitmap, &palette, 0, nullptr, 0), 1);
    DeleteBitmap(bitmap, palette);
    EXPECT_EQ(getdxfinfo(dxf.c_str(), &width, &height, &bits), 1);
    Block drawing(std::string(dxfBytes.begin(), dxfBytes.end()));
    EXPECT_EQ(
        readdxftodibstream(drawing.bytes, int(dxfBytes.size()), 0, 0, dib.out(), 0, nullptr, 0), 1);
    EXPECT_EQ(readdxftodib(kMissing.c_str(), 0, 0, dib.out(), 0, nullptr, 0), -1);
    EXPECT_EQ(
        readdxftodibstream(garbage.bytes, int(kGarbage.size()), 0, 0, dib.out(), 0, nullptr, 0),
        -1);
  });
  // Only the EPS file is checked this way. ExpectFileFree deletes what it checks, and the DXF file
  // is a fixture that must survive.
  ExpectFileFree(eps);
}

TEST(Endurance, ColourCallsLeaveNothingBehind) {
  Dib picture = GradientDib24(40, 24);
  ExpectNothingLeftBehind([&] {
    // All six results exist before the loop body first runs; each is then freed at the end of its
    // own pass.
    for (HGLOBAL made : {CopyDIB(picture.get()), ImgReduceColors(picture.get(), 16, 0),
                         DitherToBW(picture.get(), 0), CVTDIB(picture.get(), 8, 0),
                         GrayDIB(picture.get()), DIB24To1(picture.get())}) {
      EXPECT_NE(made, nullptr);
      Dib owned(made);
    }
    Dib turned(CopyDIB(picture.get()));
    // The block is handed over for the turns and taken back afterwards. If a turn kept the block
    // it replaced, some 2900 bytes would stay behind in each round.
    HGLOBAL h = turned.release();
    EXPECT_EQ(RotateDib90(&h, 0), KOVA_OK);
    EXPECT_EQ(FlipDib(&h, 0), KOVA_OK);
    turned.reset(h);

    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    // DibtoDdb takes the address of a locked DIB, not its handle, so the lock must last until the
    // call is over.
    void* locked = GlobalLock(picture.get());
    EXPECT_EQ(DibtoDdb(locked, &bitmap, &palette), 1);
    GlobalUnlock(picture.get());
    void* back = nullptr;
    EXPECT_EQ(DdbtoDib(bitmap, palette, 8, 1, &back, 0, nullptr, 0, 0, nullptr), KOVA_OK);
    FreeLocked(back);
    DeleteBitmap(bitmap, palette);

    EXPECT_EQ(CVTDIB(nullptr, 8, 0), nullptr);
    EXPECT_EQ(ImgReduceColors(nullptr, 16, 0), nullptr);
    // A valid address that holds a null handle, unlike the null address tried in rotate_test.cpp.
    HGLOBAL none = nullptr;
    EXPECT_NE(RotateDib90(&none, 0), KOVA_OK);
    back = nullptr;
    EXPECT_NE(DdbtoDib(nullptr, nullptr, 8, 0, &back, 0, nullptr, 0, 0, nullptr), KOVA_OK);
    FreeLocked(back);
  });
}

TEST(Endurance, AnnotationCallsLeaveNothingBehind) {
  constexpr int kKey = 77;
  // Made once outside the rounds, so that only what the annotation calls themselves keep can show
  // up as growth.
  HWND window = CreateWindowA("STATIC", "view", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const std::string file = Written("endurance.ann");
  // The folder does not exist, so saving there fails when the file is created.
  const std::string unwritable = Written("no-such-folder\\page.ann");
  ExpectNothingLeftBehind([&] {
    InitAnnotation(kKey, window, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "");
    CreateRectangle(kKey, 10, 10, 40, 30, 1, 0, 1, 100, RGB(255, 0, 0), 0, 0);
    CreateLabel(kKey, "two\nlines", 20, 20, 80, 30, RGB(255, 255, 255), 0, 0, "Arial", 16, 0);
    const int xs[] = {1, 50, 20}, ys[] = {1, 5, 40};
    CreatePolygon(kKey, xs, ys, 3, 1, 0, 1, 100, 0, RGB(0, 0, 255), 0);
    EXPECT_GT(SaveAnnotation(kKey, 3, file.c_str()), 0);
    // Three is the count of objects created above: rectangle, label and polygon. The text form
    // must give the same number.
    EXPECT_EQ(LoadAnnotation(kKey, 3, file.c_str()), 3);
    char* text = nullptr;
    EXPECT_GT(StreamSaveAnnotation(kKey, 1, &text), 0);
    EXPECT_EQ(StreamLoadAnnotation(kKey, 1, text), 3);
    // The library allocates the text and the caller frees it. Here the pointer itself serves as
    // the handle, so no lookup or unlock is needed, unlike in FreeLocked.
    GlobalFree(text);
    DrawAnnotation(kKey, 1.0, 0, 0, 0, 0, 0, nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
    // The screen context is needed only to create the bitmap, and each GetDC must be matched by a
    // release or the GDI count may rise.
    ReleaseDC(nullptr, screen);
    HardDrawAnnotation(kKey, bitmap);
    DeleteObject(bitmap);

    EXPECT_EQ(LoadAnnotation(kKey, 3, kMissing.c_str()), 0);
    EXPECT_EQ(StreamLoadAnnotation(kKey, 1, kGarbage.c_str()), 0);
    // Puts an object on the page again, so that the next save has something to write. An empty
    // page takes the path tested further down, which returns 0 and not -1.
    CreateRectangle(kKey, 10, 10, 40, 30, 1, 0, 1, 100, 0, 0, 0);
    EXPECT_EQ(SaveAnnotation(kKey, 3, unwritable.c_str()), -1);
    ClearAnnotation(kKey);
    // Saving the only page empty deletes the file.
    EXPECT_EQ(SaveAnnotation(kKey, 3, file.c_str()), 0);
    EXPECT_FALSE(FileExists(file));
    // Pairs with InitAnnotation at the top, so every round sets up and tears down the same key.
    DestroyAnnotation(kKey);
  });
  DestroyWindow(window);
}

}  // namespace
}  // namespace kova::test
