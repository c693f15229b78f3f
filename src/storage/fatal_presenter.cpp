/*
 * Formats a fatal status as decimal text and writes it as one line, flushed at once, to the
 * borrowed stream.
 */
#include "storage/fatal_presenter.h"

#include <ostream>

namespace plattero::storage {

std::string fatalErrorText(std::uint16_t status) { return std::to_string(status) + ": E!"; }

PlainFatalPresenter::PlainFatalPresenter(std::ostream& out) : out_(out) {}

void PlainFatalPresenter::showFatalError(std::uint16_t status) {
  out_ << fatalErrorText(status) << '\n';
  out_.flush();
}

}  // namespace plattero::storage
