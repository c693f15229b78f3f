// The terminal back end on a pseudo terminal: what it sends, what it reads,
// and that it gives the terminal back.
#include "terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "terminal/cursor_shape_query.h"
#include "toolkit/screen.h"

namespace plattero::terminal {
namespace {

using toolkit::makeAttr;
using toolkit::Screen;

// A pseudo terminal whose output side is read by a thread into a string.
class Pty {
 public:
  explicit Pty(int columns = 100, int rows = 30) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &original_);
  }
  ~Pty() {
    stopReader();
    ::close(master_);
    ::close(slave_);
  }
  void startReader() {
    running_ = true;
    reader_ = std::thread([this] {
      char buf[8192];
      while (running_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<std::size_t>(n));
        if (!question_.empty() && output_.find(question_) != std::string::npos) {
          question_.clear();
          type(answer_);
        }
      }
    });
  }
  // The terminal answers `answer` (typed back at once) when the program
  // has sent `question`. Requires: called before startReader().
  void answer(std::string question, std::string answer) {
    question_ = std::move(question);
    answer_ = std::move(answer);
  }
  void stopReader() {
    running_ = false;
    if (reader_.joinable()) reader_.join();
  }
  // Everything written since the last call, once the output has been quiet
  // for a while (the kernel hands pty output on asynchronously).
  std::string take() {
    std::string last;
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      std::lock_guard<std::mutex> lock(mutex_);
      quiet = output_.size() == last.size() ? quiet + 1 : 0;
      last = output_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(output_);
    return out;
  }
  void type(std::string_view bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }
  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  TerminalOptions options(const char* term = "xterm-256color") const {
    TerminalOptions o;
    o.inFd = slave_;
    o.outFd = slave_;
    o.term = term;
    o.installSignalHandlers = false;
    o.cursorShapeWaitMs = 0;  // nobody answers here (see the tests of the question)
    return o;
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const termios& original() const { return original_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  std::atomic<bool> running_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  std::string question_;  // answered once with answer_ (see answer())
  std::string answer_;
};

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

TEST(TerminalBackendTest, SessionEntersRawModeAndRestoresEverything) {
  Pty pty;
  pty.startReader();
  std::string restore;
  {
    TerminalSession session(pty.options());
    restore = session.restoreSequence();
    termios raw{};
    ::tcgetattr(pty.slave(), &raw);
    EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    const std::string start = pty.take();
    for (const char* part : {"\x1b[?1049h", "\x1b[?25l", "\x1b[?7l", "\x1b[?1000h", "\x1b[?1006h",
                             "\x1b[?2004h", "\x1b[?1036h"})
      EXPECT_TRUE(contains(start, part)) << part;
    // Button events only: an idle program gets no traffic from the pointer.
    EXPECT_FALSE(contains(start, "\x1b[?1003h"));
    EXPECT_THROW(TerminalSession second(pty.options()), std::logic_error);
  }
  const std::string end = pty.take();
  EXPECT_EQ(end, restore);
  for (const char* part : {"\x1b[?1049l", "\x1b[?25h", "\x1b[?7h", "\x1b[0m", "\x1b[?1000l",
                           "\x1b[?1006l", "\x1b[?2004l"})
    EXPECT_TRUE(contains(restore, part)) << part;
  // The cursor shape was never changed: it is left alone.
  EXPECT_FALSE(contains(restore, " q")) << restore;
  // The alternate screen is left last, after the attributes are reset.
  EXPECT_EQ(restore.rfind("\x1b[?1049l"), restore.size() - 8);
  termios after{};
  ::tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, pty.original().c_lflag);
  EXPECT_EQ(after.c_iflag, pty.original().c_iflag);
  EXPECT_EQ(after.c_oflag, pty.original().c_oflag);
}

TEST(TerminalBackendTest, LinuxConsoleAndNoMouseVariants) {
  Pty pty;
  TerminalOptions linux = pty.options("linux");
  TerminalSession s(linux);
  const std::string r = s.restoreSequence();
  EXPECT_FALSE(contains(r, "\x1b[?1000l"));  // no mouse on the console
  EXPECT_FALSE(contains(r, "\x1b[?0c"));     // the cursor shape was not changed
  EXPECT_TRUE(contains(r, "\x1b[2J"));       // no alternate screen: cleared
  s.noteCursorShapeChanged();
  EXPECT_TRUE(contains(s.restoreSequence(), "\x1b[?0c"));  // its own cursor reset
  EXPECT_FALSE(linux.wantsMouse());
  TerminalOptions noMouse = pty.options();
  noMouse.noMouse = true;
  EXPECT_FALSE(noMouse.wantsMouse());
  EXPECT_FALSE(pty.options("dumb").wantsMouse());
}

