#include "terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "terminal/cursor_shape_query.h"
#include "terminal/terminfo.h"

namespace plattero::terminal {
namespace {

using toolkit::Cell;
using toolkit::kColumns;
using toolkit::kRows;

// Signal handlers can reach nothing but file-level storage; this is all of
// it, filled in by the one active TerminalSession.
struct SignalState {
  volatile std::sig_atomic_t active = 0;     // a session owns the terminal
  volatile std::sig_atomic_t terminate = 0;  // the first ending signal, or 0
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;  // back from a stop (SIGTSTP, SIGCONT)
  int wakeFd = -1;   // self-pipe write end
  int outFd = -1;    // where the restore string goes
  int ttyFd = -1;    // whose termios are reset; -1: none saved
  termios saved{};
  termios raw{};     // the program's raw mode, taken up again after a stop
  char restore[512] = {};
  std::size_t restoreLen = 0;
  volatile std::sig_atomic_t shapeChanged = 0;  // the cursor shape must be reset
  char shapeReset[64] = {};  // the terminal's reset of the cursor shape
  std::size_t shapeResetLen = 0;
  char start[256] = {};  // the start sequence, sent again after a stop
  std::size_t startLen = 0;
  volatile std::sig_atomic_t mouseOn = 0;  // mouse reports may be on their way in
};
SignalState gSignals;
TerminalSession* gSession = nullptr;  // for the atexit hook
bool gAtexitRegistered = false;

constexpr int kEndSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kOtherSignals[] = {SIGWINCH, SIGPIPE, SIGTSTP};
constexpr std::uint8_t kCtrlZ = 26;  // the key that stops the program (raw mode keeps it a key)
struct sigaction gPrevious[std::size(kEndSignals) + std::size(kCrashSignals) +
                           std::size(kOtherSignals)];

void wake() {
  const int saved = errno;
  if (gSignals.wakeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignals.wakeFd, &byte, 1);
  }
  errno = saved;
}

void onEndSignal(int sig) {
  if (gSignals.terminate == 0) gSignals.terminate = sig;
  wake();
}

void onResize(int) {
  gSignals.resized = 1;
  wake();
}

// Writes `len` bytes with write() only (safe in a signal handler).
void writeRaw(int fd, const char* p, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
}

// Reads and throws away what the terminal sends for a short while, then
// what the driver still holds: mouse reports the terminal sent before it
// saw the switch-off would otherwise reach the shell as text. Only
// async-signal-safe calls.
void discardPendingInput(int fd) {
  constexpr int kQuietMillis = 30;  // no byte for this long: the terminal is done
  constexpr int kRounds = 10;       // at most this many reads
  char buf[256];
  for (int round = 0; round < kRounds; ++round) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, kQuietMillis);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (p.revents & POLLIN) == 0) break;
    if (::read(fd, buf, sizeof buf) <= 0) break;
  }
  ::tcflush(fd, TCIFLUSH);
}

// The restore string of a signal handler: the cursor shape's reset when
// the program changed it, then the precomputed rest; then the input the
// mouse may still have sent.
void writeRestoreRaw() {
  if (gSignals.shapeChanged) writeRaw(gSignals.outFd, gSignals.shapeReset, gSignals.shapeResetLen);
  writeRaw(gSignals.outFd, gSignals.restore, gSignals.restoreLen);
  if (gSignals.mouseOn && gSignals.ttyFd >= 0) discardPendingInput(gSignals.ttyFd);
}

