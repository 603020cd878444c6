// Mouse editing, popup menus and dialogs on a real window, answered as a
// person would answer them.
#include <gtest/gtest.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "annotation/host.h"
#include "support/files.h"
#include "support/ui_answerer.h"

namespace kova::test {
namespace {

// The callback is a plain function and can't capture a test's locals, so its count lives at
// namespace scope; a test sets it to 0 before it counts.
std::atomic<int> CreateDoneCalls{0};
int KOVA_CALLBACK CountCreateDone(int) { return ++CreateDoneCalls; }

TEST(AnnotationMouse, DraggingCreatesSelectsMovesAndResizesARectangle) {
  HostOptions o;
  o.createDone = CountCreateDone;
  Host host(10, o);
  host.Paint();
  CreateDoneCalls = 0;
  MenuMsg(10, 1);
  // The drag runs up and to the left, yet the record holds the normalised box: left 40, top 70,
  // width 100 - 40 = 60, height 100 - 70 = 30.
  host.Drag(100, 100, 40, 70);
  EXPECT_EQ(1, CreateDoneCalls.load());
  ASSERT_EQ(1, IsAnnotation(10));
  EXPECT_EQ("[RECTANGLE] 40 70 60 30 1 0 1 100 0 FFFFFF 0", host.Records()[0]);

  // A hollow rectangle is selected on its border, not in its middle.
  host.Click(70, 85);
  EXPECT_TRUE(host.posted.empty());
  // x 40 is the left edge and y 80 lies between top 70 and bottom 100, so this press hits the
  // border and posts the selection: 1 in wParam, the object's address in lParam.
  host.Mouse(WM_LBUTTONDOWN, 40, 80);
  host.Mouse(WM_LBUTTONUP, 40, 80);
  ASSERT_EQ(1u, host.posted.size());
  EXPECT_EQ(1u, host.posted[0].first);
  EXPECT_EQ(reinterpret_cast<LPARAM>(GetAnnoRec(10).object), host.posted[0].second);

  // Press inside the selected box and drag: it moves.
  host.Drag(70, 85, 80, 95);
  // The finished move posts a second message, with 2 in wParam, and shifts the box by the drag's
  // ten units each way without changing its size.
  ASSERT_EQ(2u, host.posted.size());
  EXPECT_EQ(2u, host.posted[1].first);
  EXPECT_EQ("[RECTANGLE] 50 80 60 30 1 0 1 100 0 FFFFFF 0", host.Records()[0]);
  // Grip 3 (bottom-right, 2..12 units outside the corner) resizes.
  host.Drag(117, 117, 127, 127);
  EXPECT_EQ("[RECTANGLE] 50 80 70 40 1 0 1 100 0 FFFFFF 0", host.Records()[0]);
  // A press elsewhere only drops the selection: the next press inside the
  // hollow box neither selects nor moves it.
  host.Click(300, 250);
  // 80,95 is well inside the box from 50,80 to 120,120. With a selection still held this drag
  // would move it; the unchanged record and the count of two posts show that nothing was held.
  host.Drag(80, 95, 90, 105);
  EXPECT_EQ("[RECTANGLE] 50 80 70 40 1 0 1 100 0 FFFFFF 0", host.Records()[0]);
  EXPECT_EQ(2u, host.posted.size());
}

TEST(AnnotationMouse, ACreationKeepsItsObjectWhenTheHostAddsOthers) {
  Host host(24);
  host.Paint();
  MenuMsg(24, 1);
  host.Mouse(WM_LBUTTONDOWN, 10, 10);
  host.Mouse(WM_MOUSEMOVE, 30, 30);
  // The creation has to follow its own object rather than the last one in the set: otherwise the
  // moves after this call would stretch the line and leave the rectangle at 20 by 20.
  CreateLine(24, 1, 2, 3, 4, 1, 0, 0, 0);  // appended after the one being made
  host.Mouse(WM_MOUSEMOVE, 50, 40);
  host.Mouse(WM_LBUTTONUP, 50, 40);
  EXPECT_EQ((std::vector<std::string>{"[RECTANGLE] 10 10 40 30 1 0 1 100 0 FFFFFF 0",
                                      "[LINE] 1 2 3 4 1 0 0 0"}),
            host.Records());
}

TEST(AnnotationMouse, TopmostObjectWinsAndReorderingKeepsOrder) {
  Host host(11);
  host.Paint();
  // The three boxes coincide and are filled (mode 2), so a click in the middle hits them all and
  // the id alone tells which one won.
  for (int i = 0; i < 3; ++i) CreateRectangle(11, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  host.Click(30, 30);
  EXPECT_EQ(2, GetAnnoRec(11).id);
  // Ids stay with their objects while the stacking changes: from bottom to top 0, 1, 2 becomes 2,
  // 0, 1. The selection stays on entry 2.
  MenuMsg(11, 515);  // send to back
  EXPECT_EQ(2, GetAnnoRec(11).id);
  // The selection must be dropped first, since a press inside a selected box starts a move instead
  // of picking the topmost object. The next click then finds entry 1.
  host.Click(300, 250);
  host.Click(30, 30);
  EXPECT_EQ(1, GetAnnoRec(11).id);
  MenuMsg(11, 514);  // to the front: entry 1 is now on top
  host.Click(300, 250);
  host.Click(30, 30);
  EXPECT_EQ(1, GetAnnoRec(11).id);
}

TEST(AnnotationMouse, PolylineClicksAndMovesAtZoomTwoFollowTheMouse) {
  Host host(12);
  host.Paint(2.0);
  // The last drawing was at zoom 2, so mouse positions are halved: 20,20 becomes node 10,10 and
  // 100,20 becomes node 50,10.
  MenuMsg(12, 6);
  host.Mouse(WM_LBUTTONDOWN, 20, 20);
  host.Mouse(WM_LBUTTONUP, 20, 20);  // ignored while placing nodes
  host.Mouse(WM_MOUSEMOVE, 100, 20);
  host.Mouse(WM_LBUTTONDOWN, 100, 20);
  host.Mouse(WM_RBUTTONDOWN, 150, 150);  // ends without a node
  // The literal is split after \x02 because a hex escape takes in all the hex digits that follow:
  // "\x020" would be the single character 0x20.
  EXPECT_EQ(
      "[POLYLINE] 2 1 0 0\a 10 10 \a 50 10 \x02"
      "0",
      host.Records()[0]);
  // 60,21 is one pixel below the drawn line at y 20, close enough to select it.
  host.Click(60, 21);
  ASSERT_EQ(1u, host.posted.size());
  // Twenty one-pixel steps at zoom 2 add up to ten image units.
  host.Mouse(WM_LBUTTONDOWN, 60, 20);
  // One pixel is half an image unit. Rounding each step by itself would lose the whole move or
  // double it; the nodes must go from x 10 and 50 to 20 and 60.
  for (int x = 61; x <= 80; ++x) host.Mouse(WM_MOUSEMOVE, x, 20);
  host.Mouse(WM_LBUTTONUP, 80, 20);
  EXPECT_EQ(
      "[POLYLINE] 2 1 0 0\a 20 10 \a 60 10 \x02"
      "0",
      host.Records()[0]);
}

TEST(AnnotationMouse, DeletingEndsAGestureAndCommandsNeedASelection) {
  Host host(13);
  host.Paint();
  int id = CreateRectangle(13, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  CreateRectangle(13, 100, 100, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  host.Click(30, 30);
  host.Mouse(WM_LBUTTONDOWN, 30, 30);  // starts a move
  // The object under the running gesture disappears here. The move and release that follow must
  // neither touch it nor carry on with the other rectangle, whose record has to stay at 100,100.
  DeleteByIndex(13, id);
  host.Mouse(WM_MOUSEMOVE, 60, 60);
  host.Mouse(WM_LBUTTONUP, 60, 60);
  EXPECT_EQ("[RECTANGLE] 100 100 50 50 1 0 2 100 0 0 0", host.Records()[0]);
  ClearAnnotation(13);
  // The cleared set has no selection for these commands to work on; they must leave it empty and
  // open no dialog that would wait for an answer.
  for (int command : {228, 514, 515, 521, 510, 122}) MenuMsg(13, command);
  EXPECT_EQ(0, IsAnnotation(13));
  // Zooms that are no positive number draw nothing and change nothing.
  CreateRectangle(13, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  for (double zoom : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
    host.Paint(zoom);
  // Left plus width exceeds a 32-bit int here, and the two zooms below are positive and finite, so
  // they aren't turned away like those above. The test asks that drawing and hit testing get
  // through such values with both objects kept.
  CreateRectangle(13, 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, 1000000, 0, 1, 100, 0, 0, 0);
  host.Paint(1e-300);
  host.Paint(1e300);
  host.Click(5, 5);
  // 65535 fills the 16 bits that MAKELPARAM keeps for a coordinate; read as a signed value it is
  // -1.
  host.Mouse(WM_MOUSEMOVE, 65535, 65535);
  EXPECT_EQ(2, IsAnnotation(13));
}

TEST(AnnotationMenus, NewMenuOffersEveryTypeAndCreatesTheChosenOne) {
  std::string ini;
  {
    char dir[MAX_PATH] = {};
    GetWindowsDirectoryA(dir, sizeof dir);
    ini = std::string(dir) + "\\pvan_txt.ini";
  }
  // The settings are written before the Host exists, so they are in place whenever the set reads
  // them. They grey the Line entry and rename Rectangle to Box.
  WritePrivateProfileStringA("Line", "Enabled", "2", ini.c_str());
  WritePrivateProfileStringA("Menus", "Rectangle", "Box", ini.c_str());
  Host host(14);
  host.Paint();
  std::vector<std::string> outer, inner;
  // Both flags start opposite to what is expected, so a submenu that never appears fails the
  // checks instead of passing them.
  bool greyedLine = false, greyedBox = true;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (!w.menu) return;
    std::vector<std::string> items = MenuItems(w.window);
    // The answerer is called for each menu window: the first is the outer menu, whose entry 0
    // leads to the submenu, and the second is the submenu itself.
    if (outer.empty()) {
      outer = items;
      PickMenuItem(w.window, 0, true);
    } else {
      inner = items;
      greyedLine = MenuItemGreyed(w.window, 2);
      greyedBox = MenuItemGreyed(w.window, 1);
      PickMenuItem(w.window, 1, false, true);  // the rectangle
    }
  });
  host.Mouse(WM_RBUTTONDOWN, 50, 50);
  host.Pump();
  // The file goes before the first check, so that a failing ASSERT can't leave it behind to alter
  // the menus of later tests.
  DeleteFileA(ini.c_str());
  EXPECT_EQ(std::vector<std::string>{"New ..."}, outer);
  EXPECT_EQ((std::vector<std::string>{"Hilite", "Box", "Line", "Pointer", "Ellipse", "Polyline",
                                      "Freehand", "Polygon", "Image", "Label", "TransParent Label",
                                      "Notes", "Rubber Stamp", "Custom"}),
            inner);
  EXPECT_TRUE(greyedLine);
  EXPECT_FALSE(greyedBox);
  // The choice came back as WM_COMMAND, was recorded and was handed to MenuMsg by the window
  // procedure. That is why the next drag makes a rectangle without another call.
  ASSERT_EQ(std::vector<int>{1}, host.commands);
  host.Drag(10, 10, 60, 40);
  EXPECT_EQ("[RECTANGLE] 10 10 50 30 1 0 1 100 0 FFFFFF 0", host.Records()[0]);
}

TEST(AnnotationMenus, ContextMenusOfTheClasses) {
  Host host(15);
  host.Paint();
  CreateRectangle(15, 10, 10, 50, 50, 1, 0, 2, 100, 0, 0, 0);
  const int xs[] = {100, 200, 200}, ys[] = {100, 100, 200};
  // The triangle's slanted side is the line x = y and its body lies where x is greater, so 180,150
  // falls inside it.
  CreatePolygon(15, xs, ys, 3, 1, 0, 2, 100, 0xFF, 0, 0);
  std::vector<std::vector<std::string>> menus;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (!w.menu) return;
    menus.push_back(MenuItems(w.window));
    // MenuItems lists separators as empty strings, but the index given to PickMenuItem doesn't
    // count them: Send To Back is 3 in the list and 2 here, and arrives as command 515.
    if (menus.size() == 1)
      PickMenuItem(w.window, 2);  // Send To Back
    else
      CloseMenu(w.window);
  });
  host.Click(30, 30);
  host.Mouse(WM_RBUTTONDOWN, 30, 30);
  host.Pump();
  ASSERT_EQ(1u, menus.size());
  EXPECT_EQ((std::vector<std::string>{"Delete Rectangle", "", "Bring To Front", "Send To Back", "",
                                      "Rectangle Properties"}),
            menus[0]);
  EXPECT_EQ(std::vector<int>{515}, host.commands);
  // Dropping the rectangle first lets the next click select the polygon, whose menu has the extra
  // Edit Shape entry.
  host.Click(300, 250);
  host.Click(180, 150);
  host.Mouse(WM_RBUTTONDOWN, 180, 150);
  host.Pump();
  ASSERT_EQ(2u, menus.size());
  EXPECT_EQ((std::vector<std::string>{"Edit Shape", "", "Delete Polygon", "", "Bring To Front",
                                      "Send To Back", "", "Polygon Properties"}),
            menus[1]);
}

TEST(AnnotationMenus, EditShapeDragsAddsAndDeletesNodes) {
  Host host(16);
  host.Paint();
  const int xs[] = {20, 120, 120}, ys[] = {20, 20, 120};
  CreatePolyline(16, xs, ys, 3, 1, 0, 0, 0);
  host.Click(70, 20);
  // Command 521 edits the shape of the selected object, so the click on its first segment has to
  // come first. From here a drag on a node moves that node alone.
  MenuMsg(16, 521);
  host.Drag(120, 120, 130, 140);  // node 2
  EXPECT_EQ(
      "[POLYLINE] 3 1 0 0\a 20 20 \a 120 20 \a 130 140 \x02"
      "0",
      host.Records()[0]);
  std::vector<std::string> seen;
  int next = 0;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (!w.menu) return;
    // The first entry depends on what lies under the press: Add Node on a segment, Delete Node on
    // a node. Picking entry 0 serves both.
    seen.push_back(MenuItems(w.window)[0]);
    PickMenuItem(w.window, 0);
    ++next;
  });
  // The new node takes the position of the press and goes between the ends of the segment hit, so
  // 70,20 lands between 20,20 and 120,20 and the later nodes move up by one.
  host.Mouse(WM_RBUTTONDOWN, 70, 20);  // on the first segment
  host.Pump();
  EXPECT_EQ(
      "[POLYLINE] 4 1 0 0\a 20 20 \a 70 20 \a 120 20 \a 130 140 \x02"
      "0",
      host.Records()[0]);
  host.Mouse(WM_RBUTTONDOWN, 20, 20);  // on node 0
  host.Pump();
  EXPECT_EQ((std::vector<std::string>{"Add Node", "Delete Node"}), seen);
  EXPECT_EQ(
      "[POLYLINE] 3 1 0 0\a 70 20 \a 120 20 \a 130 140 \x02"
      "0",
      host.Records()[0]);
}

TEST(AnnotationDialogs, LineAndFillStyleDialogs) {
  Host host(17);
  host.Paint();
  // Width 1, style 6, mode 1, pattern 3: a style the dialog has no entry for, in a box without
  // fill. It is therefore selected by its left edge at x 10.
  CreateRectangle(17, 10, 10, 50, 50, 1, 6, 1, 3, 0xFF, 0, 0);
  host.Click(10, 30);
  int shownStyle = -1, shownMode = -1, shownPattern = -1;
  std::vector<std::string> captions;
  std::string typed;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    captions.push_back(w.caption);
    // The caption is added before this test, so a size of 3 means the third dialog, which is the
    // second Line dialog.
    if (w.caption == "Line" && captions.size() == 3) {
      // Typed letters are taken, and give width 0.
      SetControlText(w.window, 202, "");
      for (char c : std::string("abc")) SendDlgItemMessageA(w.window, 202, WM_CHAR, c, 0);
      typed = ControlText(w.window, 202);
    } else if (w.caption == "Line") {
      shownStyle = ComboSelection(w.window, 201);
      SelectCombo(w.window, 201, 2);
      SetControlText(w.window, 202, "5");
    } else {
      // List positions and stored values differ: mode 1 shows as position 0 and pattern 3 as
      // position 1. Choosing mode position 1 and pattern position 0 stores 2 and 100.
      shownMode = ComboSelection(w.window, 203);
      shownPattern = ComboSelection(w.window, 204);
      SelectCombo(w.window, 203, 1);
      SelectCombo(w.window, 204, 0);
    }
    PressButton(w.window, IDOK);
  });
  // The checks below read what the answerer stored, so they rely on MenuMsg returning only once
  // the dialog has been answered.
  MenuMsg(17, 510);
  MenuMsg(17, 511);
  EXPECT_EQ((std::vector<std::string>{"Line", "Fill"}), captions);
  EXPECT_EQ(0, shownStyle);    // style 6 shows as Solid
  EXPECT_EQ(0, shownMode);     // transparent
  EXPECT_EQ(1, shownPattern);  // backward diagonal
  EXPECT_EQ("[RECTANGLE] 10 10 50 50 5 2 2 100 FF 0 0", host.Records()[0]);
  MenuMsg(17, 510);
  EXPECT_EQ("abc", typed);
  EXPECT_EQ("[RECTANGLE] 10 10 50 50 0 2 2 100 FF 0 0", host.Records()[0]);
}

