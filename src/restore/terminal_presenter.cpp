#include "restore/terminal_presenter.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "platform/cp437.h"

namespace plattero::restore {

namespace {

std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string cp(std::string_view cp437) { return platform::cp437ToUtf8(cp437); }

// Waits for one key from the terminal in raw mode and restores its mode.
void waitForKey() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const bool own = fd >= 0;
  if (!own) {
    if (!::isatty(STDIN_FILENO)) return;  // nobody can press a key
    fd = STDIN_FILENO;
  }
  termios saved {};
  const bool haveMode = ::tcgetattr(fd, &saved) == 0;
  if (haveMode) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSAFLUSH, &raw);
  }
  char buffer[32];
  while (::read(fd, buffer, sizeof buffer) < 0 && errno == EINTR) {
  }
  if (haveMode) ::tcsetattr(fd, TCSAFLUSH, &saved);
  if (own) ::close(fd);
}

}  // namespace

std::string fatalWindowSequence(std::uint16_t status) {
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
  // Shadow: two columns right of the window and one row below it.
  s += "\x1b[0;90;40m";
  for (int row = 14; row <= 16; ++row) s += at(37, row) + "  ";
  s += at(7, 17) + std::string(32, ' ');
  s += "\x1b[0m\x1b" "8";
  return s;
}

TerminalFatalPresenter::TerminalFatalPresenter(std::ostream& out) : out_(out) {}

void TerminalFatalPresenter::showFatalError(std::uint16_t status) {
  out_ << fatalWindowSequence(status);
  out_.flush();
  waitForKey();
}

}  // namespace plattero::restore