// Stopped from outside (kill -TSTP; the keyboard cannot, ISIG is off): give
// the terminal back, stop, and on SIGCONT take it over again and have the
// screen drawn anew.
void onStop(int) {
  const int savedErrno = errno;
  if (gSignals.active) {
    writeRestoreRaw();
    if (gSignals.ttyFd >= 0) ::tcsetattr(gSignals.ttyFd, TCSANOW, &gSignals.saved);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (gSignals.active) {
    if (gSignals.ttyFd >= 0) ::tcsetattr(gSignals.ttyFd, TCSANOW, &gSignals.raw);
    writeRaw(gSignals.outFd, gSignals.start, gSignals.startLen);
    gSignals.continued = 1;
    wake();
  }
  errno = savedErrno;
}

void onCrash(int sig) {
  TerminalSession::restoreFromSignal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered when the handler returns: the default action
}

void restoreAtExit() {
  if (gSession != nullptr) gSession->restore();
}

// Writes all of `data` to fd; stops at the first error other than EINTR.
bool writeAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::uint64_t nowMillis() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// PC colour number to ANSI colour number (bits 0 and 2 swapped).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The VGA text palette in PC order.
constexpr std::uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int luminance(int colour) {
  const auto& c = kVga[colour & 15];
  return 30 * c[0] + 59 * c[1] + 11 * c[2];
}

// The monochrome look of an attribute: bit 0 bold (bright foreground), bit 1
// reverse (background lighter than the foreground).
int monoLook(int attr) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 15;
  const bool reverse = luminance(bg) > luminance(fg);
  // On a light background a coloured letter (a hot key in the highlight
  // colour) would look like its black neighbours: underline it.
  const bool underline = reverse && (fg & 7) != 0;
  return (fg >= 8 ? 1 : 0) | (reverse ? 2 : 0) | (underline ? 4 : 0);
}

}  // namespace

// --- TerminalOptions ------------------------------------------------------

TerminalOptions TerminalOptions::fromEnvironment() {
  TerminalOptions o;
  const char* term = std::getenv("TERM");
  o.term = term != nullptr ? term : "";
  const char* noColor = std::getenv("NO_COLOR");
  o.noColor = noColor != nullptr && noColor[0] != '\0';
  const char* colorTerm = std::getenv("COLORTERM");
  o.trueColor = colorTerm != nullptr &&
                (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
  o.noMouse = std::getenv("PLATTERO_NOMOUSE") != nullptr;
  if (const char* mode = std::getenv("PLATTERO_MOUSE")) {
    if (std::strcmp(mode, "0") == 0)
      o.mouseMode = toolkit::MouseMode::Relative;
    else if (std::strcmp(mode, "1") == 0)
      o.mouseMode = toolkit::MouseMode::Pointer;
  }
  if (const char* delay = std::getenv("PLATTERO_ESCDELAY")) {
    const int ms = std::atoi(delay);
    if (ms >= 5 && ms <= 1000) o.escapeDelayMs = ms;
  }
  o.charset = platform::localeCharset();
  return o;
}

bool TerminalOptions::isLinuxConsole() const { return term == "linux" || startsWith(term, "linux-"); }

bool TerminalOptions::isMonochrome() const {
  return noColor || term.empty() || term == "dumb" || startsWith(term, "vt100") ||
         startsWith(term, "vt220");
}

bool TerminalOptions::wantsMouse() const {
  return !noMouse && !isLinuxConsole() && term != "dumb" && !term.empty();
}

// --- TerminalSession ------------------------------------------------------

TerminalSession::TerminalSession(const TerminalOptions& options) : options_(options) {
  if (gSession != nullptr) throw std::logic_error("a terminal session is already active");

  if (::isatty(options_.inFd) && ::tcgetattr(options_.inFd, &saved_) == 0) {
    haveTermios_ = true;
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(options_.inFd, TCSANOW, &raw);
    gSignals.raw = raw;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }

  // The cursor shape is reset only if the program changes it, and then as
  // the terminal's own entry says (xterm's "Se" gives its steady block
  // back, where CSI 0 SP q would leave a blinking one).
  if (options_.isLinuxConsole()) {
    shapeReset_ = "\x1b[?0c";
  } else {
    const std::vector<std::string> folders =
        options_.terminfoFolders.empty() ? terminfoFolders() : options_.terminfoFolders;
    // Without an entry that says: CSI 0 SP q is "the user's default shape"
    // in most terminals, but a blinking block in the rxvt family, whose
    // entries lack "Se" and whose default is the steady block.
    const std::string fallback = options_.term.rfind("rxvt", 0) == 0 ? "\x1b[2 q" : "\x1b[0 q";
    shapeReset_ = terminfoExtendedString(options_.term, "Se", folders).value_or(fallback);
    if (shapeReset_.size() > sizeof gSignals.shapeReset) shapeReset_ = fallback;
  }
  gSignals.shapeChanged = 0;
  gSignals.shapeResetLen = shapeReset_.size();
  std::memcpy(gSignals.shapeReset, shapeReset_.data(), gSignals.shapeResetLen);
  shapeChanged_ = false;
  const std::string restoreSeq = restoreSequence();
  gSignals.restoreLen = std::min(restoreSeq.size(), sizeof gSignals.restore);
  std::memcpy(gSignals.restore, restoreSeq.data(), gSignals.restoreLen);
  gSignals.outFd = options_.outFd;
  gSignals.ttyFd = haveTermios_ ? options_.inFd : -1;
  gSignals.saved = saved_;
  gSignals.wakeFd = wakeWrite_;
  gSignals.terminate = 0;
  gSignals.resized = 0;
  gSignals.active = 1;
  gSession = this;
  active_ = true;

  if (options_.installSignalHandlers) {
    std::size_t slot = 0;
    auto install = [&slot](int sig, void (*handler)(int), int flags) {
      struct sigaction sa {};
      sa.sa_handler = handler;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = flags;
      sigaction(sig, &sa, &gPrevious[slot++]);
    };
    for (int sig : kEndSignals) install(sig, onEndSignal, SA_RESTART);
    for (int sig : kCrashSignals) install(sig, onCrash, 0);
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGPIPE, SIG_IGN, 0);
    install(SIGTSTP, onStop, SA_RESTART);
  }
  if (!gAtexitRegistered) {
    gAtexitRegistered = true;
    std::atexit(restoreAtExit);
  }

  mouseMotion_ = options_.mouseMode == toolkit::MouseMode::Relative;
  gSignals.mouseOn = options_.wantsMouse() && haveTermios_;
  const std::string start = startSequence();
  gSignals.startLen = std::min(start.size(), sizeof gSignals.start);
  std::memcpy(gSignals.start, start.data(), gSignals.startLen);
  gSignals.continued = 0;
  writeAll(options_.outFd, start.data(), start.size());
  askUserCursorShape();
}

