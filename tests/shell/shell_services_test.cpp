// The disk-space guard, the foot line and the small boxes.
#include <gtest/gtest.h>

#include "shell/test_app.h"

namespace plattero::shell {
namespace {

using testing::TestApp;

// The guard takes its need in kilobytes and compares in bytes: 10 x 1024 = 10240, so free space
// equal to the need still passes and 10239 is refused.
TEST(CheckDiskSpace, AllowsExactlyTheNeedAndRefusesOneByteLess) {
  struct Case {
    std::optional<std::uint64_t> freeBytes;
    bool allowed;
    const char* shown;  // the free bytes in the warning
  } cases[] = {
      {10240, true, nullptr},
      {10239, false, "10239"},
      {std::nullopt, false, "0"},  // a drive that cannot be queried
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown ? c.shown : "10240");
    TestApp app;
    app.platform.freeDisk = c.freeBytes;
    // A refusal opens the warning box, which waits for a key, so the Enter has to be in the script
    // before the call. The empty script afterwards shows that the box took it.
    if (!c.allowed) app.backend.key(toolkit::keys::kEnter);
    EXPECT_EQ(checkDiskSpace(app.ctx, 10), c.allowed);
    EXPECT_TRUE(app.backend.scriptEmpty());
    if (!c.allowed) {
      // The box is closed again by now, but its lines can still be read, which is how these tests
      // check the wording.
      const MessageBox& box = app.ctx.dialogs.messageBox;
      EXPECT_EQ(box.line(0), "W A R N U N G !");
      EXPECT_EQ(box.line(1), std::string("Auf Ihrem Datentr\x84ger sind nur noch ") + c.shown +
                                 " Bytes frei!");
      EXPECT_EQ(box.shownLines(), 5);
      EXPECT_FALSE(box.isOpen());
    }
  }
}

TEST(CheckDiskSpace, LargeNeedsDoNotWrapRound) {
  TestApp app;
  // The true need of 2^32 bytes is far above this million, so a refusal is right; a need wrapped
  // to 0 would pass and leave the Enter unread.
  app.platform.freeDisk = 1'000'000;
  app.backend.key(toolkit::keys::kEnter);
  // 4,194,304 kilobytes are 2^32 bytes: in 32 bits the need would be 0.
  EXPECT_FALSE(checkDiskSpace(app.ctx, 4'194'304));
}

TEST(CheckDiskSpace, CountsTheIndexPagesThatStillHaveToBeWritten) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  // Enough cards to leave index pages in memory that are not on the disk yet; the assertion on
  // pending below keeps the test from passing with nothing to count.
  for (int i = 0; i < 300; ++i) app.addCard("KARTE" + std::to_string(1000 + i), false);
  const std::uint64_t pending = app.ctx.engine.unwrittenPageBytes();
  ASSERT_GT(pending, 0u);
  app.platform.freeDisk = 10240 + pending;
  EXPECT_TRUE(checkDiskSpace(app.ctx, 10));
  // One byte less than the need plus the pending pages is refused, so both amounts enter the sum
  // in full.
  app.platform.freeDisk = 10240 + pending - 1;
  app.backend.key(toolkit::keys::kEnter);
  EXPECT_FALSE(checkDiskSpace(app.ctx, 10));
  // Once the flush has written the pages they no longer count, and the bare 10240 bytes are enough
  // again.
  FlushWorkCardFile(app.ctx);
  app.platform.freeDisk = 10240;
  EXPECT_TRUE(checkDiskSpace(app.ctx, 10));
}

