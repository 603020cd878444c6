// Codec calls from several threads at once give each thread exactly what the
// same calls give one thread alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "endurance/codec_calls.h"
#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"

namespace kova::test {
namespace {

constexpr int kThreads = 4;
constexpr int kRepeats = 3;

// Everything a job observed: result codes, bytes written, DIBs read, and
// how many codes were not the success or failure that the call should give.
struct Outcome {
  std::vector<short> codes;
  std::vector<std::vector<std::uint8_t>> bytes;
  int unexpected = 0;
  bool operator==(const Outcome&) const = default;
  void ok(short code) { note(code, true); }
  void fails(short code) { note(code, false); }
  void note(short code, bool success) {
    codes.push_back(code);
    if ((code == KOVA_OK) != success) ++unexpected;
  }
};

std::vector<std::uint8_t> BlockBytes(HGLOBAL h) {
  if (h == nullptr) return {};
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  std::vector<std::uint8_t> bytes(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

// Thread `t`'s job: its own picture and its own files, through every codec's
// file and memory roads, a TIFF page and an EPS file, and failing calls.
Outcome Job(int t) {
  Outcome o;
  Dib picture = GradientDib24(150 + 7 * t, 110 + 5 * t);
  std::vector<char> buffer(256 * 1024);
  const std::string prefix = "thread" + std::to_string(t) + ".";
  for (const CodecCalls& c : AllCodecCalls()) {
    const std::string file = Written(prefix + c.extension);
    Dib dib;
    o.ok(c.writeFile(file.c_str(), picture.get()));
    o.bytes.push_back(ReadFileBytes(file));
    o.ok(c.readFile(file.c_str(), dib.out()));
    o.bytes.push_back(BlockBytes(dib.get()));
    int size = int(buffer.size());
    o.ok(c.writeMemory(buffer.data(), &size, picture.get()));
    o.bytes.emplace_back(buffer.begin(), buffer.begin() + size);
    o.ok(c.readMemory(buffer.data(), size, dib.out()));
    o.bytes.push_back(BlockBytes(dib.get()));
    o.fails(c.readFile(("missing-" + prefix + c.extension).c_str(), dib.out()));
    o.fails(c.readMemory(buffer.data(), 10, dib.out()));
    DeleteFileA(file.c_str());
  }
  const std::string tiff = Written(prefix + "tif");
  DeleteFileA(tiff.c_str());
  Dib dib;
  o.ok(writetiffiledib(tiff.c_str(), 5, 24, 0, picture.get(), 0, nullptr, 0, nullptr));
  o.ok(
      writetiffiledib(tiff.c_str(), 4, 1, 1, CheckerDib1(20 + t, 9).get(), 0, nullptr, 0, nullptr));
  o.ok(readtiffiledib(tiff.c_str(), 0, 0, 1, dib.out(), 0, nullptr, 0, nullptr));
  o.bytes.push_back(BlockBytes(dib.get()));
  o.ok(readtiffiledib(tiff.c_str(), 0, 0, 0, dib.out(), 0, nullptr, 0, nullptr));
  o.bytes.push_back(BlockBytes(dib.get()));
  DeleteFileA(tiff.c_str());
  const std::string eps = Written(prefix + "eps");
  o.ok(writeepsfiledib(eps.c_str(), 8, 2, 4, 0, 1, 0, picture.get(), 0, nullptr, 0));
  o.ok(readepsfiledib(eps.c_str(), 24, 0, dib.out(), 0, nullptr, 0));
  o.bytes.push_back(BlockBytes(dib.get()));
  DeleteFileA(eps.c_str());
  return o;
}

TEST(Threads, CodecCallsSideBySideGiveWhatEachGivesAlone) {
  std::vector<Outcome> alone;
  for (int t = 0; t < kThreads; ++t) alone.push_back(Job(t));
  // A job that goes wrong alone would prove nothing side by side.
  for (int t = 0; t < kThreads; ++t) ASSERT_EQ(alone[t].unexpected, 0) << "thread " << t;

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRepeats; ++r)
        if (!(Job(t) == alone[t])) ++mismatches[t];
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kova::test
