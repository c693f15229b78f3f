#include "restore/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/platform.h"
#include "terminal/terminal_backend.h"
#include "toolkit/console.h"
#include "storage/fatal_presenter.h"
#include "toolkit/fatal_window.h"
#include "toolkit/screen.h"

namespace plattero::restore {

namespace {

// The terminal while the cursor's place is asked: raw mode without echo, so
// that the report stays off the screen.
class RawTerminal {
 public:
  RawTerminal() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    own_ = fd_ >= 0;
    if (!own_) fd_ = ::isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
    if (fd_ < 0) return;
    haveMode_ = ::tcgetattr(fd_, &saved_) == 0;
    if (haveMode_) {
      termios raw = saved_;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(fd_, TCSAFLUSH, &raw);
    }
  }
  ~RawTerminal() {
    if (haveMode_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    if (own_) ::close(fd_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Columns and rows of the terminal; 80 x 25 when it does not say.
  std::pair<int, int> size() const {
    winsize ws {};
    if (fd_ >= 0 && ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      return {ws.ws_col, ws.ws_row};
    }
    return {80, 25};
  }

  // The cursor's row as the terminal reports it; 0 when it does not answer
  // within a short time.
  int cursorRow() {
    if (fd_ < 0 || !haveMode_) return 0;
    static const char kAsk[] = "\x1b[6n";
    if (::write(fd_, kAsk, sizeof kAsk - 1) != static_cast<ssize_t>(sizeof kAsk - 1)) return 0;
    std::string reply;
    while (reply.size() < 32) {
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, 300);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return 0;
      char c = 0;
      if (::read(fd_, &c, 1) != 1) return 0;
      reply += c;
      if (c != 'R') continue;
      // The answer is ESC [ row ; column R; keys typed before it are dropped.
      const std::size_t open = reply.rfind("\x1b[");
      const std::size_t semi = reply.find(';', open == std::string::npos ? 0 : open);
      if (open == std::string::npos || semi == std::string::npos) return 0;
      try {
        return std::stoi(reply.substr(open + 2, semi - open - 2));
      } catch (...) {
        return 0;
      }
    }
    return 0;
  }

 private:
  int fd_ = -1;
  bool own_ = false;
  bool haveMode_ = false;
  termios saved_{};
};

}  // namespace

std::string colourSequence(int attr) {
  if (attr < 0) return "\x1b[0m";
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attr & 15;
  std::string s = "\x1b[0;";
  if (attr & 128) s += "5;";
  s += std::to_string(((fg & 8) ? 90 : 30) + kAnsi[fg & 7]);
  return s + 'm';
}

void showOutputOn(toolkit::Screen& screen, const LineScreen& shown, int cursorRow, int width) {
  if (cursorRow < 1) return;
  const auto rows = shown.rows(width);
  const long last = static_cast<long>(rows.size()) - 1;
  for (int row = 1; row <= std::min(cursorRow, toolkit::kRows); ++row) {
    const long index = last - (cursorRow - row);
    if (index < 0) continue;
    const auto& cells = rows[static_cast<std::size_t>(index)];
    for (int col = 1; col <= toolkit::kColumns; ++col) {
      const auto i = static_cast<std::size_t>(col - 1);
      const ShownCell cell = i < cells.size() ? cells[i] : ShownCell{};
      const int attr = cell.attr < 0 ? 7 : (cell.attr & 0x7F);
      screen.put(col, row, toolkit::Cell{static_cast<std::uint8_t>(cell.ch),
                                         static_cast<std::uint8_t>(attr)});
    }
  }
}

TerminalFatalPresenter::TerminalFatalPresenter(std::ostream& out, const LineScreen* shown,
                                               platform::Platform& platform)
    : out_(out), shown_(shown), platform_(platform) {}

void TerminalFatalPresenter::showFatalError(std::uint16_t status) {
  out_.flush();
  // Where the output stands on the terminal, asked before the toolkit takes
  // the terminal over.
  int row = 0;
  int width = toolkit::kColumns;
  {
    RawTerminal terminal;
    int height = toolkit::kRows;
    std::tie(width, height) = terminal.size();
    if (shown_ != nullptr) {
      row = terminal.cursorRow();
      // Output longer than the terminal has scrolled it: the cursor is on
      // the last row, whether or not the terminal answered.
      if (row == 0 && static_cast<long>(shown_->rows(width).size()) >= height) row = height;
    }
  }
  // Keys come from the terminal even when the name came through a pipe.
  const int input = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  terminal::TerminalOptions options = terminal::TerminalOptions::fromEnvironment();
  if (input >= 0) options.inFd = input;
  try {
    terminal::TerminalSession session(options);
    terminal::TerminalBackend backend(session);
    toolkit::Console console(backend, platform_);
    console.showCursor(false);
    if (shown_ != nullptr) showOutputOn(console.screen(), *shown_, row, width);
    toolkit::showFatalWindow(console, storage::fatalErrorText(status));
  } catch (...) {
    if (input >= 0) ::close(input);
    throw;
  }
  if (input >= 0) ::close(input);
}

}  // namespace plattero::restore
