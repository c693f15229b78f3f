#include "toolkit/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/program_exit.h"
#include "toolkit_fixture.h"

namespace plattero::toolkit {
namespace {

class ConsoleTest : public testing::ToolkitTest {};

// Windows close in reverse order of opening. The second window overlaps the first and its shadow,
// so the state to return to after two closes is the first window's picture, not the bare
// background.
TEST_F(ConsoleTest, NestedWindowsWithShadowsRestoreExactly) {
  paintBackground();
  const auto original = snapshot();
  console.openWindow(WindowSpec{Rect{10, 5, 40, 15}, Frame::Double, 0x1e, true, "Titel"});
  const auto afterFirst = snapshot();
  console.openWindow(WindowSpec{Rect{30, 10, 60, 20}, Frame::Single, 0x4f, true, ""});
  console.openWindow(WindowSpec{Rect{35, 12, 45, 14}, Frame::None, 0x2f, false, ""});
  EXPECT_EQ(console.windowDepth(), 3);
  console.closeWindow();
  console.closeWindow();
  EXPECT_EQ(snapshot(), afterFirst);
  console.closeWindow();
  EXPECT_EQ(snapshot(), original);
  EXPECT_EQ(console.windowDepth(), 0);
}

TEST_F(ConsoleTest, FrameTitleAndShadowCells) {
  paintBackground();
  // Taken as a copy before the window opens, because the shadow changes the attribute of this cell
  // afterwards.
  const Cell beneathShadow = console.screen().at(41, 8);
  console.openWindow(WindowSpec{Rect{10, 5, 40, 15}, Frame::Double, 0x1e, true, " Titel "});
  EXPECT_EQ(text(10, 5, 1), "\xc9");
  EXPECT_EQ(text(40, 15, 1), "\xbc");
  // The title has 7 characters, which leaves 22 of the 29 columns: 11 blanks on the left put its
  // start at 11 + 11 = 22.
  EXPECT_EQ(text(22, 5, 7), " Titel ");  // centred in the 29 inner columns
  EXPECT_EQ(text(11, 6, 29), std::string(29, ' '));
  EXPECT_EQ(attrAt(11, 6), 0x1e);
  // The shadow keeps the characters and darkens them: two columns right,
  // one row below, starting one row and two columns in.
  EXPECT_EQ(console.screen().at(41, 8).ch, beneathShadow.ch);
  // Column 41 is the first one right of the frame and column 42 the last of the shadow; row 16
  // lies just below the frame. The three inequality checks further down probe the cells just
  // outside: left of the bottom strip, above the right strip and right of it.
  EXPECT_EQ(attrAt(41, 8), 8);
  EXPECT_EQ(attrAt(42, 16), 8);
  EXPECT_EQ(attrAt(12, 16), 8);
  EXPECT_NE(attrAt(11, 16), 8);
  EXPECT_NE(attrAt(41, 5), 8);
  EXPECT_NE(attrAt(43, 10), 8);
}

TEST_F(ConsoleTest, WindowAtTheScreenEdgeIsClippedAndRestored) {
  paintBackground();
  const auto original = snapshot();
  // The lower right corner lies beyond the screen, so saving and restoring have to cope with a
  // rectangle that is partly outside. The interior begins at column 71, which leaves ten columns
  // up to 80 for the text.
  console.openWindow(WindowSpec{Rect{70, 20, 85, 30}, Frame::Single, 0x70, true, ""});
  EXPECT_EQ(text(70, 20, 1), "\xda");
  console.writeAt(1, 1, "abcdefghijklmnop");  // clipped at the right edge of the screen
  EXPECT_EQ(text(71, 21, 10), "abcdefghij");
  console.closeWindow();
  EXPECT_EQ(snapshot(), original);
}

TEST_F(ConsoleTest, OutputWindowRelativeWritesAreClippedToIt) {
  console.openWindow(WindowSpec{Rect{10, 5, 20, 8}, Frame::Single, 0x70, false, ""});
  // Interior: columns 11 to 19, rows 6 to 7.
  EXPECT_EQ(console.outputWindow().col1, 11);
  EXPECT_EQ(console.outputWindow().row2, 7);
  // Nine of the 13 characters fit into columns 11 to 19; the tenth cell read back is the right
  // frame line in column 20.
  console.writeAt(1, 1, "0123456789ABC");
  EXPECT_EQ(text(11, 6, 10), "012345678\xb3");  // the frame is untouched
  // Relative column 1 is screen column 11, so -2 is column 8. The first three characters fall on
  // columns 8 to 10 and are dropped, and the fourth lands on column 11.
  console.writeAt(-2, 2, "xyz!");
  EXPECT_EQ(text(11, 7, 2), "! ");
  console.writeAt(1, 3, "below");  // outside the window: dropped
  EXPECT_EQ(text(11, 8, 5), "\xc4\xc4\xc4\xc4\xc4");
  // Starts outside and is far too large on purpose: what remains is the interior of 9 by 2 cells,
  // with the frame intact around it.
  console.fillAt(0, 0, 100, 100, Cell{'#', 0x1f});
  EXPECT_EQ(text(10, 5, 11), "\xda" + std::string(9, '\xc4') + "\xbf");
  EXPECT_EQ(text(10, 6, 11), "\xb3" + std::string(9, '#') + "\xb3");
  // Positions count from 1 within the output window: 11 + 3 - 1 = 13 and 6 + 2 - 1 = 7.
  console.gotoXY(3, 2);
  EXPECT_EQ(console.screen().cursorCol(), 13);
  EXPECT_EQ(console.screen().cursorRow(), 7);
  console.setTextAttr(0x2a);
  console.clearOutput();
  // The last interior cell, so clearing has to reach the far corner with the current text
  // attribute, not the window's own 0x70.
  EXPECT_EQ(attrAt(19, 7), 0x2a);
  // Absolute writes are not clipped to the output window.
  console.writeAbs(1, 1, "abs", 0x07);
  EXPECT_EQ(text(1, 1, 3), "abs");
}

TEST_F(ConsoleTest, CloseWindowRestoresOutputWindowColourAndCursor) {
  console.setOutputWindow(Rect{2, 2, 79, 24});
  console.setTextAttr(0x17);
  console.gotoXY(5, 5);
  console.showCursor(true);
  console.openWindow(WindowSpec{Rect{10, 5, 20, 8}, Frame::Single, 0x70, true, ""});
  // Colour, cursor position and visibility are all changed while the window is open, so a close
  // that left one of them alone would show up below.
  console.setTextAttr(0x4e);
  console.gotoXY(1, 1);
  console.showCursor(false);
  console.closeWindow();
  EXPECT_EQ(console.outputWindow().col1, 2);
  EXPECT_EQ(console.outputWindow().row2, 24);
  EXPECT_EQ(console.textAttr(), 0x17);
  // Position 5, 5 in an output window starting at 2, 2 is 6, 6 on the screen.
  EXPECT_EQ(console.screen().cursorCol(), 6);
  EXPECT_EQ(console.screen().cursorRow(), 6);
  EXPECT_TRUE(console.screen().cursorVisible());
}

TEST_F(ConsoleTest, CtrlXRunsTheSaverAndNeverReachesTheCaller) {
  int savers = 0;
  console.hooks().screenSaver = [&] { ++savers; };
  backend.keys({keys::kCtrlX, Key::ch('a')});
  EXPECT_EQ(console.readKey(), Key::ch('a'));
  EXPECT_EQ(savers, 1);
}

TEST_F(ConsoleTest, SaverStartsAfterSixtySecondsIdleWhenSwitchedOn) {
  int savers = 0;
  console.hooks().screenSaver = [&] { ++savers; };
  console.hooks().autoScreenSaver = [] { return true; };
  // Just short of the limit; the second wait of exactly 60'000 ms shows that the limit itself
  // already counts.
  backend.idle(59'900);
  backend.key(Key::ch('a'));
  console.readKey();
  EXPECT_EQ(savers, 0);
  backend.idle(60'000);
  backend.key(Key::ch('b'));
  EXPECT_EQ(console.readKey(), Key::ch('b'));
  EXPECT_EQ(savers, 1);
  // Switched off: no saver however long the wait.
  console.hooks().autoScreenSaver = [] { return false; };
  // Long enough for three starts if the hook still answered true.
  backend.idle(180'000);
  backend.key(Key::ch('c'));
  console.readKey();
  EXPECT_EQ(savers, 1);
}

TEST_F(ConsoleTest, IdleTimerRestartsAfterTheSaverAndAfterEveryKey) {
  int savers = 0;
  console.hooks().screenSaver = [&] { ++savers; };
  console.hooks().autoScreenSaver = [] { return true; };
  backend.idle(30'000);
  backend.key(Key::ch('a'));
  backend.idle(30'000);  // 60 s since the start, but only 30 s since the key
  backend.key(Key::ch('b'));
  console.readKey();
  console.readKey();
  EXPECT_EQ(savers, 0);
  // The starts fall at 60 s and 120 s; the remaining 10 s are too short for a third.
  backend.idle(130'000);  // two savers: one at 60 s, then 60 s after it ended
  backend.key(Key::ch('c'));
  console.readKey();
  EXPECT_EQ(savers, 2);
}

TEST_F(ConsoleTest, SaverReadingKeysDoesNotStartItselfAgain) {
  int depth = 0, maxDepth = 0;
  Key keyInSaver;
  console.hooks().autoScreenSaver = [] { return true; };
  console.hooks().screenSaver = [&] {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Reads through the same console from within the hook, so this inner readKey must treat
    // neither the idle time nor Ctrl-X as a reason to start the saver.
    keyInSaver = console.readKey();  // the saver waits for any key
    --depth;
  };
  // The first Ctrl-X starts the saver. Its own readKey then sits through 120 s, enough for two
  // more starts, and receives the second Ctrl-X as a plain key. The outer readKey goes on and
  // returns the z.
  backend.keys({keys::kCtrlX});
  backend.idle(120'000);
  backend.keys({keys::kCtrlX, Key::ch('z')});
  EXPECT_EQ(console.readKey(), Key::ch('z'));
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(keyInSaver, keys::kCtrlX);  // Ctrl-X inside the saver ends it
}

TEST_F(ConsoleTest, CtrlF6CallsTheCalendarUnlessBlocked) {
  int calendars = 0;
  bool blocked = false;
  console.hooks().calendar = [&] { ++calendars; };
  console.hooks().calendarBlocked = [&] { return blocked; };
  backend.keys({keys::kCtrlF6, Key::ch('a')});
  EXPECT_EQ(console.readKey(), Key::ch('a'));
  EXPECT_EQ(calendars, 1);
  blocked = true;
  // A blocked Ctrl-F6 is still swallowed: the caller gets the b, and the count stays at 1.
  backend.keys({keys::kCtrlF6, Key::ch('b')});
  EXPECT_EQ(console.readKey(), Key::ch('b'));
  EXPECT_EQ(calendars, 1);
}

TEST_F(ConsoleTest, CtrlACallsTheCharacterTableOnlyInInputFields) {
  int tables = 0;
  std::optional<std::uint8_t> answer = 148;
  console.hooks().charTable = [&] {
    ++tables;
    return answer;
  };
  backend.key(keys::kCtrlA);
  EXPECT_EQ(console.readKey(), keys::kCtrlA);  // outside a field it is a key
  EXPECT_EQ(tables, 0);
  console.setInInputField(true);
  backend.key(keys::kCtrlA);
  EXPECT_EQ(console.readKey(), Key::ch(148));
  // An empty answer produces no key at all, so the same readKey call continues to the q. The table
  // was still opened, which makes two calls in total.
  answer.reset();  // cancelled table: the reader waits on
  backend.keys({keys::kCtrlA, Key::ch('q')});
  EXPECT_EQ(console.readKey(), Key::ch('q'));
  EXPECT_EQ(tables, 2);
}

TEST_F(ConsoleTest, TerminationCallsTheHookAndEndsTheProgram) {
  int terminated = 0;
  console.hooks().terminate = [&] { ++terminated; };
  backend.terminate();
  EXPECT_THROW(console.readKey(), platform::ProgramExit);
  EXPECT_EQ(terminated, 1);
  backend.terminate();
  // Caught by hand because the exit status is checked as well; pollKey has to end the program just
  // as readKey does.
  try {
    console.pollKey();
    ADD_FAILURE() << "no ProgramExit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(terminated, 2);
}

TEST_F(ConsoleTest, TickClickFlushAndTypeAhead) {
  int ticks = 0, clicks = 0;
  console.hooks().tick = [&] { ++ticks; };
  console.hooks().keyClick = [&] { ++clicks; };
  backend.idle(300);
  backend.keys({Key::ch('a'), Key::ch('b'), Key::ch('c')});
  const int presentsBefore = backend.presents;
  EXPECT_EQ(console.readKey(), Key::ch('a'));
  EXPECT_GE(ticks, 4);  // three idle passes and the one that got the key
  EXPECT_EQ(clicks, 1);
  EXPECT_GT(backend.presents, presentsBefore);
  // The click count was taken after one key although three were queued: b and c are still waiting
  // here, and discarding removes the c.
  EXPECT_EQ(console.pollKey(), Key::ch('b'));
  console.discardTypeAhead();
  EXPECT_TRUE(backend.scriptEmpty());
  // With nothing queued pollKey returns empty at once, while readKey has to wait and so runs into
  // the end of the script.
  EXPECT_EQ(console.pollKey(), std::nullopt);
  EXPECT_THROW(console.readKey(), ScriptExhausted);
}

// A long pass flushes at most every 40 ms, and the clock corner goes on
// while it runs.
TEST_F(ConsoleTest, LongPassFlushesEveryFortyMillisecondsWithTheTick) {
  int ticks = 0;
  console.hooks().tick = [&] { ++ticks; };
  // Starts the 40 ms interval afresh, so the first flushIfDue in the loop is not yet due.
  console.flush();
  const int presentsBefore = backend.presents;
  for (int step = 0; step < 100; ++step) {
    console.writeAbs(1, 25, std::to_string(step) + " %", 7);
    console.flushIfDue();
    platform.advance(2);  // 200 ms in all
  }
  // The calls come at 0, 2, ... 198 ms, and those at 40, 80, 120 and 160 ms are due. The time
  // reaches 200 ms after the last call, so there is no fifth flush.
  EXPECT_EQ(backend.presents - presentsBefore, 4);
  EXPECT_EQ(ticks, 4);
}

// Mouse events reach readEvent() beside the keys; a wait for keys sees only
// the right button, as Escape; a second left press on the same row within
// 400 ms is a double click, a third a first one again.
TEST_F(ConsoleTest, MouseEventsBesideKeysAndDoubleClicks) {
  const auto clicksOf = [&](int col, int row) {
    backend.mouseEvent(MouseEvent{MouseButton::Left, true, col, row});
    const UserEvent e = console.readEvent();
    EXPECT_FALSE(e.key.has_value());
    return e.mouse ? e.mouse->clicks : 0;
  };
  EXPECT_EQ(clicksOf(10, 5), 1);
  EXPECT_EQ(clicksOf(30, 5), 2);  // the same row, anywhere on it
  EXPECT_EQ(clicksOf(30, 5), 1);  // a third press starts again
  platform.advance(400);
  EXPECT_EQ(clicksOf(30, 5), 2);  // 400 ms: still a double click
  EXPECT_EQ(clicksOf(30, 5), 1);
  platform.advance(401);
  EXPECT_EQ(clicksOf(30, 5), 1);  // too late
  EXPECT_EQ(clicksOf(30, 6), 1);  // another row
  backend.key(Key::ch('a'));
  EXPECT_EQ(console.readKey(), Key::ch('a'));
  EXPECT_EQ(clicksOf(30, 6), 1);  // a key between the presses
  backend.mouseEvent(MouseEvent{MouseButton::Left, false, 30, 6});
  EXPECT_FALSE(console.readEvent().mouse->press);
  EXPECT_EQ(clicksOf(30, 6), 2);  // a release between them does not count

  // readKey() passes over everything but the right button's press.
  int keyClicks = 0;
  console.hooks().keyClick = [&] { ++keyClicks; };
  backend.click(1, 1);
  backend.wheel(1, 1, true);
  backend.mouseEvent(MouseEvent{MouseButton::Middle, true, 1, 1});
  backend.click(1, 1, MouseButton::Right);
  backend.key(Key::ch('b'));
  EXPECT_EQ(console.readKey(), keys::kEscape);
  EXPECT_EQ(console.readKey(), Key::ch('b'));  // the right release passed over
  EXPECT_EQ(keyClicks, 1);                     // the key click sounds for keys only

  // pollKey() too; discardTypeAhead() drops mouse events with the keys.
  backend.click(1, 1);
  backend.key(Key::ch('c'));
  EXPECT_EQ(console.pollKey(), Key::ch('c'));
  backend.click(1, 1);
  backend.key(Key::ch('d'));
  backend.click(2, 2);
  console.discardTypeAhead();
  EXPECT_TRUE(backend.scriptEmpty());

  // A wait for any key ends on a key or a press, not on a release or the wheel.
  backend.mouseEvent(MouseEvent{MouseButton::Left, false, 1, 1});
  backend.wheel(1, 1, false);
  backend.mouseEvent(MouseEvent{MouseButton::Left, true, 1, 1});
  backend.key(Key::ch('e'));
  console.waitAnyKeyOrClick();
  EXPECT_EQ(backend.scriptLeft(), 1u);
}

// The second press of a double click after whose first press a window
// opened or closed (a dialog answered, a menu item chosen) is dropped, so it
// does not act on what now stands where it points; elsewhere on the row,
// after the double-click time, or once a wait kept the place, it counts.
TEST_F(ConsoleTest, TheSecondPressOfADoubleClickThatChangedAWindowIsDropped) {
  // The click count of a press, 0 when it was dropped (the release that
  // follows it comes first).
  const auto pressAndRead = [&](int col, int row) {
    backend.mouseEvent(MouseEvent{MouseButton::Left, true, col, row});
    backend.mouseEvent(MouseEvent{MouseButton::Left, false, col, row});
    const UserEvent e = console.readEvent();
    if (!e.mouse->press) return 0;
    EXPECT_FALSE(console.readEvent().mouse->press);
    return e.mouse->clicks;
  };
  const WindowSpec box{Rect{20, 10, 60, 14}, Frame::Double, 0x1e, false, ""};
  EXPECT_EQ(pressAndRead(30, 12), 1);
  console.openWindow(box);
  EXPECT_EQ(pressAndRead(30, 12), 0);  // the same cell
  EXPECT_EQ(pressAndRead(30, 12), 1);  // a third press is a first one
  console.closeWindow();
  EXPECT_EQ(pressAndRead(31, 12), 0);  // the cell beside it
  EXPECT_EQ(pressAndRead(30, 12), 1);
  console.openWindow(box);
  EXPECT_EQ(pressAndRead(40, 12), 2);  // another place on the row
  EXPECT_EQ(pressAndRead(40, 12), 1);
  console.closeWindow();
  console.keepClickPlace();
  EXPECT_EQ(pressAndRead(40, 12), 2);
  EXPECT_EQ(pressAndRead(40, 12), 1);
  console.openWindow(box);
  platform.advance(401);
  EXPECT_EQ(pressAndRead(40, 12), 1);  // too late for a double click
  console.closeWindow();

  // pollEvent() drops it too.
  platform.advance(401);
  EXPECT_EQ(pressAndRead(40, 12), 1);
  console.openWindow(box);
  backend.mouseEvent(MouseEvent{MouseButton::Left, true, 40, 12});
  backend.key(Key::ch('p'));
  const std::optional<UserEvent> next = console.pollEvent();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->key, Key::ch('p'));
  console.closeWindow();
}

// The idle timer counts mouse events as input: the saver waits a minute
// from the last click.
TEST_F(ConsoleTest, AClickRestartsTheIdleTimer) {
  int saverRuns = 0;
  console.hooks().screenSaver = [&] { ++saverRuns; };
  console.hooks().autoScreenSaver = [] { return true; };
  backend.idle(50'000);
  backend.click(5, 5);
  backend.idle(50'000);
  backend.key(Key::ch('x'));
  EXPECT_EQ(console.readKey(), Key::ch('x'));
  EXPECT_EQ(saverRuns, 0);
}

}  // namespace
}  // namespace plattero::toolkit
