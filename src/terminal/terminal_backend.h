// TerminalSession and TerminalBackend: the program on a real terminal.
//
// A TerminalSession takes the terminal over for the run: raw mode (Ctrl-C
// stays character 3, no key raises a signal), the alternate screen, hidden
// cursor, no auto-wrap, bracketed paste, the mouse where there is one. Its
// destructor gives everything back, and so do the handlers it installs for
// the crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT: precomputed
// restore string written with write(), termios reset, signal re-raised) and
// an atexit hook. A stop from outside (SIGTSTP) gives the terminal back
// until SIGCONT. SIGHUP, SIGTERM, SIGQUIT and SIGINT only set a flag; the
// back end's waitInput then reports Terminate and the program leaves through
// its normal path. SIGPIPE is ignored. Ctrl-Z (the key, since raw mode
// keeps it from the terminal driver) stops the program as SIGTSTP does.
// Wherever the terminal is given back with the mouse on (the end, a crash,
// a stop), the mouse reports are switched off first and what the terminal
// still sends is read and thrown away, so no report reaches the shell.
// Only one session exists at a time:
// signal handlers are process-wide, so this is the one place that keeps
// signal state in file-level storage.
//
// A program that wants its own crash handling (the shell's run-time error
// path) installs its own handlers after the session is made and calls
// TerminalSession::restoreFromSignal() from them; this layer calls nothing
// back from a signal handler.
//
// The TerminalBackend draws the Screen into the session's terminal: only
// the cells that changed, one write() per frame, code page 437 in the
// terminal's character set (UTF-8, or the 8-bit set of the locale), the 16 PC
// colours (24-bit VGA colours when COLORTERM says so, a monochrome
// rendering for NO_COLOR and dumb terminals), the screen in the top-left
// corner of a larger terminal and a German notice on a smaller one; and it
// decodes the keyboard and mouse through the KeyDecoder. The program owns
// both; the session must outlive the back end.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal_charset.h"
#include "terminal/key_decoder.h"
#include "toolkit/backend.h"
#include "toolkit/screen.h"

namespace plattero::terminal {

// How the terminal is driven; fromEnvironment() reads TERM, NO_COLOR,
// COLORTERM, PLATTERO_NOMOUSE, PLATTERO_MOUSE, PLATTERO_ESCDELAY and the
// locale's character set.
struct TerminalOptions {
  int inFd = 0;   // keys come from here
  int outFd = 1;  // frames go here
  std::string term = "xterm";  // the TERM value
  bool noColor = false;        // NO_COLOR set and not empty
  bool trueColor = false;      // COLORTERM is truecolor or 24bit
  bool noMouse = false;        // PLATTERO_NOMOUSE set
  // PLATTERO_MOUSE: 1 the mouse acts where the pointer is, 0 as the DOS
  // program (relative); set, it wins over what the program asks for.
  std::optional<toolkit::MouseMode> mouseMode;
  int escapeDelayMs = 50;      // how long a lone ESC waits for the rest
  // The character set the terminal shows and sends.
  platform::TerminalCharset charset = platform::TerminalCharset::Utf8;
  // How long the start waits for the terminal to name the user's cursor
  // shape (see cursor_shape_query.h); 0: it is not asked.
  int cursorShapeWaitMs = 200;
  bool installSignalHandlers = true;  // off for tests that share a process
  // Size when the output is no terminal (tests, benchmarks); 0: 80 x 25.
  int fixedColumns = 0;
  int fixedRows = 0;
  // Where the terminal's terminfo entry is looked for; empty: the standard
  // folders (terminfoFolders()).
  std::vector<std::string> terminfoFolders;

  static TerminalOptions fromEnvironment();
  // The Linux console (TERM linux): no alternate screen, no bright
  // backgrounds through 100..107, its own cursor shapes, no mouse.
  bool isLinuxConsole() const;
  // A terminal without colours: monochrome rendering.
  bool isMonochrome() const;
  // Mouse reports are asked for.
  bool wantsMouse() const;
};

class TerminalSession {
 public:
  // Takes the terminal over: saves the termios settings of inFd (when it is
  // a terminal), switches to raw mode, sends the start sequence and installs
  // the signal handlers. Throws std::logic_error when a session exists.
  explicit TerminalSession(const TerminalOptions& options);
  // Restores the terminal (restore()).
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives the terminal back: the restore sequence, the saved termios, the
  // previous signal handlers. Runs once; later calls do nothing.
  void restore();
  // The async-signal-safe part of restore() for a crash handler: writes the
  // precomputed restore string and resets termios. Does nothing when no
  // session is active.
  static void restoreFromSignal();

