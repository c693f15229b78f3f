// ProgressLine: the percentage a long pass shows on the foot line.
//
// A pass over the cards (a word search, marking by word, the file
// debugger) starts the line with the number of steps it expects and takes
// one step per card. The figure is written into the screen only when it
// changes, and the screen reaches the terminal under the key reader's 40 ms
// rule (Console::flushIfDue), so the line costs a pass next to nothing and
// never one terminal write per card. The line works through the shell's
// MessageLine; both it and the Console must outlive it. One object per pass.
#pragma once

#include <cstdint>
#include <string>

namespace plattero::toolkit {
class Console;
}

namespace plattero::shell {

class MessageLine;

class ProgressLine {
 public:
  // `offersEscape`: the line offers "[ESC] beendet"; false for a pass that
  // does not look at the keyboard, where Escape would do nothing.
  ProgressLine(MessageLine& line, toolkit::Console& console, bool offersEscape = true)
      : line_(line), console_(console), offersEscape_(offersEscape) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A new pass: no step taken yet, `total` steps expected (the cards of the
  // card file). Nothing is drawn until the first step.
  void start(std::uint32_t total);
  // Changes the number of steps expected; the steps taken stay.
  void setTotal(std::uint32_t total) { total_ = total; }
  // One step: the foot line shows "Bitte warten...  (" with the percentage
  // right-aligned in 3 characters and "%)", then "   [ESC] beendet" when
  // the line offers Escape. Returns true
  // when the screen was presented just now (at most every 40 ms): the
  // moment for a pass to look at keys typed meanwhile.
  bool step();

  std::uint32_t steps() const { return steps_; }
  std::uint32_t total() const { return total_; }
  // The figure for the steps taken: steps x 100 / total, whole numbers,
  // never above 100; a pass with nothing to do (total 0) is complete.
  int percent() const;

  // The foot-line text for a figure, with or without the Escape offer.
  static std::string text(int percent, bool offersEscape = true);

 private:
  MessageLine& line_;
  toolkit::Console& console_;
  std::uint32_t steps_ = 0;  // n: steps taken in this pass
  std::uint32_t total_ = 0;  // N: steps expected
  int shown_ = -1;           // the figure on the foot line; -1: none yet
  bool offersEscape_;        // "[ESC] beendet" follows the figure
};

}  // namespace plattero::shell
