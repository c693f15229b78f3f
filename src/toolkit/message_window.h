// MessageWindow and ChoiceBar: the base of the program's standard dialogs.
//
// A MessageWindow holds up to 24 text lines of up to 78 characters. The
// lines shown are the non-empty ones from line 0 on, up to the first empty
// one; each is centred in a window as wide as the longest line plus a blank
// on either side, and the window is centred on the screen. It can show its
// lines and stay open (an info window), show them with " OK " and wait for a
// key (a message box), or ask a choice below the lines (a yes/no prompt).
// A ChoiceBar asks the same kind of choice on one screen row (the search
// choice on row 25). Choices are given as one text in which every choice
// word is followed by "/", as in "Ja/Nein/"; answers count from 1, and
// Escape answers 0. A click on an answer (or on " OK ") answers with it; a
// click anywhere else does nothing. The shell owns one object per dialog for the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"

namespace plattero::toolkit {

inline constexpr int kMessageLines = 24;      // lines a message window holds
inline constexpr int kMessageLineWidth = 78;  // characters per line

// Frame, shadow and colours of a dialog window.
struct DialogStyle {
  Frame frame = Frame::Double;
  bool shadow = true;
  std::uint8_t attr = makeAttr(15, 3);           // frame and text
  std::uint8_t highlightAttr = makeAttr(3, 15);  // the chosen answer and " OK "
};

// The words of a choice text: every word is followed by "/"; a last word
// without "/" counts too, empty words are skipped.
std::vector<std::string> parseChoices(std::string_view choices);

class MessageWindow {
 public:
  explicit MessageWindow(Console& console);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  DialogStyle& style() { return style_; }

  // Sets line `number` (0 to 23, others ignored); setting line 0 clears all
  // lines first. The text is cut to 78 characters.
  void setLine(int number, std::string_view text);
  const std::string& line(int number) const { return lines_.at(static_cast<std::size_t>(number)); }
  // The number of lines shown: the non-empty lines from line 0 on.
  int shownLineCount() const;

  // Opens the window (closing it first when it is open). A non-empty text
  // replaces all lines by that one text; an empty text shows the lines set
  // before. The text cursor is hidden while the window is open.
  void show(std::string_view text = {});
  // Removes the window and restores the screen beneath; nothing when closed.
  void close();
  bool isOpen() const { return open_; }
  // The outer rectangle of the open (or last) window, shadow excluded.
  const Rect& rect() const { return rect_; }

  // show(text), then " OK " in the middle of the bottom frame line; waits
  // for one key, waits 250 ms, throws away keys typed meanwhile, closes.
  void showWithOk(std::string_view text = {});

  // The answers of ask(), in the choice format ("Ja/Nein/").
  void setChoices(std::string_view choices) { choices_ = parseChoices(choices); }
  // Shows the lines (a non-empty question replaces them, as for show) with
  // the choice below them; arrow keys move the highlight (with wrap-around),
  // Enter takes the highlighted answer, the first letter of an answer takes
  // it (letter case ignored). Returns the answer counted from 1, or 0 for
  // Escape. Closes the window before it returns.
  int ask(std::string_view question = {});

 private:
  void open(bool withChoices);
  void drawChoices(int highlighted);
  int choiceColumn() const;  // absolute column of the first answer

  Console& console_;
  DialogStyle style_;
  std::array<std::string, kMessageLines> lines_{};
  std::vector<std::string> choices_;
  bool open_ = false;
  int depth_ = 0;     // console window depth with this window open
  Rect rect_;
  int choiceRow_ = 0;  // absolute row of the choice line
};

class ChoiceBar {
 public:
  explicit ChoiceBar(Console& console) : console_(console) {}

  // The answers, in the choice format ("Weitersuchen/Abbrechen/").
  void setChoices(std::string_view choices) { choices_ = parseChoices(choices); }
  void setRow(int row) { row_ = row; }
  // Colours of the row and of the highlighted answer.
  void setColours(std::uint8_t attr, std::uint8_t highlightAttr) {
    attr_ = attr;
    highlightAttr_ = highlightAttr;
  }

  // Shows the answers centred on the row and lets the user choose as in
  // MessageWindow::ask; the row is restored afterwards. Returns the answer
  // counted from 1, or 0 for Escape.
  int ask();

 private:
  void draw(int highlighted);
  int column() const;  // absolute column of the first answer

  Console& console_;
  std::vector<std::string> choices_;
  int row_ = kRows;
  std::uint8_t attr_ = makeAttr(0, 7);
  std::uint8_t highlightAttr_ = makeAttr(15, 4);
};

}  // namespace plattero::toolkit
