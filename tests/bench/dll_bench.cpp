// The benchmark of the shipped library: a 32-bit Windows program that loads
// KOVA2001.DLL and, in the same process, the peer libraries cross-built with
// the same compiler and flags, and times our memory readers and writers
// beside the peers on the same bytes. The peers deliver what our readers
// deliver: rows bottom up, each padded to four bytes, colours in blue,
// green, red order. The writers start alike: into one block of ample size
// that both sides write into, or, where our writer also grows its output
// itself (TIFF), each from nothing as well. Prints, for each piece of work,
// the best of many runs for ours and for the peer (taken in turns) and the
// ratio ours / theirs; then, for the growth rows, the times at a size and
// at four times it; then the peak memory of each of our reads of the photo
// beside its DIB and its source. Not a test: it fails only when a codec
// fails to run.
//
//   kova_dll_bench DATA_DIR [WORDS]   (the folder tests/bench/make-data.sh
//                                      filled; WORDS keeps only the rows
//                                      whose name holds it; "growth" only
//                                      the growth rows)
//
// A row is one entry of the table in rows() (or growthRows()): its name,
// its peer, the ratio it aims at, and a function that makes its input and
// returns the two sides as closures (Sides).
//
#include <windows.h>
// (windows.h first: psapi.h needs its types)
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "peers.h"
#include "kova.h"

namespace {

using namespace peers;

std::string dataDir;
std::string only;  // a part of the row names to run; empty runs every row

Bytes loadPath(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "missing %s: run tests/bench/make-data.sh\n", path.c_str());
    std::exit(1);
  }
  Bytes bytes;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  return bytes;
}

Bytes load(const char* name) { return loadPath(dataDir + "/" + name); }

// ---- the clock ------------------------------------------------------------

// Under Wine a Windows thread is a Linux thread, and GetThreadTimes counts
// its time in 10 ms ticks: too coarse for work of a few milliseconds. There
// the kernel's own per-thread CPU clock is asked directly (the 32-bit
// clock_gettime system call, CLOCK_THREAD_CPUTIME_ID), which counts in
// nanoseconds. Elsewhere GetThreadTimes serves.
bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct KernelTime {
  std::int32_t seconds;
  std::int32_t nanoseconds;
};

bool kernelThreadClock(KernelTime* t) {
  constexpr int kClockGettime = 265, kThreadCpuTime = 3;
  int result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(kClockGettime), "b"(kThreadCpuTime), "c"(t)
               : "memory");
  return result == 0;
}

bool useKernelClock = false;

