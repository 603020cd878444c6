// Every file writer replaces its target the one safe way: a write that
// fails (the target held open by another program, a file no program may
// change, a write the callback cancels) leaves the old file whole and no
// temporary beside it; a reader that lets others write still gets the new
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "support/holder.h"

using namespace kova::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file's bytes less the EPS title line, which names the file.
Bytes Content(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  const std::string title = "%%Title:";
  auto at = std::search(b.begin(), b.end(), title.begin(), title.end());
  if (at != b.end()) b.erase(at, std::find(at, b.end(), '\n'));
  return b;
}

short KOVA_CALLBACK Cancel(int, int) { return 0; }

struct Writer {
  const char* name;
  std::function<short(const char*, HGLOBAL, KOVA_PROGRESS)> write;
  short ok;  // the writer's success
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> all = {
      {"bmp",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) { return wrbmpfiledib(f, 24, d, 0, p, 0); },
       KOVA_OK},
      {"gif",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) {
         return wrgiffiledib(f, 8, d, 0, p, 0, nullptr, 0);
       },
       KOVA_OK},
      {"png",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) { return wrpngfiledib(f, 24, 0, d, 0, p, 0); },
       KOVA_OK},
      {"jpg",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) {
         return wrjpgfiledib(f, 80, 0, 24, d, 0, p, 0);
       },
       KOVA_OK},
      {"pcx",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) { return wrpcxfiledib(f, 24, d, 0, p, 0); },
       KOVA_OK},
      {"tga",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) {
         return writetgafiledib(f, 24, 0, 1, d, 0, p, 0);
       },
       KOVA_OK},
      {"eps",
       [](const char* f, HGLOBAL d, KOVA_PROGRESS p) {
         return writeepsfiledib(f, 24, 2, 0, 0, 1, 0, d, 0, p, 0);
       },
       KOVA_OK},
  };
  return all;
}

const Bytes kOld = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's', '\n'};

TEST(FileWriters, ATargetHeldOpenStaysWholeOrTakesTheNewBytesInPlace) {
  Dib picture = GradientDib24(40, 30);
  for (const Writer& w : Writers()) {
    std::string folder = EmptyFolder(std::string("replace-held-") + w.name);
    std::string path = folder + "/target." + w.name;
    // A reader that lets others only read: the write fails, nothing changes.
    WriteFileBytes(path, kOld);
    {
      FileHolder held(path, FileHolder::Way::kReader);
      ASSERT_TRUE(held.holding()) << w.name;
      EXPECT_NE(w.write(path.c_str(), picture.get(), nullptr), w.ok) << w.name;
    }
    EXPECT_EQ(ReadFileBytes(path), kOld) << w.name;
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{std::string("target.") + w.name})
        << w.name;
    // A reader that lets others write (the C runtime's): the new picture
    // goes into the file itself, whole.
    {
      FileHolder held(path, FileHolder::Way::kCrtReader);
      ASSERT_TRUE(held.holding()) << w.name;
      EXPECT_EQ(w.write(path.c_str(), picture.get(), nullptr), w.ok) << w.name;
    }
    std::string plain = folder + "/plain." + w.name;
    EXPECT_EQ(w.write(plain.c_str(), picture.get(), nullptr), w.ok) << w.name;
    EXPECT_EQ(Content(path), Content(plain)) << w.name;
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{std::string("plain.") + w.name,
                                                             std::string("target.") + w.name}))
        << w.name;
  }
}

// The run script makes the file immutable beforehand (a Windows program
// cannot); where it could not, the test says why it stops.
TEST(FileWriters, AnImmutableTargetStaysWholeAndGetsNoTemporaryBeside) {
  const char* immutable = std::getenv("KOVA_IMMUTABLE");
  if (immutable == nullptr) GTEST_SKIP() << "no immutable file was made for this run";
  const std::string folder = std::string(immutable) + "/codecs";
  const std::string path = folder + "/kept.bin";
  const Bytes before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> names = FolderNames(folder);
  Dib picture = GradientDib24(20, 10);
  for (const Writer& w : Writers()) {
    EXPECT_NE(w.write(path.c_str(), picture.get(), nullptr), w.ok) << w.name;
    EXPECT_EQ(ReadFileBytes(path), before) << w.name;
    EXPECT_EQ(FolderNames(folder), names) << w.name;
  }
}

// The run script mounts a small file system and all but fills it; where it
// could not, the test says why it stops.
TEST(FileWriters, AFullDiskFailsTheWriteAndKeepsTheOldFileWhole) {
  const char* full = std::getenv("KOVA_FULL");
  if (full == nullptr) GTEST_SKIP() << "no small file system was mounted for this run";
  const std::string folder = full;
  const std::string path = folder + "/kept.bin";
  const Bytes before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> names = FolderNames(folder);
  // Noise, which no format packs into the few KB left.
  Dib picture = MakeDib(160, 120, 24);
  std::uint32_t seed = 28;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      seed = seed * 1664525u + 1013904223u;
      SetPixel(picture, x, y, seed >> 8);
    }
  for (const Writer& w : Writers()) {
    EXPECT_NE(w.write(path.c_str(), picture.get(), nullptr), w.ok) << w.name;
    EXPECT_EQ(ReadFileBytes(path), before) << w.name;
    EXPECT_EQ(FolderNames(folder), names) << w.name;
  }
}

TEST(FileWriters, AWriteTheCallbackCancelsKeepsTheOldFile) {
  // Of these writers only EPS stops when asked; the others write on.
  Dib picture = GradientDib24(40, 30);
  for (const Writer& w : Writers()) {
    std::string folder = EmptyFolder(std::string("replace-cancel-") + w.name);
    std::string path = folder + "/target." + w.name;
    WriteFileBytes(path, kOld);
    short r = w.write(path.c_str(), picture.get(), Cancel);
    if (std::string(w.name) == "eps") {
      EXPECT_EQ(r, KOVA_FAIL);
      EXPECT_EQ(ReadFileBytes(path), kOld);
    } else {
      EXPECT_EQ(r, w.ok) << w.name;
      EXPECT_NE(ReadFileBytes(path), kOld) << w.name;
    }
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{std::string("target.") + w.name})
        << w.name;
  }
}

}  // namespace
