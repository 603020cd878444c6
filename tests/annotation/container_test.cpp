// The container text and its pages, checked byte for byte through the
// exports, in memory and in files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotation/host.h"
#include "support/address_space.h"
#include "support/holder.h"
#include "support/files.h"
#include "support/message_boxes.h"

namespace kova::test {
namespace {

// These are 44 characters. As a record the line gains its newline, a count of 45 and a blank, so
// it takes 48 bytes in a container. The totals of 95 below rest on that.
const std::string kRectangleLine = "[RECTANGLE] 10 20 30 40 1 0 1 100 0 FFFFFF 0";

// Both numbers are padded to ten columns, so the header is 10 + 1 + 10 + 1 = 22 bytes whatever
// they hold. The second number is the directory's size in bytes, 25 for each page, and not the
// page count.
std::string Header(long total, long pages) {
  char b[64];
  std::snprintf(b, sizeof b, "%10ld %10ld\n", total, 25 * pages);
  return b;
}
// A directory row is 2 + 1 + 10 + 1 + 10 + 1 = 25 bytes as long as the page number has at most two
// digits. The offset counts from the start of the whole text, header included.
std::string DirLine(long page, long offset, long length) {
  char b[64];
  std::snprintf(b, sizeof b, "%2ld %10ld %10ld\n", page, offset, length);
  return b;
}

// A container of pages, each holding the given text.
std::string Container(const std::vector<std::pair<long, std::string>>& pages) {
  // The first page starts right behind the directory: with two pages that is 22 + 50 = 72. `total`
  // begins at the same value because the header's total covers header and directory as well as the
  // page texts.
  long offset = 22 + 25 * static_cast<long>(pages.size()), total = offset;
  for (auto& p : pages) total += static_cast<long>(p.second.size());
  std::string out = Header(total, static_cast<long>(pages.size()));
  // Rows and texts follow the order of the argument, not the page numbers, so a test can spell out
  // which slot a page is expected in.
  for (auto& p : pages) {
    out += DirLine(p.first, offset, static_cast<long>(p.second.size()));
    offset += static_cast<long>(p.second.size());
  }
  for (auto& p : pages) out += p.second;
  return out;
}

// Returns the page numbers in directory order, which is how the tests see slots being kept, filled
// or appended. A text without two leading numbers gives an empty list; otherwise the rows must
// have the fixed 25-byte form and be present in full.
std::vector<long> PageNumbers(const std::string& c) {
  std::vector<long> numbers;
  long total = 0, size = 0;
  if (std::sscanf(c.c_str(), "%ld %ld", &total, &size) != 2) return numbers;
  // Row i starts at 22 + 25 * i; atol skips the padding blank and stops at the one behind the
  // number.
  for (long i = 0; i < size / 25; ++i) numbers.push_back(std::atol(c.c_str() + 22 + 25 * i));
  return numbers;
}

// One record that differs from page to page in its tag alone. The line has 21 characters, so the
// result is "22 ", the line and a newline: 25 bytes for any tag.
std::string PageText(char tag) {
  // The "0" is a literal of its own because a hex escape takes every hex digit that follows:
  // "\x020" would be a single character.
  std::string line = std::string("[CUSTOM] 1 2 3 4 \x07") + tag + "\x02" + "0";
  return std::to_string(line.size() + 1) + " " + line + "\n";
}

TEST(AnnotationContainer, OneRectangleAsPage3IsTheDocumentedText) {
  Host host(1);
  EXPECT_EQ(0, CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0));
  // The page starts at 22 + 25 = 47 and is 48 bytes long, which makes 95 in all.
  std::string expected = Header(95, 1) + DirLine(3, 47, 48) + "45 " + kRectangleLine + "\n";
  ASSERT_EQ(95u, expected.size());
  EXPECT_EQ(expected, host.Save(3));

  std::string path = Written("page3.ann");
  // A save merges into a container that is already there, so a file left by an earlier run would
  // change the result.
  DeleteFileA(path.c_str());
  EXPECT_EQ(95, SaveAnnotation(1, 3, path.c_str()));
  std::vector<std::uint8_t> disk = ReadFileBytes(path);
  std::string crlf;
  // On disk each newline becomes CR LF, yet the offsets and the returned length still count it as
  // one character. With three lines, 95 characters make 98 bytes.
  for (char ch : expected) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(crlf, std::string(disk.begin(), disk.end()));
  EXPECT_EQ(98u, disk.size());

