// The faults a host or a file can provoke: calls from inside a dialog,
// cancelled dialogs, ini values and stamp files out of bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "annotation/host.h"
#include "support/files.h"
#include "support/ui_answerer.h"

namespace kova::test {
namespace {

// Provokes faults in annotation sets through a Host window and checks the records, pixels or files
// left behind. A call such as MenuMsg or Click blocks while a dialog or menu is open, so a
// UiAnswerer callback, set up beforehand, sees the window and presses its buttons. Where a test
// needs a call from inside a dialog, the callback posts WM_APP and the host's onApp runs it in the
// dialog's message loop. Sleeps order the two sides. Each test uses set numbers of its own, and
// those with a stamp or ini file write it before creating the Host.
std::string IniPath() {
  char dir[MAX_PATH] = {};
  GetWindowsDirectoryA(dir, sizeof dir);
  return std::string(dir) + "\\pvan_txt.ini";
}

TEST(AnnotationRobustness, CallsFromInsideADialogReachNoOtherSetsState) {
  Host a(30), b(31);
  a.Paint();
  b.Paint();
  CreateRectangle(30, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  CreateRectangle(31, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  a.Click(30, 30);
  a.onApp = [&] {
    // While set 30's dialog is open: paint set 31 at another zoom and
    // scroll, delete the object the dialog works on, add another.
    DrawAnnotation(31, 4.0, 9, 9, 0, 0, 0, nullptr);
    // The replacement takes over index 0, so a dialog that wrote its result back by index would
    // alter the wrong object. The 3 typed into control 202 must therefore show up nowhere in the
    // record expected below.
    DeleteByIndex(30, 0);
    CreateRectangle(30, 70, 70, 5, 5, 1, 0, 1, 100, 0, 0, 0);
  };
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    PostMessageA(a.window(), WM_APP, 0, 0);
    // Gives the dialog's loop time to dispatch WM_APP. If OK came first, the dialog would be gone
    // before onApp ran and the test would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SetControlText(w.window, 202, "3");
    PressButton(w.window, IDOK);
  });
  MenuMsg(30, 510);
  a.Pump();
  EXPECT_EQ((std::vector<std::string>{"[RECTANGLE] 70 70 5 5 1 0 1 100 0 0 0"}), a.Records());
  // Each set kept its own view.
  CreateRectangle(30, 0, 0, 1, 1, 1, 0, 1, 100, 0, 0, 0);
  // A new object is placed relative to its set's scroll. Set 31 was last drawn scrolled to 9, 9,
  // so 0, 0 is recorded as 9 9, while set 30 still records 0 0.
  CreateRectangle(31, 0, 0, 1, 1, 1, 0, 1, 100, 0, 0, 0);
  EXPECT_EQ("[RECTANGLE] 0 0 1 1 1 0 1 100 0 0 0", a.Records()[1]);
  EXPECT_EQ("[RECTANGLE] 9 9 1 1 1 0 1 100 0 0 0", b.Records()[1]);
  // Destroying a set from inside its own dialog is survived as well.
  CreateRectangle(30, 100, 100, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  a.Click(120, 120);
  // The same answerer still serves here: it posts WM_APP, waits, then presses OK in a dialog whose
  // set has been destroyed meanwhile.
  a.onApp = [&] { DestroyAnnotation(30); };
  MenuMsg(30, 511);
  a.Pump();
  EXPECT_EQ(0, IsAnnotation(30));
  EXPECT_EQ(2, IsAnnotation(31));
}

TEST(AnnotationRobustness, CancellingThePictureDialogKeepsThePicture) {
  Host host(32);
  host.Paint();
  CreateImage(32, 0, 0, 40, 30, 0xFF, Fixture("bmp-24.bmp").c_str(), 0);
  Picture before(60, 40), after(60, 40);
  DrawAnnotationWholeDC(32, 1.0, 0, 0, 0, 0, 0, before.dc());
  // Shows that the picture really was drawn; two blank bitmaps would pass the comparison below as
  // well.
  ASSERT_LT(before.count(RGB(255, 255, 255), 0, 0, 40, 30), 40 * 30);
  std::vector<std::string> captions;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    captions.push_back(w.caption);
    PressButton(w.window, IDCANCEL);
  });
  host.Click(20, 15);
  MenuMsg(32, 513);
  // Exactly one dialog must have been cancelled. With none opened, the unchanged pixels would mean
  // nothing.
  EXPECT_EQ(1u, captions.size());
  DrawAnnotationWholeDC(32, 1.0, 0, 0, 0, 0, 0, after.dc());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(before.at(x, y), after.at(x, y)) << x << "," << y;
}

// Each value is checked for its own class. The rectangle's PENSTYLE 4, PATTERN -1 and TRANSPARENT
// 3 come out as 0, 0 and 1, while the ellipse keeps PENSTYLE 6 and holds its 200 until it is next
// drawn.
TEST(AnnotationRobustness, IniValuesAreValidatedAndCaptionsBounded) {
  const std::string ini = IniPath();
  WritePrivateProfileStringA("Rectangle", "PENSTYLE", "4", ini.c_str());
  WritePrivateProfileStringA("Rectangle", "PATTERN", "-1", ini.c_str());
  WritePrivateProfileStringA("Rectangle", "TRANSPARENT", "3", ini.c_str());
  WritePrivateProfileStringA("Ellipse", "PENSTYLE", "6", ini.c_str());
  WritePrivateProfileStringA("Ellipse", "TRANSPARENT", "200", ini.c_str());
  const std::string longCaption(60, 'x');
  WritePrivateProfileStringA("Menus", "BringToFront", longCaption.c_str(), ini.c_str());
  Host host(33);
  host.Paint();
  MenuMsg(33, 1);
  host.Drag(10, 10, 60, 60);
  MenuMsg(33, 5);
  host.Drag(100, 10, 150, 60);
  // Taken before the second Paint, because that drawing turns the ellipse's 200 into 1; the two
  // ellipse expectations below differ in just this field.
  std::vector<std::string> before = host.Records();
  host.Paint();  // a mode of 200 is transparent from the first drawing on
  std::vector<std::string> items;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (!w.menu) return;
    items = MenuItems(w.window);
    CloseMenu(w.window);
  });
  // Aims at the rectangle's left edge, x = 10, halfway down its side, since its mode came out as
  // 1, transparent.
  host.Click(10, 30);
  host.Mouse(WM_RBUTTONDOWN, 10, 30);
  host.Pump();
  // Deleted only after the menu has been shown with its caption, yet before the ASSERTs: a failing
  // ASSERT leaves the function and would leave the ini file behind for later tests.
  DeleteFileA(ini.c_str());
  ASSERT_EQ(2u, before.size());
  EXPECT_EQ("[RECTANGLE] 10 10 50 50 1 0 1 100 0 FFFFFF 0", before[0]);
  EXPECT_EQ("[ELLIPSE] 100 10 50 50 1 6 200 100 0 FFFFFF", before[1]);
  EXPECT_EQ("[ELLIPSE] 100 10 50 50 1 6 1 100 0 FFFFFF", host.Records()[1]);
  ASSERT_GE(items.size(), 3u);
  // The caption of 60 characters is cut to 49.
  EXPECT_EQ(std::string(49, 'x'), items[2]);
}

