// The pop-up month calendar: one month as a grid of six weeks from Sunday,
// opened from the menu "Datei" or with Ctrl-F6 wherever the program waits
// for a key.
//
// It starts on today's month and steps through months and years from
// January 1900 to December 2099; it changes no data. The date arithmetic is
// pure, the drawing goes to the Console, and ShowCalendar runs the window.
// The caller sets calendarActive around ShowCalendar, so that Ctrl-F6 inside
// it does not open a second one.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/key.h"

namespace plattero::shell {
struct AppContext;
}
namespace plattero::toolkit {
class Console;
}

namespace plattero::editor {

inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2099;

// True when the year is divisible by 4 and either not by 100 or by 400.
bool IsLeapYear(int year);
// The day of the week of a date: 0 Sunday to 6 Saturday. Requires: month
// 1 to 12.
int Weekday(int month, int day, int year);
// Days of the month (February counts its leap day). Requires: month 1 to 12.
int monthLength(int month, int year);

// One of the 42 cells of the grid: a day and whether it belongs to the
// month shown (the others are days of the months before and after).
struct CalendarCell {
  int day = 0;
  bool inMonth = false;
  bool operator==(const CalendarCell&) const = default;
};
// The grid of a month, week row by week row, Sunday first. A month that
// begins on a Sunday starts in the second row, after the last seven days
// of the month before.
std::array<CalendarCell, 42> monthCells(int month, int year);

// The month and year shown.
struct CalendarMonth {
  int month = 1;  // 1 to 12
  int year = kFirstYear;
  bool operator==(const CalendarMonth&) const = default;
};

// What a key did to the month shown.
enum class CalendarStep {
  Moved,  // a step key: `shown` is the new month
  Limit,  // a step key that would leave January 1900 to December 2099
  Other,  // no step key
};
// How a key changes the month shown: + Up Right the next month, - Left
// Down the one before, PgUp the next year, PgDn the year before. `shown`
// changes only when the answer is Moved.
CalendarStep stepCalendar(CalendarMonth& shown, toolkit::Key key);

// Draws month `month` of `year` in the 29 x 16 box whose top left corner is
// (x, t): double frame, title, weekday names, grid and day numbers; days of
// the neighbouring months in `dimAttr`.
void DrawMonth(toolkit::Console& console, int month, int year, int x, int t, std::uint8_t attr,
               std::uint8_t dimAttr);

// The calendar window (column 26 to 54, 16 rows from the middle of the
// screen) on today's month, with its keys on the foot line, until Enter,
// Escape, the space bar or a mouse button; the screen, the foot line and
// the cursor are restored.
void ShowCalendar(shell::AppContext& ctx);

}  // namespace plattero::editor