void TerminalSession::askUserCursorShape() {
  // Not on the Linux console (ESC P sets its palette there), a VT100 (which
  // would show the question) or a dumb terminal; only where the answer can
  // be read byte by byte.
  if (options_.cursorShapeWaitMs <= 0 || !haveTermios_ || options_.isLinuxConsole() ||
      options_.term == "dumb" || startsWith(options_.term, "vt100") || !::isatty(options_.outFd))
    return;
  CursorShapeReply reply = askCursorShape(options_.inFd, options_.outFd, options_.cursorShapeWaitMs);
  earlyInput_ = std::move(reply.otherInput);
  if (!reply.shape) return;
  shapeReset_ = cursorShapeSequence(*reply.shape);
  gSignals.shapeResetLen = shapeReset_.size();
  std::memcpy(gSignals.shapeReset, shapeReset_.data(), gSignals.shapeResetLen);
}

std::string TerminalSession::takeEarlyInput() {
  std::string out;
  out.swap(earlyInput_);
  return out;
}

std::string TerminalSession::startSequence() const {
  // Alternate screen, Alt as an ESC prefix in xterm, no auto-wrap, hidden
  // cursor, bracketed paste, the mouse, a clear screen.
  const bool linux = options_.isLinuxConsole();
  std::string start = "\x1b[?1049h";
  if (!linux) start += "\x1b[?1036s\x1b[?1036h\x1b[?2004h";
  if (options_.wantsMouse())
    start += mouseMotion_ ? "\x1b[?1000h\x1b[?1003h\x1b[?1006h" : "\x1b[?1000h\x1b[?1006h";
  start += "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  return start;
}

void TerminalSession::setMouseMotion(bool on) {
  if (!options_.wantsMouse() || on == mouseMotion_) return;
  mouseMotion_ = on;
  // The start sequence of a stop handler changes while no stop can come.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  const std::string start = startSequence();
  gSignals.startLen = std::min(start.size(), sizeof gSignals.start);
  std::memcpy(gSignals.start, start.data(), gSignals.startLen);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (active_) {
    const char* change = on ? "\x1b[?1003h" : "\x1b[?1003l";
    writeAll(options_.outFd, change, std::strlen(change));
  }
}

bool TerminalSession::suspend() {
  if (!active_ || !options_.installSignalHandlers) return false;
  ::raise(SIGTSTP);  // onStop gives the terminal back, stops, and takes it again
  return true;
}

TerminalSession::~TerminalSession() { restore(); }

