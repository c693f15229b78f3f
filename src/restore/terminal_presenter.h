// TerminalFatalPresenter: the engine's fatal window on a real terminal.
//
// The restore program writes line by line to the terminal; on an engine
// failure this presenter draws the error window with escape sequences at its
// fixed screen position (column 5, row 13 to column 36, row 16, double
// frame, white on black, shadow, title "TA E!"), waits for one key read
// from the terminal in raw mode and puts the terminal mode and the cursor
// back. The terminal keeps what it showed beneath the window; the program
// ends right after. Owned by main().
#pragma once

#include <iosfwd>

#include "storage/fatal_presenter.h"

namespace plattero::restore {

class TerminalFatalPresenter : public storage::FatalPresenter {
 public:
  // Draws to `out`, which must outlive the presenter.
  explicit TerminalFatalPresenter(std::ostream& out);
  void showFatalError(std::uint16_t status) override;

 private:
  std::ostream& out_;
};

// The escape sequences that draw the fatal window for a status (without
// waiting); used by the presenter and by tests.
std::string fatalWindowSequence(std::uint16_t status);

}  // namespace plattero::restore