TEST(StatusLine, FootLineNamesTheFileWithCardsAndMarks) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  for (int i = 0; i < 120; ++i) app.addCard("KARTE" + std::to_string(1000 + i), i < 5);
  // The foot line takes its number of marks from the state, so the count has to be brought up to
  // date before the line is drawn.
  CountMarks(app.ctx);
  refreshStatus(app.ctx);
  const std::string text = statusLineText(app.ctx);
  EXPECT_EQ(text, "F1:Hilfe  F2:Editieren  F4:Neu  F8:L\x94schen  F10:Liste   PLATTERO (120/5)");
  // The line is centred on 80 columns: 72 characters leave 8 over, 4 on each side, so it begins in
  // column 5.
  const int col = 1 + (80 - static_cast<int>(text.size())) / 2;
  EXPECT_EQ(app.text(col, 25, static_cast<int>(text.size())), text);
  EXPECT_EQ(app.console.screen().at(col, 25).attr, toolkit::makeAttr(0, 7));
  // The date corner, white on red.
  EXPECT_EQ(app.text(73, 1, 8), "22.12.26");
  // 79 is 4 x 16 + 15: background 4 in the high bits, foreground 15 in the low ones.
  EXPECT_EQ(app.console.screen().at(73, 1).attr, 79);
  // 65,536 marks are 65,536, not 0: counted, shown, and enough for the
  // commands that need marks.
  app.ctx.state.MarkedCount = 65'536;
  EXPECT_NE(statusLineText(app.ctx).find("PLATTERO (120/65536)"), std::string::npos);
  EXPECT_TRUE(requireMarks(app.ctx));
  CloseWorkCardFile(app.ctx);
}

TEST(StatusLine, SetupEntriesShowMarkersDriverAndCardSize) {
  TestApp app;
  // The definition is one flat list in which a leading backslash starts a menu. Five one-entry
  // menus fill indexes 0 to 9, the Setup title is 10, and so Setup entry n is at 10 + n: the
  // shadow is entry 6 at 16, the card size entry 13 at 23.
  app.ctx.menuDefinition = {"\\ A ", "x", "\\ B ", "x", "\\ C ", "x", "\\ D ", "x", "\\ E ", "x",
                            "\\ Setup ", "1", "2", "3", "4", "5",
                            "Men\x81schatten   ", "Uhr            ", "sCreen Save    ",
                            "Tastenklick    ", "datencache      ", "Drucker", "Steuercodes",
                            "Kartengr\x94\xE1" "e 24 ", "Info  Shift-F10", "\\\\"};
  app.ctx.settings.flush = true;  // data cache off: no marker
  app.ctx.settings.printerDriverName = "PRINT1";
  app.ctx.settings.cardSize = 30;
  updateSetupEntries(app.ctx);
  const auto& d = app.ctx.menuDefinition;
  // The marker replaces a blank instead of being appended, so the entry keeps its width whether
  // the switch is on or off.
  EXPECT_EQ(d[16], "Men\x81schatten  \xFB");  // shadow on by default
  EXPECT_EQ(d[17], "Uhr            ");
  EXPECT_EQ(d[18], "sCreen Save   \xFB");
  EXPECT_EQ(d[20], "datencache      ");
  EXPECT_EQ(d[21], "Drucker:PRINT1");
  EXPECT_EQ(d[23], "Kartengr\x94\xE1" "e 30 ");
  app.ctx.settings.printerDriverName.clear();
  app.ctx.settings.flush = false;
  // A second update works on entries already filled in: the old driver name is replaced, not added
  // to, and an empty name shows as LPT1.
  updateSetupEntries(app.ctx);
  // This switch reads the other way round, flush off meaning cache on, and its marker stands one
  // place before the end of the entry.
  EXPECT_EQ(d[20], "datencache    \xFB ");
  EXPECT_EQ(d[21], "Drucker:LPT1");
}