// The CPU time of this thread (the kernel's work for it included), in
// milliseconds: on a machine shared with other work, wall time measures the
// others as well.
double cpuMilliseconds() {
  if (useKernelClock) {
    KernelTime t{};
    kernelThreadClock(&t);
    return double(t.seconds) * 1e3 + double(t.nanoseconds) / 1e6;
  }
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](FILETIME f) {
    return double((std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

// ---- the table's rows --------------------------------------------------------

// The two sides of a row, ready to run, each owning or referring to its
// input and output.
struct Sides {
  std::function<void()> ours, theirs;
};

// A row: a piece of work, its peer, the ratio ours / theirs we aim at, and
// what makes the two sides (run only when the row is chosen, so that a run
// of a few rows makes only their inputs).
struct Row {
  std::string work;
  const char* peer;
  double reach;
  std::function<Sides()> make;
};

// A growth row: the same work at a size and at four times it; `make(times)`
// makes the two sides at `times` (1 or 4) the size.
struct GrowthRow {
  std::string work;
  const char* peer;
  std::function<Sides(int times)> make;
};

// The best run of each side, in milliseconds: ours and theirs in turns, at
// least kLeastRuns times each and until each has run for kLeastTotal ms.
struct Best {
  double ours, theirs;
};
Best bestOf(const Sides& sides, int leastRuns = 15) {
  const int kLeastRuns = leastRuns, kMostRuns = std::max(5000, leastRuns);
  const double kLeastTotal = leastRuns < 15 ? 0 : 1500;
  double best[2] = {1e300, 1e300}, total[2] = {0, 0};
  const std::function<void()>* turn[2] = {&sides.ours, &sides.theirs};
  for (int i = 0; i < kMostRuns && (i < kLeastRuns || std::min(total[0], total[1]) < kLeastTotal);
       ++i) {
    for (int side = 0; side < 2; ++side) {
      double start = cpuMilliseconds();
      (*turn[side])();
      double took = cpuMilliseconds() - start;
      best[side] = std::min(best[side], took);
      total[side] += took;
    }
  }
  return {best[0], best[1]};
}

bool chosen(const std::string& work) { return work.find(only) != std::string::npos; }

void run(const Row& r) {
  if (!chosen(r.work)) return;
  Best b = bestOf(r.make());
  std::printf("%-40s %-8s %9.2f ms %9.2f ms %6.2f   (reach %.2f)\n", r.work.c_str(), r.peer, b.ours,
              b.theirs, b.ours / b.theirs, r.reach);
  std::fflush(stdout);
}

void run(const GrowthRow& r) {
  if (!chosen(r.work) && only != "growth") return;
  static bool headed = false;
  if (!headed) {
    std::printf("\n%-40s %-8s %12s %12s %6s %6s   (linear: 4.00)\n",
                "growth at four times the size", "peer", "ours", "at 4x", "ours", "theirs");
    headed = true;
  }
  Best small = bestOf(r.make(1)), large = bestOf(r.make(4));
  std::printf("%-40s %-8s %9.2f ms %9.2f ms %6.2f %6.2f\n", r.work.c_str(), r.peer, small.ours,
              large.ours, large.ours / small.ours, large.theirs / small.theirs);
  std::fflush(stdout);
}

// A growth row whose runs take seconds: a few runs, and both sides' times
// at both sizes, for the reaches that compare them.
void runFew(const GrowthRow& r) {
  if (!chosen(r.work) && only != "growth" && only != "pages") return;
  constexpr int kFewRuns = 3;
  Best small = bestOf(r.make(1), kFewRuns), large = bestOf(r.make(4), kFewRuns);
  std::printf(
      "%-40s %-8s ours %8.0f ms theirs %8.0f ms (%.2f), at 4x ours %8.0f ms theirs %8.0f "
      "ms (%.2f); growth ours %.2f theirs %.2f\n",
      r.work.c_str(), r.peer, small.ours, small.theirs, small.ours / small.theirs, large.ours,
      large.theirs, large.ours / large.theirs, large.ours / small.ours,
      large.theirs / small.theirs);
  std::fflush(stdout);
}

// ---- DIBs ------------------------------------------------------------------

// A packed DIB in a global block, freed with it.
class Dib {
 public:
  Dib() = default;
  explicit Dib(HGLOBAL h) : handle_(h) {}
  Dib(Dib&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  HGLOBAL handle() const { return handle_; }
  HGLOBAL release() { return std::exchange(handle_, nullptr); }
  const BITMAPINFOHEADER* header() const {
    return static_cast<const BITMAPINFOHEADER*>(GlobalLock(handle_));
  }

 private:
  HGLOBAL handle_ = nullptr;
};

// The rows and colours of one of our DIBs, as the peers' encoders take them.
struct DibParts {
  const std::uint8_t* pixels;
  std::size_t stride;
  int width, height, bits, colours;
  const RGBQUAD* table;
};
DibParts partsOf(const Dib& dib) {
  const BITMAPINFOHEADER* h = dib.header();  // stays locked: the block lives as long as the run
  int colours = h->biClrUsed != 0 ? int(h->biClrUsed) : h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
  const auto* table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(h) + h->biSize);
  return {reinterpret_cast<const std::uint8_t*>(table + colours),
          strideOf(h->biWidth, h->biBitCount),
          h->biWidth,
          std::abs(h->biHeight),
          h->biBitCount,
          colours,
          table};
}

// The rows of one of our DIBs, top down and packed, as libtiff takes them:
// RGB order, and for a bilevel page 1 for black (WhiteIsZero), as our
// black-first palette has 0 for black.
Bytes rasterOf(const DibParts& d) {
  std::size_t out = (std::size_t(d.width) * d.bits + 7) / 8;
  Bytes raster(out * std::size_t(d.height));
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t* from = d.pixels + d.stride * std::size_t(d.height - 1 - y);
    std::uint8_t* to = raster.data() + out * std::size_t(y);
    if (d.bits == 24) {
      for (int x = 0; x < d.width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    } else if (d.bits == 1) {
      for (std::size_t i = 0; i < out; ++i) to[i] = std::uint8_t(~from[i]);
    } else {
      std::memcpy(to, from, out);
    }
  }
  return raster;
}

// ---- inputs ------------------------------------------------------------------

// A global block holding `data`, locked, as the TIFF memory functions take it.
struct LockedCopy {
  HGLOBAL block;
  void* pointer;
  int size;
  explicit LockedCopy(const Bytes& data)
      : block(GlobalAlloc(GMEM_MOVEABLE, data.size())),
        pointer(GlobalLock(block)),
        size(int(data.size())) {
    std::memcpy(pointer, data.data(), data.size());
  }
  LockedCopy(const LockedCopy&) = delete;
  LockedCopy& operator=(const LockedCopy&) = delete;
  ~LockedCopy() {
    GlobalUnlock(block);
    GlobalFree(block);
  }
};

// The files of the data folder, each loaded once, as bytes and as a locked
// global block (as the TIFF memory functions take them).
const Bytes& file(const std::string& name) {
  static std::map<std::string, Bytes> files;
  auto at = files.find(name);
  if (at == files.end()) at = files.emplace(name, load(name.c_str())).first;
  return at->second;
}
const LockedCopy& locked(const std::string& name) {
  static std::map<std::string, std::unique_ptr<LockedCopy>> copies;
  auto& copy = copies[name];
  if (copy == nullptr) copy = std::make_unique<LockedCopy>(file(name));
  return *copy;
}

// ---- ours -----------------------------------------------------------------

const char* chars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

// Our memory readers of a file of the data folder, at the file's own depth
// (24 bits for JPEG and PNG).
using Reader = HGLOBAL (*)(const std::string&);
HGLOBAL ourTiff(const LockedCopy& copy) {
  HGLOBAL dib = nullptr;
  short ok = readtiffiledibstream(copy.pointer, copy.size, 0, 0, 0, &dib, 0, nullptr, 0, nullptr);
  check(ok == 1 && dib != nullptr, "our TIFF read");
  return dib;
}
HGLOBAL ourTiff(const std::string& name) { return ourTiff(locked(name)); }
HGLOBAL ourGif(const std::string& name) {
  const Bytes& f = file(name);
  HGLOBAL dib = nullptr;
  check(
      rdgifstreamdib(chars(f), int(f.size()), 0, 0, &dib, nullptr, 0, nullptr, 0, nullptr, 0) == 1,
      "our GIF read");
  return dib;
}
HGLOBAL ourJpeg(const std::string& name) {
  const Bytes& f = file(name);
  HGLOBAL dib = nullptr;
  check(rdjpgstreamdib(chars(f), int(f.size()), 24, 1, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our JPEG read");
  return dib;
}
HGLOBAL ourPng(const std::string& name) {
  const Bytes& f = file(name);
  HGLOBAL dib = nullptr;
  check(rdpngstreamdib(chars(f), int(f.size()), 24, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our PNG read");
  return dib;
}
HGLOBAL ourBmp(const std::string& name) {
  const Bytes& f = file(name);
  HGLOBAL dib = nullptr;
  check(rdbmpstreamdib(chars(f), int(f.size()), 0, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our BMP read");
  return dib;
}

// Our decode of a file of the data folder, made once: what the writers'
// rows encode.
const Dib& decoded(const std::string& name, Reader read) {
  static std::map<std::string, std::unique_ptr<Dib>> dibs;
  auto& dib = dibs[name];
  if (dib == nullptr) dib = std::make_unique<Dib>(read(name));
  return *dib;
}

// The block that both sides of a writer's row write into, allocated once
// for the row and reused run after run: twice the DIB's size, more than
// any of the encoders makes of it, so that neither side grows its output.
struct SharedBlock {
  std::size_t capacity;
  HGLOBAL handle;
  void* pointer;
  explicit SharedBlock(const Dib& dib)
      : capacity(2 * GlobalSize(dib.handle())),
        handle(GlobalAlloc(GMEM_MOVEABLE, capacity)),
        pointer(GlobalLock(handle)) {}
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  ~SharedBlock() {
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
};

// ---- memory ----------------------------------------------------------------

// Under Wine, GetProcessMemoryInfo gives the kernel's own counts of the
// process: PeakWorkingSetSize is its high-water mark of resident memory
// (VmHWM) and WorkingSetSize what is resident now (VmRSS). (Its
// PeakPagefileUsage is no peak there, only the current figure.) The mark
// is reset by writing 5 to /proc/self/clear_refs, by system call: Wine's
// file functions have its server open files, and the server's /proc/self
// is another process. The peak of a read is the mark after it less what
// was resident before it: the pages the read touched, those it freed again
// included. Blocks reserved and never written do not count. Blocks of
// half a megabyte and more come fresh from the system each time and count
// in full; smaller ones may reuse heap pages that earlier calls left
// resident and then count less or not at all.
bool resetResidentPeak() {
  constexpr int kOpen = 5, kWrite = 4, kClose = 6, kWriteOnly = 1;
  auto call = [](int number, int a, int b, int c) {
    int result;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
  };
  int fd =
      call(kOpen, int(reinterpret_cast<std::intptr_t>("/proc/self/clear_refs")), kWriteOnly, 0);
  if (fd < 0) return false;
  int written = call(kWrite, fd, int(reinterpret_cast<std::intptr_t>("5")), 1);
  call(kClose, fd, 0, 0);
  return written == 1;
}

PROCESS_MEMORY_COUNTERS residentNow() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c;
}

// One of our reads of a file of the data folder, handing back its DIB,
// which is held until the peak is taken: the most of three runs, beside the DIB's block and the
// source's bytes.
constexpr int kMemoryRuns = 3;
void memoryRow(const char* work, const std::string& name, Reader read) {
  if (!chosen(work)) return;
  GlobalFree(read(name));  // the source loaded, and the reader's own first-call work done
  std::size_t source = file(name).size();
  static bool headed = false;
  if (!headed) {
    std::printf(
        "\nmemory of a read: the peak of resident memory above what was resident before it\n"
        "(PeakWorkingSetSize, the kernel's VmHWM under Wine, reset before each read), most\n"
        "of %d runs; the last column is (peak + source) / (DIB + source)\n",
        kMemoryRuns);
    std::printf("%-34s %10s %10s %10s %10s %7s %7s\n", "read of the photo", "peak", "DIB",
                "beyond it", "source", "/ DIB", "/ both");
    headed = true;
  }
  double mb = 1024.0 * 1024.0, most = 0, dib = 0;
  for (int run = 0; run < kMemoryRuns; ++run) {
    check(resetResidentPeak(), "reset of the resident peak");
    double before = double(residentNow().WorkingSetSize);
    HGLOBAL made = read(name);
    double peak = double(residentNow().PeakWorkingSetSize);
    dib = double(GlobalSize(made));
    GlobalFree(made);
    most = std::max(most, peak - before);
  }
  std::printf("%-34s %7.1f MB %7.1f MB %7.0f KB %7.1f MB %7.2f %7.2f\n", work, most / mb, dib / mb,
              (most - dib) / 1024, double(source) / mb, most / dib,
              (most + double(source)) / (dib + double(source)));
  std::fflush(stdout);
}

// ---- rows -------------------------------------------------------------------

Row tiffDecode(const char* work, const char* name, double reach) {
  return {
      work, "libtiff", reach, [name] {
        const LockedCopy& copy = locked(name);
        const Bytes& bytes = file(name);
        return Sides{[&copy] { GlobalFree(ourTiff(copy)); }, [&bytes] { libtiffDecode(bytes); }};
      }};
}

// How a TIFF writer's output starts: in a block the caller hands it, of
// ample size, the same for both sides; or from nothing, ours in the block it
// makes and grows itself, the peer's in a vector growing from empty.
enum class Start { kPresized, kGrown };

Row tiffEncode(const std::string& work, const std::string& source, short ours, int theirs,
               Start start, double reach) {
  return {work, "libtiff", reach, [=] {
            const Dib& dib = decoded(source, ourTiff);
            DibParts parts = partsOf(dib);
            auto raster = std::make_shared<Bytes>(rasterOf(parts));
            auto block = start == Start::kPresized ? std::make_shared<SharedBlock>(dib) : nullptr;
            auto write = [&dib, block, ours] {
              void* buffer = block != nullptr ? block->pointer : nullptr;
              int size = 0;
              check(writetiffiledibstream(&buffer, &size, ours, 0, 0, dib.handle(), 0, nullptr, 0,
                                          nullptr) == 1,
                    "our TIFF write");
              if (block != nullptr) {
                check(buffer == block->pointer, "our TIFF write stays in the block given");
              } else if (buffer != nullptr) {
                HGLOBAL made = GlobalHandle(buffer);
                GlobalUnlock(made);
                GlobalFree(made);
              }
            };
            auto peer = [raster, parts, block, theirs] {
              Output out = block != nullptr ? Output(block->pointer, block->capacity) : Output();
              libtiffEncode(*raster, parts.width, parts.height, parts.bits, theirs, out);
            };
            return Sides{write, peer};
          }};
}

// Our GIF, JPEG and PNG memory writers write into the caller's buffer of
// fixed size, and the peer into the same buffer: `ours` writes the DIB into
// the buffer and its capacity, `theirs` the DIB's rows into the Output.
using OurWrite = short (*)(char* buffer, int* size, HGLOBAL dib);
using PeerWrite = void (*)(const DibParts& dib, Output& out);
Row streamEncode(const char* work, const char* peer, double reach, const char* source, Reader read,
                 OurWrite ours, PeerWrite theirs) {
  return {work, peer, reach, [=] {
            const Dib& dib = decoded(source, read);
            DibParts parts = partsOf(dib);
            auto block = std::make_shared<SharedBlock>(dib);
            return Sides{[&dib, block, ours] {
                           int size = int(block->capacity);
                           check(ours(static_cast<char*>(block->pointer), &size, dib.handle()) == 1,
                                 "our write");
                         },
                         [parts, block, theirs] {
                           Output out(block->pointer, block->capacity);
                           theirs(parts, out);
                         }};
          }};
}

constexpr short kJpegQuality = 75;

// One of our readers beside its peer on the same file.
Row decode(const char* work, const char* peer, double reach, const char* name, Reader ours,
           void (*theirs)(const Bytes&)) {
  return {work, peer, reach, [=] {
            const Bytes& bytes = file(name);
            return Sides{[=] { GlobalFree(ours(name)); }, [&bytes, theirs] { theirs(bytes); }};
          }};
}

// One of our readers beside a copy of the file into a fresh block of the
// size of the DIB that our reader makes: what a reader costs at least.
Row copyRow(const char* work, const char* name, Reader ours) {
  return {work, "copy", 1.1, [=] {
            HGLOBAL dib = ours(name);
            std::size_t bytes = GlobalSize(dib);
            GlobalFree(dib);
            const Bytes& source = file(name);
            return Sides{[=] { GlobalFree(ours(name)); },
                         [&source, bytes] { freshCopy(source, bytes); }};
          }};
}

Row tgaMemoryWrite(const char* work, int side);
Row epsWrite(const char* work, int side);

// The table of rows, in the order they run. A row names its work (what the
// command line's WORDS pick from), its peer and the ratio it aims at, and
// makes its two sides only when it runs: ours and the peer's doing the same
// work on the same input into the same kind of output.
std::vector<Row> rows() {
  std::vector<Row> table = {
      tiffDecode("TIFF Group 4 decode (page)", "page-g4.tif", 0.6),
      tiffDecode("TIFF Group 3 decode (page)", "page-g3.tif", 0.6),
      tiffDecode("TIFF LZW decode (photo)", "photo-lzw.tif", 0.8),
      tiffDecode("TIFF LZW decode (page)", "page-lzw.tif", 0.8),
      tiffDecode("TIFF PackBits decode (photo)", "photo-packbits.tif", 0.8),
      tiffDecode("TIFF PackBits decode (page)", "page-packbits.tif", 0.8),
  };
  // Our TIFF memory writers are called both ways, so each is timed both
  // ways: "(picture, presized)" and "(picture, grown)".
  struct TiffWrite {
    const char* work;
    const char* picture;
    int ours, theirs;  // the compression, as our writer and as libtiff name it
    double reach;
  };
  const TiffWrite writes[] = {
      {"TIFF Group 4 encode", "page", 4, COMPRESSION_CCITTFAX4, 0.6},
      {"TIFF Group 3 encode", "page", 3, COMPRESSION_CCITTFAX3, 0.6},
      {"TIFF LZW encode", "photo", 5, COMPRESSION_LZW, 0.9},
      {"TIFF PackBits encode", "photo", 32773, COMPRESSION_PACKBITS, 0.9},
      {"TIFF PackBits encode", "page", 32773, COMPRESSION_PACKBITS, 0.9},
  };
  for (const TiffWrite& w : writes)
    for (Start start : {Start::kPresized, Start::kGrown})
      table.push_back(tiffEncode(std::string(w.work) + " (" + w.picture +
                                     (start == Start::kPresized ? ", presized)" : ", grown)"),
                                 std::string(w.picture) + "-none.tif", short(w.ours), w.theirs,
                                 start, w.reach));
  table.insert(
      table.end(),
      {
          decode("GIF decode (photo, 256 colours)", "giflib", 0.4, "photo.gif", ourGif,
                 giflibDecode),
          decode("GIF decode (page)", "giflib", 0.5, "page.gif", ourGif, giflibDecode),
          streamEncode(
              "GIF encode (photo, 256 colours)", "giflib", 0.8, "photo.gif", ourGif,
              [](char* buffer, int* size, HGLOBAL dib) {
                return wrgifstreamdib(buffer, size, 8, dib, 0, nullptr, 0, 0, 0);
              },
              [](const DibParts& d, Output& out) {
                giflibEncode(d.pixels, d.stride, d.width, d.height, d.table, d.colours, out);
              }),
          decode("JPEG read (photo)", "libjpeg", 1.02, "photo.jpg", ourJpeg, libjpegDecode),
          streamEncode(
              "JPEG write (photo, quality 75)", "libjpeg", 1.02, "photo-none.tif", ourTiff,
              [](char* buffer, int* size, HGLOBAL dib) {
                return wrjpgstreamdib(buffer, size, kJpegQuality, 0, 24, dib, 0, nullptr, 0);
              },
              [](const DibParts& d, Output& out) {
                libjpegEncode(d.pixels, d.stride, d.width, d.height, kJpegQuality, out);
              }),
          decode("PNG read (photo)", "libpng", 1.02, "photo.png", ourPng, libpngDecode),
          streamEncode(
              "PNG write (photo)", "libpng", 1.02, "photo-none.tif", ourTiff,
              [](char* buffer, int* size, HGLOBAL dib) {
                return wrpngstreamdib(buffer, size, 24, 0, dib, 0, nullptr, 0);
              },
              [](const DibParts& d, Output& out) {
                libpngEncode(d.pixels, d.stride, d.width, d.height, out);
              }),
          copyRow("BMP read (page, 1 bit)", "page.bmp", ourBmp),
          copyRow("BMP read (photo, 24 bits)", "photo.bmp", ourBmp),
          copyRow("TIFF uncompressed read (page)", "page-none.tif", ourTiff),
          copyRow("TIFF uncompressed read (photo)", "photo-none.tif", ourTiff),
          tgaMemoryWrite("TGA memory write (2048 square)", 2048),
          tgaMemoryWrite("TGA memory write (4096 square)", 4096),
          epsWrite("EPS memory write (2048 square)", 2048),
          epsWrite("EPS memory write (4096 square)", 4096),
      });
  return table;
}

// ---- EPS ----------------------------------------------------------------------

Dib rampsOf(int width, int height);

// A folder for the files our EPS writer writes (the system's temporary one).
std::string scratch(const char* name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  return std::string(folder) + name;
}

// Our EPS memory writer (level 2, hex, no preview) into a block of 1 byte
// that it grows itself, beside our file writer of the same EPS.
Row epsWrite(const char* work, int side) {
  return {
      work, "file", 1.5, [side] {
        auto dib = std::make_shared<Dib>(rampsOf(side, side).release());
        auto path = std::make_shared<std::string>(scratch("kova-bench.eps"));
        auto memory = [dib] {
          HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1);
          char* p = static_cast<char*>(GlobalLock(block));
          check(writeepsfiledibstream(p, 1, 24, 2, 0, 0, 1, 0, dib->handle(), 0, nullptr, 0) == 1,
                "our EPS memory write");
          GlobalUnlock(block);
          GlobalFree(block);
        };
        auto onDisk = [dib, path] {
          check(
              writeepsfiledib(path->c_str(), 24, 2, 0, 0, 1, 0, dib->handle(), 0, nullptr, 0) == 1,
              "our EPS file write");
        };
        return Sides{memory, onDisk};
      }};
}

// The peak memory of our EPS read of a 4096 x 4096 24-bit file and of
// getepsinfo on it (and the time it takes), measured as memoryRow does.
void epsMemoryRows() {
  if (!chosen("memory: EPS")) return;
  std::string path = scratch("kova-bench-4096.eps");
  {
    Dib dib = rampsOf(4096, 4096);
    check(writeepsfiledib(path.c_str(), 24, 2, 0, 0, 1, 0, dib.handle(), 0, nullptr, 0) == 1,
          "our EPS file write (memory rows)");
  }
  HANDLE f =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  CloseHandle(f);
  double mb = 1024.0 * 1024.0;
  auto peakOf = [](auto&& work) {
    double most = 0;
    for (int run = 0; run < kMemoryRuns; ++run) {
      check(resetResidentPeak(), "reset of the resident peak");
      double before = double(residentNow().WorkingSetSize);
      work();
      most = std::max(most, double(residentNow().PeakWorkingSetSize) - before);
    }
    return most;
  };
  double dibBytes = 0;
  auto read = [&] {
    HGLOBAL dib = nullptr;
    check(readepsfiledib(path.c_str(), 24, 0, &dib, 0, nullptr, 0) == 1, "our EPS read");
    dibBytes = double(GlobalSize(dib));
    GlobalFree(dib);
  };
  short w, h, b, c, r;
  auto info = [&] { check(getepsinfo(path.c_str(), &w, &h, &b, &c, &r) == 1, "getepsinfo"); };
  read();  // the reader's first-call work done
  double readPeak = peakOf(read), infoPeak = peakOf(info);
  double fastest = 1e9;
  for (int run = 0; run < 20; ++run) {
    LARGE_INTEGER t0, t1, hz;
    QueryPerformanceFrequency(&hz);
    QueryPerformanceCounter(&t0);
    info();
    QueryPerformanceCounter(&t1);
    fastest = std::min(fastest, double(t1.QuadPart - t0.QuadPart) * 1e3 / double(hz.QuadPart));
  }
  std::printf(
      "\nmemory of an EPS read from a file of %.1f MB (4096 x 4096, 24 bits, level 2 hex), "
      "as above\n",
      double(size.QuadPart) / mb);
  std::printf("%-34s %7.1f MB %7.1f MB %7.0f KB %7.2f\n", "memory: EPS read", readPeak / mb,
              dibBytes / mb, (readPeak - dibBytes) / 1024, readPeak / dibBytes);
  std::printf("%-34s %7.0f KB, best of 20 runs %.2f ms (elapsed)\n", "memory: getepsinfo",
              infoPeak / 1024, fastest);
  std::fflush(stdout);
  DeleteFileA(path.c_str());
}

// ---- growth -----------------------------------------------------------------

// A 24-bit DIB of `width` by `height`: gentle ramps repeating every 256
// pixels with noise from a fixed seed, so that every size has the same
// statistics and every run the same bytes.
Dib rampsOf(int width, int height) {
  std::size_t stride = strideOf(width, 24);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                          sizeof(BITMAPINFOHEADER) + stride * std::size_t(height));
  if (h == nullptr) return Dib();
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
  *header = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  auto* pixel = reinterpret_cast<std::uint8_t*>(header + 1);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y, pixel += stride)
    for (int x = 0; x < width * 3; ++x) {
      seed = seed * 1103515245 + 12345;
      pixel[x] = std::uint8_t((x % 768 + y % 256) / 4 + (seed >> 29));
    }
  GlobalUnlock(h);
  return Dib(h);
}
// The same of `pixels` pixels, 4:3.
Dib rampsOf(int pixels) {
  int width = int(std::sqrt(pixels * 4.0 / 3.0));
  return rampsOf(width, pixels / width);
}

// Our TGA memory writer into a caller's block of 16 bytes, which it grows:
// a caller that does not know the size beforehand. The block is freed.
void ourTgaIntoBlock(const Dib& dib) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  int size = 16;
  check(writetgafilestreamdib(static_cast<char*>(GlobalLock(block)), &size, 24, 0, 0, dib.handle(),
                              0, nullptr, 0) == 1,
        "our TGA memory write");
  GlobalUnlock(block);
  GlobalFree(block);
}
void ourTgaFile(const Dib& dib) {
  check(writetgafiledib("bench-out.tga", 24, 0, 0, dib.handle(), 0, nullptr, 0) == 1,
        "our TGA file write");
}

// Our TGA memory writer beside our own file writer of the same picture.
Row tgaMemoryWrite(const char* work, int side) {
  return {work, "file", 1.5, [side] {
            auto dib = std::make_shared<Dib>(rampsOf(side, side));
            return Sides{[dib] { ourTgaIntoBlock(*dib); }, [dib] { ourTgaFile(*dib); }};
          }};
}

// `dib` coded by our TIFF memory writer with `compression`.
Bytes ourTiffOf(const Dib& dib, short compression) {
  void* buffer = nullptr;
  int size = 0;
  check(writetiffiledibstream(&buffer, &size, compression, 0, 0, dib.handle(), 0, nullptr, 0,
                              nullptr) == 1,
        "our TIFF write (growth)");
  if (buffer == nullptr) return {};
  Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  HGLOBAL made = GlobalHandle(buffer);
  GlobalUnlock(made);
  GlobalFree(made);
  return bytes;
}

// A file's bytes, and a locked copy of them for our TIFF memory functions.
struct Coded {
  Bytes bytes;
  LockedCopy copy{bytes};
  explicit Coded(Bytes b) : bytes(std::move(b)) {}
};

// ---- documents of many pages -------------------------------------------------

// Pages of a document archive: 400 x 300 bilevel, Group 4, a quarter of
// them marked deleted. KOVA_BENCH_PAGES sets the smaller size (500; 2,000
// gives the 8,000-page rows).
int basePages() {
  const char* v = std::getenv("KOVA_BENCH_PAGES");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 500;
}

Dib faxPage() {
  constexpr int kWidth = 400, kHeight = 300;
  std::size_t stride = strideOf(kWidth, 1);
  HGLOBAL h =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 8 + stride * kHeight);
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
  *header = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  auto* colours = reinterpret_cast<RGBQUAD*>(header + 1);
  colours[1] = {255, 255, 255, 0};
  auto* pixel = reinterpret_cast<std::uint8_t*>(colours + 2);
  // Lines of "words": black runs of varied lengths on white, as text.
  std::uint32_t seed = 11;
  for (int y = 0; y < kHeight; ++y, pixel += stride) {
    std::memset(pixel, 0xFF, stride);
    if (y % 20 >= 12) continue;
    for (int x = 20; x < kWidth - 20; x += 3) {
      seed = seed * 1103515245 + 12345;
      if ((seed >> 28) < 6) pixel[x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
    }
  }
  GlobalUnlock(h);
  return Dib(h);
}

// A document of `pages` pages, every fourth from the second on deleted,
// written by our memory writers and kept as a file; the libtiff directory
// numbers of its counted pages.
struct Document {
  std::string path;
  int pages = 0;
  std::vector<int> directories;
};
const Document& document(int pages) {
  static std::map<int, Document> made;
  auto at = made.find(pages);
  if (at != made.end()) return at->second;
  Dib page = faxPage();
  void* buffer = nullptr;
  int size = 0;
  for (int i = 0; i < pages; ++i)
    check(writetiffiledibstream(&buffer, &size, 4, 1, i > 0, page.handle(), 0, nullptr, 0,
                                nullptr) == 1,
          "our TIFF page append (document)");
  for (int i = pages - 1; i >= 0; --i)
    if (i % 4 == 1) check(deletepagestream(buffer, size, short(i)) == 1, "our page delete");
  Document d;
  d.path = "pages-" + std::to_string(pages) + ".tif";
  FILE* out = std::fopen(d.path.c_str(), "wb");
  check(out != nullptr, "document file");
  std::fwrite(buffer, 1, std::size_t(size), out);
  std::fclose(out);
  HGLOBAL block = GlobalHandle(buffer);
  GlobalUnlock(block);
  GlobalFree(block);
  TIFF* tif = TIFFOpen(d.path.c_str(), "r");
  check(tif != nullptr, "libtiff open (document)");
  int directory = 0;
  do {
    std::uint32_t kind = 0;
    if (!TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind) || kind != FILETYPE_REDUCEDIMAGE)
      d.directories.push_back(directory);
    ++directory;
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  d.pages = int(d.directories.size());
  return made.emplace(pages, d).first->second;
}

// libtiff: every strip of the current page decoded.
void libtiffDecodeCurrent(TIFF* tif, Bytes& strip) {
  strip.resize(std::size_t(TIFFStripSize(tif)));
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
    check(TIFFReadEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size())) >= 0,
          "libtiff strip (document)");
}

// libtiff: the current page of `in` decoded and written anew to `out`, as
// tiffcp copies a page.
void libtiffCopyPage(TIFF* in, TIFF* out, Bytes& strip) {
  std::uint32_t width = 0, height = 0, rows = 0;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
  float xres = 300, yres = 300;
  TIFFGetField(in, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(in, TIFFTAG_YRESOLUTION, &yres);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(out, TIFFTAG_XRESOLUTION, xres);
  TIFFSetField(out, TIFFTAG_YRESOLUTION, yres);
  TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
    strip.resize(std::size_t(TIFFStripSize(in)));
    tmsize_t got = TIFFReadEncodedStrip(in, s, strip.data(), tmsize_t(strip.size()));
    check(got >= 0 && TIFFWriteEncodedStrip(out, s, strip.data(), got) >= 0,
          "libtiff strip copy (document)");
  }
  TIFFWriteDirectory(out);
}

// Each side works on a copy of its own, made anew in each run.
void freshCopy(const std::string& from, const char* to) {
  check(CopyFileA(from.c_str(), to, FALSE) != 0, "document copy");
}

// libtiff: the document's counted pages copied to a new file, as tiffcp copies.
void libtiffPack(const Document& d) {
  TIFF* in = TIFFOpen(d.path.c_str(), "r");
  TIFF* out = TIFFOpen("theirs.tif", "w");
  check(in != nullptr && out != nullptr, "libtiff open (pack)");
  Bytes strip;
  for (int directory : d.directories) {
    TIFFSetDirectory(in, tdir_t(directory));
    libtiffCopyPage(in, out, strip);
  }
  TIFFClose(out);
  TIFFClose(in);
}

// Appending: kAppended pages, one call each, to a copy of the document.
constexpr int kAppended = 20;

std::vector<GrowthRow> pageRows() {
  const int base = basePages();
  const std::string sizes = std::to_string(base) + " to " + std::to_string(4 * base) + " pages";
  return {
      {"TIFF pack (" + sizes + ")", "tiffcp",
       [base](int times) {
         const Document& d = document(base * times);
         return Sides{[&d] {
                        freshCopy(d.path, "ours.tif");
                        check(packtiff("ours.tif", 0, nullptr) == 1, "our pack");
                      },
                      [&d] { libtiffPack(d); }};
       }},
      {"TIFF pack in memory (" + sizes + ")", "tiffcp",
       [base](int times) {
         const Document& d = document(base * times);
         auto bytes = std::make_shared<Bytes>(loadPath(d.path));
         return Sides{[bytes] {
                        HGLOBAL given = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
                        void* buffer = GlobalLock(given);
                        std::memcpy(buffer, bytes->data(), bytes->size());
                        int size = int(bytes->size());
                        // The caller's block goes on success, the packed one comes back.
                        check(packtiffstream(&buffer, &size, 0, nullptr) == 1,
                              "our pack in memory");
                        HGLOBAL packed = GlobalHandle(buffer);
                        GlobalUnlock(packed);
                        GlobalFree(packed);
                      },
                      [&d] { libtiffPack(d); }};
       }},
      {"TIFF every page by index (" + sizes + ")", "libtiff",
       [base](int times) {
         const Document& d = document(base * times);
         return Sides{[&d] {
                        for (int i = 0; i < d.pages; ++i) {
                          HGLOBAL dib = nullptr;
                          check(readtiffiledib(d.path.c_str(), 0, 0, short(i), &dib, 0, nullptr, 0,
                                               nullptr) == 1,
                                "our page read");
                          GlobalFree(dib);
                        }
                      },
                      [&d] {
                        Bytes strip;
                        for (int directory : d.directories) {
                          TIFF* tif = TIFFOpen(d.path.c_str(), "r");
                          check(tif != nullptr && TIFFSetDirectory(tif, tdir_t(directory)),
                                "libtiff page by index");
                          libtiffDecodeCurrent(tif, strip);
                          TIFFClose(tif);
                        }
                      }};
       }},
      {"TIFF append " + std::to_string(kAppended) + " pages (" + sizes + ")", "libtiff",
       [base](int times) {
         const Document& d = document(base * times);
         std::shared_ptr<Dib> page(new Dib(faxPage()));
         return Sides{[&d, page] {
                        freshCopy(d.path, "ours.tif");
                        for (int i = 0; i < kAppended; ++i)
                          check(writetiffiledib("ours.tif", 4, 1, 1, page->handle(), 0, nullptr, 0,
                                                nullptr) == 1,
                                "our append");
                      },
                      [&d] {
                        freshCopy(d.path, "theirs.tif");
                        TIFF* first = TIFFOpen(d.path.c_str(), "r");
                        check(first != nullptr, "libtiff open (append)");
                        Bytes strip;
                        for (int i = 0; i < kAppended; ++i) {
                          TIFF* out = TIFFOpen("theirs.tif", "a");
                          check(out != nullptr, "libtiff open to append");
                          libtiffCopyPage(first, out, strip);
                          TIFFClose(out);
                        }
                        TIFFClose(first);
                      }};
       }},
  };
}

// The table of growth rows: the same work at a size and at four times it,
// ours and the peer's. `make(times)` makes the two sides at `times` (1 or
// 4) the size; the row's name says what the sizes are. WORDS "growth" runs
// only these.
std::vector<GrowthRow> growthRows() {
  return {
      {"TGA memory write (2048 to 4096 square)", "file",
       [](int times) {
         auto dib = std::make_shared<Dib>(
             rampsOf(2048 * (times == 4 ? 2 : 1), 2048 * (times == 4 ? 2 : 1)));
         return Sides{[dib] { ourTgaIntoBlock(*dib); }, [dib] { ourTgaFile(*dib); }};
       }},
      {"TIFF LZW read (3 to 12 Mpixel)", "libtiff",
       [](int times) {
         auto tiff = std::make_shared<Coded>(ourTiffOf(rampsOf(3000000 * times), 5));
         return Sides{[tiff] { GlobalFree(ourTiff(tiff->copy)); },
                      [tiff] { libtiffDecode(tiff->bytes); }};
       }},
  };
}

// ---- memory of big pictures ---------------------------------------------------

// The peak of resident memory above what was resident before `work` (most
// of `runs` runs), with what `work` hands back held until it is taken.
double peakOf(const std::function<HGLOBAL()>& work, int runs, std::size_t* made) {
  double most = 0;
  for (int run = 0; run < runs; ++run) {
    check(resetResidentPeak(), "reset of the resident peak");
    double before = double(residentNow().WorkingSetSize);
    HGLOBAL out = work();
    double peak = double(residentNow().PeakWorkingSetSize);
    *made = out != nullptr ? GlobalSize(out) : 0;
    if (out != nullptr) GlobalFree(out);
    most = std::max(most, peak - before);
  }
  return most;
}

// Our file writers and readers of BMP, TGA and PCX, and DIB8To1, on a
// picture of `side` pixels square: the peak of memory beyond the picture
// (the DIB written, or the DIB read). Larger squares show whether a read and
// a write fit an ordinary 32-bit process of 2 GB.
void bigPictureRows(int side) {
  std::string prefix = "memory at " + std::to_string(side) + ": ";
  auto name = [&](const char* what) { return prefix + what; };
  bool any = false;
  for (const char* what : {"BMP", "TGA", "PCX", "DIB8To1"})
    any = any || chosen(name(what)) || chosen(prefix);
  if (!any) return;
  int runs = side > 8192 ? 1 : 2;
  std::printf(
      "\nmemory of a write or read of a %d x %d picture: the peak of resident memory above\n"
      "what was resident before it (the picture written is resident before), most of %d runs\n",
      side, side, runs);
  std::printf("%-40s %10s %10s %12s\n", "work", "peak", "picture", "beyond it");
  double mb = 1024.0 * 1024.0;
  auto print = [&](const std::string& work, double peak, double picture, bool ok) {
    if (!ok) {
      std::printf("%-40s failed\n", work.c_str());
    } else {
      double beyond = peak - picture;
      std::printf("%-40s %7.1f MB %7.1f MB %9.0f KB\n", work.c_str(), peak / mb, picture / mb,
                  beyond / 1024);
    }
    std::fflush(stdout);
  };
  struct Format {
    const char* name;
    const char* file;
    std::function<short(const char*, HGLOBAL)> write;
    std::function<short(const char*, HGLOBAL*)> read;
  };
  const Format formats[] = {
      {"BMP", "bench-big.bmp",
       [](const char* f, HGLOBAL d) { return wrbmpfiledib(f, 24, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return rdbmpfiledib(f, 0, 0, d, nullptr, 0, nullptr, 0); }},
      {"TGA", "bench-big.tga",
       [](const char* f, HGLOBAL d) { return writetgafiledib(f, 24, 0, 0, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return readtgafiledib(f, 24, 0, d, 0, nullptr, 0); }},
      {"PCX", "bench-big.pcx",
       [](const char* f, HGLOBAL d) { return wrpcxfiledib(f, 24, d, 0, nullptr, 0); },
       [](const char* f, HGLOBAL* d) { return rdpcxfiledib(f, 0, 0, d, nullptr, 0, nullptr, 0); }},
  };
  for (const Format& f : formats) {
    if (!chosen(name(f.name)) && !chosen(prefix)) continue;
    double picture = 0, peak = 0;
    bool ok = true;
    {
      Dib dib = rampsOf(side, side);
      if (dib.handle() == nullptr) {
        print(name(f.name) + " (no room for the picture)", 0, 0, false);
        continue;
      }
      picture = double(GlobalSize(dib.handle()));
      std::size_t made = 0;
      peak = peakOf(
          [&]() -> HGLOBAL {
            ok = ok && f.write(f.file, dib.handle()) == 1;
            return nullptr;
          },
          runs, &made);
    }
    print(name(f.name) + " file write", peak, 0, ok);
    std::size_t made = 0;
    ok = true;
    peak = peakOf(
        [&]() -> HGLOBAL {
          HGLOBAL dib = nullptr;
          ok = ok && f.read(f.file, &dib) == 1 && dib != nullptr;
          return dib;
        },
        runs, &made);
    print(name(f.name) + " file read", peak, double(made), ok && double(made) >= picture);
    DeleteFileA(f.file);
  }
  if (chosen(name("DIB8To1")) || chosen(prefix)) {
    // An 8-bit grey ramp of the same size, thresholded to 1 bit.
    std::size_t stride = strideOf(side, 8);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                            sizeof(BITMAPINFOHEADER) + 1024 + stride * std::size_t(side));
    bool ok = h != nullptr;
    if (ok) {
      auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
      *header = {sizeof(BITMAPINFOHEADER), side, side, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
      auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
      for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
      auto* pixel = reinterpret_cast<std::uint8_t*>(table + 256);
      for (int y = 0; y < side; ++y)
        std::memset(pixel + stride * std::size_t(y), (y * 7) & 255, std::size_t(side));
      GlobalUnlock(h);
    }
    Dib source(h);
    std::size_t made = 0;
    double peak = peakOf(
        [&]() -> HGLOBAL {
          HGLOBAL one = ok ? DIB8To1(source.handle()) : nullptr;
          ok = ok && one != nullptr;
          return one;
        },
        runs, &made);
    print(name("DIB8To1 (8 bits to 1)"), peak, double(made), ok);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kova_dll_bench DATA_DIR [WORDS]\n");
    return 2;
  }
  dataDir = argv[1];
  if (argc > 2) only = argv[2];
  KernelTime probe{};
  useKernelClock = underWine() && kernelThreadClock(&probe);
  TIFFSetWarningHandler(nullptr);
  std::printf("KOVA2001.DLL %.1f, 32-bit x86; clock: %s\n", kova_getversion(),
              useKernelClock ? "the kernel's thread CPU clock (under Wine)"
                             : "GetThreadTimes (10 ms steps under Wine)");
  std::printf("%-40s %-8s %12s %12s %6s\n", "work", "peer", "ours", "theirs", "ratio");
  if (only != "growth")
    for (const Row& r : rows()) run(r);
  for (const GrowthRow& r : growthRows()) run(r);
  for (const GrowthRow& r : pageRows()) runFew(r);

  if (underWine()) {
    memoryRow("memory: TIFF LZW read", "photo-lzw.tif", ourTiff);
    memoryRow("memory: TIFF PackBits read", "photo-packbits.tif", ourTiff);
    memoryRow("memory: TIFF uncompressed read", "photo-none.tif", ourTiff);
    memoryRow("memory: GIF read", "photo.gif", ourGif);
    memoryRow("memory: JPEG read", "photo.jpg", ourJpeg);
    memoryRow("memory: PNG read", "photo.png", ourPng);
    memoryRow("memory: BMP read", "photo.bmp", ourBmp);
    bigPictureRows(8192);
    // Larger squares only when asked: "memory at 13000" (1.5 GB of files).
    // Under Wine an ordinary 32-bit process has about 2 GB of address space
    // in pieces, the largest of about 600 MB: a 16384-pixel square at 24
    // bits (768 MB) cannot be allocated there at all.
    int side = 0;
    if (std::sscanf(only.c_str(), "memory at %d", &side) == 1 && side > 8192) bigPictureRows(side);
    epsMemoryRows();
  } else {
    std::printf("memory of a read: not measured (the resident peak is reset only under Wine)\n");
  }
  return failures == 0 ? 0 : 1;
}
