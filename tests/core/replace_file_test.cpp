// The replacement of a file's content. No export reaches it directly, so it
// is compiled into this test; the savers that use it are tested through
// their exports.
#include "core/replace_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/holder.h"

using kova::FileReplacement;
using kova::ReplaceFileBytes;
using namespace kova::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool Replace(const std::string& path, const Bytes& bytes) {
  return ReplaceFileBytes(path.c_str(), bytes);
}

}  // namespace

TEST(FileReplacing, NewContentKeepsTheAttributesAndLeavesNothingBeside) {
  const std::string folder = EmptyFolder("replace-core");
  const std::string path = folder + "/target.bin";
  // A missing target is made; a folder that is missing gives nothing.
  ASSERT_TRUE(Replace(path, Text("first")));
  EXPECT_EQ(Text("first"), ReadFileBytes(path));
  EXPECT_FALSE(Replace(folder + "/missing/target.bin", Text("x")));
  EXPECT_FALSE(Replace(folder, Text("x")));  // a folder is no file
  for (DWORD attributes :
       {DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
        DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD(FILE_ATTRIBUTE_ARCHIVE)}) {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
    // As the system reports them (some add the archive bit of their own).
    attributes = GetFileAttributesA(path.c_str());
    const Bytes longer(70000, 0x5A);
    EXPECT_TRUE(Replace(path, longer)) << attributes;
    EXPECT_EQ(longer, ReadFileBytes(path));
    EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
    EXPECT_TRUE(Replace(path, {})) << attributes;
    EXPECT_TRUE(ReadFileBytes(path).empty());
    EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
  }
  EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder));

  // A read-only file is one its owner keeps: refused, as it was.
  ASSERT_TRUE(Replace(path, Text("kept")));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const DWORD readOnly = GetFileAttributesA(path.c_str());
  EXPECT_FALSE(Replace(path, Text("new")));
  EXPECT_EQ(Text("kept"), ReadFileBytes(path));
  EXPECT_EQ(readOnly, GetFileAttributesA(path.c_str()));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder));
}

TEST(FileReplacing, AWriterFillsTheTemporaryAndOnlyACommitMovesIt) {
  const std::string folder = EmptyFolder("replace-writer");
  const std::string path = folder + "/target.bin";
  WriteFileBytes(path, Text("old"));
  {
    FileReplacement r(path.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(2u, FolderNames(folder).size());  // the temporary, beside the target
    WriteFileBytes(r.temporary(), Text("abandoned"));
  }
  EXPECT_EQ(Text("old"), ReadFileBytes(path));
  EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder));
  {
    FileReplacement r(path.c_str());
    ASSERT_TRUE(r);
    WriteFileBytes(r.temporary(), Text("committed"));
    EXPECT_TRUE(r.commit());
  }
  EXPECT_EQ(Text("committed"), ReadFileBytes(path));
  EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder));
  // Two replacements at once get temporaries of their own.
  FileReplacement a(path.c_str()), b(path.c_str());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.temporary(), b.temporary());
}

TEST(FileReplacing, AReaderOfAnotherProgramGetsTheNewBytesInPlaceWhenItLetsOthersWrite) {
  const std::string folder = EmptyFolder("replace-held");
  const std::string path = folder + "/target.bin";
  struct Case {
    const char* what;
    Bytes bytes;
  };
  WriteFileBytes(path, Bytes(5000, 1));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  for (const Case& c :
       {Case{"longer", Bytes(90000, 2)}, Case{"shorter", Text("short")}, Case{"empty", Bytes()}}) {
    FileHolder held(path, FileHolder::Way::kCrtReader);
    ASSERT_TRUE(held.holding()) << c.what;
    EXPECT_TRUE(Replace(path, c.bytes)) << c.what;
    EXPECT_EQ(c.bytes, ReadFileBytes(path)) << c.what;
    EXPECT_EQ(attributes, GetFileAttributesA(path.c_str())) << c.what;
    EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder)) << c.what;
  }
  // A reader that lets nobody write: nothing changes.
  WriteFileBytes(path, Text("whole"));
  {
    FileHolder held(path, FileHolder::Way::kReader);
    ASSERT_TRUE(held.holding());
    EXPECT_FALSE(Replace(path, Text("never")));
    FileReplacement r(path.c_str());
    ASSERT_TRUE(r);
    WriteFileBytes(r.temporary(), Text("never"));
    EXPECT_FALSE(r.commit());
  }
  EXPECT_EQ(Text("whole"), ReadFileBytes(path));
  EXPECT_EQ(std::vector<std::string>{"target.bin"}, FolderNames(folder));
}

// The run script makes these files immutable beforehand (a Windows program
// cannot); where it could not, it says so and the test says why it stops.
TEST(FileReplacing, AnImmutableTargetStaysWholeAndGetsNoTemporaryBeside) {
  const char* immutable = std::getenv("KOVA_IMMUTABLE");
  if (immutable == nullptr) GTEST_SKIP() << "no immutable file was made for this run";
  const std::string folder = std::string(immutable) + "/core";
  const std::string path = folder + "/kept.bin";
  const Bytes before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> names = FolderNames(folder);
  EXPECT_FALSE(Replace(path, Text("new")));
  {
    FileReplacement r(path.c_str());
    ASSERT_TRUE(r);
    WriteFileBytes(r.temporary(), Text("new"));
    EXPECT_FALSE(r.commit());
  }
  EXPECT_EQ(before, ReadFileBytes(path));
  EXPECT_EQ(names, FolderNames(folder));
}