void TerminalSession::noteCursorShapeChanged() {
  shapeChanged_ = true;
  gSignals.shapeChanged = 1;
}

std::string TerminalSession::restoreSequence() const {
  const bool linux = options_.isLinuxConsole();
  std::string s;
  if (shapeChanged_) s += shapeReset_;
  if (options_.wantsMouse()) s += "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
  if (!linux) s += "\x1b[?2004l\x1b[?1036r";
  s += "\x1b[0m";
  s += "\x1b[?7h\x1b[?25h";
  // The Linux console has no alternate screen: clear what we drew. Where
  // there is one, the clear hits it and leaving it shows the shell again.
  if (linux) s += "\x1b[H\x1b[2J";
  s += "\x1b[?1049l";
  return s;
}

void TerminalSession::restore() {
  if (!active_) return;
  active_ = false;
  gSignals.active = 0;
  const std::string seq = restoreSequence();
  writeAll(options_.outFd, seq.data(), seq.size());
  if (haveTermios_ && options_.wantsMouse()) discardPendingInput(options_.inFd);
  if (haveTermios_) ::tcsetattr(options_.inFd, TCSANOW, &saved_);
  if (options_.installSignalHandlers) {
    std::size_t slot = 0;
    for (int sig : kEndSignals) sigaction(sig, &gPrevious[slot++], nullptr);
    for (int sig : kCrashSignals) sigaction(sig, &gPrevious[slot++], nullptr);
    for (int sig : kOtherSignals) sigaction(sig, &gPrevious[slot++], nullptr);
  }
  gSignals.wakeFd = -1;
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
  gSession = nullptr;
}

void TerminalSession::restoreFromSignal() {
  if (!gSignals.active) return;
  gSignals.active = 0;
  writeRestoreRaw();
  if (gSignals.ttyFd >= 0) ::tcsetattr(gSignals.ttyFd, TCSANOW, &gSignals.saved);
}

int TerminalSession::terminateSignal() const { return gSignals.terminate; }

bool TerminalSession::takeResized() {
  if (!gSignals.resized) return false;
  gSignals.resized = 0;
  return true;
}

bool TerminalSession::takeContinued() {
  if (!gSignals.continued) return false;
  gSignals.continued = 0;
  return true;
}

void TerminalSession::drainWakeups() {
  char buf[64];
  while (wakeRead_ >= 0 && ::read(wakeRead_, buf, sizeof buf) > 0) {
  }
}

void TerminalSession::size(int& columns, int& rows) const {
  columns = kColumns;
  rows = kRows;
  if (options_.fixedColumns > 0 && options_.fixedRows > 0) {
    columns = options_.fixedColumns;
    rows = options_.fixedRows;
    return;
  }
  winsize ws{};
  if ((::ioctl(options_.outFd, TIOCGWINSZ, &ws) == 0 || ::ioctl(options_.inFd, TIOCGWINSZ, &ws) == 0) &&
      ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
    return;
  }
  const char* c = std::getenv("COLUMNS");
  const char* l = std::getenv("LINES");
  if (c != nullptr && l != nullptr && std::atoi(c) > 0 && std::atoi(l) > 0) {
    columns = std::atoi(c);
    rows = std::atoi(l);
  }
}

// --- TerminalBackend ------------------------------------------------------

TerminalBackend::TerminalBackend(TerminalSession& session)
    : session_(session),
      decoder_(KeyDecoderOptions{
          startsWith(session.options().term, "rxvt") || session.options().isLinuxConsole(),
          session.options().charset}),
      mono_(session.options().isMonochrome()),
      trueColor_(session.options().trueColor && !mono_),
      linux_(session.options().isLinuxConsole()),
      mouse_(session.options().wantsMouse()),
      escapeDelayMs_(session.options().escapeDelayMs),
      charset_(session.options().charset),
      glyphs_(&platform::terminalGlyphs(session.options().charset)) {
  const std::string& term = session.options().term;
  plainCup_ = startsWith(term, "vt100") || startsWith(term, "vt220") || term == "dumb";
  // Without a mouse asked for (the Linux console), stray reports are read
  // as they always were.
  decoder_.setMouseMode(mouse_ && !session.mouseMotion() ? toolkit::MouseMode::Pointer
                                                         : toolkit::MouseMode::Relative);
  checkSize();
  // Keys typed while the session waited for the terminal's answer come first.
  const std::string early = session_.takeEarlyInput();
  if (!early.empty()) {
    decoder_.feed(early);
    if (decoder_.hasPending()) pendingSinceMs_ = nowMillis();
  }
}