TEST(AnnotationRobustness, StampFilesAreReadWithinTheirBounds) {
  const std::string stamps = Written("bounded.ann");
  const std::string longName(80, 'N'), longText(200, 't');
  // The count line claims 500 definitions, but only 150 follow: this long one and S0 to S148. The
  // reader has to stop both at the end of the file and at its table's limit.
  std::string file =
      "500\r\n1 " + longName + "\a" + longText + "\aArial\aFF 16 0 0 0 400 0 0 0 0 0 0 0 0\r\n";
  for (int i = 0; i < 149; ++i)
    file += "1 S" + std::to_string(i) + "\aText " + std::to_string(i) +
            "\aArial\a0 16 0 0 0 400 0 0 0 0 0 0 0 0\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(34, o);
  // The name of 80 characters is stored cut to 49, so the cut form is the one that finds it.
  CreateStamp(34, 0, 0, std::string(49, 'N').c_str(), 0);
  CreateStamp(34, 0, 0, "S98", 0);   // the 100th definition
  CreateStamp(34, 0, 0, "S120", 0);  // beyond the table's 100
  std::vector<std::string> r = host.Records();
  ASSERT_EQ(3u, r.size());
  // The text is cut from 200 to 99 characters. The literal is split after \x02 because a hex
  // escape takes in every hex digit that follows: "\x020" would be the single character 0x20.
  EXPECT_EQ("[STAMP] 0 0 \a" + std::string(49, 'N') + "\a" + std::string(99, 't') +
                "\x02"
                "0",
            r[0]);
  EXPECT_EQ(
      "[STAMP] 0 0 \aS98\aText 98\x02"
      "0",
      r[1]);
  EXPECT_EQ(
      "[STAMP] 0 0 \aS120\aDEFAULT\x02"
      "0",
      r[2]);
}

TEST(AnnotationRobustness, AStampLookupWhileTheChooserIsOpenLeavesItsTableAlone) {
  const std::string stamps = Written("shared-stamps.ann");
  const std::string file =
      "2\r\n1 ONE\aOne\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n"
      "1 TWO\aTwo %%D\aArial\aFF00 -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host a(36, o), b(37, o);
  a.Paint();
  // Starts as ONE, so that the change to TWO can only come from the choice made in the dialog.
  CreateStamp(36, 10, 10, "ONE", 0);
  // While set 36 chooses, set 37 creates a stamp, which reads the file.
  a.onApp = [&] { CreateStamp(37, 0, 0, "TWO", 0); };
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu || w.caption != "Rubber Stamp Properties") return;
    PostMessageA(a.window(), WM_APP, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Row 1 is TWO. It must still mean TWO after set 37 has read the same file in the middle of
    // the dialog.
    SendDlgItemMessageA(w.window, 211, LB_SETCURSEL, 1, 0);
    PressButton(w.window, IDOK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // If OK did not close the chooser, Cancel does, so that the test fails on its expectations
    // instead of hanging in MenuMsg.
    if (IsWindow(w.window)) PressButton(w.window, IDCANCEL);
  });
  a.Click(20, 15);
  MenuMsg(36, 231);
  a.Pump();
  EXPECT_EQ(
      "[STAMP] 10 10 \aTWO\aTwo %%D\x02"
      "0",
      a.Records()[0]);
  EXPECT_EQ(
      "[STAMP] 0 0 \aTWO\aTwo %%D\x02"
      "0",
      b.Records()[0]);
  // Neither the choice nor the second set's lookup may change a byte of the file.
  std::vector<std::uint8_t> after = ReadFileBytes(stamps);
  EXPECT_EQ(file, std::string(after.begin(), after.end()));
}

