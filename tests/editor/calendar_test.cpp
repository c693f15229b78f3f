// The calendar: the date arithmetic, the month grid, the drawing, the keys
// and their limits, and Ctrl-F6 from inside other waits.
#include "editor/calendar.h"

#include <gtest/gtest.h>

#include "shell/test_app.h"
#include "toolkit/strings.h"

namespace plattero::editor {
namespace {

namespace keys = toolkit::keys;
using shell::testing::TestApp;
using toolkit::Key;

TEST(CalendarDates, LeapYearsAndWeekdays) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(2099));
  EXPECT_FALSE(IsLeapYear(2100));
  struct Case {
    int day, month, year, weekday;
  } cases[] = {
      {1, 1, 1900, 1}, {28, 2, 1900, 3},  {1, 3, 1900, 4},   {1, 1, 2000, 6},  {29, 2, 2000, 2},
      {1, 2, 2004, 0}, {24, 12, 2026, 4}, {31, 12, 2099, 4}, {15, 8, 1977, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Weekday(c.month, c.day, c.year), c.weekday)
        << c.day << "." << c.month << "." << c.year;
  EXPECT_EQ(monthLength(2, 1900), 28);
  EXPECT_EQ(monthLength(2, 2000), 29);
  EXPECT_EQ(monthLength(2, 2004), 29);
  EXPECT_EQ(monthLength(12, 2099), 31);
}

// The grid as text: the day numbers, those of other months in brackets.
std::string gridText(int month, int year) {
  std::string out;
  const auto cells = monthCells(month, year);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i % 7 == 0 && i > 0) out += "|";
    const std::string d = std::to_string(cells[i].day);
    out += (cells[i].inMonth ? d : "(" + d + ")") + (i % 7 == 6 ? "" : " ");
  }
  return out;
}

TEST(CalendarDates, MonthGrids) {
  // January 2000 begins on a Saturday.
  EXPECT_EQ(
      gridText(1, 2000),
      "(26) (27) (28) (29) (30) (31) 1|2 3 4 5 6 7 8|9 10 11 12 13 14 15|16 17 18 19 20 21 22|"
      "23 24 25 26 27 28 29|30 31 (1) (2) (3) (4) (5)");
  // February 2004 begins on a Sunday: a whole week of January first, and
  // its 29 days leave 6 cells for March.
  EXPECT_EQ(
      gridText(2, 2004),
      "(25) (26) (27) (28) (29) (30) (31)|1 2 3 4 5 6 7|8 9 10 11 12 13 14|15 16 17 18 19 20 21|"
      "22 23 24 25 26 27 28|29 (1) (2) (3) (4) (5) (6)");
  // February 1900 has 28 days, February 2000 has 29.
  EXPECT_EQ(gridText(2, 1900),
            "(28) (29) (30) (31) 1 2 3|4 5 6 7 8 9 10|11 12 13 14 15 16 17|18 19 20 21 22 23 24|"
            "25 26 27 28 (1) (2) (3)|(4) (5) (6) (7) (8) (9) (10)");
  EXPECT_EQ(gridText(2, 2000),
            "(30) (31) 1 2 3 4 5|6 7 8 9 10 11 12|13 14 15 16 17 18 19|20 21 22 23 24 25 26|"
            "27 28 29 (1) (2) (3) (4)|(5) (6) (7) (8) (9) (10) (11)");
  // December before January: the days of December 1899 lead January 1900.
  EXPECT_EQ(gridText(1, 1900).substr(0, 5), "(31) ");
}