void TerminalBackend::setMouseMode(toolkit::MouseMode mode) {
  if (!mouse_) return;
  if (session_.options().mouseMode) mode = *session_.options().mouseMode;
  decoder_.setMouseMode(mode);
  session_.setMouseMotion(mode == toolkit::MouseMode::Relative);
}

std::optional<toolkit::InputEvent> TerminalBackend::eventOf(const DecodedInput& input) {
  using toolkit::InputEvent;
  if (input.mouse) {
    // The screen sits in the top-left corner: a report beyond it is no
    // click on the program's screen.
    if (input.mouse->col > kColumns || input.mouse->row > kRows) return std::nullopt;
    InputEvent ev{InputEvent::Kind::Mouse, {}};
    ev.mouse = *input.mouse;
    return ev;
  }
  if (input.key == toolkit::Key::ch(kCtrlZ) && session_.suspend()) return std::nullopt;
  InputEvent ev{InputEvent::Kind::Key, input.key};
  ev.pointerMotion = input.motion;
  ev.shift = input.shifted;
  return ev;
}

void TerminalBackend::checkSize() { session_.size(columns_, rows_); }

void TerminalBackend::present(toolkit::Screen& screen) {
  if (screen.anyChanged()) {
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kColumns; ++col) {
        if (!screen.changed(col, row)) continue;
        const int i = (row - 1) * kColumns + (col - 1);
        const Cell cell = screen.at(col, row);
        if (cell == cells_[i] && !dirty_[i]) continue;
        cells_[i] = cell;
        dirty_[i] = true;
        anyDirty_ = true;
      }
    screen.clearChanged();
  }
  cursorCol_ = screen.cursorCol();
  cursorRow_ = screen.cursorRow();
  cursorVisible_ = screen.cursorVisible();
  cursorShape_ = screen.cursorShape();
  if (session_.takeResized()) {
    checkSize();
    fullRedraw_ = true;
  }
  if (session_.takeContinued()) afterStop();
  flushFrame();
}

void TerminalBackend::afterStop() {
  // The start sequence was sent again: a cleared screen, the cursor hidden
  // in its default shape, the size perhaps changed meanwhile.
  checkSize();
  fullRedraw_ = true;
  termCursorVisible_ = 0;
  termShape_ = -1;
}

void TerminalBackend::flushFrame() {
  out_.clear();
  const bool fits = columns_ >= kColumns && rows_ >= kRows;
  if (!fits) {
    if (shown_ != Shown::Notice || fullRedraw_) renderNotice();
    fullRedraw_ = false;
    writeOut();
    return;
  }
  const bool all = fullRedraw_ || shown_ != Shown::Screen;
  if ((all || anyDirty_) && termCursorVisible_ != 0) {
    out_ += "\x1b[?25l";  // no cursor flitting over the frame while it is drawn
    termCursorVisible_ = 0;
  }
  if (all) {
    out_ += "\x1b[0m\x1b[2J";  // also clears what lies beyond 80 x 25
    termAttr_ = -1;
    termCol_ = termRow_ = -1;
  }
  if (all || anyDirty_) render(all);
  shown_ = Shown::Screen;
  fullRedraw_ = false;

  if (cursorVisible_) {
    moveTo(cursorCol_, cursorRow_);
    const int shape = cursorShape_ == toolkit::CursorShape::Underline ? 0 : 1;
    if (shape != termShape_) {
      if (linux_) out_ += shape == 0 ? "\x1b[?2c" : "\x1b[?6c";
      else out_ += shape == 0 ? "\x1b[4 q" : "\x1b[2 q";
      termShape_ = shape;
      session_.noteCursorShapeChanged();
    }
    if (termCursorVisible_ != 1) {
      out_ += "\x1b[?25h";
      termCursorVisible_ = 1;
    }
  } else if (termCursorVisible_ != 0) {
    out_ += "\x1b[?25l";
    termCursorVisible_ = 0;
  }
  writeOut();
}

