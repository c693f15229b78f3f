/*
 * Counts the steps of a long pass and repaints the message line only when the whole percentage
 * changes, so 10,000 steps paint at most 101 times.
 */
#include "shell/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "shell/standard_dialogs.h"
#include "toolkit/console.h"

namespace plattero::shell {

void ProgressLine::start(std::uint32_t total) {
  steps_ = 0;
  total_ = total;
  // No percentage is -1, so the first step paints even at 0.
  shown_ = -1;
}

int ProgressLine::percent() const {
  if (total_ == 0) return 100;
  // 64 bits: the product must not wrap for large passes.
  const std::uint64_t figure = static_cast<std::uint64_t>(steps_) * 100 / total_;
  // Steps beyond the total stay at 100; 2 of 3 gives 66.
  return static_cast<int>(std::min<std::uint64_t>(figure, 100));
}

std::string ProgressLine::text(int percent, bool offersEscape) {
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d", percent);
  return std::string("Bitte warten...  (") + figure + (offersEscape ? "%)   [ESC] beendet" : "%)");
}

bool ProgressLine::step() {
  ++steps_;
  const int figure = percent();
  if (figure != shown_) {
    line_.show(text(figure, offersEscape_));
    shown_ = figure;
  }
  return console_.flushIfDue();
}

}  // namespace plattero::shell
