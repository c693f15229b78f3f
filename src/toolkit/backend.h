// Backend: what presents the Screen and delivers input.
//
// The terminal back end (platform/terminal_backend) draws into a real
// terminal and decodes its byte sequences; the test back end (TestBackend)
// holds a script of keys and lets tests read the screen. The Console owns a
// reference to exactly one back end for the whole run.
#pragma once

#include <optional>

#include "toolkit/key.h"
#include "toolkit/mouse.h"

namespace plattero::toolkit {

class Screen;

// One result of waiting for input.
struct InputEvent {
  enum class Kind {
    Key,        // `key` holds a key (in the relative mouse mode the mouse
                // arrives as keys too)
    Mouse,      // `mouse` holds a mouse event (the pointer mouse mode)
    Timeout,    // nothing arrived within the wait
    Terminate,  // SIGHUP, SIGTERM or SIGQUIT arrived: the program must end
  };
  Kind kind = Kind::Timeout;
  Key key;
  MouseEvent mouse{};
  // The key stands for the mouse pointer having moved (not for a key or a
  // button): the screen saver does not end on it.
  bool pointerMotion = false;
  // Shift was held with a cursor or editing key (Shift-Up arrives as Up
  // with this set, as a PC keyboard reports it: the code plus the state of
  // the Shift keys).
  bool shift = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Sends what changed since the last call (cells and cursor) and clears the
  // screen's change flags.
  virtual void present(Screen& screen) = 0;
  // Waits at most `timeoutMs` milliseconds (0: just polls) for input.
  virtual InputEvent waitInput(int timeoutMs) = 0;
  // True when a mouse is available.
  virtual bool hasMouse() const = 0;
  // How the mouse is used from now on (Pointer at first). Without a mouse
  // it does nothing.
  virtual void setMouseMode(MouseMode mode) = 0;
  // In the relative mode: puts the mouse reference point back to column 40,
  // row 13, so movement from there counts as arrow keys.
  virtual void resetMouseReference() = 0;
  // True for a display without colours (monochrome rendering).
  virtual bool isMonochrome() const = 0;
  // Sounds the bell (a refused character, a warning).
  virtual void beep() = 0;
};

}  // namespace plattero::toolkit