TEST(CalendarKeys, StepsAndLimits) {
  struct Case {
    CalendarMonth from;
    Key key;
    CalendarStep step;
    CalendarMonth to;
  } cases[] = {
      {{3, 2050}, Key::ch('+'), CalendarStep::Moved, {4, 2050}},
      {{3, 2050}, keys::kUp, CalendarStep::Moved, {4, 2050}},
      {{12, 1999}, keys::kRight, CalendarStep::Moved, {1, 2000}},
      {{1, 2000}, Key::ch('-'), CalendarStep::Moved, {12, 1999}},
      {{3, 2050}, keys::kLeft, CalendarStep::Moved, {2, 2050}},
      {{3, 2050}, keys::kDown, CalendarStep::Moved, {2, 2050}},
      {{3, 2050}, keys::kPgUp, CalendarStep::Moved, {3, 2051}},
      {{3, 2050}, keys::kPgDn, CalendarStep::Moved, {3, 2049}},
      // The limits: a step beyond them stays where it is.
      {{12, 2099}, keys::kRight, CalendarStep::Limit, {12, 2099}},
      {{12, 2099}, Key::ch('+'), CalendarStep::Limit, {12, 2099}},
      {{5, 2099}, keys::kPgUp, CalendarStep::Limit, {5, 2099}},
      {{1, 1900}, keys::kPgDn, CalendarStep::Limit, {1, 1900}},
      {{1, 1900}, keys::kLeft, CalendarStep::Limit, {1, 1900}},
      {{11, 2099}, keys::kUp, CalendarStep::Moved, {12, 2099}},
      {{3, 2050}, Key::ch('x'), CalendarStep::Other, {3, 2050}},
      {{3, 2050}, keys::kHome, CalendarStep::Other, {3, 2050}},
  };
  for (const Case& c : cases) {
    CalendarMonth shown = c.from;
    EXPECT_EQ(stepCalendar(shown, c.key), c.step)
        << c.from.month << "/" << c.from.year << " key " << int(c.key.code);
    EXPECT_EQ(shown, c.to) << c.from.month << "/" << c.from.year << " key " << int(c.key.code);
  }
}

TEST(CalendarDrawing, FrameGridTitleAndDays) {
  TestApp app;
  toolkit::Console& console = app.console;
  const std::uint8_t attr = toolkit::makeAttr(15, 3);
  const std::uint8_t dim = toolkit::makeAttr(0, 3);
  DrawMonth(console, 1, 2000, 26, 5, attr, dim);
  EXPECT_EQ(app.text(26, 5, 29), "\xC9" + std::string(27, '\xCD') + "\xBB");
  EXPECT_EQ(app.text(26, 6, 29), "\xBA      Januar    2000       \xBA");
  EXPECT_EQ(app.text(26, 7, 29), "\xBASo  Mo  Di  Mi  Do  Fr  Sa \xBA");
  const std::string top =
      "\xC7\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2"
      "\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xB6";
  EXPECT_EQ(app.text(26, 8, 29), top);
  EXPECT_EQ(app.text(26, 9, 29), "\xBA 26\xB3 27\xB3 28\xB3 29\xB3 30\xB3 31\xB3  1\xBA");
  std::string cross = top;
  for (char& c : cross)
    if (c == '\xC2') c = '\xC5';
  for (int row = 10; row <= 18; row += 2) EXPECT_EQ(app.text(26, row, 29), cross) << row;
  EXPECT_EQ(app.text(26, 19, 29), "\xBA 30\xB3 31\xB3  1\xB3  2\xB3  3\xB3  4\xB3  5\xBA");
  EXPECT_EQ(app.text(26, 20, 29),
            "\xC8\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD"
            "\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xBC");
  // Days of December and February are dim; those of January, the frame and
  // the title in the message colours.
  EXPECT_EQ(app.console.screen().at(28, 9).attr, dim);
  EXPECT_EQ(app.console.screen().at(51, 9).attr, attr);
  EXPECT_EQ(app.console.screen().at(36, 19).attr, dim);
  EXPECT_EQ(app.console.screen().at(26, 5).attr, attr);
  EXPECT_EQ(app.console.screen().at(33, 6).attr, attr);
}

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() {
    app.ctx.commands.calendar = [](shell::AppContext& ctx) { ShowCalendar(ctx); };
    app.ctx.dialogs.messageLine.show("Fusszeile");
    app.console.screen().fill(1, 2, 80, 24, toolkit::Cell{'.', 0x17});
  }
  // The title row of the calendar in a frame.
  static std::string titleOf(const shell::testing::RecordingBackend::Frame& f) {
    return f[5].substr(32, 14);
  }
  bool shownTitle(const std::string& title) const {
    return app.backend.anyFrame([&](const auto& f) { return titleOf(f) == title; });
  }

  TestApp app;
};

