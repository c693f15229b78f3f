/*
 * Keeps the written output as lines of cells, changed at the cursor column, and cuts them into
 * terminal rows only on request, so the width need not be known while writing.
 */
#include "restore/line_screen.h"

#include <algorithm>

namespace plattero::restore {

void LineScreen::write(std::string_view cp437) {
  std::vector<ShownCell>& line = lines_.back();
  for (const char ch : cp437) {
    const auto at = static_cast<std::size_t>(col_ - 1);
    // When the cursor stands beyond the end, the gap fills with blanks in the terminal's own
    // colours.
    if (line.size() <= at) line.resize(at + 1);
    line[at] = ShownCell{ch, attr_};
    ++col_;
  }
}

void LineScreen::newLine() {
  lines_.emplace_back();
  col_ = 1;
}

void LineScreen::eraseRest() {
  std::vector<ShownCell>& line = lines_.back();
  const auto at = static_cast<std::size_t>(col_ - 1);
  if (line.size() > at) line.resize(at);
}

std::vector<std::vector<ShownCell>> LineScreen::rows(int width) const {
  const auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
  std::vector<std::vector<ShownCell>> out;
  for (const std::vector<ShownCell>& line : lines_) {
    std::size_t start = 0;
    // The body runs at least once, so an empty line still takes one row. At width 80, 80 cells
    // give one row and 81 give two.
    do {
      const std::size_t end = std::min(line.size(), start + w);
      out.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(start),
                       line.begin() + static_cast<std::ptrdiff_t>(end));
      start += w;
    } while (start < line.size());
  }
  return out;
}

}  // namespace plattero::restore