  ClearAnnotation(1);
  EXPECT_EQ(1, LoadAnnotation(1, 3, path.c_str()));
  // Page 4 is not in the file. The load returns 0 and also drops the object that the load before
  // it brought in.
  EXPECT_EQ(0, LoadAnnotation(1, 4, path.c_str()));
  EXPECT_EQ(0, IsAnnotation(1));
}

// Pages stand in the order they were first saved. Saving a page again rewrites it in its slot, and
// saving an empty set as a page takes that page out.
TEST(AnnotationContainer, SavingPagesAppendsReplacesAndRemoves) {
  Host host(1);
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  char* text = nullptr;
  // The first pass starts from a null pointer and gets a new text; the later ones extend it
  // through the same pointer.
  for (unsigned short page : {3, 7, 5}) StreamSaveAnnotation(1, page, &text);
  EXPECT_EQ((std::vector<long>{3, 7, 5}), PageNumbers(text));
  // A second object makes page 3 longer, so the texts of pages 7 and 5 have to move while their
  // rows keep their places.
  CreateLine(1, 0, 0, 5, 5, 1, 0, 0, 0);
  int length = StreamSaveAnnotation(1, 3, &text);
  EXPECT_EQ((std::vector<long>{3, 7, 5}), PageNumbers(text));
  EXPECT_EQ(length, static_cast<int>(std::strlen(text)));

  // An empty set saved as page 3 of 3, 5, 7 leaves 7 in its slot, then 5.
  std::string c = Container({{3, PageText('a')}, {5, PageText('b')}, {7, PageText('c')}});
  ClearAnnotation(1);
  char* in = const_cast<char*>(c.c_str());
  StreamSaveAnnotation(1, 3, &in);
  EXPECT_EQ((std::vector<long>{7, 5}), PageNumbers(in));
  EXPECT_EQ(Container({{7, PageText('c')}, {5, PageText('b')}}), std::string(in));
  // The call has put a new global block into `in`, which the caller frees; the characters of `c`
  // are still the string's own.
  GlobalFree(in);
}

TEST(AnnotationContainer, PageOperationsInMemory) {
  Host host(1);
  // Runs one operation in place on a writable copy and returns the text it leaves.
  auto run = [](auto op, std::string c) {
    std::vector<char> buffer(c.begin(), c.end());
    // The operations can lengthen the text where it stands: a copied page adds a 25-byte row and
    // its own 25 bytes. The zero fill keeps the result terminated.
    buffer.resize(c.size() + 200, '\0');
    int n = op(buffer.data());
    std::string out(buffer.data());
    // A refused operation returns 0 and leaves the text as it was.
    EXPECT_TRUE(n == static_cast<int>(out.size()) || (n == 0 && out == c));
    return out;
  };
  std::string four =
      Container({{1, PageText('a')}, {2, PageText('b')}, {3, PageText('c')}, {4, PageText('d')}});
  // The last page fills the freed slot, and numbers above the removed one drop by one: page 4 (d)
  // moves to the second slot as 3, and page 3 (c) becomes 2.
  EXPECT_EQ(Container({{1, PageText('a')}, {3, PageText('d')}, {2, PageText('c')}}),
            run([](char* t) { return StreamRemoveAnnotation(1, 2, t); }, four));
  std::string three = Container({{1, PageText('a')}, {2, PageText('b')}, {3, PageText('c')}});
  // Inserting adds no row. It makes room in the numbering by raising pages 2 and 3 to 3 and 4.
  EXPECT_EQ(Container({{1, PageText('a')}, {3, PageText('b')}, {4, PageText('c')}}),
            run([](char* t) { return StreamInsertAnnotation(1, 2, t); }, three));
  std::string one = Container({{1, PageText('a')}});
  EXPECT_EQ(Container({{5, PageText('a')}}),
            run([](char* t) { return StreamExchangeAnnotation(1, 1, 5, t); }, one));
  // Removing the only page leaves an empty string, not a header with an empty directory.
  EXPECT_EQ("", run([](char* t) { return StreamRemoveAnnotation(1, 1, t); }, one));
  std::string source = Container({{1, PageText('s')}});
  std::string destination = Container({{1, PageText('a')}, {2, PageText('b')}});
  // The copy takes number 1, so the pages from 1 on move up by one first, and the new page goes to
  // the end of the directory.
  EXPECT_EQ(
      Container({{2, PageText('a')}, {3, PageText('b')}, {1, PageText('s')}}),
      run([&](char* t) { return StreamCopyAnnotation(1, 1, source.c_str(), 1, t); }, destination));
  // Numbers that would not fit the two-column directory are refused.
  std::string high = Container({{99, PageText('a')}});
  // Making room at 5 would turn page 99 into 100.
  EXPECT_EQ(high, run([](char* t) { return StreamInsertAnnotation(1, 5, t); }, high));
  EXPECT_EQ(one, run([](char* t) { return StreamExchangeAnnotation(1, 1, 100, t); }, one));
  // An unknown key does nothing.
  EXPECT_EQ(four, run([](char* t) { return StreamRemoveAnnotation(77, 2, t); }, four));
}

TEST(AnnotationContainer, MemoryPageOperationsStayWithinTheCallersText) {
  Host host(1);
  // A hand-made container whose short directory lines all name the same
  // five characters: laid out again, it would be several times longer.
  const std::string packed = "0 24\n0 0 5\n0 0 5\n0 0 5\n0 0 5\n";
  // Packed, the text has 5 + 4 * 6 = 29 characters. With the fixed header, four full rows and the
  // five characters written out four times it would take 22 + 100 + 20 = 142.
  const std::string source = Container({{1, PageText('s')}});
  auto run = [&](auto op) {
    // The text, its terminator, then guard bytes the call must not touch.
    std::vector<char> buffer(packed.begin(), packed.end());
    buffer.push_back('\0');
    // The room a caller can be expected to provide: the text and its terminator, plus one more
    // page text and one directory row, which is what a copy adds. That is 30 + 25 + 25 = 80 bytes
    // here, and the 64 guard bytes start behind it.
    const std::size_t room = buffer.size() + PageText('s').size() + 25;
    buffer.resize(room + 64, '#');
    EXPECT_EQ(0, op(buffer.data()));
    EXPECT_EQ(packed, std::string(buffer.data()));
    EXPECT_EQ(std::string(64, '#'), std::string(buffer.end() - 64, buffer.end()));
  };
  run([](char* t) { return StreamExchangeAnnotation(1, 0, 1, t); });
  run([](char* t) { return StreamRemoveAnnotation(1, 7, t); });
  run([](char* t) { return StreamInsertAnnotation(1, 0, t); });
  run([&](char* t) { return StreamCopyAnnotation(1, 1, source.c_str(), 0, t); });
}

TEST(AnnotationContainer, PageOperationsOnFiles) {
  Host host(1);
  std::string path = Written("pages.ann"), other = Written("pages2.ann");
  auto write = [](const std::string& p, const std::string& c) {
    std::string crlf;
    for (char ch : c) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteFileBytes(p, std::vector<std::uint8_t>(crlf.begin(), crlf.end()));
  };
  // Undoes `write` so that files compare with Container's text. A CR goes only when an LF follows
  // it; a lone one stays and would show up as a difference.
  auto read = [](const std::string& p) {
    std::vector<std::uint8_t> b = ReadFileBytes(p);
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (!(b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')) s += static_cast<char>(b[i]);
    return s;
  };
  std::string three = Container({{1, PageText('a')}, {2, PageText('b')}, {3, PageText('c')}});
  write(path, three);
  std::string removed = Container({{1, PageText('a')}, {2, PageText('c')}});
  // The returned size counts characters of the text, 22 + 50 + 50 = 122, without the CRs that the
  // file has in addition.
  EXPECT_EQ(static_cast<int>(removed.size()), RemoveAnnotation(1, 2, path.c_str()));
  EXPECT_EQ(removed, read(path));
  EXPECT_GT(ExchangeAnnotation(1, 1, 2, path.c_str()), 0);
  // An exchange swaps the numbers in the rows and leaves the pages in their slots.
  EXPECT_EQ((std::vector<long>{2, 1}), PageNumbers(read(path)));
  write(other, Container({{4, PageText('x')}}));
  // Source and target are the same file here, which is refused.
  EXPECT_EQ(0, CopyAnnotation(1, 4, other.c_str(), 1, other.c_str()));
  EXPECT_GT(CopyAnnotation(1, 4, other.c_str(), 1, path.c_str()), 0);
  // Pages 2 and 1 became 3 and 2 to make room, then the copy was appended as 1.
  EXPECT_EQ((std::vector<long>{3, 2, 1}), PageNumbers(read(path)));
  write(other, Container({{4, PageText('x')}}));
  EXPECT_EQ(0, RemoveAnnotation(1, 4, other.c_str()));
  // A refused removal returns 0 too, so it is the missing file that shows the only page was taken
  // out.
  EXPECT_FALSE(FileExists(other));
}

TEST(AnnotationContainer, WhatIsNoContainerIsNeverOverwritten) {
  Host host(1);
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  std::string path = Written("not-a-container.txt");
  std::string content = "Dear diary, today I annotated nothing at all.\r\n";
  WriteFileBytes(path, std::vector<std::uint8_t>(content.begin(), content.end()));
  // A save reports refusal as -1, since 0 is its result for an emptied container; the page
  // operations report it as 0.
  EXPECT_EQ(-1, SaveAnnotation(1, 0, path.c_str()));
  EXPECT_EQ(0, RemoveAnnotation(1, 0, path.c_str()));
  EXPECT_EQ(0, InsertAnnotation(1, 0, path.c_str()));
  EXPECT_EQ(0, ExchangeAnnotation(1, 0, 1, path.c_str()));
  std::vector<std::uint8_t> after = ReadFileBytes(path);
  EXPECT_EQ(content, std::string(after.begin(), after.end()));

  // A directory entry pointing past the text is no container either.
  std::string lying = Header(60, 1) + DirLine(0, 47, 5000) + "12 [LINE] 1\n";
  // The row claims bytes 47 to 5047 of a text that ends after 59.
  WriteFileBytes(path, std::vector<std::uint8_t>(lying.begin(), lying.end()));
  EXPECT_EQ(-1, SaveAnnotation(1, 0, path.c_str()));
  EXPECT_EQ(0, LoadAnnotation(1, 0, path.c_str()));

  char* text = const_cast<char*>("garbage that is no container");
  char* before = text;
  EXPECT_EQ(-1, StreamSaveAnnotation(1, 0, &text));
  // This compares addresses: a refused save leaves the caller's pointer as it was.
  EXPECT_EQ(before, text);
  // A page number beyond the directory's two columns.
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  std::string fresh = Written("page100.ann");
  DeleteFileA(fresh.c_str());
  EXPECT_EQ(-1, SaveAnnotation(1, 100, fresh.c_str()));
  EXPECT_FALSE(FileExists(fresh));
  char* none = nullptr;
  EXPECT_EQ(-1, StreamSaveAnnotation(1, 100, &none));
  EXPECT_EQ(nullptr, none);
}

TEST(AnnotationContainer, SavingTouchesNoOtherFileAndKeepsTheOldOneWhenItCannotReplaceIt) {
  Host host(1);
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  const std::string folder = Written("replace");
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const std::string& name : FolderNames(folder)) {
    // DeleteFile fails on a read-only file, which an interrupted earlier run may have left here.
    SetFileAttributesA((folder + "/" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((folder + "/" + name).c_str());
  }
  const std::string path = folder + "/kept.ann", neighbour = path + ".new";
  ASSERT_EQ(95, SaveAnnotation(1, 3, path.c_str()));
  // A user's file of any name stays as it is; the target keeps its
  // attributes through a replacement.
  WriteFileBytes(neighbour, {'m', 'i', 'n', 'e'});
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
  CreateLine(1, 0, 0, 5, 5, 1, 0, 0, 0);
  // The line's record is "23 ", 22 characters and a newline, 26 bytes on top of the 95. With four
  // line ends the file has 125.
  EXPECT_EQ(121, SaveAnnotation(1, 3, path.c_str()));
  EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
  EXPECT_EQ(125u, ReadFileBytes(path).size());
  EXPECT_EQ(std::vector<std::uint8_t>({'m', 'i', 'n', 'e'}), ReadFileBytes(neighbour));
  // Page 3 becomes page 4 without a change in length, which is why the failing calls below name
  // page 4.
  EXPECT_EQ(121, InsertAnnotation(1, 1, path.c_str()));
  EXPECT_EQ(attributes, GetFileAttributesA(path.c_str()));
  const std::vector<std::string> names{"kept.ann", "kept.ann.new"};
  EXPECT_EQ(names, FolderNames(folder));

  // A replacement that cannot be made leaves the old file whole and no
  // other file behind.
  const std::vector<std::uint8_t> before = ReadFileBytes(path);
  // One more object makes the set differ from the file, so a save that went through would show in
  // the bytes.
  CreateLine(1, 0, 0, 9, 9, 1, 0, 0, 0);
  struct Case {
    const char* what;
    bool readOnly;
  };
  for (const Case& c : {Case{"read-only target", true}, Case{"target held open", false}}) {
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.readOnly)
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    else
      held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(-1, SaveAnnotation(1, 4, path.c_str())) << c.what;
    EXPECT_EQ(0, ExchangeAnnotation(1, 4, 5, path.c_str())) << c.what;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // Puts back the attributes the file had, so that the second case starts from the same state as
    // the first.
    SetFileAttributesA(path.c_str(), attributes);
    EXPECT_EQ(before, ReadFileBytes(path)) << c.what;
    EXPECT_EQ(names, FolderNames(folder)) << c.what;
  }
}

TEST(AnnotationContainer, FilesAnotherProgramWritesAreRead) {
  // A second process holds the container and the stamp file open for
  // writing, letting others read: both are read all the same.
  const std::string path = Written("held-for-writing.ann");
  const std::string stamps = Written("held-stamps.ann");
  // \a is the same byte as \x07, but it ends after one letter; a hex escape in front of "FF" would
  // take in those digits.
  std::string file = "1\r\n1 ONE\aOne\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(1, o);
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  DeleteFileA(path.c_str());
  ASSERT_EQ(95, SaveAnnotation(1, 0, path.c_str()));
  // Windows lets a file that is open for writing be opened again only by a caller that shares
  // writing, so the exports must do that when they read.
  FileHolder container(path, FileHolder::Way::kWriter);
  FileHolder stampFile(stamps, FileHolder::Way::kWriter);
  ASSERT_TRUE(container.holding());
  ASSERT_TRUE(stampFile.holding());
  EXPECT_EQ(1, LoadAnnotation(1, 0, path.c_str()));
  EXPECT_EQ(kRectangleLine, host.Records()[0]);
  CreateStamp(1, 50, 60, "ONE", 0);
  EXPECT_EQ(
      "[STAMP] 50 60 \aONE\aOne\x02"
      "0",
      host.Records()[1]);
}

TEST(AnnotationContainer, AnEmptiedPageWhoseFileCannotGoIsAFailure) {
  // Saving the only page's objects as an empty set deletes the file; where
  // it cannot be deleted (read-only, or held by a program that does not let
  // it go), that is -1 and the page is still there.
  Host host(1);
  const std::string path = Written("cannot-go.ann");
  struct Case {
    const char* what;
    bool readOnly;
  };
  for (const Case& c : {Case{"read-only", true}, Case{"held open", false}}) {
    CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    ASSERT_EQ(95, SaveAnnotation(1, 0, path.c_str())) << c.what;
    // With no objects left, the next save means removing page 0, the file's only page.
    ClearAnnotation(1);
    {
      // The holder lives only in this block, so the file is let go before it is looked at and
      // loaded again.
      std::unique_ptr<FileHolder> holder;
      if (c.readOnly) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
      } else {
        holder = std::make_unique<FileHolder>(path, FileHolder::Way::kCrtReader);
        ASSERT_TRUE(holder->holding());
      }
      EXPECT_EQ(-1, SaveAnnotation(1, 0, path.c_str())) << c.what;
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FileExists(path)) << c.what;
    EXPECT_EQ(1, LoadAnnotation(1, 0, path.c_str())) << c.what;
    // Leaves the set empty, both for the 95 bytes of the next pass and for the last save, which
    // must remove the page.
    ClearAnnotation(1);
  }
  // With nothing in its way the emptied page's file goes.
  EXPECT_EQ(0, SaveAnnotation(1, 0, path.c_str()));
  EXPECT_FALSE(FileExists(path));
}

TEST(AnnotationContainer, APageThatCannotBeHeldIsReported) {
  Host host(1);
  // The page takes 16777216 bytes; the allocation named in the message box below asks for five
  // more.
  const long length = 16L << 20;
  std::string text = Header(47 + length, 1) + DirLine(0, 47, length);
  text.append(static_cast<std::size_t>(length), 'x');
  const std::string path = Written("unheld.ann");
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  CreateRectangle(1, 10, 20, 30, 40, 1, 0, 1, 100, 0, 0xFFFFFF, 0);
  MessageBoxWatcher boxes;
  // Both start at values other than the expected -1 and 0.
  int saved = 0, loaded = -1;
  {
    // Address space is scarce only inside this block. The checks wait until it is over, as reading
    // the 16 MB file back needs memory itself.
    AddressSpaceHog hog(1536 * 1024);
    // The old content cannot be held: the file is left alone.
    saved = SaveAnnotation(1, 1, path.c_str());
    loaded = host.Load(text);
  }
  EXPECT_EQ(-1, saved);
  EXPECT_EQ(text.size(), ReadFileBytes(path).size());
  EXPECT_EQ(0, loaded);
  std::vector<ShownBox> seen = boxes.seen();
  // Two calls fail, but a single box is shown.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("ReadHead", seen[0].caption);
  EXPECT_EQ("Can't allocate 16777221 bytes!", seen[0].text);
}

TEST(AnnotationContainer, DamagedContainersLoadWhatTheyHoldAndNoMore) {
  Host host(1);
  const std::string rect = "45 " + kRectangleLine + "\n";
  struct Case {
    const char* what;
    std::string text;
    int objects;
  };
  // The counts 5 and 40 of the two unknown records are smaller than their real lengths of 7 and
  // 45, and the rectangle behind them is found all the same. The record without a line end
  // promises 45 characters and has 44, so it is dropped. A count of 0 ends the page even though a
  // good record follows.
  std::vector<Case> cases = {
      {"header promises two pages, one directory line", Header(95, 2) + DirLine(0, 47, 48) + rect,
       1},
      {"empty", "", 0},
      {"header only", Header(22, 0), 0},
      {"negative length", Header(95, 1) + DirLine(0, 47, -5) + rect, 0},
      {"huge directory size", Header(95, 1000000) + DirLine(0, 47, 48) + rect, 1},
      {"record length 0 stops the page", Container({{0, "0 " + kRectangleLine + "\n" + rect}}), 0},
      {"record without line end", Header(94, 1) + DirLine(0, 47, 47) + rect.substr(0, 47), 0},
      {"unknown and over-long tags are skipped",
       Container({{0, "5 [NOPE]\n40 [" + std::string(40, 'A') + "] 1\n" + rect}}), 1},
      {"blank lines between records", Container({{0, rect + "\r\n\n" + rect}}), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.objects, host.Load(c.text)) << c.what;
}

TEST(AnnotationContainer, PositionsBeyondTheDrawingRangeLoadAtItsEdge) {
  // Coordinates at the ends of 32 bits, drawn at a far zoom: they load
  // brought into the 27-bit range that drawing takes, and save so.
  Host host(1);
  // Puts the count in front of a line; it includes the newline, as in PageText.
  auto record = [](const std::string& line) {
    return std::to_string(line.size() + 1) + " " + line + "\n";
  };
  const std::string page =
      record("[RECTANGLE] -2147483648 2147483647 2147483647 5 1 0 1 100 0 0 0") +
      record("[LINE] -2147483648 0 2147483647 9 1 0 FF 0") +
      record(
          "[POLYLINE] 2 1 0 0\a -2147483648 1 \a 2147483647 2 \x02"
          "0");
  ASSERT_EQ(3, host.Load(Container({{0, page}})));
  // At zoom 5000 the edge value 134217727, which is 2^27 - 1, scales to about 6.7e11, far beyond
  // 32 bits. The records are read after painting, so they also show that drawing leaves the stored
  // positions alone.
  host.Paint(5000.0, -100, -100);
  EXPECT_EQ(
      (std::vector<std::string>{"[RECTANGLE] -134217727 134217727 134217727 5 1 0 1 100 0 0 0",
                                "[LINE] -134217727 0 134217727 9 1 0 FF 0",
                                "[POLYLINE] 2 1 0 0\a -134217727 1 \a 134217727 2 \x02"
                                "0"}),
      host.Records());
}

}  // namespace
}  // namespace kova::test
