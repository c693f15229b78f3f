#include "restore/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "platform/cp437.h"

namespace plattero::restore {

namespace {

constexpr int kShadowAttr = 8;  // dark grey on black, as the toolkit's shadows

std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string cp(std::string_view cp437) { return platform::cp437ToUtf8(cp437); }

// The terminal for the duration of the window: raw mode without echo, so
// that the cursor report and the key press stay off the screen.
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

  // Waits for one key press.
  void waitForKey() {
    if (fd_ < 0) return;  // nobody can press a key
    char buffer[32];
    while (::read(fd_, buffer, sizeof buffer) < 0 && errno == EINTR) {
    }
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

WindowBeneath beneathWindow(const LineScreen& shown, int cursorRow, int width) {
  WindowBeneath beneath;
  if (cursorRow < 1) return beneath;
  const auto rows = shown.rows(width);
  const long last = static_cast<long>(rows.size()) - 1;
  for (int row = WindowBeneath::kRow1; row <= WindowBeneath::kRow2; ++row) {
    const long index = last - (cursorRow - row);
    if (row > cursorRow || index < 0) continue;
    const auto& cells = rows[static_cast<std::size_t>(index)];
    for (int col = WindowBeneath::kCol1; col <= WindowBeneath::kCol2; ++col) {
      const auto i = static_cast<std::size_t>(col - 1);
      beneath.set(col, row, i < cells.size() ? cells[i] : ShownCell{});
    }
  }
  return beneath;
}

std::string fatalWindowSequence(std::uint16_t status, const WindowBeneath& beneath) {
  const std::string text = storage::fatalErrorText(status);
  std::string s = "\x1b" "7";  // keep the cursor of the line output
  s += "\x1b[0;97;40m";        // white on black
  // Frame from column 5 to 36: the title replaces the top line from column 6.
  std::string top = "\xC9TA E!";
  top.append(30 - 5, '\xCD');
  top += '\xBB';
  s += at(5, 13) + cp(top);
  s += at(5, 14) + cp("\xBA" + std::string(30, ' ') + "\xBA");
  std::string inner = " " + text;
  inner.resize(30, ' ');
  s += at(5, 15) + cp("\xBA" + inner + "\xBA");
  s += at(5, 16) + cp("\xC8" + std::string(30, '\xCD') + "\xBC");
  // Shadow: the two columns right of the window and the row below it, from
  // its third column, keep their characters in dark grey on black.
  s += "\x1b[0;90;40m";
  auto shade = [&beneath](int col, int row) {
    const auto& cell = beneath.at(col, row);
    return cp(std::string(1, cell ? cell->ch : ' '));
  };
  for (int row = 14; row <= 16; ++row) s += at(37, row) + shade(37, row) + shade(38, row);
  s += at(7, 17);
  for (int col = 7; col <= 38; ++col) s += shade(col, 17);
  s += "\x1b[0m\x1b" "8";
  return s;
}

std::string closeWindowSequence(const WindowBeneath& beneath) {
  std::string s = "\x1b" "7";
  for (int row = WindowBeneath::kRow1; row <= WindowBeneath::kRow2; ++row) {
    s += at(WindowBeneath::kCol1, row);
    int current = -2;  // no colour selected yet
    for (int col = WindowBeneath::kCol1; col <= WindowBeneath::kCol2; ++col) {
      const ShownCell cell = beneath.at(col, row).value_or(ShownCell{});
      if (cell.attr != current) {
        s += colourSequence(cell.attr);
        current = cell.attr;
      }
      s += cp(std::string(1, cell.ch));
    }
  }
  s += "\x1b[0m\x1b" "8";
  return s;
}

TerminalFatalPresenter::TerminalFatalPresenter(std::ostream& out, const LineScreen* shown)
    : out_(out), shown_(shown) {}

void TerminalFatalPresenter::showFatalError(std::uint16_t status) {
  out_.flush();
  RawTerminal terminal;
  WindowBeneath beneath;
  if (shown_ != nullptr) {
    const auto [width, height] = terminal.size();
    int row = terminal.cursorRow();
    // Output longer than the terminal has scrolled it: the cursor is on the
    // last row, whether or not the terminal answered.
    if (row == 0 && static_cast<long>(shown_->rows(width).size()) >= height) row = height;
    beneath = beneathWindow(*shown_, row, width);
  }
  out_ << fatalWindowSequence(status, beneath);
  out_.flush();
  terminal.waitForKey();
  out_ << closeWindowSequence(beneath);
  out_.flush();
}

}  // namespace plattero::restore