TEST(AnnotationDialogs, AWidthIsAnUnsignedNumberOrNone) {
  // A minus sign is no number: width 0, and the hollow box can still be
  // hit, selected and changed again.
  Host host(19);
  host.Paint();
  CreateRectangle(19, 10, 10, 50, 50, 3, 0, 1, 100, 0xFF, 0, 0);
  std::string typing;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    SetControlText(w.window, 202, typing.c_str());
    PressButton(w.window, IDOK);
  });
  struct Case {
    const char* typed;
    int width;
  };
  // 4294967256 is 2^32 - 40 and would wrap to -40 in 32 bits, so it must count as no number as
  // well. Blanks around digits are accepted; a plus sign is not.
  for (const Case& c :
       {Case{"-40", 0}, Case{" 12 ", 12}, Case{"4294967256", 0}, Case{"+3", 0}, Case{"7", 7}}) {
    // The box is dropped and picked again for each case, so a width from the previous round that
    // made the edge impossible to hit would show up in the next one.
    host.Click(300, 250);
    host.Click(10, 30);  // the left edge
    typing = c.typed;
    MenuMsg(19, 510);
    int x, y, w, h, width = -1;
    ASSERT_EQ(5, std::sscanf(host.Records()[0].c_str(), "[RECTANGLE] %d %d %d %d %d", &x, &y, &w,
                             &h, &width))
        << c.typed;
    EXPECT_EQ(c.width, width) << c.typed;
  }
}

