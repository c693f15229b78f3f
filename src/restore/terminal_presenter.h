// TerminalFatalPresenter: the engine's fatal window in the restore program.
//
// The restore program writes line by line to the terminal. On an engine
// failure this presenter takes the terminal over with the toolkit (a
// terminal session on the alternate screen), puts there what the program's
// own output showed (from the LineScreen, its record of the lines it has
// written), draws the engine's error window over it with the toolkit's
// window (toolkit::ConsoleFatalPresenter: column 5, row 13 to column 36,
// row 16, double frame, white on black, shadow, title "TA E!", the status at
// column 7, row 15), waits for one key and gives the terminal back: leaving
// the alternate screen shows the terminal exactly as it was. Owned by main().
#pragma once

#include <cstdint>
#include <iosfwd>

#include "restore/line_screen.h"
#include "storage/fatal_presenter.h"

namespace plattero::platform {
class Platform;
}

namespace plattero::toolkit {
class Screen;
}

namespace plattero::restore {

// The escape sequence that selects a text attribute as the line output
// uses it: the foreground of the low four bits, blinking for bit 7, the
// terminal's background; -1 selects the terminal's own colours.
std::string colourSequence(int attr);

// Puts what the output shows on a terminal `width` columns wide into the
// screen buffer, the output's last row on terminal row `cursorRow` (1-based;
// 0 = not known: nothing is put) and the rows above it before it. Cells that
// are not known stay as they are. The terminal's own colours become light
// grey on black; a blinking colour loses its blink.
void showOutputOn(toolkit::Screen& screen, const LineScreen& shown, int cursorRow, int width);

class TerminalFatalPresenter : public storage::FatalPresenter {
 public:
  // `out` is the line output (flushed before the window), `shown` its record
  // (nullptr: nothing is known beneath the window); both and the platform
  // must outlive the presenter.
  TerminalFatalPresenter(std::ostream& out, const LineScreen* shown, platform::Platform& platform);
  void showFatalError(std::uint16_t status) override;

 private:
  std::ostream& out_;
  const LineScreen* shown_;
  platform::Platform& platform_;
};

}  // namespace plattero::restore
