// The object records of every class: what they save, that they load back
// unchanged, and the texts they carry.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

#include "annotation/host.h"
#include "support/files.h"
#include "support/message_boxes.h"

namespace kova::test {
namespace {

// The order of these calls fixes the entry numbers that the tests use: the polygon is 7 and the
// notes are 11. A new class belongs at the end.
void MakeOneOfEach(int key) {
  const int xs[] = {10, 60, 110}, ys[] = {20, 80, 20};
  CreateRectangle(key, 10, 20, 30, 40, 2, 1, 2, 3, 0xFF, 0xFF00, 0);
  CreateEllipse(key, 50, 60, 70, 80, 1, 0, 1, 100, 0x123456, 0xFFFFFF, 0);
  CreateHilite(key, 5, 6, 7, 8, 0x00FFFF, 0);
  CreateLine(key, 10, 20, 110, 70, 2, 0, 0xFF, 0);
  CreatePointer(key, 1, 2, 3, 4, 5, 2, 0xABCDEF, 0);
  CreatePolyline(key, xs, ys, 3, 1, 0, 0, 0);
  CreateFreehand(key, xs, ys, 2, 3, 1, 0xFF0000, 0);
  CreatePolygon(key, xs, ys, 3, 1, 0, 2, 4, 0xFF, 0xFFFFFF, 0);
  CreateImage(key, 100, 100, 40, 30, 0xFF, Fixture("bmp-24.bmp").c_str(), 0);
  CreateLabel(key, "Label text", 10, 10, 80, 20, 0x8000FF, 0x8000FF, 0, "Arial", 16, 0);
  CreateTransParentLabel(key, "Trans", 10, 40, 80, 20, 0xFF, "Arial", 14, 0);
  CreateNotes(key, "Two\r\nlines", 150, 10, 100, 60, 0xFFFF, 0xFFFF, 0, "Arial", 16, 0);
  CreateStamp(key, 30, 30, "NO SUCH STAMP", 0);
  CreateCustom(key, 10, 20, 30, 40, "Door", 0);
}

TEST(AnnotationObjects, EveryClassSurvivesSaveLoadSave) {
  // Declared before the Host, the watcher outlives it. Any message box it has seen by the end of
  // the loading is reported as a failure.
  MessageBoxWatcher boxes;
  Host host(2);
  MakeOneOfEach(2);
  ASSERT_EQ(14, IsAnnotation(2));
  std::string first = host.Save();
  std::vector<std::string> records = host.Records();
  ASSERT_EQ(14u, records.size());
  // Colours are written in hex without leading zeros, so 0x00FFFF becomes FFFF. The closing 0 is
  // the last argument of the create call; the ellipse, hilite and image records don't carry it.
  EXPECT_EQ("[RECTANGLE] 10 20 30 40 2 1 2 3 FF FF00 0", records[0]);
  EXPECT_EQ("[ELLIPSE] 50 60 70 80 1 0 1 100 123456 FFFFFF", records[1]);
  EXPECT_EQ("[HILITE] 5 6 7 8 FFFF", records[2]);
  EXPECT_EQ("[LINE] 10 20 110 70 2 0 FF 0", records[3]);
  EXPECT_EQ("[POINTER] 1 2 3 4 5 2 ABCDEF 0", records[4]);
  EXPECT_EQ(
      "[POLYLINE] 3 1 0 0\a 10 20 \a 60 80 \a 110 20 \x02"
      "0",
      records[5]);
  EXPECT_EQ(
      "[FREEHAND] 2 3 1 FF0000\a 10 20 \a 60 80 \x02"
      "0",
      records[6]);
  EXPECT_EQ(
      "[POLYGON] 3 1 0 2 4 FF FFFFFF\a 10 20 \a 60 80 \a 110 20 \x02"
      "0",
      records[7]);
  // The path is saved in upper case, with its slash kept.
  EXPECT_EQ("[IMAGE] 100 100 40 30 FF FIXTURES/BMP-24.BMP", records[8]);
  EXPECT_EQ(
      "[LABEL] 0 10 10 80 20 8000FF 8000FF 0 16 0 0 0 0 0 0 0 0 0 0 0 0 \aArial\aLabel text\x02"
      "0",
      records[9]);
  EXPECT_EQ(
      "[TRANSLABEL] 0 10 40 80 20 FF 14 0 0 0 0 0 0 0 0 0 0 0 0 \aArial\aTrans\x02"
      "0",
      records[10]);
  EXPECT_EQ(
      "[NOTES] 0 150 10 100 60 FFFF FFFF 0 16 0 0 0 0 0 0 0 0 0 0 0 0 \aArial\aTwo\r\x01lines\x02"
      "0",
      records[11]);
  // No definition has this name, so the stamp keeps the name and gets the text DEFAULT.
  EXPECT_EQ(
      "[STAMP] 30 30 \aNO SUCH STAMP\aDEFAULT\x02"
      "0",
      records[12]);
  EXPECT_EQ(
      "[CUSTOM] 10 20 30 40 \aDoor\x02"
      "0",
      records[13]);

  // Loading replaces the page's objects: had they been added to the old fourteen, the second save
  // would hold twenty-eight records.
  EXPECT_EQ(14, host.Load(first));
  EXPECT_EQ(first, host.Save());
  for (const ShownBox& b : boxes.seen()) ADD_FAILURE() << "box " << b.caption << ": " << b.text;
  // Loaded objects are named afresh, a polygon with its historic name.
  AnnoRec polygon = GetAnnoRecByIndex(2, 7);
  EXPECT_EQ(8, polygon.type);
  // The number in a name is the entry's index. Selecting by name must lead to the same object as
  // index 7 did.
  EditAnnotation("Polygone7");
  EXPECT_EQ(polygon.object, GetAnnoRec(2).object);
  EXPECT_STREQ("Two\r\nlines", GetLabelNotesText("Note11"));
  EXPECT_EQ(nullptr, GetLabelNotesText("Rectangle0"));
}

TEST(AnnotationObjects, TextsTravelInRecordsAsTheFormatCarriesThem) {
  MessageBoxWatcher boxes;  // the picture path names no file
  Host host(2);
  // A line feed travels as 0x01; BEL and STX become blanks where they
  // would cut the record apart: BEL before the last text field, STX
  // anywhere before the id. A 0x1A stays in memory and becomes a blank in
  // a file, whose reading it would end; ESC and the rest stand.
  const std::string nasty =
      "bell\x07 start\x02 end\x1A esc\x1B"
      "a mark\x01 line\nfeed";
  // Builds the text as a record carries it; eof is what stands in place of the 0x1A, the character
  // itself in memory or a blank after a file.
  auto carried = [](const char* eof) {
    return std::string("bell\a start  end") + eof +
           " esc\x1B"
           "a mark\x01 line\x01"
           "feed";
  };
  // The BEL in the font name becomes a blank because the label text follows it; the one in the
  // text stands, as that is the last field.
  CreateLabel(2, nasty.c_str(), 1, 2, 3, 4, 0, 0, 0, "Ar\x07ial", 16, 0);
  CreateNotes(2, nasty.c_str(), 1, 2, 3, 4, 0, 0, 0, "Arial", 16, 0);
  CreateCustom(2, 1, 2, 3, 4, "a\x02\x07z", 0);
  CreateImage(2, 1, 2, 3, 4, 0, "c:\\no\nsuch\x1A.bmp", 0);
  CreateStamp(2, 1, 2, "na\x07me", 0);
  auto records = [&](const char* eof) {
    return std::vector<std::string>{
        "[LABEL] 0 1 2 3 4 0 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 \aAr ial\a" + carried(eof) +
            "\x02"
            "0",
        "[NOTES] 0 1 2 3 4 0 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 \aArial\a" + carried(eof) +
            "\x02"
            "0",
        "[CUSTOM] 1 2 3 4 \aa \az\x02"
        "0",
        std::string("[IMAGE] 1 2 3 4 0 C:\\NO\x01SUCH") + eof + ".BMP",
        "[STAMP] 1 2 \ana me\aDEFAULT\x02"
        "0",
    };
  };
  EXPECT_EQ(records("\x1A"), host.Records());
  // The text as it reads back: 0x01 turns into a line feed, even the one that was in the source
  // text as 0x01.
  auto read = [](const char* eof) {
    return std::string("bell\a start  end") + eof +
           " esc\x1B"
           "a mark\n line\nfeed";
  };
  EXPECT_EQ(read("\x1A"), GetLabelNotesText("Label0"));
  const std::string memory = host.Save();
  ASSERT_EQ(5, host.Load(memory));
  EXPECT_EQ(records("\x1A"), host.Records());

  std::string path = Written("nasty.ann");
  DeleteFileA(path.c_str());
  ASSERT_GT(SaveAnnotation(2, 0, path.c_str()), 0);
  std::vector<std::uint8_t> disk = ReadFileBytes(path);
  EXPECT_EQ(disk.end(), std::find(disk.begin(), disk.end(), 0x1A));
  ClearAnnotation(2);
  // A second page is saved into the same file to show that page 0 survives it and that both can be
  // loaded separately afterwards.
  CreateLine(2, 1, 1, 2, 2, 1, 0, 0, 0);
  ASSERT_GT(SaveAnnotation(2, 1, path.c_str()), 0);
  ASSERT_EQ(5, LoadAnnotation(2, 0, path.c_str()));
  EXPECT_EQ(records(" "), host.Records());
  EXPECT_EQ(read(" "), GetLabelNotesText("Label0"));
  EXPECT_EQ(read(" "), GetLabelNotesText("Note1"));
  EXPECT_EQ(1, LoadAnnotation(2, 1, path.c_str()));
  // A peer's text holding ESC and a letter is read as it stands.
  const std::string peer =
      "[CUSTOM] 1 2 3 4 \a\x1B"
      "b\x1B"
      "e\x02"
      "0";
  // The length in front of a record counts its line feed, hence the + 1.
  const std::string record = std::to_string(peer.size() + 1) + " " + peer + "\n";
  char head[64];
  // Total size, directory size 25, then page 0 with its offset 47 and its length. The offset is
  // the 22 bytes of the header plus the 25 of the directory line.
  std::snprintf(head, sizeof head, "%10d %10d\n%2d %10d %10d\n",
                static_cast<int>(47 + record.size()), 25, 0, 47, static_cast<int>(record.size()));
  EXPECT_EQ(1, host.Load(head + record));
  EXPECT_EQ(peer, host.Records()[0]);
}

TEST(AnnotationObjects, EntryIdsNamesAndUnknownKeys) {
  Host host(3);
  EXPECT_EQ(0, CreateRectangle(3, 0, 0, 5, 5, 1, 0, 1, 100, 0, 0, 0));
  EXPECT_EQ(1, CreateRectangle(3, 0, 0, 5, 5, 1, 0, 1, 100, 0, 0, 0));
  DeleteByIndex(3, 1);
  // The freed last number is given out again, so an id names an entry only until that entry is
  // deleted.
  EXPECT_EQ(1, CreateEllipse(3, 0, 0, 5, 5, 1, 0, 1, 100, 0, 0, 0));
  AnnoRec r = GetAnnoRecByIndex(3, 1);
  EXPECT_EQ(5, r.type);
  EXPECT_NE(nullptr, r.object);
  EXPECT_EQ(nullptr, GetAnnoRecByIndex(3, 9).object);
  EXPECT_EQ(0, IsAnnotation(99));
  // An unknown key gives 0, which is also the id of a first entry, so the result alone doesn't
  // tell the two apart.
  EXPECT_EQ(0, CreateRectangle(99, 0, 0, 5, 5, 1, 0, 1, 100, 0, 0, 0));
  EXPECT_EQ(nullptr, GetAnnoRec(99).object);
  EXPECT_EQ(0, DestroyAnnotation(99));
  // Positions are shifted by the scroll and origin of the last drawing.
  DrawAnnotation(3, 2.0, 100, 50, 10, 10, 0, nullptr);
  // The scroll is added and the origin taken off: 20 + 100 - 10 = 110 and 20 + 50 - 10 = 60. The
  // zoom of 2 plays no part, and the size stays 5 by 5.
  CreateRectangle(3, 20, 20, 5, 5, 1, 0, 1, 100, 0, 0, 0);
  EXPECT_EQ("[RECTANGLE] 110 60 5 5 1 0 1 100 0 0 0", host.Records()[2]);
  // A repeated key starts its set afresh.
  InitAnnotation(3, host.window(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, "");
  EXPECT_EQ(0, IsAnnotation(3));
}

TEST(AnnotationObjects, PolylineWithMoreCountThanNodesKeepsWhatIsThere) {
  // The record promises nine nodes but its STX comes after two. Reading must stop there, keep the
  // closing 5 and save the true count of 2.
  Host host(2);
  std::string line =
      "[POLYLINE] 9 1 0 0\a 1 2 \a 3 4 \x02"
      "5";
  std::string page = std::to_string(line.size() + 1) + " " + line + "\n";
  char header[64];
  std::snprintf(header, sizeof header, "%10d %10d\n%2d %10d %10d\n",
                static_cast<int>(47 + page.size()), 25, 0, 47, static_cast<int>(page.size()));
  ASSERT_EQ(1, host.Load(header + page));
  EXPECT_EQ(
      "[POLYLINE] 2 1 0 0\a 1 2 \a 3 4 \x02"
      "5",
      host.Records()[0]);
}

}  // namespace
}  // namespace kova::test