TEST(AnnotationDialogs, TextAndCustomNameDialogs) {
  Host host(18);
  host.Paint();
  CreateLabel(18, "old", 10, 10, 80, 30, 0xFF, 0xFF, 0, "Arial", 16, 0);
  CreateCustom(18, 150, 10, 50, 50, "", 0);
  host.Paint();  // the placeholder, once drawn, is hit anywhere inside
  std::string shownText;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    // The caption tells the two dialogs apart: the label's text is in control 101, the custom
    // object's name in control 249.
    if (w.caption == "Text") {
      shownText = ControlText(w.window, 101);
      SetControlText(w.window, 101, "first\r\nsecond");
    } else {
      SetControlText(w.window, 249, "ABCDEFGHIJKLMN");
    }
    PressButton(w.window, IDOK);
  });
  host.Click(40, 20);
  MenuMsg(18, 101);
  EXPECT_EQ("old", shownText);
  EXPECT_STREQ("first\r\nsecond", GetLabelNotesText("Label0"));
  host.Click(300, 250);
  host.Click(175, 35);
  MenuMsg(18, 516);
  // Of the fourteen letters typed, the first nine are kept.
  EXPECT_EQ(
      "[CUSTOM] 150 10 50 50 \aABCDEFGHI\x02"
      "0",
      host.Records()[1]);
}

