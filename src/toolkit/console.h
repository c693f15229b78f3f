// Console: the toolkit's context — screen, windows, output window and the
// key reader — over one back end and one platform.
//
// Everything on screen goes through a Console: windows that save and restore
// the cells beneath, writes relative to the output window, fast writes at
// absolute positions, the cursor, and readEvent()/readKey(), the one place
// where the program waits for a key or a click. Inside every wait the key reader runs the idle
// timer and its hooks (screen saver, calendar, character table, clock tick),
// flushes the screen to the back end and turns termination signals into a
// program exit. The program context owns one Console; the back end and the
// platform it is given must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"

namespace plattero::platform {
class Platform;
}

namespace plattero::toolkit {

enum class Frame { None, Single, Double };

// An absolute rectangle, inclusive corners, 1-based.
struct Rect {
  int col1 = 1;
  int row1 = 1;
  int col2 = kColumns;
  int row2 = kRows;
  int width() const { return col2 - col1 + 1; }
  int height() const { return row2 - row1 + 1; }
};

struct WindowSpec {
  Rect outer;                  // the window including its frame
  Frame frame = Frame::Single;
  std::uint8_t attr = 7;       // frame and interior colours
  bool shadow = false;         // a shadow right of and below the window
  std::string title;           // centred in the top frame line; empty: none
  bool clear = true;           // clear the interior when opening
};

// One thing the user did: a key, or a mouse event. A right button press
// carries the key Escape as well, so every wait that takes keys takes it;
// other mouse events carry no key. A wait that hit-tests clicks looks at
// `mouse` first and falls back on `key`.
struct UserEvent {
  std::optional<Key> key;           // the key, or the key the mouse action stands for
  std::optional<MouseEvent> mouse;  // set for a mouse event
};

// Hooks the key reader calls from inside its wait. All are optional; the
// shell registers them. They run on the program's one thread.
struct KeyReaderHooks {
  std::function<void()> screenSaver;  // runs the saver; returns when it ended
  std::function<bool()> autoScreenSaver;  // true: start the saver after 60 s idle
  std::function<void()> calendar;     // Ctrl-F6
  std::function<bool()> calendarBlocked;  // true: Ctrl-F6 does nothing
  // Ctrl-A inside an input field: the chosen character, or nullopt.
  std::function<std::optional<std::uint8_t>()> charTable;
  std::function<void()> tick;         // clock corner, called on every pass
  std::function<void()> keyClick;     // after every key press, when set
  // A termination signal arrived: close what must be closed. The key reader
  // then throws platform::ProgramExit.
  std::function<void()> terminate;
};

class Console {
 public:
  Console(Backend& backend, platform::Platform& platform);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Backend& backend() { return backend_; }
  platform::Platform& platform() { return platform_; }

  // --- Windows -----------------------------------------------------------
  // Opens a window: saves the cells beneath (shadow included), draws frame,
  // title and shadow, clears the interior when asked, and makes the
  // interior the output window. Windows nest to any depth.
  void openWindow(const WindowSpec& layout);
  // Closes the newest window: restores the saved cells exactly and the
  // output window, text colour and cursor that were in force when it opened.
  // Requires: windowDepth() > 0.
  void closeWindow();
  int windowDepth() const { return static_cast<int>(windows_.size()); }

  // --- Output window and writes ------------------------------------------
  // Makes the absolute rectangle the output window; relative coordinates
  // count from its top-left cell as (1, 1).
  void setOutputWindow(const Rect& rect);
  const Rect& outputWindow() const { return output_; }
  // The output window becomes the whole screen.
  void fullScreenOutput() { setOutputWindow(Rect{}); }
  // The colour of relative writes and clears.
  void setTextAttr(std::uint8_t attr) { textAttr_ = attr; }
  std::uint8_t textAttr() const { return textAttr_; }
  // Writes text at a position relative to the output window, clipped to it,
  // in `attr`; the cursor does not move.
  void writeAt(int col, int row, std::string_view text, std::uint8_t attr);
  // The same in the text colour.
  void writeAt(int col, int row, std::string_view text) { writeAt(col, row, text, textAttr_); }
  // Fills a rectangle relative to the output window (clipped to it).
  void fillAt(int col1, int row1, int col2, int row2, Cell cell);
  // Clears the output window in the text colour.
  void clearOutput();
  // Fast writes at absolute screen positions (not clipped to the window).
  void writeAbs(int col, int row, std::string_view text, std::uint8_t attr) {
    screen_.write(col, row, text, attr);
  }
  void fillAbs(const Rect& rect, Cell cell) {
    screen_.fill(rect.col1, rect.row1, rect.col2, rect.row2, cell);
  }

  // --- Cursor ------------------------------------------------------------
  // Moves the cursor to a position relative to the output window.
  void gotoXY(int col, int row);
  void showCursor(bool visible) { screen_.setCursorVisible(visible); }
  void setCursorShape(CursorShape shape) { screen_.setCursorShape(shape); }

