// FieldInput: single-line input of a text under a picture string.
//
// The caller's string is edited in place at a position on the screen; the
// picture has one character per position and its length is the field's
// capacity: "X" any printable character 32 to 126 and the letters ü ä Ä ö Ö
// Ü ß, "N" a letter A-Z, a-z or a digit, "9" a digit, "A" a letter (A-Z,
// a-z, the same umlauts and ß) or a blank; any other picture character
// counts as "X". Refused characters beep. The field is left with Enter or
// Down (next), Up (previous) or Escape, never by typing its last position;
// the way out stays readable in lastExit(). A click in the field puts the
// cursor at the clicked position, or behind the text when the click lies
// beyond it; a click elsewhere leaves the field only when the caller's
// options say so (the card form, to go to the clicked field), and does
// nothing otherwise. Values are left as typed: the
// card form removes trailing blanks, commas and full stops itself. The
// program keeps one FieldInput for the run; the insert/overwrite mode lives
// in an InsertMode the caller owns, so it carries from field to field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace plattero::toolkit {

class Console;

// How a field or block was left.
enum class FieldExit {
  Next,      // Enter or Down arrow (and, in blocks, F10, Alt-X, Ctrl-Enter)
  Previous,  // Up arrow
  Escape,    // Escape: ends the editing of the whole list
  Click,     // a click elsewhere that the caller takes (FieldOptions::clickLeaves)
};

// How an edit starts and which clicks end it.
struct FieldOptions {
  // The cursor's first position from 0 (a click that started the editing);
  // it goes no further than behind the text. -1: the first position.
  int startPos = -1;
  // Asked for a left click outside the field: true when it leaves the
  // field (FieldExit::Click). Unset: such clicks do nothing.
  std::function<bool(const MouseEvent&)> clickLeaves;
};

// Insert or overwrite mode, kept by the program for the whole run.
struct InsertMode {
  bool insert = false;  // false: overwrite (the mode at program start)
};

// Whether a position is relative to the Console's output window.
enum class Coords { Relative, Absolute };

// True when picture character `pic` accepts character `c`.
bool pictureAccepts(char pic, std::uint8_t c);

class FieldInput {
 public:
  // `mode` must outlive the FieldInput.
  FieldInput(Console& console, InsertMode& mode);

  // Edits `value` in place under `picture` at (col, row), drawn in `attr`.
  // A longer value is cut to the picture length first. Returns how the field
  // was left (also kept in lastExit()). The cursor starts at the first
  // position; Ctrl-A delivers the character table's choice as if typed.
  // Requires: picture is not empty.
  FieldExit edit(std::string& value, int col, int row, std::string_view picture, std::uint8_t attr,
                 Coords coords = Coords::Relative, const FieldOptions& options = {});

  // How the last edit was left.
  FieldExit lastExit() const { return lastExit_; }
  // The click that left the last edit with FieldExit::Click.
  const MouseEvent& lastClick() const { return lastClick_; }

 private:
  Console& console_;
  InsertMode& mode_;
  FieldExit lastExit_ = FieldExit::Next;
  MouseEvent lastClick_;
};

}  // namespace plattero::toolkit