TEST(AnnotationDialogs, AStampMadeByDraggingLeavesNoBand) {
  std::string stamps = Written("band.ann");
  std::string file = "1\r\n1 ONE\aOne\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(23, o);
  host.Paint();
  // The pixels of the band's right and bottom edges that are not white.
  // They lie outside the stamp's box, which is all that the creation
  // repaints.
  auto marked = [&] {
    // The drag ends at 200,120, so the strips cover x 196 to 203 and y 116 to 123. They start at y
    // 60 and x 80 to stay clear of the stamp drawn from 20,20.
    HDC dc = GetDC(host.window());
    int n = 0;
    for (int y = 60; y < 116; ++y)
      for (int x = 196; x < 204; ++x) n += GetPixel(dc, x, y) != RGB(255, 255, 255);
    for (int y = 116; y < 124; ++y)
      for (int x = 80; x < 204; ++x) n += GetPixel(dc, x, y) != RGB(255, 255, 255);
    ReleaseDC(host.window(), dc);
    return n;
  };
  int whileChoosing = -1;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu || w.caption != "Rubber Stamp Properties") return;
    // Counted while the chooser is open, because the band must be gone before the dialog appears
    // and not just after the stamp is made. The -1 above shows if this line never ran.
    whileChoosing = marked();
    SendDlgItemMessageA(w.window, 211, LB_SETCURSEL, 0, 0);
    PressButton(w.window, IDOK);
  });
  MenuMsg(23, 13);
  // The chooser opens during this call, since the release at its end completes the creation.
  host.Drag(20, 20, 200, 120);
  host.Pump();
  EXPECT_EQ(
      "[STAMP] 20 20 \aONE\aOne\x02"
      "0",
      host.Records()[0]);
  EXPECT_EQ(0, whileChoosing);
  EXPECT_EQ(0, marked());
}