void TerminalBackend::render(bool all) {
  for (int row = 1; row <= kRows; ++row) {
    const int base = (row - 1) * kColumns;
    for (int col = 1; col <= kColumns; ++col) {
      const int i = base + col - 1;
      if (!all && !dirty_[i]) continue;
      // A short gap in the same colour is cheaper to rewrite than to jump.
      if (termRow_ == row && termCol_ > 0 && col > termCol_ && col - termCol_ <= 3) {
        bool cheap = true;
        for (int c = termCol_; c < col && cheap; ++c) {
          const Cell& g = cells_[base + c - 1];
          cheap = g.attr == termAttr_ && g.ch >= 0x20 && g.ch < 0x7F;
        }
        if (cheap) {
          for (int c = termCol_; c < col; ++c) out_.push_back(static_cast<char>(cells_[base + c - 1].ch));
          termCol_ = col;
        }
      }
      moveTo(col, row);
      const Cell& cell = cells_[i];
      appendAttr(cell.attr);
      out_ += (*glyphs_)[cell.ch];
      dirty_[i] = false;
      termCol_ = col < kColumns ? col + 1 : -1;  // no auto-wrap: position after col 80 unknown
    }
  }
  anyDirty_ = false;
}

void TerminalBackend::renderNotice() {
  // The notice (code page 437), wrapped at words to the terminal's width;
  // \x01 is a blank that does not break a line.
  std::string text = "Bitte das Terminal auf mindestens 80\x01x\x01" "25 Zeichen vergr\x94\xE1" "ern (jetzt\x01" +
                     std::to_string(columns_) + "\x01x\x01" + std::to_string(rows_) + ").";
  out_ += "\x1b[0m\x1b[2J\x1b[?25l";
  termAttr_ = -1;
  termCursorVisible_ = 0;
  termCol_ = termRow_ = -1;
  const int width = std::max(columns_, 1);
  int row = 1;
  std::string line;
  int lineLen = 0;
  auto emit = [&] {
    if (row <= rows_) {
      out_ += "\x1b[" + std::to_string(row) + ";1H" + platform::cp437ToTerminal(charset_, line);
    }
    ++row;
    line.clear();
    lineLen = 0;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    for (char& c : word)
      if (c == '\x01') c = ' ';
    const int n = static_cast<int>(word.size());
    if (lineLen > 0 && lineLen + 1 + n > width) emit();
    if (lineLen > 0) {
      line += ' ';
      ++lineLen;
    }
    line += word;
    lineLen += n;
    pos = end + 1;
  }
  if (lineLen > 0) emit();
  shown_ = Shown::Notice;
}

