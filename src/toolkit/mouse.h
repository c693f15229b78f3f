// MouseEvent: one thing the user did with the mouse, where the pointer is.
//
// A terminal that reports the mouse sends button presses and releases and
// wheel turns with the cell under the pointer. The back end turns each into
// a MouseEvent in the Screen's coordinates (column 1 to 80, row 1 to 25;
// reports outside the screen are dropped), and the key reader hands it to
// whichever wait is active, beside the keys (Console::readEvent). Each
// widget hit-tests the event against its own geometry; a wait that knows
// no mouse sees only the key a mouse action stands for (the right button
// is Escape). How the mouse is used is the MouseMode: where the pointer is,
// or, as the DOS program did, pointer movement as arrow keys.
#pragma once

#include <cstdint>

namespace plattero::toolkit {

enum class MouseButton : std::uint8_t {
  Left,
  Middle,
  Right,
  WheelUp,    // a turn of the wheel away from the user (a press only)
  WheelDown,  // a turn towards the user (a press only)
};

// Modifier bits of a MouseEvent (terminals often keep Shift for their own
// selection and do not report it).
inline constexpr std::uint8_t kMouseShift = 1;
inline constexpr std::uint8_t kMouseAlt = 2;
inline constexpr std::uint8_t kMouseCtrl = 4;

// The time within which a second left press on the same row counts as a
// double click.
inline constexpr int kDoubleClickMillis = 400;

struct MouseEvent {
  MouseButton button = MouseButton::Left;
  bool press = true;  // false: the button was let go
  int col = 1;        // the cell under the pointer, from 1
  int row = 1;
  std::uint8_t mods = 0;  // kMouseShift | kMouseAlt | kMouseCtrl
  // 2 for the second left press on the same row within kDoubleClickMillis
  // of the first (set by the key reader); 1 otherwise. A third press
  // counts as a first one again.
  int clicks = 1;

  constexpr bool isLeftPress() const { return press && button == MouseButton::Left; }
  constexpr bool isDoubleClick() const { return isLeftPress() && clicks >= 2; }
  constexpr bool isWheel() const {
    return button == MouseButton::WheelUp || button == MouseButton::WheelDown;
  }
  // True when the pointer is in the absolute rectangle (inclusive corners).
  constexpr bool within(int col1, int row1, int col2, int row2) const {
    return col >= col1 && col <= col2 && row >= row1 && row <= row2;
  }
  constexpr bool operator==(const MouseEvent&) const = default;
};

// How the mouse is used.
enum class MouseMode {
  Pointer,   // clicks act where the pointer is (button events only)
  Relative,  // as the DOS program: movement is arrow keys, the left button
             // Enter, the right button Escape, the wheel Up and Down
};

}  // namespace plattero::toolkit
