// ConsoleFatalPresenter: the storage engine's error window drawn with the
// toolkit.
//
// Both programs register one with their Engine: a window from column 5,
// row 13 to column 36, row 16, double frame, white on black, with a shadow,
// the title "TA E!" in the top frame line from column 6 and the status text
// ("<IoStatus>: E!") at column 7, row 15; it waits for one key and closes,
// so the screen beneath is restored. It lives in a library of its own
// (plattero_fatal_window), so that the toolkit itself stays free of the
// storage engine. The Console must outlive the presenter.
#pragma once

#include <cstdint>

#include "storage/fatal_presenter.h"

namespace plattero::toolkit {

class Console;

class ConsoleFatalPresenter : public storage::FatalPresenter {
 public:
  explicit ConsoleFatalPresenter(Console& console) : console_(console) {}
  // Shows the window for the status, waits for a key, closes the window.
  void showFatalError(std::uint16_t status) override;

 private:
  Console& console_;
};

}  // namespace plattero::toolkit