void TerminalBackend::appendAttr(std::uint8_t attr) {
  if (attr == termAttr_) return;
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 15;
  const int oldFg = termAttr_ < 0 ? -1 : (termAttr_ & 15);
  const int oldBg = termAttr_ < 0 ? -1 : ((termAttr_ >> 4) & 15);
  if (mono_) {
    const int look = monoLook(attr);
    if (termAttr_ >= 0 && monoLook(termAttr_) == look) {
      termAttr_ = attr;  // looks the same: nothing to send
      return;
    }
    out_ += "\x1b[0";
    if (look & 1) out_ += ";1";
    if (look & 2) out_ += ";7";
    if (look & 4) out_ += ";4";
    out_ += 'm';
  } else if (linux_) {
    // The console brightens the background through blink, not 100..107.
    out_ += "\x1b[0";
    if (fg >= 8) out_ += ";1";
    if (bg >= 8) out_ += ";5";
    out_ += ";3";
    appendNumber(out_, kAnsi[fg & 7]);
    out_ += ";4";
    appendNumber(out_, kAnsi[bg & 7]);
    out_ += 'm';
  } else if (trueColor_) {
    out_ += "\x1b[";
    bool first = true;
    auto rgb = [&](int prefix, int colour) {
      if (!first) out_ += ';';
      first = false;
      appendNumber(out_, prefix);
      out_ += ";2";
      for (std::uint8_t v : kVga[colour]) {
        out_ += ';';
        appendNumber(out_, v);
      }
    };
    if (fg != oldFg) rgb(38, fg);
    if (bg != oldBg) rgb(48, bg);
    out_ += 'm';
  } else {
    out_ += "\x1b[";
    bool first = true;
    if (termAttr_ < 0) {
      out_ += '0';
      first = false;
    }
    if (fg != oldFg) {
      if (!first) out_ += ';';
      first = false;
      appendNumber(out_, (fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
    }
    if (bg != oldBg) {
      if (!first) out_ += ';';
      appendNumber(out_, (bg < 8 ? 40 : 100) + kAnsi[bg & 7]);
    }
    out_ += 'm';
  }
  termAttr_ = attr;
}

void TerminalBackend::moveTo(int col, int row) {
  if (termRow_ == row && termCol_ == col) return;
  out_ += "\x1b[";
  if (termRow_ == row && termCol_ > 0 && !plainCup_) {
    appendNumber(out_, col);
    out_ += 'G';
  } else {
    appendNumber(out_, row);
    if (col != 1) {
      out_ += ';';
      appendNumber(out_, col);
    }
    out_ += 'H';
  }
  termCol_ = col;
  termRow_ = row;
}

void TerminalBackend::writeOut() {
  if (out_.empty()) return;
  bytesWritten_ += out_.size();
  if (!outputGone_ && !writeAll(session_.options().outFd, out_.data(), out_.size()))
    outputGone_ = true;
  out_.clear();
}

void TerminalBackend::beep() { bell(1); }

void TerminalBackend::bell(int times) {
  if (outputGone_ || times <= 0) return;
  const std::string bells(static_cast<std::size_t>(times), '\a');
  bytesWritten_ += bells.size();
  if (!writeAll(session_.options().outFd, bells.data(), bells.size())) outputGone_ = true;
}

toolkit::InputEvent TerminalBackend::waitInput(int timeoutMs) {
  using toolkit::InputEvent;
  const std::uint64_t start = nowMillis();
  for (;;) {
    bell(decoder_.takeRefused());  // once for each character that could not be taken
    if (session_.terminateSignal() != 0) return InputEvent{InputEvent::Kind::Terminate, {}};
    if (const std::optional<DecodedInput> input = decoder_.nextInput()) {
      // While only the notice shows, a key would act on a screen the user
      // cannot see: it is thrown away. Signals and closing the terminal
      // still end the program.
      if (columns_ < kColumns || rows_ < kRows) continue;
      if (std::optional<InputEvent> ev = eventOf(*input)) return *ev;
      continue;
    }
    if (inputGone_) return InputEvent{InputEvent::Kind::Terminate, {}};
    const bool resized = session_.takeResized();
    const bool continued = session_.takeContinued();
    if (resized || continued) {
      checkSize();
      fullRedraw_ = true;
      if (continued) afterStop();
      flushFrame();
    }

    const std::uint64_t now = nowMillis();
    const long long elapsed = static_cast<long long>(now - start);
    long long wait = timeoutMs < 0 ? -1 : std::max(0LL, timeoutMs - elapsed);
    if (decoder_.hasPending()) {
      const long long escLeft = escapeDelayMs_ - static_cast<long long>(now - pendingSinceMs_);
      if (escLeft <= 0) {
        decoder_.resolvePending();
        continue;
      }
      wait = wait < 0 ? escLeft : std::min(wait, escLeft);
    }

    pollfd fds[2] = {{session_.options().inFd, POLLIN, 0}, {session_.wakeFd(), POLLIN, 0}};
    const int n = ::poll(fds, session_.wakeFd() >= 0 ? 2 : 1, static_cast<int>(wait));
    if (n < 0) {
      if (errno == EINTR) continue;
      return InputEvent{InputEvent::Kind::Timeout, {}};
    }
    if (n == 0) {
      if (decoder_.hasPending() && nowMillis() - pendingSinceMs_ >= static_cast<std::uint64_t>(escapeDelayMs_))
        continue;  // the ESC wait is over: resolve it above
      if (timeoutMs >= 0 && static_cast<long long>(nowMillis() - start) >= timeoutMs)
        return InputEvent{InputEvent::Kind::Timeout, {}};
      continue;
    }
    if (fds[1].revents & POLLIN) session_.drainWakeups();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t got = ::read(session_.options().inFd, buf, sizeof buf);
      if (got > 0) {
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(got)));
        if (decoder_.hasPending()) pendingSinceMs_ = nowMillis();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputGone_ = true;  // the terminal was closed
      }
    }
  }
}

}  // namespace plattero::terminal