  // The signal that asked the program to end (SIGHUP, SIGTERM, SIGQUIT,
  // SIGINT), or 0.
  int terminateSignal() const;
  // True once after the terminal changed its size (SIGWINCH).
  bool takeResized();
  // True once after the program was stopped from outside (SIGTSTP) and
  // continued: the session gave the terminal back before the stop and took
  // it over again (raw mode, start sequence) after it; the screen must be
  // drawn anew.
  bool takeContinued();
  // The back end changed the cursor's shape: giving the terminal back then
  // sets the shape the terminal named at start, or, where it named none,
  // resets it with the terminal's own reset (terminfo "Se"; the Linux
  // console's default; where the entry has none, the steady block for the
  // rxvt family and "CSI 0 SP q", the user's default, elsewhere). A session
  // that never changed it leaves the shape alone.
  void noteCursorShapeChanged();
  // The bytes that arrived while the start waited for the terminal's answer
  // and are no part of it (keys typed ahead), once; the back end decodes
  // them first.
  std::string takeEarlyInput();
  // A descriptor that becomes readable when a signal arrived (poll it with
  // the input); drainWakeups() empties it.
  int wakeFd() const { return wakeRead_; }
  void drainWakeups();
  // The terminal size now (TIOCGWINSZ; LINES/COLUMNS; then 80 x 25).
  void size(int& columns, int& rows) const;
  // The bytes that restore() sends (tests).
  std::string restoreSequence() const;
  // What the session sends to take the terminal over (at start and after a
  // stop), with the mouse reporting in force.
  std::string startSequence() const;

  // With the mouse on: reports of pointer movement too (the relative mouse
  // mode), or of the buttons and the wheel only. Sends the change and keeps
  // it for the start after a stop. Buttons only at first, unless the
  // options' mouse mode is the relative one.
  void setMouseMotion(bool on);
  bool mouseMotion() const { return mouseMotion_; }
  // Ctrl-Z: stops the program as SIGTSTP from outside does (the terminal
  // is given back until SIGCONT). Does nothing and returns false when the
  // session installed no signal handlers.
  bool suspend();

  const TerminalOptions& options() const { return options_; }

 private:
  // Asks the terminal for the user's cursor shape (after the start
  // sequence) and keeps what else arrived meanwhile.
  void askUserCursorShape();

  TerminalOptions options_;
  bool active_ = false;
  bool haveTermios_ = false;  // inFd is a terminal and its settings were saved
  termios saved_{};
  std::string shapeReset_;      // what resets the cursor shape on this terminal
  std::string earlyInput_;      // typed while the start waited for an answer
  bool shapeChanged_ = false;   // the back end changed the cursor shape
  bool mouseMotion_ = false;    // the mouse reports movement too (relative mode)
  int wakeRead_ = -1;   // self-pipe, read end
  int wakeWrite_ = -1;  // self-pipe, write end (used by the handlers)
};

class TerminalBackend : public toolkit::Backend {
 public:
  // Requires: `session` outlives the back end.
  explicit TerminalBackend(TerminalSession& session);

  void present(toolkit::Screen& screen) override;
  toolkit::InputEvent waitInput(int timeoutMs) override;
  bool hasMouse() const override { return mouse_; }
  // Sets the decoder's reading and the session's reporting; the options'
  // mouse mode (PLATTERO_MOUSE), when set, stays in force instead.
  void setMouseMode(toolkit::MouseMode mode) override;
  void resetMouseReference() override { decoder_.resetMouseReference(); }
  bool isMonochrome() const override { return mono_; }
  void beep() override;

  // Redraws every cell at the next present() (after a resize, SIGCONT).
  void invalidate() { fullRedraw_ = true; }
  // Bytes written to the terminal so far (benchmarks and tests).
  std::uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  enum class Shown { Nothing, Screen, Notice };
  void checkSize();
  // Forgets what the terminal showed after a stop: everything is sent anew.
  void afterStop();
  // Sends what the terminal lacks of cells_ and the cursor: everything
  // after a resize or a notice, otherwise the cells flagged in dirty_.
  void flushFrame();
  void render(bool all);
  void renderNotice();
  void appendAttr(std::uint8_t attr);
  void moveTo(int col, int row);
  void writeOut();
  // The decoded input as an event of the wait, or nullopt for one that is
  // dropped (a click outside the screen, Ctrl-Z after the stop).
  std::optional<toolkit::InputEvent> eventOf(const DecodedInput& input);
  void bell(int times);

  TerminalSession& session_;
  KeyDecoder decoder_;
  bool mono_;
  bool trueColor_;
  bool linux_;
  bool mouse_;
  bool plainCup_ = false;  // vt100/vt220/dumb: no CHA, full cursor positions only
  int escapeDelayMs_;
  platform::TerminalCharset charset_;
  const platform::GlyphTable* glyphs_;  // the bytes of each cell character
  int columns_ = toolkit::kColumns;  // terminal size
  int rows_ = toolkit::kRows;
  Shown shown_ = Shown::Nothing;   // what the terminal shows now
  bool fullRedraw_ = true;
  std::array<toolkit::Cell, toolkit::kColumns * toolkit::kRows> cells_{};  // wanted on screen
  std::array<bool, toolkit::kColumns * toolkit::kRows> dirty_{};  // differs from the terminal
  bool anyDirty_ = false;
  bool inputGone_ = false;   // end of input or a read error: the terminal is gone
  bool outputGone_ = false;  // a write failed for good: stop writing
  int cursorCol_ = 1, cursorRow_ = 1;  // the program's cursor
  bool cursorVisible_ = false;
  toolkit::CursorShape cursorShape_ = toolkit::CursorShape::Underline;
  // What the terminal has now; -1 where unknown.
  int termCol_ = -1, termRow_ = -1;
  int termAttr_ = -1;
  int termCursorVisible_ = 0;  // hidden by the start sequence
  int termShape_ = -1;
  std::uint64_t pendingSinceMs_ = 0;  // when the decoder got an unfinished sequence
  std::uint64_t bytesWritten_ = 0;
  std::string out_;  // the frame being built
};

}  // namespace plattero::terminal