TEST(AnnotationRobustness, AStampFileThatCannotBeWrittenIsKept) {
  const std::string stamps = Written("kept-stamps.ann");
  std::string file = "1\r\n1 ONE\aOne\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(35, o);
  host.Paint();
  // Another program holds the file open: it can be read, not replaced.
  HANDLE held = CreateFileA(stamps.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  HWND chooser = nullptr;
  // The pause lets the nested dialog close and the chooser take input again before its button is
  // pressed.
  auto later = [](HWND window, int id) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PressButton(window, id);
  };
  // Called once for each window shown, so the captions drive a chain: the chooser's delete button
  // brings up the question, Yes leads to button 212, and that opens the text dialog, whose OK
  // leads back to the chooser.
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    if (w.caption == "Rubber Stamp Properties") {
      // Delete the only definition, then create another and choose it.
      chooser = w.window;
      SendDlgItemMessageA(w.window, 211, LB_SETCURSEL, 0, 0);
      PressButton(w.window, 228);
    } else if (w.caption == "Rubber Stamp") {
      PressButton(w.window, IDYES);
      later(chooser, 212);
    } else if (w.caption == "Create Text Rubber Stamp") {
      SetControlText(w.window, 221, "TWO");
      SetControlText(w.window, 222, "Two");
      PressButton(w.window, IDOK);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // The list was emptied by the delete, so the new definition is row 0.
      SendDlgItemMessageA(chooser, 211, LB_SETCURSEL, 0, 0);
      later(chooser, IDOK);
    }
  });
  MenuMsg(35, 13);
  host.Click(20, 20);  // places the stamp and opens the chooser
  CloseHandle(held);
  EXPECT_EQ(
      "[STAMP] 20 20 \aTWO\aTwo\x02"
      "0",
      host.Records()[0]);
  // The stamp placed above uses TWO although the file could not be replaced; on disk the old
  // definition must survive whole.
  std::vector<std::uint8_t> after = ReadFileBytes(stamps);
  EXPECT_EQ(file, std::string(after.begin(), after.end()));
}

TEST(AnnotationRobustness, TheStampFileCountsWhatItHoldsAndBlanksWhatWouldBreakALine) {
  const std::string stamps = Written("odd-stamps.ann");
  const std::string one = "1 ONE\aOne\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  const std::string picture = "0 PIC\aC:\\X.BMP\r\n";
  // A hand-edited file with a definition of a kind the file has no line for.
  const std::string file =
      "3\r\n" + one + "7 ODD\aOdd\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n" + picture;
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(38, o);
  host.Paint();
  HWND chooser = nullptr;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    if (w.caption == "Rubber Stamp Properties") {
      chooser = w.window;
      // Posted, not sent: the command opens a modal dialog, and a sent message would hold this
      // callback until that dialog closed, which it has to answer itself.
      PostMessageA(w.window, WM_COMMAND, 212, 0);  // Create Text ...
    } else if (w.caption == "Create Text Rubber Stamp") {
      // BEL separates the fields of a stamp line, so one kept inside a name or text would shift
      // the fields after it.
      SetControlText(w.window, 221, "N\x07");
      SetControlText(w.window, 222, "t\x07x\x1Ay\xFF");
      PressButton(w.window, IDOK);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // Searches from the top by name, so the test does not depend on where the new definition
      // lands in the list.
      LRESULT item = SendDlgItemMessageA(chooser, 211, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>("ONE"));
      SendDlgItemMessageA(chooser, 211, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      PressButton(chooser, IDOK);
    }
  });
  MenuMsg(38, 13);
  host.Click(20, 20);
  EXPECT_EQ(
      "[STAMP] 20 20 \aONE\aOne\x02"
      "0",
      host.Records()[0]);
  // The odd kind is not written, and the count line says so; the new
  // definition's BEL, 0xFF and 0x1A are blanks.
  const std::string expected =
      "3\r\n" + one + picture +
      "1 N \at x y \aTimes New Roman\a0 -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  std::vector<std::uint8_t> after = ReadFileBytes(stamps);
  // The count is 3 again by arithmetic, not because it was left alone: three read, less ODD, plus
  // the new one.
  EXPECT_EQ(expected, std::string(after.begin(), after.end()));
}

}  // namespace
}  // namespace kova::test
