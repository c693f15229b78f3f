// Mouse reports of a terminal, read in either of the program's two ways.
//
// The key decoder finds the reports in the byte stream (SGR "CSI < b;x;y M"
// and "m", the X10 form "CSI M b x y" with raw bytes, the urxvt form
// "CSI b;x;y M") and hands each to a MouseInput as a MouseReport. In the
// pointer mode a report becomes a toolkit MouseEvent at its cell; in the
// relative mode, the DOS program's, it becomes keys: movement of two rows
// or more than seven columns from a reference point is an arrow key, the
// left button Enter, the right button Escape, the wheel Up and Down. Pure:
// the decoder owns one MouseInput; tests feed it through the decoder.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace plattero::terminal {

// One report as the terminal sent it.
struct MouseReport {
  int b = 0;          // the button byte without the X10 offset of 32
  int x = 0;          // column from 1 (SGR: any size; X10: 1 to 223)
  int y = 0;          // row from 1
  bool press = true;  // false: a release (SGR "m"; X10 button 3)
  bool x10 = false;   // the X10 form, whose release names no button
};

// The MouseEvent of a report in the pointer mode, or nullopt for one that is
// none of the program's: motion, the extra buttons 8 to 11, sideways wheel
// turns, coordinates below 1.
std::optional<toolkit::MouseEvent> pointerEvent(const MouseReport& report);

class MouseInput {
 public:
  // A decoded key: the key and whether it stands for pointer movement.
  using KeySink = std::function<void(toolkit::Key key, bool motion)>;
  using EventSink = std::function<void(const toolkit::MouseEvent& event)>;

  void setMode(toolkit::MouseMode mode) { mode_ = mode; }
  toolkit::MouseMode mode() const { return mode_; }

  // Reads one report in the present mode: a MouseEvent to `events`, or keys
  // to `keys`, or nothing.
  void report(const MouseReport& report, const KeySink& keys, const EventSink& events);

  // Relative mode: starts measuring movement afresh from where the pointer
  // is now. A terminal cannot move the pointer back to the middle of the
  // screen, so its last reported position takes that place; before the
  // first report the next one only sets the reference.
  void resetReference();

 private:
  void relative(const MouseReport& report, const KeySink& keys);

  toolkit::MouseMode mode_ = toolkit::MouseMode::Relative;
  toolkit::MouseButton lastPressed_ = toolkit::MouseButton::Left;  // for X10 releases
  bool known_ = false;  // a pointer position was reported
  int refCol_ = 0;      // reference point of the pointer
  int refRow_ = 0;
  int pointerCol_ = 0;  // last reported pointer position
  int pointerRow_ = 0;
};

}  // namespace plattero::terminal
