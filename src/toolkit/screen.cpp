/*
 * Stores the cells and tracks which of them differ from what was last presented. Both write and
 * fill go through put, which flags a cell once and keeps changedCount_ equal to the number of set
 * flags.
 */
#include "toolkit/screen.h"

#include <algorithm>

namespace plattero::toolkit {

// A new screen counts as changed throughout, so the first presentation covers all cells.
Screen::Screen() { markAllChanged(); }

Cell Screen::at(int col, int row) const {
  if (!inside(col, row)) return Cell{};
  return cells_[index(col, row)];
}

void Screen::put(int col, int row, Cell cell) {
  if (!inside(col, row)) return;
  const int i = index(col, row);
  // Rewriting an equal cell leaves it unflagged, so redrawing the same content causes no output.
  if (cells_[i] == cell) return;
  cells_[i] = cell;
  if (!changed_[i]) {
    changed_[i] = true;
    ++changedCount_;
  }
}

void Screen::write(int col, int row, std::string_view text, std::uint8_t attr) {
  for (unsigned char c : text) put(col++, row, Cell{c, attr});
}

void Screen::fill(int col1, int row1, int col2, int row2, Cell cell) {
  // Clipping first keeps the loops within the screen; a rectangle wholly outside gives an empty
  // range.
  col1 = std::max(col1, 1);
  row1 = std::max(row1, 1);
  col2 = std::min(col2, kColumns);
  row2 = std::min(row2, kRows);
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c) put(c, r, cell);
}

std::string Screen::text(int col, int row, int len) const {
  std::string out;
  for (int i = 0; i < len; ++i) out.push_back(static_cast<char>(at(col + i, row).ch));
  return out;
}

void Screen::setCursor(int col, int row) {
  cursorCol_ = std::clamp(col, 1, kColumns);
  cursorRow_ = std::clamp(row, 1, kRows);
}

bool Screen::changed(int col, int row) const { return inside(col, row) && changed_[index(col, row)]; }

void Screen::clearChanged() {
  changed_.fill(false);
  changedCount_ = 0;
}

void Screen::markAllChanged() {
  changed_.fill(true);
  changedCount_ = kColumns * kRows;
}

}  // namespace plattero::toolkit