TEST(AnnotationDialogs, StampChooserAndDefinitionFile) {
  std::string stamps = Written("chooser.ann");
  // Two definitions written as the stamp file stores them.
  std::string file =
      "2\r\n1 APPROVED\aApproved %D\aArial\aFF -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n"
      "1 RECEIVED\aReceived\aArial\aFF00 -13 0 0 0 400 0 0 0 0 3 2 1 18\r\n";
  WriteFileBytes(stamps, std::vector<std::uint8_t>(file.begin(), file.end()));
  HostOptions o;
  o.stamps = stamps;
  Host host(19, o);
  host.Paint();
  // The stamp takes its text from the definition with the given name, so the record holds
  // "Received" beside the name.
  CreateStamp(19, 10, 10, "RECEIVED", 0);
  EXPECT_EQ(
      "[STAMP] 10 10 \aRECEIVED\aReceived\x02"
      "0",
      host.Records()[0]);
  std::vector<std::string> listed;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu || w.caption != "Rubber Stamp Properties") return;
    HWND list = GetDlgItem(w.window, 211);
    int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so the names in the file above must stay shorter than 64
      // characters.
      char name[64] = {};
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
      listed.push_back(name);
    }
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    PressButton(w.window, IDOK);
  });
  host.Click(20, 15);
  MenuMsg(19, 231);
  EXPECT_EQ((std::vector<std::string>{"APPROVED", "RECEIVED"}), listed);
  SYSTEMTIME now;
  GetLocalTime(&now);
  char date[32];
  std::snprintf(date, sizeof date, "%02d/%02d/%d", now.wMonth, now.wDay, now.wYear);
  // The %D in the chosen definition has become today's date as month/day/year in the record, while
  // the definition file checked below still holds %D.
  EXPECT_EQ(std::string("[STAMP] 10 10 \aAPPROVED\aApproved ") + date +
                "\x02"
                "0",
            host.Records()[0]);
  // Choosing rewrote the file with the same two definitions.
  std::vector<std::uint8_t> after = ReadFileBytes(stamps);
  EXPECT_EQ(file, std::string(after.begin(), after.end()));
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST(AnnotationDialogs, TextDialogLoadsAndSavesTextFiles) {
  const std::string in = Written("text-in.txt"), out = Written("text-out.txt");
  const std::string text = "line one\r\nline two";
  WriteFileBytes(in, std::vector<std::uint8_t>(text.begin(), text.end()));
  // A file left from an earlier run would satisfy the last check by itself and could make the
  // chooser ask about overwriting.
  DeleteFileA(out.c_str());
  char full[MAX_PATH];
  // Full paths keep both files independent of the folder in which the chooser happens to stand.
  GetFullPathNameA(in.c_str(), MAX_PATH, full, nullptr);
  const std::string inPath = full;
  GetFullPathNameA(out.c_str(), MAX_PATH, full, nullptr);
  const std::string outPath = full;
  // The file chooser moves the process's current folder; the folder is put
  // back for the tests that follow.
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  Host host(60);
  host.Paint();
  CreateLabel(60, "old", 10, 10, 80, 30, 0xFF, 0xFF, 0, "Arial", 16, 0);
  host.Click(40, 20);
  HWND textDialog = nullptr;
  int fileDialogs = 0;
  std::string loaded;
  UiAnswerer answer([&](const ShownWindow& w) {
    if (w.menu) return;
    if (w.caption == "Text") {
      // The handle is kept because the later calls are for the file choosers, and they still have
      // to read and press controls of this dialog.
      textDialog = w.window;
      PressButton(w.window, 104);  // Load From File
      return;
    }
    // The file chooser: its name field is a combo box in the newer layout.
    const std::string& path = ++fileDialogs == 1 ? inPath : outPath;
    SetControlText(w.window, 1148, path);
    SetControlText(w.window, 1152, path);
    PressButton(w.window, IDOK);
    // The chooser needs time to close and the text dialog to take in the file; reading control 101
    // at once could still give the old text.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The first chooser belongs to loading, so Save To File is pressed next and brings up the
    // second one; after that, OK ends the text dialog.
    if (fileDialogs == 1) {
      loaded = ControlText(textDialog, 101);
      PressButton(textDialog, 103);  // Save To File
    } else {
      PressButton(textDialog, IDOK);
    }
  });
  MenuMsg(60, 101);
  SetCurrentDirectoryA(folder);
  EXPECT_EQ(2, fileDialogs);
  EXPECT_EQ(text, loaded);
  EXPECT_EQ(text, std::string(GetLabelNotesText("Label0")));
  std::vector<std::uint8_t> saved = ReadFileBytes(outPath);
  EXPECT_EQ(text, std::string(saved.begin(), saved.end()));
}

}  // namespace
}  // namespace kova::test