  // --- Keys --------------------------------------------------------------
  // Waits for one key and returns it. Inside the wait: flushes the screen,
  // calls the tick hook, runs the screen saver after 60 s idle (when on) or
  // on Ctrl-X, the calendar on Ctrl-F6 (unless blocked), the character
  // table on Ctrl-A while inInputField() is set; these keys never reach the
  // caller. While the saver runs (it may read keys itself) it is not started
  // again and Ctrl-X reaches it as a key. A termination signal calls the
  // terminate hook and throws platform::ProgramExit{0}.
  Key readKey();
  // The same wait, for a key or a mouse event (readKey() is readEvent()
  // until an event carries a key). A left press gets its click count here;
  // the second press of a double click whose first press opened or closed a
  // window is dropped (see spentPress).
  UserEvent readEvent();
  // The left press read last only closed a window around the place it
  // points at (a menu beside which it came): its double click counts there,
  // as if no window had changed since (see spentPress).
  void keepClickPlace() { lastClickWindowChanges_ = windowChanges_; }
  // Waits for a key or a mouse button press (a wait for "any key": a click
  // anywhere continues too).
  void waitAnyKeyOrClick();
  // True when Shift was held with the key readKey() or pollKey() returned
  // last and that key's code does not say so (Shift with an arrow key).
  bool lastKeyShifted() const { return lastKeyShifted_; }
  // The next key if one is waiting (no wait, no hooks beyond a flush);
  // nullopt when none is. Mouse events waiting before it are dropped.
  std::optional<Key> pollKey();
  // The next key or mouse event if one is waiting, as pollKey().
  std::optional<UserEvent> pollEvent();
  // Throws away keys and mouse events typed ahead.
  void discardTypeAhead();
  KeyReaderHooks& hooks() { return hooks_; }
  // Set by field input and the editor while they read keys (Ctrl-A hook).
  void setInInputField(bool on) { inInputField_ = on; }
  bool inInputField() const { return inInputField_; }
  // Restarts the idle timer (the saver calls it after it ended).
  void touchIdleTimer();

  // --- Output to the back end ---------------------------------------------
  // Presents the screen now.
  void flush();
  // Presents the screen when the last flush is at least 40 ms ago, after
  // calling the tick hook (the clock corner keeps going); for long passes
  // that update progress lines. Returns true when it presented.
  bool flushIfDue();
  void beep() { backend_.beep(); }
  bool isMonochrome() const { return backend_.isMonochrome(); }

 private:
  void runScreenSaver();
  // Counts the clicks of a left press (double click) and forgets the last
  // press on any other input.
  void countClicks(MouseEvent& event);
  // A mouse event as the waits get it.
  UserEvent mouseInput(const MouseEvent& event);
  // True for the second press of a double click (the same cell, or the one
  // beside it, within the double-click time) after whose first press a
  // window opened or closed: the first press answered a dialog, chose a
  // menu item or closed a window, and what the second one aimed at is
  // gone. Such a press is dropped, so that it does not act on what stands
  // there now (a button of the next dialog, the foot line, a field).
  bool spentPress(const MouseEvent& event);

  struct SavedWindow {
    WindowSpec layout;
    Rect saved;                 // the saved area (window plus shadow)
    std::vector<Cell> cells;    // the cells beneath, row by row
    Rect output;                // output window before opening
    std::uint8_t textAttr = 7;  // text colour before opening
    int cursorCol = 1, cursorRow = 1;
    bool cursorVisible = false;
  };

  Screen screen_;
  Backend& backend_;
  platform::Platform& platform_;
  std::vector<SavedWindow> windows_;
  Rect output_;
  std::uint8_t textAttr_ = 7;
  KeyReaderHooks hooks_;
  bool inInputField_ = false;
  bool lastKeyShifted_ = false;        // Shift held with the key returned last
  bool saverRunning_ = false;          // the saver hook runs: it is not started again
  std::uint64_t lastInputMillis_ = 0;  // idle timer reference
  std::uint64_t lastFlushMillis_ = 0;
  bool clickPending_ = false;          // a first left press may become a double click
  std::uint64_t lastClickMillis_ = 0;  // ... when it came
  int lastClickRow_ = 0;               // ... and on which row
  int lastClickCol_ = 0;               // ... and column
  std::uint64_t windowChanges_ = 0;    // windows opened and closed so far
  std::uint64_t lastClickWindowChanges_ = 0;  // ... when the first press came
};

// Marks the Console as being inside an input field while it lives, so that
// Ctrl-A reaches the character table; restores the previous state.
class InputFieldScope {
 public:
  explicit InputFieldScope(Console& console) : console_(console), before_(console.inInputField()) {
    console_.setInInputField(true);
  }
  ~InputFieldScope() { console_.setInInputField(before_); }
  InputFieldScope(const InputFieldScope&) = delete;
  InputFieldScope& operator=(const InputFieldScope&) = delete;

 private:
  Console& console_;
  bool before_;  // the state before the scope began
};

}  // namespace plattero::toolkit
