// TerminalFatalPresenter: the engine's fatal window on a real terminal.
//
// The restore program writes line by line to the terminal; on an engine
// failure this presenter draws the error window with escape sequences at its
// fixed screen position (column 5, row 13 to column 36, row 16, double
// frame, white on black, title "TA E!", the status at column 7, row 15) with
// the shadow of the toolkit's windows (the two columns right of it and the
// row below it keep their characters in dark grey on black), waits for one
// key read from the terminal in raw mode, and closes the window: the cells
// beneath are written again from the LineScreen, the program's record of
// its own output, and the terminal mode and the cursor are put back. Cells
// that show what was on the terminal before the program started are not
// known; they become blank. Owned by main().
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "restore/line_screen.h"
#include "storage/fatal_presenter.h"

namespace plattero::restore {

// The escape sequence that selects a text attribute as the line output
// uses it: the foreground of the low four bits, blinking for bit 7, the
// terminal's background; -1 selects the terminal's own colours.
std::string colourSequence(int attr);

// The cells beneath the fatal window and its shadow, columns 5 to 38, rows
// 13 to 17, as far as they are known.
class WindowBeneath {
 public:
  static constexpr int kCol1 = 5;
  static constexpr int kRow1 = 13;
  static constexpr int kCol2 = 38;
  static constexpr int kRow2 = 17;

  // The cell at an absolute position inside the area; nullopt when it is
  // not known.
  const std::optional<ShownCell>& at(int col, int row) const {
    return cells_[static_cast<std::size_t>((row - kRow1) * kWidth + (col - kCol1))];
  }
  void set(int col, int row, const std::optional<ShownCell>& cell) {
    cells_[static_cast<std::size_t>((row - kRow1) * kWidth + (col - kCol1))] = cell;
  }

 private:
  static constexpr int kWidth = kCol2 - kCol1 + 1;
  std::array<std::optional<ShownCell>, kWidth*(kRow2 - kRow1 + 1)> cells_{};
};

// What the output shows beneath the window when the cursor stands on
// terminal row `cursorRow` (1-based; 0 = not known) of a terminal `width`
// columns wide: the output's last row is the cursor's row, the rows above
// it are the output's earlier rows; rows before the output's first one and
// below the cursor are not known.
WindowBeneath beneathWindow(const LineScreen& shown, int cursorRow, int width);

// The escape sequences that draw the fatal window for a status over the
// given cells (without waiting); the cursor and colours are put back after.
std::string fatalWindowSequence(std::uint16_t status, const WindowBeneath& beneath = {});

// The escape sequences that close the window: the cells beneath written
// again (unknown ones blank), the cursor and colours put back.
std::string closeWindowSequence(const WindowBeneath& beneath);

class TerminalFatalPresenter : public storage::FatalPresenter {
 public:
  // Draws to `out`, which must outlive the presenter, over the output that
  // `shown` records (nullptr: nothing is known beneath the window).
  TerminalFatalPresenter(std::ostream& out, const LineScreen* shown);
  void showFatalError(std::uint16_t status) override;

 private:
  std::ostream& out_;
  const LineScreen* shown_;
};

}  // namespace plattero::restore
