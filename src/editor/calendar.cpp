/*
 * Computes a month as a grid of 42 days, draws it and runs it as a pop-up window. ShowCalendar
 * saves the cursor and foot line, opens the window, and then loops: DrawMonth paints the month, an
 * event is read, and stepCalendar moves to another month or refuses. The days come from
 * monthCells, which builds on Weekday and monthLength. The month shown is a local variable of the
 * loop, so nothing is remembered between two openings.
 */
#include "editor/calendar.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shell/app_context.h"
#include "toolkit/console.h"
#include "toolkit/strings.h"

namespace plattero::editor {
namespace {

namespace keys = toolkit::keys;
using toolkit::Cell;
using toolkit::Rect;

// Twelve names of nine characters each, padded with blanks.
constexpr std::string_view kMonthNames =
    "Januar   Februar  M\x84rz     April    Mai      Juni     Juli     August   "
    "SeptemberOktober  November Dezember ";
// The order matches the result of Weekday, 0 for Sunday, and the columns of the grid.
constexpr std::string_view kDayNames[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Weekday shift of each month modulo 7, for years counted from March; January and February
// therefore need the year before.
constexpr int kWeekdayOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

constexpr int kBoxWidth = 29;   // columns x to x + 28
constexpr int kBoxHeight = 16;  // rows t to t + 15
constexpr int kLeft = 26;       // left column of the window

// Frame and grid characters of code page 437.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD', kDoubleVertical = '\xBA';
constexpr char kVertical = '\xB3', kHorizontal = '\xC4';
constexpr char kTeeDown = '\xC2', kCross = '\xC5', kTeeUpDouble = '\xCF';
constexpr char kTeeRightDouble = '\xC7', kTeeLeftDouble = '\xB6';

constexpr std::string_view kLegend =
    "PgUp, PgDn - Jahr    Pfeiltasten - Monat    ESC schlie\xE1t den Kalender";

// A horizontal grid line: the double frame's joints at both ends and
// `joint` between the seven columns.
std::string gridLine(char joint) {
  // One joint and seven groups of three dashes plus a joint make 1 + 7 * 4 = 29 characters,
  // exactly kBoxWidth.
  std::string line(1, kTeeRightDouble);
  for (int k = 0; k < 7; ++k) {
    line.append(3, kHorizontal);
    line.push_back(k < 6 ? joint : kTeeLeftDouble);
  }
  return line;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int Weekday(int month, int day, int year) {
  // Counting these two months to the previous year puts the leap day at the end of the counted
  // year, so no later month needs a correction.
  if (month == 1 || month == 2) --year;
  const int h = year / 100;
  const int r = year % 100;
  // Sums the shifts modulo 7: 365 days move the weekday by 1, four years by 5, a century by 5, and
  // four centuries by 0. For 1 January 2000 the year becomes 1999, h is 19 and r is 99: 1 + 0 + 3
  // + 120 + 15 = 139, and 139 % 7 = 6, a Saturday.
  return (day + kWeekdayOffsets[month - 1] + r % 4 + 5 * (r / 4) + 5 * (h % 4)) % 7;
}

int monthLength(int month, int year) {
  return kMonthLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::array<CalendarCell, 42> monthCells(int month, int year) {
  std::array<CalendarCell, 42> cells{};
  const int g = Weekday(month, 1, year) + 1;  // 1 = Sunday
  const int length = monthLength(month, year);
  // January is handled apart because month 0 would index before the table; December has 31 days.
  const int before = month == 1 ? 31 : monthLength(month - 1, year);
  // Between 1 and 7 days lead in, so at most 7 + 31 = 38 cells are used before the next month
  // fills the rest. January 2000 begins on a Saturday: g is 7, six cells show 26 to 31, then come
  // 1 to 31 and finally 1 to 5.
  const int leading = g > 1 ? g - 1 : 7;  // days of the month before
  std::size_t i = 0;
  for (int d = before - leading + 1; d <= before; ++d) cells[i++] = CalendarCell{d, false};
  for (int d = 1; d <= length; ++d) cells[i++] = CalendarCell{d, true};
  for (int d = 1; i < cells.size(); ++d) cells[i++] = CalendarCell{d, false};
  return cells;
}

CalendarStep stepCalendar(CalendarMonth& shown, toolkit::Key key) {
  // Steps a copy so that a refused step leaves month and year untouched together: Right from
  // December 2099 gives January 2100, which is dropped.
  CalendarMonth next = shown;
  if (key.is('+') || key == keys::kUp || key == keys::kRight) {
    if (++next.month > 12) {
      next.month = 1;
      ++next.year;
    }
  } else if (key.is('-') || key == keys::kLeft || key == keys::kDown) {
    if (--next.month < 1) {
      next.month = 12;
      --next.year;
    }
  } else if (key == keys::kPgUp) {
    ++next.year;
  } else if (key == keys::kPgDn) {
    --next.year;
  } else {
    return CalendarStep::Other;
  }
  // The years end here: a step beyond them stays where it is instead of
  // jumping back into the same year.
  if (next.year < kFirstYear || next.year > kLastYear) return CalendarStep::Limit;
  shown = next;
  return CalendarStep::Moved;
}

void DrawMonth(toolkit::Console& console, int month, int year, int x, int t, std::uint8_t attr,
               std::uint8_t dimAttr) {
  const int right = x + kBoxWidth - 1;
  const int bottom = t + kBoxHeight - 1;
  // Clears the whole box first, since each redraw paints over the month shown before.
  console.fillAbs(Rect{x, t, right, bottom}, Cell{' ', attr});
  const std::string horizontal(kBoxWidth - 2, kDoubleHorizontal);
  console.writeAbs(x, t, std::string(1, kTopLeft) + horizontal + kTopRight, attr);
  console.writeAbs(x, bottom, std::string(1, kBottomLeft) + horizontal + kBottomRight, attr);
  for (int row = t + 1; row < bottom; ++row) {
    console.writeAbs(x, row, std::string(1, kDoubleVertical), attr);
    console.writeAbs(right, row, std::string(1, kDoubleVertical), attr);
  }
  for (int k = 1; k <= 6; ++k) {
    // Each day column is three characters wide plus a separator, so the separators stand at x + 4,
    // x + 8 and so on up to x + 24.
    const int col = x + 4 * k;
    for (int row = t + 4; row <= t + 14; ++row)
      console.writeAbs(col, row, std::string(1, kVertical), attr);
    console.writeAbs(col, t + 3, std::string(1, kTeeDown), attr);
    console.writeAbs(col, bottom, std::string(1, kTeeUpDouble), attr);
  }
  // Must follow the frame and the vertical lines: the grid lines overwrite them with joints where
  // they meet.
  console.writeAbs(x, t + 3, gridLine(kTeeDown), attr);
  // Five lines at t + 5 to t + 13 lie between the six week rows at t + 4 to t + 14.
  for (int row = t + 5; row <= t + 13; row += 2) console.writeAbs(x, row, gridLine(kCross), attr);

  // Each name fills nine characters, so March starts at offset 18. The padding also keeps the year
  // at column x + 17 for every month.
  const std::string_view name = kMonthNames.substr(static_cast<std::size_t>(9 * (month - 1)), 9);
  console.writeAbs(x + 7, t + 1, std::string(name) + " " + std::to_string(year), attr);
  for (int k = 0; k < 7; ++k) console.writeAbs(x + 1 + 4 * k, t + 2, kDayNames[k], attr);

  const std::array<CalendarCell, 42> cells = monthCells(month, year);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Cell 37, for example, is in column 37 % 7 = 2 and week 37 / 7 = 5, so it is drawn at x + 9,
    // t + 14.
    const int col = x + 1 + 4 * static_cast<int>(i % 7);
    const int row = t + 4 + 2 * static_cast<int>(i / 7);
    console.writeAbs(col, row, toolkit::padLeft(std::to_string(cells[i].day), 3),
                     cells[i].inMonth ? attr : dimAttr);
  }
}

void ShowCalendar(shell::AppContext& ctx) {
  toolkit::Console& console = ctx.console;
  toolkit::Screen& screen = console.screen();
  const int cursorCol = screen.cursorCol();
  const int cursorRow = screen.cursorRow();
  const bool cursorVisible = screen.cursorVisible();
  console.showCursor(false);

  // The clock's date is checked before it picks a month name.
  const platform::LocalTime today = ctx.platform.now();
  CalendarMonth shown{std::clamp(today.month, 1, 12),
                      std::clamp(today.year, kFirstYear, kLastYear)};

  const shell::MessageLine::Saved footLine = ctx.dialogs.messageLine.save();
  ctx.dialogs.messageLine.show(kLegend);

  // Places the 16 rows around the middle: a screen of 25 rows gives top 5 and bottom 20.
  const int top = ctx.state.screenRows / 2 - 7;
  const bool mono = ctx.monochrome();
  const std::uint8_t attr = mono ? toolkit::makeAttr(15, 0) : ctx.settings.messages.attr();
  const std::uint8_t dim =
      mono ? toolkit::makeAttr(7, 0) : toolkit::makeAttr(0, ctx.settings.messages.bg);
  toolkit::WindowSpec layout;
  layout.outer = Rect{kLeft, top, kLeft + kBoxWidth - 1, top + kBoxHeight - 1};
  // No frame and no clearing are asked of the window because DrawMonth paints both itself.
  layout.frame = toolkit::Frame::None;
  layout.attr = attr;
  layout.shadow = ctx.settings.shadow;
  layout.clear = false;
  console.openWindow(layout);
  console.showCursor(false);

  for (;;) {
    DrawMonth(console, shown.month, shown.year, kLeft, top, attr, dim);
    const toolkit::UserEvent input = console.readEvent();
    // A mouse button closes it, wherever the pointer is.
    if (input.mouse && input.mouse->press && !input.mouse->isWheel()) break;
    if (!input.key) continue;
    const toolkit::Key key = *input.key;
    if (key == keys::kEnter || key == keys::kEscape || key.is(' ')) break;
    // A key that is no step is ignored silently; the beep marks just the ends of the year range.
    if (stepCalendar(shown, key) == CalendarStep::Limit) console.beep();
  }

  ctx.dialogs.messageLine.restore(footLine);
  console.closeWindow();
  // The cursor is set back last, after the foot line and the window have finished their own
  // output.
  screen.setCursor(cursorCol, cursorRow);
  console.showCursor(cursorVisible);
}

}  // namespace plattero::editor
