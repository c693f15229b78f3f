// LineScreen: what the restore program's line output shows on the terminal.
//
// The restore program writes line by line to the terminal and cannot read
// it back. To close the engine's fatal window so that the text beneath
// shows again, it keeps its own record of every line it has written (code
// page 437 characters with their colours, counters overwritten in place)
// and of the typed name the terminal echoed. The program's main() owns it;
// the line writer fills it and the fatal presenter reads it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace plattero::restore {

// One character cell as the line output left it.
struct ShownCell {
  char ch = ' ';   // code page 437
  int attr = -1;   // text attribute 0-255; -1 = the terminal's own colours
  bool operator==(const ShownCell&) const = default;
};

class LineScreen {
 public:
  // The colour of the text written from now on (-1: the terminal's own).
  void setAttr(int attr) { attr_ = attr; }
  // Writes code page 437 text at the current column, overwriting.
  void write(std::string_view cp437);
  // Moves to a column (1-based) of the current line.
  void column(int col) { col_ = col < 1 ? 1 : col; }
  // Ends the current line.
  void newLine();
  // Clears the current line from the current column on.
  void eraseRest();
  // The terminal rows the output fills on a terminal `width` columns wide,
  // oldest first; a line longer than the width takes several rows. The last
  // row is the one holding the cursor.
  std::vector<std::vector<ShownCell>> rows(int width) const;

 private:
  std::vector<std::vector<ShownCell>> lines_{1};  // the last one is current
  int col_ = 1;     // the cursor's column in the current line
  int attr_ = -1;   // colour of the next text
};

}  // namespace plattero::restore
