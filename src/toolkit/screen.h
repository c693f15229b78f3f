// Screen: the 80 x 25 cell buffer everything is drawn into.
//
// Each cell is a code page 437 character and an attribute (foreground in the
// low 4 bits, background in the high 4; the high bit is a bright background,
// never blink). Coordinates are 1-based: columns 1 to 80, rows 1 to 25, as
// the program's layouts use them. The buffer records which cells changed
// since the back end last presented it, and where the cursor is. Writes
// outside the screen are clipped. Owned by the Console.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plattero::toolkit {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t ch = ' ';  // code page 437 character
  std::uint8_t attr = 7;  // foreground | background << 4
  constexpr bool operator==(const Cell&) const = default;
};

// Builds an attribute from a foreground and a background colour (0 to 15).
constexpr std::uint8_t makeAttr(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 15) | ((bg & 15) << 4));
}

enum class CursorShape { Underline, Block };

class Screen {
 public:
  Screen();

  // The cell at (col, row); a blank in 7 on 0 outside the screen.
  Cell at(int col, int row) const;
  // Sets one cell; ignored outside the screen.
  void put(int col, int row, Cell cell);
  // Writes text from (col, row) to the right in one attribute, clipped at the
  // right edge. Does not move the cursor.
  void write(int col, int row, std::string_view text, std::uint8_t attr);
  // Fills the rectangle (inclusive corners, clipped) with one cell.
  void fill(int col1, int row1, int col2, int row2, Cell cell);
  // The characters of row `row` from column `col`, `len` of them (tests).
  std::string text(int col, int row, int len) const;
  // A whole row as characters (tests).
  std::string rowText(int row) const { return text(1, row, kColumns); }

  // Cursor position (1-based), visibility and shape.
  void setCursor(int col, int row);
  int cursorCol() const { return cursorCol_; }
  int cursorRow() const { return cursorRow_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorShape(CursorShape shape) { cursorShape_ = shape; }
  CursorShape cursorShape() const { return cursorShape_; }

  // Change tracking for the back end.
  bool changed(int col, int row) const;
  bool anyChanged() const { return changedCount_ > 0; }
  void clearChanged();
  void markAllChanged();

 private:
  static bool inside(int col, int row) {
    return col >= 1 && col <= kColumns && row >= 1 && row <= kRows;
  }
  static int index(int col, int row) { return (row - 1) * kColumns + (col - 1); }

  std::array<Cell, kColumns * kRows> cells_{};
  std::array<bool, kColumns * kRows> changed_{};
  int changedCount_ = 0;  // cells flagged in changed_
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::Underline;
};

}  // namespace plattero::toolkit