// Only a shape the program set is reset, and then with the terminal's own
// reset: xterm's entry says "Se" = steady block, where CSI 0 SP q would
// leave a blinking cursor behind.
TEST(TerminalBackendTest, CursorShapeIsResetOnlyWhenChangedAndAsTheEntrySays) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("plattero-ti-" + std::to_string(::getpid()));
  fs::create_directories(dir / "p");
  {
    // A compiled entry (tic -x) with Se=\E[2 q.
    const unsigned char entry[] = {
        0x1a, 0x01, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x6c, 0x61,
        0x74, 0x74, 0x65, 0x72, 0x6f, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x7c, 0x74, 0x65, 0x73, 0x74,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x1c, 0x00, 0x01, 0x01, 0x00,
        0x00, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00, 0x06, 0x00, 0x09, 0x00, 0x1b, 0x5b, 0x32, 0x20,
        0x71, 0x00, 0x1b, 0x5b, 0x25, 0x70, 0x31, 0x25, 0x64, 0x20, 0x71, 0x00, 0x41, 0x58, 0x00,
        0x58, 0x54, 0x00, 0x53, 0x65, 0x00, 0x53, 0x73, 0x00};
    std::ofstream(dir / "p" / "plattero-test", std::ios::binary)
        .write(reinterpret_cast<const char*>(entry), sizeof entry);
  }
  struct Case {
    const char* term;
    bool showCursor;
    const char* reset;  // expected at the start of the restore sequence, "" for none
  };
  const Case cases[] = {
      {"plattero-test", false, ""},
      {"plattero-test", true, "\x1b[2 q"},
      {"kein-eintrag", true, "\x1b[0 q"},  // no entry: the default shape
      {"rxvt-unicode-256color", true, "\x1b[2 q"},  // no "Se": its steady block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.showCursor ? " with cursor" : ""));
    Pty pty;
    pty.startReader();
    TerminalOptions o = pty.options(c.term);
    o.terminfoFolders = {dir.string()};
    std::string end;
    {
      TerminalSession session(o);
      TerminalBackend backend(session);
      Screen screen;
      screen.setCursor(3, 3);
      screen.setCursorVisible(c.showCursor);
      screen.setCursorShape(toolkit::CursorShape::Block);
      backend.present(screen);
      pty.take();
    }
    end = pty.take();
    if (*c.reset == 0) {
      EXPECT_FALSE(contains(end, " q")) << end;
    } else {
      EXPECT_EQ(end.rfind(c.reset, 0), 0u) << end;
      EXPECT_EQ(end.find(" q", 4), std::string::npos) << end;  // that one only
    }
  }
  fs::remove_all(dir);
}