TEST(AboutBox, ShowsVersionAndMemoryAndRestoresTheScreen) {
  TestApp app;
  paintBackground(app.ctx);
  const std::string before = app.row(12);
  app.platform.freeMemory = 5'000'000;  // shown capped at six digits
  bool checked = false;
  app.backend.key(toolkit::keys::kEnter);
  app.ctx.commands.calendar = [](AppContext&) {};
  // Look at the box while it waits for its key.
  app.console.hooks().tick = [&] {
    if (checked) return;
    checked = true;
    // 201 and 188 are the upper left and lower right double-line corners of code page 437, so the
    // box spans columns 20 to 56 and rows 4 to 21.
    EXPECT_EQ(app.console.screen().at(20, 4).ch, 201);
    EXPECT_EQ(app.console.screen().at(56, 21).ch, 188);
    EXPECT_NE(app.row(11).find("1.00  \xBA"), std::string::npos);
    EXPECT_EQ(app.text(28, 16, 29), "999999 Bytes RAM frei       \xBA");
    EXPECT_EQ(app.row(25).find("Mit einer [Taste] best\x84tigen") != std::string::npos, true);
  };
  showAboutBox(app.ctx);
  EXPECT_TRUE(checked);
  EXPECT_EQ(app.row(12), before);
  EXPECT_EQ(app.console.windowDepth(), 0);
}

TEST(InformationBox, CountsCardsAndDiskCapacity) {
  TestApp app;
  ASSERT_TRUE(app.openCards());
  app.addCard("A", true);
  app.addCard("B");
  CountMarks(app.ctx);
  // A card is reckoned at 967 bytes and the division rounds down: 967,005 bytes give 1000 cards,
  // the 5 left over none. Free space that cannot be queried gives 0 new cards.
  app.platform.totalDisk = 967 * 1000 + 5;
  app.platform.freeDisk = std::nullopt;
  app.backend.key(toolkit::keys::kEnter);
  showInformationBox(app.ctx);
  const MessageBox& box = app.ctx.dialogs.messageBox;
  EXPECT_EQ(box.line(2), "Anzahl der Karteikarten......... :      2");
  EXPECT_EQ(box.line(3), ".........davon markiert......... :      1");
  EXPECT_EQ(box.line(5), "Max.Kartenanzahl auf Datentr\x84ger :   1000");
  EXPECT_EQ(box.line(6), "Maximale Neueintr\x84ge (z.Z.)..... :      0");
  EXPECT_EQ(box.line(7), "Maximaler Sollwert an Eintr\x84gen. : 100000");

  // A disk of 2 TiB holds 2,274,067,482 cards: every number takes 11 columns.
  app.platform.totalDisk = 2'199'023'255'552;
  app.platform.freeDisk = 967;
  // Set directly, without CountMarks, so the box must show the count held in the state; it also
  // goes past 16 bits.
  app.ctx.state.MarkedCount = 65'536;
  app.backend.key(toolkit::keys::kEnter);
  showInformationBox(app.ctx);
  EXPECT_EQ(box.line(2), "Anzahl der Karteikarten......... :          2");
  EXPECT_EQ(box.line(3), ".........davon markiert......... :      65536");
  EXPECT_EQ(box.line(5), "Max.Kartenanzahl auf Datentr\x84ger : 2274067482");
  EXPECT_EQ(box.line(6), "Maximale Neueintr\x84ge (z.Z.)..... :          1");
  EXPECT_EQ(box.line(7), "Maximaler Sollwert an Eintr\x84gen. :     100000");
  CloseWorkCardFile(app.ctx);
}

TEST(ScreenSaver, EndsOnAKeyOrAButtonButNotOnAMovingPointer) {
  namespace keys = toolkit::keys;
  struct Case {
    const char* name;
    toolkit::Key ending;  // the key after two pointer movements
  };
  // Pointer movements arrive as cursor keys and the left button as Enter, so the saver has to tell
  // a movement from a real key with the same code.
  const Case cases[] = {{"a key", toolkit::Key::ch('x')}, {"the left button", keys::kEnter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    app.console.screen().write(1, 5, "Karteikarte", 7);
    app.backend.idle(100);
    app.backend.pointerMotion(keys::kDown);
    app.backend.idle(100);
    app.backend.pointerMotion(keys::kRight);
    app.backend.idle(100);
    app.backend.key(c.ending);
    runScreenSaver(app.ctx);
    // Had a movement ended the saver, the rest of the script would still be waiting here.
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.text(1, 5, 11), "Karteikarte");
  }
}

