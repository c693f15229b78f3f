/*
 * Draws overlapping windows into one in-memory screen and turns the back end's input into keys and
 * mouse events for the program. Opening a window stacks the cells and state it covers, and closing
 * puts them back, so windows must close in reverse order. Text calls take 1-based positions inside
 * the current output window and change only the screen; flush() sends the result to the back end.
 * The blocking and the polling reader both flush before they look for input, and share the click
 * state, the idle timer and the termination path.
 */
#include "toolkit/console.h"

#include <algorithm>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/program_exit.h"

namespace plattero::toolkit {
namespace {

constexpr int kIdleMillis = 60'000;     // screen saver after a minute without input
constexpr int kFlushEveryMillis = 40;   // long passes flush at most this often
constexpr int kWaitSliceMillis = 100;   // one pass of the key reader's wait
constexpr std::uint8_t kShadowAttr = 8; // dark grey on black

struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
constexpr FrameChars kSingle{218, 191, 192, 217, 196, 179};
constexpr FrameChars kDouble{201, 187, 200, 188, 205, 186};

// A rectangle wholly outside the screen comes back with its end before its start, so loops over it
// run zero times.
Rect clipToScreen(Rect r) {
  r.col1 = std::max(r.col1, 1);
  r.row1 = std::max(r.row1, 1);
  r.col2 = std::min(r.col2, kColumns);
  r.row2 = std::min(r.row2, kRows);
  return r;
}

}  // namespace

Console::Console(Backend& backend, platform::Platform& platform)
    : backend_(backend), platform_(platform) {
  lastInputMillis_ = platform_.monotonicMillis();
  lastFlushMillis_ = lastInputMillis_;
}

void Console::openWindow(const WindowSpec& layout) {
  ++windowChanges_;
  SavedWindow saved;
  saved.layout = layout;
  Rect area = layout.outer;
  if (layout.shadow) {
    area.col2 += 2;
    area.row2 += 1;
  }
  // The shadow belongs to the saved area, or closing would leave it behind. An outer area of
  // columns 10 to 40 and rows 5 to 15 is saved as 10 to 42 and 5 to 16; one ending at column 80 is
  // cut back from 82 to 80.
  saved.saved = clipToScreen(area);
  for (int r = saved.saved.row1; r <= saved.saved.row2; ++r)
    for (int c = saved.saved.col1; c <= saved.saved.col2; ++c) saved.cells.push_back(screen_.at(c, r));
  saved.output = output_;
  saved.textAttr = textAttr_;
  saved.cursorCol = screen_.cursorCol();
  saved.cursorRow = screen_.cursorRow();
  saved.cursorVisible = screen_.cursorVisible();

  const Rect& o = layout.outer;
  Rect interior = o;
  if (layout.frame != Frame::None) {
    const FrameChars& f = layout.frame == Frame::Double ? kDouble : kSingle;
    screen_.put(o.col1, o.row1, Cell{f.topLeft, layout.attr});
    screen_.put(o.col2, o.row1, Cell{f.topRight, layout.attr});
    screen_.put(o.col1, o.row2, Cell{f.bottomLeft, layout.attr});
    screen_.put(o.col2, o.row2, Cell{f.bottomRight, layout.attr});
    screen_.fill(o.col1 + 1, o.row1, o.col2 - 1, o.row1, Cell{f.horizontal, layout.attr});
    screen_.fill(o.col1 + 1, o.row2, o.col2 - 1, o.row2, Cell{f.horizontal, layout.attr});
    screen_.fill(o.col1, o.row1 + 1, o.col1, o.row2 - 1, Cell{f.vertical, layout.attr});
    screen_.fill(o.col2, o.row1 + 1, o.col2, o.row2 - 1, Cell{f.vertical, layout.attr});
    if (!layout.title.empty()) {
      const int inner = o.width() - 2;
      // A title wider than the space between the corners is cut. With 20 inner columns a title of
      // 5 starts 7 columns behind the corner, the odd column staying on the right.
      std::string title = layout.title.substr(0, static_cast<std::size_t>(std::max(inner, 0)));
      const int start = o.col1 + 1 + (inner - static_cast<int>(title.size())) / 2;
      screen_.write(start, o.row1, title, layout.attr);
    }
    interior = Rect{o.col1 + 1, o.row1 + 1, o.col2 - 1, o.row2 - 1};
  }
  if (layout.clear) screen_.fill(interior.col1, interior.row1, interior.col2, interior.row2, Cell{' ', layout.attr});
  if (layout.shadow) {
    // Shadow: the cells right of and below the window keep their character
    // and turn dark grey on black.
    auto shade = [this](int c, int r) {
      Cell cell = screen_.at(c, r);
      screen_.put(c, r, Cell{cell.ch, kShadowAttr});
    };
    for (int r = o.row1 + 1; r <= o.row2 + 1; ++r) {
      shade(o.col2 + 1, r);
      shade(o.col2 + 2, r);
    }
    // Starts two columns in, so the shadow looks shifted; the corner below the right-hand shadow
    // was already shaded by the loop above.
    for (int c = o.col1 + 2; c <= o.col2; ++c) shade(c, o.row2 + 1);
  }
  windows_.push_back(std::move(saved));
  output_ = interior;
  textAttr_ = layout.attr;
}

// Puts the cells back in the row-by-row order in which openWindow() saved them. Also undoes any
// setOutputWindow() made while the window was open. Without an open window nothing happens.
void Console::closeWindow() {
  if (windows_.empty()) return;
  ++windowChanges_;
  SavedWindow w = std::move(windows_.back());
  windows_.pop_back();
  std::size_t i = 0;
  for (int r = w.saved.row1; r <= w.saved.row2; ++r)
    for (int c = w.saved.col1; c <= w.saved.col2; ++c) screen_.put(c, r, w.cells[i++]);
  output_ = w.output;
  textAttr_ = w.textAttr;
  screen_.setCursor(w.cursorCol, w.cursorRow);
  screen_.setCursorVisible(w.cursorVisible);
}

void Console::setOutputWindow(const Rect& rect) { output_ = clipToScreen(rect); }

// Clips to the output window without wrapping. Characters left of it are dropped but still take up
// their column: with the window starting at column 10 and col -1, the first two are lost and the
// third lands in column 10.
void Console::writeAt(int col, int row, std::string_view text, std::uint8_t attr) {
  const int absRow = output_.row1 + row - 1;
  if (absRow < output_.row1 || absRow > output_.row2) return;
  int absCol = output_.col1 + col - 1;
  for (unsigned char c : text) {
    if (absCol > output_.col2) break;
    if (absCol >= output_.col1) screen_.put(absCol, absRow, Cell{c, attr});
    ++absCol;
  }
}

void Console::fillAt(int col1, int row1, int col2, int row2, Cell cell) {
  Rect r{output_.col1 + col1 - 1, output_.row1 + row1 - 1, output_.col1 + col2 - 1,
         output_.row1 + row2 - 1};
  r.col1 = std::max(r.col1, output_.col1);
  r.row1 = std::max(r.row1, output_.row1);
  r.col2 = std::min(r.col2, output_.col2);
  r.row2 = std::min(r.row2, output_.row2);
  screen_.fill(r.col1, r.row1, r.col2, r.row2, cell);
}

void Console::clearOutput() {
  screen_.fill(output_.col1, output_.row1, output_.col2, output_.row2, Cell{' ', textAttr_});
}

void Console::gotoXY(int col, int row) {
  screen_.setCursor(output_.col1 + col - 1, output_.row1 + row - 1);
}

void Console::runScreenSaver() {
  // The saver waits for a key through readKey itself; it must not start
  // itself again from inside that wait.
  struct Running {
    // The destructor clears the flag even when a termination signal leaves the saver as an
    // exception.
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running{saverRunning_};
  hooks_.screenSaver();
  // Without this the idle time would still be over and the next timeout could start the saver
  // again.
  touchIdleTimer();
}

void Console::touchIdleTimer() { lastInputMillis_ = platform_.monotonicMillis(); }

void Console::flush() {
  backend_.present(screen_);
  lastFlushMillis_ = platform_.monotonicMillis();
}

bool Console::flushIfDue() {
  if (platform_.monotonicMillis() - lastFlushMillis_ < kFlushEveryMillis) return false;
  if (hooks_.tick) hooks_.tick();  // the clock corner goes on during long passes
  flush();
  return true;
}

// A second press in the same row and in time counts as 2, whatever its column; a late one or one
// in another row becomes a new first press. Three quick presses give 1, 2, 1.
void Console::countClicks(MouseEvent& event) {
  if (!event.isLeftPress()) return;
  const std::uint64_t now = platform_.monotonicMillis();
  event.clicks = 1;
  if (clickPending_ && event.row == lastClickRow_ && now - lastClickMillis_ <= kDoubleClickMillis) {
    event.clicks = 2;
    clickPending_ = false;  // a third press starts again
    return;
  }
  clickPending_ = true;
  lastClickMillis_ = now;
  lastClickRow_ = event.row;
  lastClickCol_ = event.col;
  lastClickWindowChanges_ = windowChanges_;
}

// True for the second press of a double click whose first press led to a window opening or
// closing: it would otherwise hit whatever now lies under the pointer. Must run before
// countClicks(), which overwrites the remembered press.
bool Console::spentPress(const MouseEvent& event) {
  if (!event.isLeftPress() || !clickPending_ || windowChanges_ == lastClickWindowChanges_)
    return false;
  if (event.row != lastClickRow_ || std::abs(event.col - lastClickCol_) > 1 ||
      platform_.monotonicMillis() - lastClickMillis_ > kDoubleClickMillis)
    return false;
  clickPending_ = false;
  return true;
}

UserEvent Console::mouseInput(const MouseEvent& event) {
  UserEvent input;
  input.mouse = event;
  countClicks(*input.mouse);
  // The event then carries both key and mouse, so callers that only read keys see a right click as
  // Escape.
  if (event.press && event.button == MouseButton::Right) input.key = keys::kEscape;
  lastKeyShifted_ = false;
  return input;
}

UserEvent Console::readEvent() {
  for (;;) {
    if (hooks_.tick) hooks_.tick();
    flush();
    // The short wait brings the loop round about ten times a second, which keeps the tick hook
    // running and the idle time checked.
    InputEvent ev = backend_.waitInput(kWaitSliceMillis);
    if (ev.kind == InputEvent::Kind::Terminate) {
      if (hooks_.terminate) hooks_.terminate();
      throw platform::ProgramExit{0, "termination signal"};
    }
    if (ev.kind == InputEvent::Kind::Timeout) {
      if (hooks_.autoScreenSaver && hooks_.autoScreenSaver() && hooks_.screenSaver &&
          !saverRunning_ && platform_.monotonicMillis() - lastInputMillis_ >= kIdleMillis)
        runScreenSaver();
      continue;
    }
    touchIdleTimer();
    if (ev.kind == InputEvent::Kind::Mouse) {
      if (spentPress(ev.mouse)) continue;
      return mouseInput(ev.mouse);
    }
    // A key between two presses keeps them from forming a double click.
    clickPending_ = false;
    if (hooks_.keyClick) hooks_.keyClick();
    const Key key = ev.key;
    lastKeyShifted_ = ev.shift;
    // While the saver runs, the key falls through to it as an ordinary key.
    if (key == keys::kCtrlX && !saverRunning_) {
      if (hooks_.screenSaver) runScreenSaver();
      continue;
    }
    if (key == keys::kCtrlF6) {
      if (hooks_.calendar && !(hooks_.calendarBlocked && hooks_.calendarBlocked())) hooks_.calendar();
      continue;
    }
    if (key == keys::kCtrlA && inInputField_ && hooks_.charTable) {
      // The chosen character is returned as if typed; leaving the table without a choice goes back
      // to waiting.
      if (auto chosen = hooks_.charTable()) return UserEvent{Key::ch(*chosen), std::nullopt};
      continue;
    }
    return UserEvent{key, std::nullopt};
  }
}

Key Console::readKey() {
  for (;;) {
    const UserEvent input = readEvent();
    if (input.key) return *input.key;
  }
}

void Console::waitAnyKeyOrClick() {
  for (;;) {
    const UserEvent input = readEvent();
    if (input.key || (input.mouse && input.mouse->press && !input.mouse->isWheel())) return;
  }
}

// Never blocks and runs neither the tick and key-click hooks nor the special keys of readEvent(),
// which arrive here as plain keys.
std::optional<UserEvent> Console::pollEvent() {
  flush();
  InputEvent ev = backend_.waitInput(0);
  if (ev.kind == InputEvent::Kind::Terminate) {
    if (hooks_.terminate) hooks_.terminate();
    throw platform::ProgramExit{0, "termination signal"};
  }
  if (ev.kind == InputEvent::Kind::Mouse) {
    touchIdleTimer();
    // Goes at most one call deep, since spentPress() has just cleared the pending click.
    if (spentPress(ev.mouse)) return pollEvent();
    return mouseInput(ev.mouse);
  }
  if (ev.kind != InputEvent::Kind::Key) return std::nullopt;
  touchIdleTimer();
  clickPending_ = false;
  lastKeyShifted_ = ev.shift;
  return UserEvent{ev.key, std::nullopt};
}

// Mouse events without a key that lie before the next key are lost.
std::optional<Key> Console::pollKey() {
  while (const std::optional<UserEvent> input = pollEvent())
    if (input->key) return input->key;
  return std::nullopt;
}

void Console::discardTypeAhead() {
  while (pollEvent()) {
  }
}

}  // namespace plattero::toolkit