TEST(TerminalBackendTest, SendsOnlyChangedCells) {
  Pty pty;
  pty.startReader();
  TerminalSession session(pty.options());
  TerminalBackend backend(session);
  pty.take();

  Screen screen;
  screen.setCursorVisible(false);
  screen.write(1, 1, "Hallo", makeAttr(15, 1));
  backend.present(screen);
  const std::string first = pty.take();
  EXPECT_TRUE(contains(first, "\x1b[2J"));  // the first frame is complete
  EXPECT_TRUE(contains(first, "Hallo"));
  EXPECT_GT(first.size(), 2000u);

  screen.write(10, 5, "abc", makeAttr(15, 1));
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[5;10H\x1b[97;44mabc");

  // Nothing changed: nothing is sent. A cell written with its old value
  // is not resent either.
  backend.present(screen);
  screen.write(10, 5, "x", makeAttr(15, 1));
  screen.write(10, 5, "a", makeAttr(15, 1));
  backend.present(screen);
  EXPECT_EQ(pty.take(), "");

  // Same row: a column jump; a short gap in the same colour is rewritten
  // instead of jumped over.
  screen.write(20, 5, "ABC", makeAttr(15, 1));
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[20GABC");
  screen.write(20, 5, "1", makeAttr(15, 1));
  screen.write(22, 5, "2", makeAttr(15, 1));
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[20G1B2");

  // The cursor: moved and shown only when visible, with its shape.
  screen.setCursorVisible(true);
  screen.setCursor(3, 7);
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[7;3H\x1b[4 q\x1b[?25h");
  screen.setCursorShape(toolkit::CursorShape::Block);
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[2 q");
  EXPECT_GT(backend.bytesWritten(), first.size());
}

struct Rendering {
  const char* term;
  bool noColor = false;
  bool trueColor = false;
};

// The SGR sequence the first cell of a frame gets for `attr`.
std::string firstSgr(const Rendering& r, std::uint8_t attr, std::uint8_t ch = 'x') {
  Pty pty;
  pty.startReader();
  TerminalOptions options = pty.options(r.term);
  options.noColor = r.noColor;
  options.trueColor = r.trueColor;
  TerminalSession session(options);
  TerminalBackend backend(session);
  Screen screen;
  screen.setCursorVisible(false);
  screen.fill(1, 1, 80, 25, toolkit::Cell{ch, attr});
  pty.take();
  backend.present(screen);
  const std::string out = pty.take();
  const std::size_t at = out.find("\x1b[1H");
  if (at == std::string::npos) return "(no home) " + out.substr(0, 40);
  const std::size_t end = out.find('m', at);
  return out.substr(at + 4, end - at - 3);
}

TEST(TerminalBackendTest, ColoursInEveryRendering) {
  const Rendering colour{"xterm-256color"};
  const Rendering truecolour{"xterm-256color", false, true};
  const Rendering mono{"xterm-256color", true};
  const Rendering linux{"linux"};
  struct {
    const Rendering* options;
    std::uint8_t attr;
    const char* sgr;
  } table[] = {
      {&colour, makeAttr(7, 0), "\x1b[0;37;40m"},
      {&colour, makeAttr(14, 1), "\x1b[0;93;44m"},   // yellow on blue
      {&colour, makeAttr(4, 6), "\x1b[0;31;43m"},    // red on brown
      {&colour, makeAttr(0, 12), "\x1b[0;30;101m"},  // bright background
      {&colour, makeAttr(9, 15), "\x1b[0;94;107m"},
      {&truecolour, makeAttr(14, 1), "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {&truecolour, makeAttr(6, 8), "\x1b[38;2;170;85;0;48;2;85;85;85m"},
      {&mono, makeAttr(7, 0), "\x1b[0m"},
      {&mono, makeAttr(15, 0), "\x1b[0;1m"},
      {&mono, makeAttr(0, 7), "\x1b[0;7m"},
      {&mono, makeAttr(15, 1), "\x1b[0;1m"},   // white on blue: bold, not reverse
      {&mono, makeAttr(1, 3), "\x1b[0;7;4m"},  // blue on cyan: reverse, underlined
      {&mono, makeAttr(4, 7), "\x1b[0;7;4m"},  // a hot key on the menu bar stands out
      {&mono, makeAttr(8, 7), "\x1b[0;1;7m"},  // dark grey on light grey: no colour to mark
      {&linux, makeAttr(15, 9), "\x1b[0;1;5;37;44m"},  // console: bright bg by blink
      {&linux, makeAttr(2, 0), "\x1b[0;32;40m"},
  };
  for (const auto& row : table)
    EXPECT_EQ(firstSgr(*row.options, row.attr), row.sgr) << "attr " << int(row.attr) << " term "
                                                         << row.options->term;
  Pty pty;
  EXPECT_TRUE(pty.options("vt220").isMonochrome());
  EXPECT_TRUE(pty.options("dumb").isMonochrome());
  EXPECT_FALSE(pty.options("screen-256color").isMonochrome());
}

TEST(TerminalBackendTest, MonochromeSendsNothingForLookAlikeAttributes) {
  Pty pty;
  pty.startReader();
  TerminalOptions mono = pty.options();
  mono.noColor = true;
  TerminalSession session(mono);
  TerminalBackend backend(session);
  EXPECT_TRUE(backend.isMonochrome());
  Screen screen;
  screen.setCursorVisible(false);
  backend.present(screen);
  pty.take();
  screen.write(1, 2, "a", makeAttr(7, 0));
  screen.write(2, 2, "b", makeAttr(7, 1));  // light grey on blue looks like 7 on 0
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[2Hab");
}

TEST(TerminalBackendTest, CodePage437GoesOutAsUtf8) {
  Pty pty;
  pty.startReader();
  TerminalSession session(pty.options());
  TerminalBackend backend(session);
  Screen screen;
  screen.setCursorVisible(false);
  backend.present(screen);
  pty.take();
  screen.write(1, 3, "\xc9\xcd\xbb K\x84se \x03", 7);
  screen.put(79, 3, toolkit::Cell{0, 7});
  backend.present(screen);
  EXPECT_EQ(pty.take(), "\x1b[3H\u2554\u2550\u2557 K\u00e4se \u2665\x1b[79G ");  // 0 shows blank
}

// A terminal in an 8-bit set gets that set's characters where it has the
// glyph, ASCII look-alikes or "?" elsewhere, and never a byte from 0x80 to
// 0x9F (an 8-bit terminal takes them as control codes: the UTF-8 of "═"
// ends in 0x90, DCS); what it sends back is read in the same set.
TEST(TerminalBackendTest, CodePage437GoesOutInTheCharacterSetOfTheLocale) {
  using platform::TerminalCharset;
  struct Case {
    TerminalCharset charset;
    const char* line;     // "╔═╗ Käse ♥ ½Üß" as sent
    const char* notice;   // the word with the umlaut of the small-terminal notice
  };
  const Case cases[] = {
      {TerminalCharset::Latin1, "+-+ K\xE4se ? \xBD\xDC\xDF", "vergr\xF6\xDF" "ern"},
      {TerminalCharset::Latin9, "+-+ K\xE4se ? ?\xDC\xDF", "vergr\xF6\xDF" "ern"},
      {TerminalCharset::Ascii, "+-+ K?se ? ???", "vergr??ern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    Pty pty;
    pty.startReader();
    TerminalOptions o = pty.options();
    o.charset = c.charset;
    TerminalSession session(o);
    TerminalBackend backend(session);
    Screen screen;
    screen.setCursorVisible(false);
    backend.present(screen);
    pty.take();
    screen.write(1, 3, "\xc9\xcd\xbb K\x84se \x03 \xAB\x9A\xE1", 7);
    backend.present(screen);
    EXPECT_EQ(pty.take(), std::string("\x1b[3H") + c.line);

    // Every character of code page 437 on the screen: no control byte.
    for (int b = 0; b < 256; ++b)
      screen.put(b % 64 + 1, b / 64 + 5, toolkit::Cell{static_cast<std::uint8_t>(b), 7});
    backend.present(screen);
    const std::string all = pty.take();
    for (unsigned char byte : all) EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << int(byte);

    pty.type("\xE4\xF8" "a");  // ä, then ø (not in code page 437: refused)
    toolkit::InputEvent e = backend.waitInput(1000);
    ASSERT_EQ(e.kind, toolkit::InputEvent::Kind::Key);
    EXPECT_EQ(e.key, toolkit::Key::ch(c.charset == TerminalCharset::Ascii ? 'a' : 0x84));
    if (c.charset != TerminalCharset::Ascii) {
      e = backend.waitInput(1000);
      ASSERT_EQ(e.kind, toolkit::InputEvent::Kind::Key);
      EXPECT_EQ(e.key, toolkit::Key::ch('a'));
    }
    EXPECT_EQ(pty.take(), c.charset == TerminalCharset::Ascii ? "\a\a" : "\a");

    // The notice on a terminal too small for the screen.
    Pty small(70, 20);
    small.startReader();
    session.restore();
    TerminalOptions so = small.options();
    so.charset = c.charset;
    TerminalSession smallSession(so);
    TerminalBackend smallBackend(smallSession);
    smallBackend.present(screen);
    const std::string notice = small.take();
    EXPECT_TRUE(contains(notice, c.notice)) << notice;
    for (unsigned char byte : notice) EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << int(byte);
  }
}

TEST(TerminalBackendTest, SmallTerminalShowsANoticeUntilResized) {
  Pty pty(70, 20);
  pty.startReader();
  TerminalOptions o = pty.options();
  o.installSignalHandlers = true;  // SIGWINCH is raised below
  TerminalSession session(o);
  TerminalBackend backend(session);
  Screen screen;
  screen.write(1, 1, "Kartei", 7);
  backend.present(screen);
  const std::string notice = pty.take();
  EXPECT_TRUE(contains(notice, "Bitte das Terminal auf mindestens 80 x 25 Zeichen")) << notice;
  EXPECT_TRUE(contains(notice, "vergrößern"));
  EXPECT_TRUE(contains(notice, "(jetzt 70 x 20).")) << notice;
  EXPECT_FALSE(contains(notice, "Kartei"));

  screen.write(1, 2, "Karte", 7);  // drawn while small: shown after the resize
  backend.present(screen);
  EXPECT_EQ(pty.take(), "");
  // Keys typed while only the notice shows are thrown away.
  pty.type("x\x1b[B\r");
  EXPECT_EQ(backend.waitInput(300).kind, toolkit::InputEvent::Kind::Timeout);
  pty.resize(100, 30);
  std::raise(SIGWINCH);
  // The resize is seen inside the wait and redraws in full.
  EXPECT_EQ(backend.waitInput(0).kind, toolkit::InputEvent::Kind::Timeout);
  const std::string redraw = pty.take();
  EXPECT_TRUE(contains(redraw, "\x1b[2J"));
  EXPECT_TRUE(contains(redraw, "Kartei"));
  EXPECT_TRUE(contains(redraw, "Karte "));
  pty.type("y");
  const toolkit::InputEvent e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, toolkit::InputEvent::Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch('y'));
}

TEST(TerminalBackendTest, ReadsKeysAndResolvesALoneEscape) {
  Pty pty;
  pty.startReader();
  TerminalSession session(pty.options());
  TerminalBackend backend(session);
  using Kind = toolkit::InputEvent::Kind;
  EXPECT_EQ(backend.waitInput(0).kind, Kind::Timeout);
  pty.type("\x1bOP\xc3\xa4");
  toolkit::InputEvent e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::keys::kF1);
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch(0x84));

  pty.type("\x1b");
  e = backend.waitInput(1000);  // after the short ESC wait, not after 1 s
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::keys::kEscape);

  // A character code page 437 lacks is refused with the bell, once for
  // each (typed or pasted).
  pty.take();
  pty.type("\xe2\x82\xac\xe2\x80\x94" "a");  // € —
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch('a'));
  EXPECT_EQ(pty.take(), "\a\a");
  pty.type("\x1b[200~\xc3\xb8-\xe2\x80\x94\x1b[201~");  // ø - — pasted
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch('-'));
  EXPECT_EQ(backend.waitInput(100).kind, Kind::Timeout);
  EXPECT_EQ(pty.take(), "\a\a");

  // Shift with an arrow key comes as the arrow with Shift noted.
  pty.type("\x1b[1;2A\x1b[B");
  e = backend.waitInput(1000);
  EXPECT_EQ(e.key, toolkit::keys::kUp);
  EXPECT_TRUE(e.shift);
  e = backend.waitInput(1000);
  EXPECT_EQ(e.key, toolkit::keys::kDown);
  EXPECT_FALSE(e.shift);
}

// At start the terminal is asked for the user's cursor shape; leaving sets
// exactly the shape it named, where it named one in the form of a shape
// setting, and the terminfo reset otherwise. Keys typed meanwhile arrive;
// the answers, also late ones, never become keys.
TEST(TerminalBackendTest, CursorShapeTheTerminalNamedIsGivenBack) {
  struct Case {
    const char* what;
    const char* answer;  // sent back when the question arrives
    const char* reset;   // the start of the restore sequence
  };
  const Case cases[] = {
      {"blinking bar", "\x1bP1$r5 q\x1b\\\x1b[?62;22c", "\x1b[5 q"},
      {"steady underline, keys typed", "x\x1bP1$r4 q\x1b\\\x1b[A\x1b[?1;2c", "\x1b[4 q"},
      {"no answer but the attributes", "\x1b[?1;2c", "\x1b[0 q"},
      {"not a shape", "\x1bP1$r5;1 q\x1b\\\x1b[?62c", "\x1b[0 q"},
      {"not supported", "\x1bP0$r\x1b\\\x1b[?62c", "\x1b[0 q"},
      {"a shape out of range", "\x1bP1$r9 q\x1b\\\x1b[?62c", "\x1b[0 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty;
    pty.answer(std::string(kCursorShapeQuestion), c.answer);
    pty.startReader();
    TerminalOptions o = pty.options("kein-eintrag");
    o.cursorShapeWaitMs = 2000;
    std::string end;
    std::vector<toolkit::Key> keys;
    {
      TerminalSession session(o);
      TerminalBackend backend(session);
      Screen screen;
      screen.setCursorVisible(true);
      screen.setCursorShape(toolkit::CursorShape::Block);
      backend.present(screen);
      for (toolkit::InputEvent e = backend.waitInput(100); e.kind == toolkit::InputEvent::Kind::Key;
           e = backend.waitInput(100))
        keys.push_back(e.key);
      const std::string start = pty.take();
      EXPECT_TRUE(contains(start, kCursorShapeQuestion));
    }
    end = pty.take();
    EXPECT_EQ(end.rfind(c.reset, 0), 0u) << end;
    if (std::string_view(c.what) == "steady underline, keys typed")
      EXPECT_EQ(keys, (std::vector<toolkit::Key>{toolkit::Key::ch('x'), toolkit::keys::kUp}));
    else
      EXPECT_TRUE(keys.empty());
  }

  // A late answer (after the wait) is dropped by the key decoder; the Linux
  // console is never asked (ESC P sets its palette).
  Pty pty;
  pty.startReader();
  TerminalOptions o = pty.options();
  o.cursorShapeWaitMs = 30;
  {
    TerminalSession session(o);
    TerminalBackend backend(session);
    EXPECT_TRUE(contains(pty.take(), kCursorShapeQuestion));
    pty.type("\x1bP1$r2 q\x1b\\\x1b[?62;22cy");
    const toolkit::InputEvent e = backend.waitInput(1000);
    ASSERT_EQ(e.kind, toolkit::InputEvent::Kind::Key);
    EXPECT_EQ(e.key, toolkit::Key::ch('y'));
    EXPECT_EQ(backend.waitInput(100).kind, toolkit::InputEvent::Kind::Timeout);
  }
  pty.take();
  TerminalOptions linux = pty.options("linux");
  linux.cursorShapeWaitMs = 30;
  {
    TerminalSession session(linux);
  }
  EXPECT_FALSE(contains(pty.take(), "\x1bP"));
}

TEST(TerminalBackendTest, EndingSignalsBecomeTerminate) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    Pty pty;
    TerminalOptions o = pty.options();
    o.installSignalHandlers = true;
    TerminalSession session(o);
    TerminalBackend backend(session);
    std::raise(sig);
    EXPECT_EQ(backend.waitInput(1000).kind, toolkit::InputEvent::Kind::Terminate) << sig;
  }
}

TEST(TerminalBackendTest, ClosedTerminalBecomesTerminate) {
  Pty pty;
  int slaveCopy = ::dup(pty.slave());
  TerminalOptions o = pty.options();
  o.inFd = slaveCopy;
  {
    TerminalSession session(o);
    TerminalBackend backend(session);
    ::close(pty.master());  // hang up
    EXPECT_EQ(backend.waitInput(1000).kind, toolkit::InputEvent::Kind::Terminate);
  }
  ::close(slaveCopy);
}

TEST(TerminalBackendTest, CrashSignalRestoresTheTerminal) {
  for (int sig : {SIGSEGV, SIGFPE}) {
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TerminalOptions o = pty.options();
      o.installSignalHandlers = true;
      TerminalSession session(o);
      std::raise(sig);
      ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    std::string out;
    char buf[4096];
    pollfd p{pty.master(), POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(pty.master(), buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(contains(out, "\x1b[?1049h"));
    EXPECT_TRUE(contains(out, "\x1b[?25h\x1b[?1049l")) << "signal " << sig;
    termios after{};
    ::tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, pty.original().c_lflag) << "signal " << sig;
  }
}

// The two mouse modes: button events where the pointer is (at first), or
// movement too for the relative mode; the switch is sent at once and kept
// for the start after a stop.
TEST(TerminalBackendTest, MouseModesSwitchTheReporting) {
  Pty pty;
  pty.startReader();
  TerminalSession session(pty.options());
  TerminalBackend backend(session);
  pty.take();
  backend.setMouseMode(toolkit::MouseMode::Relative);
  EXPECT_EQ(pty.take(), "\x1b[?1003h");
  EXPECT_TRUE(contains(session.startSequence(), "\x1b[?1000h\x1b[?1003h\x1b[?1006h"));
  backend.setMouseMode(toolkit::MouseMode::Relative);
  backend.setMouseMode(toolkit::MouseMode::Pointer);
  EXPECT_EQ(pty.take(), "\x1b[?1003l");
  EXPECT_FALSE(contains(session.startSequence(), "\x1b[?1003h"));

  // PLATTERO_MOUSE stays in force whatever the program asks for.
  TerminalOptions forced = pty.options();
  forced.mouseMode = toolkit::MouseMode::Relative;
  session.restore();
  pty.take();
  TerminalSession relative(forced);
  TerminalBackend relativeBackend(relative);
  EXPECT_TRUE(contains(pty.take(), "\x1b[?1003h"));
  relativeBackend.setMouseMode(toolkit::MouseMode::Pointer);
  EXPECT_EQ(pty.take(), "");

  // Without a mouse (the Linux console, PLATTERO_NOMOUSE) nothing is sent.
  relative.restore();
  pty.take();
  TerminalSession linux(pty.options("linux"));
  TerminalBackend linuxBackend(linux);
  pty.take();
  linuxBackend.setMouseMode(toolkit::MouseMode::Relative);
  EXPECT_EQ(pty.take(), "");
  EXPECT_FALSE(contains(linux.startSequence(), "\x1b[?100"));
}

// Clicks arrive as mouse events at their cell, keys between them in the
// order typed; a click beyond the 80 x 25 screen is no click on it. In the
// relative mode the same report is the DOS program's Enter.
TEST(TerminalBackendTest, ClicksArriveAsMouseEventsBesideKeys) {
  Pty pty(120, 40);
  pty.startReader();
  TerminalSession session(pty.options());
  TerminalBackend backend(session);
  using Kind = toolkit::InputEvent::Kind;
  pty.type("a\x1b[<0;80;25M\x1b[<0;81;5M\x1b[<2;3;26Mb\x1b[<0;80;25m");
  toolkit::InputEvent e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch('a'));
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Mouse);
  EXPECT_EQ(e.mouse, (toolkit::MouseEvent{toolkit::MouseButton::Left, true, 80, 25}));
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::Key::ch('b'));
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Mouse);
  EXPECT_EQ(e.mouse, (toolkit::MouseEvent{toolkit::MouseButton::Left, false, 80, 25}));

  backend.setMouseMode(toolkit::MouseMode::Relative);
  pty.type("\x1b[<0;10;5M\x1b[<0;10;5m");
  e = backend.waitInput(1000);
  ASSERT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.key, toolkit::keys::kEnter);
  EXPECT_EQ(backend.waitInput(100).kind, Kind::Timeout);
}

// Reports the terminal sent before it saw the switch-off are read and
// thrown away when the terminal is given back, so none reaches the shell.
TEST(TerminalBackendTest, GivingTheTerminalBackDiscardsWhatTheMouseStillSent) {
  Pty pty;
  pty.startReader();
  {
    TerminalSession session(pty.options());
    pty.type("\x1b[<0;34;16M\x1b[<0;34;16m");
  }
  // Read as a shell's line editor reads: byte by byte, no line needed.
  termios raw = pty.original();
  ::cfmakeraw(&raw);
  ::tcsetattr(pty.slave(), TCSANOW, &raw);
  pollfd p{pty.slave(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 100), 0) << "input left for the shell";

  // Without a mouse (the Linux console) what is typed ahead stays.
  {
    TerminalSession session(pty.options("linux"));
    pty.type("ls");
  }
  ::tcsetattr(pty.slave(), TCSANOW, &raw);
  EXPECT_EQ(::poll(&p, 1, 200), 1);
  ::tcsetattr(pty.slave(), TCSANOW, &pty.original());
}

}  // namespace
}  // namespace plattero::terminal
