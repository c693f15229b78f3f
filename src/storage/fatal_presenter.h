// FatalPresenter: how the engine's fatal error window reaches the user.
//
// The storage engine knows nothing of the screen. On its fatal path it asks
// the registered presenter to show the error window: from column 5, row 13
// to column 36, row 16, double-line frame, white on black (15 on 0), interior
// cleared, with a shadow, title "TA E!" in the top frame line from column 6,
// and at column 7, row 15 the status in decimal followed by ": E!"; then
// wait for one key and restore the screen beneath. The program owns the
// presenter and registers it with the engine; without one the engine uses
// a PlainFatalPresenter on standard error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace plattero::storage {

class FatalPresenter {
 public:
  virtual ~FatalPresenter() = default;
  // Shows the fatal error window for the status, waits for a key, closes it.
  virtual void showFatalError(std::uint16_t status) = 0;
};

// The text of the fatal window's line for a status: "<status>: E!".
std::string fatalErrorText(std::uint16_t status);

// Writes "<status>: E!" and a line end to a stream; waits for nothing.
class PlainFatalPresenter : public FatalPresenter {
 public:
  // Writes to the given stream, which must outlive the presenter.
  explicit PlainFatalPresenter(std::ostream& out);
  void showFatalError(std::uint16_t status) override;

 private:
  std::ostream& out_;
};

}  // namespace plattero::storage