TEST_F(CalendarTest, OpensOnTodaysMonthStepsAndRestoresEverything) {
  app.platform.time = platform::LocalTime{2099, 11, 30, 12, 0, 0, 1};
  app.console.gotoXY(10, 10);
  app.console.showCursor(true);
  const std::string foot = app.row(25);
  app.backend.keys({keys::kUp, keys::kUp, keys::kPgUp, Key::ch('q'), keys::kPgDn, keys::kEscape});
  ShowCalendar(app.ctx);
  EXPECT_TRUE(app.backend.scriptEmpty());
  EXPECT_TRUE(shownTitle("November  2099"));
  EXPECT_TRUE(shownTitle("Dezember  2099"));
  EXPECT_TRUE(shownTitle("Dezember  2098"));
  EXPECT_FALSE(shownTitle("Januar    2099"));
  EXPECT_FALSE(shownTitle("Januar    2100"));
  EXPECT_EQ(app.backend.beeps, 2);  // Up and PgUp in December 2099
  EXPECT_TRUE(app.backend.shown(
      25, "PgUp, PgDn - Jahr    Pfeiltasten - Monat    ESC schlie\xE1t den Kalender"));
  // Everything as before: the desktop, the foot line, the cursor.
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(app.row(r), std::string(80, '.')) << r;
  EXPECT_EQ(app.row(25), foot);
  EXPECT_EQ(app.ctx.dialogs.messageLine.text(), "Fusszeile");
  EXPECT_TRUE(app.console.screen().cursorVisible());
  EXPECT_EQ(app.console.screen().cursorCol(), 10);
  EXPECT_EQ(app.console.screen().cursorRow(), 10);
  EXPECT_EQ(app.console.windowDepth(), 0);
}

TEST_F(CalendarTest, ClosingKeysAndAClockOutOfRange) {
  for (Key closing : {keys::kEnter, Key::ch(' '), keys::kEscape}) {
    app.backend.key(closing);
    ShowCalendar(app.ctx);
    EXPECT_EQ(app.console.windowDepth(), 0);
  }
  EXPECT_TRUE(app.backend.scriptEmpty());
  // A mouse button closes it wherever it is pressed; its release and the
  // wheel do not.
  for (toolkit::MouseButton button : {toolkit::MouseButton::Left, toolkit::MouseButton::Right}) {
    app.backend.mouseEvent(toolkit::MouseEvent{toolkit::MouseButton::Left, false, 70, 20});
    app.backend.wheel(40, 10, true);
    app.backend.mouseEvent(toolkit::MouseEvent{button, true, 70, 20});
    ShowCalendar(app.ctx);
    EXPECT_EQ(app.console.windowDepth(), 0);
    EXPECT_TRUE(app.backend.scriptEmpty());
  }
  // A clock with a month and a year the calendar has no page for.
  app.platform.time = platform::LocalTime{2150, 13, 1, 0, 0, 0, 0};
  app.backend.key(keys::kEscape);
  ShowCalendar(app.ctx);
  EXPECT_TRUE(shownTitle("Dezember  2099"));
}

TEST_F(CalendarTest, CtrlF6OpensItInsideAnInputFieldButNotInsideItself) {
  app.platform.time = platform::LocalTime{2004, 2, 10, 0, 0, 0, 2};
  // Ctrl-F6 in the field; inside the calendar Ctrl-F6 again does nothing;
  // Escape closes it and the field goes on.
  app.backend.keys(
      {keys::kCtrlF6, keys::kCtrlF6, keys::kEscape, Key::ch('4'), Key::ch('2'), keys::kEnter});
  const std::string answer = app.ctx.dialogs.inputBox.ask("Zahl?", "99", "");
  EXPECT_EQ(answer, "42");
  EXPECT_TRUE(shownTitle("Februar   2004"));
  EXPECT_FALSE(app.ctx.state.calendarActive);
  EXPECT_TRUE(app.backend.scriptEmpty());
}

}  // namespace
}  // namespace plattero::editor