// The saver ends on a click or a turn of the wheel as on a key; a button
// let go does not end it, and the click is not delivered.
TEST(ScreenSaver, EndsOnAClickOrTheWheel) {
  using toolkit::MouseButton;
  using toolkit::MouseEvent;
  for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::WheelDown}) {
    TestApp app;
    app.console.screen().write(1, 5, "Karteikarte", 7);
    app.backend.idle(100);
    // A release, pressed being false: the saver has to run on past it to the press that follows.
    app.backend.mouseEvent(MouseEvent{MouseButton::Left, false, 3, 3});
    app.backend.idle(100);
    app.backend.mouseEvent(MouseEvent{button, true, 3, 3});
    app.backend.key(toolkit::Key::ch('x'));  // typed meanwhile: dropped with it
    runScreenSaver(app.ctx);
    EXPECT_TRUE(app.backend.scriptEmpty());
    EXPECT_EQ(app.text(1, 5, 11), "Karteikarte");
  }
}

TEST(DateServices, TodayAndItsFormat) {
  TestApp app;
  app.platform.time = {2007, 3, 9, 8, 5, 0, 5};
  // Day, month and year take two digits each, with leading zeros and without the century;
  // formatDate only sets the dots.
  EXPECT_EQ(today(app.ctx), "090307");
  EXPECT_EQ(formatDate("090307"), "09.03.07");
  EXPECT_EQ(formattedToday(app.ctx), "09.03.07");
}

TEST(KeyClick, OnlyOnAnAtClassMachine) {
  TestApp app;
  // The refusal on a lesser machine opens a message box, and this Enter closes it. The setting
  // stays off.
  app.backend.keys({toolkit::keys::kEnter});
  setKeyClick(app.ctx, true);
  EXPECT_FALSE(app.ctx.settings.keyClick);
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Nur bei AT m\x94glich!");

  app.platform.atClass = true;
  setKeyClick(app.ctx, true);
  EXPECT_TRUE(app.ctx.settings.keyClick);
  // The click belongs to reading a key: two keys read make two clicks, and the third, read after
  // switching off, leaves the count at 2.
  app.backend.keys({toolkit::Key::ch('a'), toolkit::Key::ch('b')});
  app.console.readKey();
  app.console.readKey();
  EXPECT_EQ(app.platform.clicks, 2);
  setKeyClick(app.ctx, false);
  app.backend.key(toolkit::Key::ch('c'));
  app.console.readKey();
  EXPECT_EQ(app.platform.clicks, 2);
}

TEST(Clock, TimeReplacesTheDateAndStopsWhenRemoved) {
  TestApp app;
  refreshStatus(app.ctx);
  EXPECT_EQ(app.text(73, 1, 8), "22.12.26");
  app.ctx.settings.clock = true;
  setClock(app.ctx, true);
  // The idle second passes while readKey waits, and that wait is when the clock redraws the
  // corner.
  app.backend.idle(1000);
  app.backend.key(toolkit::Key::ch('a'));
  app.console.readKey();
  EXPECT_EQ(app.text(73, 1, 8), "10:30:01");
  // Switched off: the last time stays until refreshStatus writes the date.
  app.ctx.settings.clock = false;
  setClock(app.ctx, false);
  // Two more seconds pass here, so an unchanged 10:30:01 shows that the clock has stopped drawing.
  app.backend.idle(2000);
  app.backend.key(toolkit::Key::ch('b'));
  app.console.readKey();
  EXPECT_EQ(app.text(73, 1, 8), "10:30:01");
  refreshStatus(app.ctx);
  EXPECT_EQ(app.text(73, 1, 8), "22.12.26");
}

}  // namespace
}  // namespace plattero::shell
