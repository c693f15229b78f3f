// StandardDialogs: the shared dialog objects every command reports, asks and
// warns through.
//
// One instance of each lives in the StandardDialogs object of the AppContext
// from start-up to shut-down. They are created with the default colours and
// re-coloured by applyColours()/applyShadow() (the profile reader, the
// command-line colour switches and the Setup menu call them). All texts are
// code page 437. Every dialog that waits reads its keys through the Console,
// so the key reader's hooks (screen saver, calendar, signals) stay in force.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/profile_settings.h"
#include "toolkit/file_picker.h"
#include "toolkit/message_window.h"

namespace plattero::toolkit {
class Console;
struct InsertMode;
}  // namespace plattero::toolkit

namespace plattero::shell {

// Lines a message-style window holds, and their length.
inline constexpr int kMaxMessageLines = 24;
inline constexpr int kMaxMessageWidth = 78;

// The foot line: status text and short messages on row 25.
class MessageLine {
 public:
  // What row 25 showed, for putting it back after a temporary text.
  struct Saved {
    std::vector<toolkit::Cell> cells;
    std::string text;
  };

  explicit MessageLine(toolkit::Console& console) : console_(console) {}
  // The cells of row 25 and the text last shown.
  Saved save() const;
  // Puts row 25 and the text back as save() found them.
  void restore(const Saved& saved);
  // Writes the text centred in row 25, padded with blanks; "" clears it.
  void show(std::string_view text);
  // Saves row 25, shows "Mit einer [Taste] bestätigen", waits for one key
  // or a click, restores row 25.
  void confirm();
  // The foot-line colours (0 on 7 on a monochrome display).
  void setColours(ColourPair colours);
  std::uint8_t attr() const { return attr_; }
  // The text last shown (tests and the status line).
  const std::string& text() const { return text_; }
  // The screen column where `part` begins in the text shown, or 0 when
  // the text does not hold it (where a click on the foot line lands).
  int columnOf(std::string_view part) const;

 private:
  toolkit::Console& console_;
  std::uint8_t attr_ = toolkit::makeAttr(0, 7);
  std::string text_;
};

// A framed window of up to 24 lines, centred on the screen, sized to its
// longest line (a toolkit MessageWindow in the dialog colours). Base of
// MessageBox, InfoWindow and YesNoPrompt.
class TextWindow {
 public:
  explicit TextWindow(toolkit::Console& console) : window_(console) {}
  virtual ~TextWindow() = default;
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  // Sets line `number` (from 0), cut to 78 characters; setting line 0 first
  // clears all lines.
  void setLine(int number, std::string_view text) { window_.setLine(number, text); }
  // A non-empty text replaces all lines by that single text; "" shows the
  // lines set before. Draws the window centred (closing it first if open)
  // and hides the cursor.
  void show(std::string_view text = {}) { window_.show(text); }
  // Removes the window and restores the screen beneath; nothing when closed.
  void close() { window_.close(); }
  bool isOpen() const { return window_.isOpen(); }
  // The lines shown: the non-empty lines from the first one on.
  int shownLines() const { return window_.shownLineCount(); }
  const std::string& line(int number) const { return window_.line(number); }

  // Frame and text colours; the highlighted answer and " OK " are shown
  // with foreground and background swapped.
  void setColours(ColourPair colours);
  void setShadow(bool on) { window_.style().shadow = on; }
  std::uint8_t attr() const { return attr_; }

 protected:
  toolkit::MessageWindow window_;
  std::uint8_t attr_ = toolkit::makeAttr(15, 3);  // as given to the window
};

// Message with " OK ".
class MessageBox : public TextWindow {
 public:
  using TextWindow::TextWindow;
  // Shows as show(), then " OK " in the middle of the bottom frame line;
  // waits for one key or a click on " OK ", waits 250 ms, discards keys
  // typed meanwhile, closes.
  void showWithOk(std::string_view text = {}) { window_.showWithOk(text); }
  // Sets the lines, one a line from line 0 on (all others cleared), and
  // shows them as showWithOk().
  void showLinesWithOk(std::initializer_list<std::string> lines);
};

// Lines that stay on screen while work goes on (show ... close).
class InfoWindow : public TextWindow {
 public:
  using TextWindow::TextWindow;
};

// A yes/no question with the choice "Ja/Nein/" below its lines.
class YesNoPrompt : public TextWindow {
 public:
  explicit YesNoPrompt(toolkit::Console& console);
  // A non-empty question replaces all lines; "" asks with the lines set
  // before. Returns 1 for "Ja", 2 for "Nein" (Escape answers 2). Callers
  // treat every result other than 1 as no.
  int ask(std::string_view question = {});
};

// One input field with a prompt, centred.
class InputBox {
 public:
  // `mode` is the program's insert/overwrite mode; it must outlive the box.
  InputBox(toolkit::Console& console, toolkit::InsertMode& mode) : console_(console), mode_(mode) {}
  // Shows the prompt and a field preset with `value`; the picture `mask`
  // restricts each position ("9" digits, "X" printable, "N" letters and
  // digits, "A" letters and blanks). Returns the edited value (Escape
  // returns the value as it was when Escape was pressed; lastExit() tells).
  std::string ask(std::string_view prompt, std::string_view mask, std::string_view value);
  void setColours(ColourPair colours) { attr_ = colours.attr(); }
  void setFieldColours(ColourPair colours) { fieldAttr_ = colours.attr(); }
  void setShadow(bool on) { shadow_ = on; }
  // True when the last ask() was left with Escape.
  bool escaped() const { return escaped_; }

 private:
  toolkit::Console& console_;
  toolkit::InsertMode& mode_;
  std::uint8_t attr_ = toolkit::makeAttr(15, 3);
  std::uint8_t fieldAttr_ = toolkit::makeAttr(0, 7);
  bool shadow_ = true;
  bool escaped_ = false;
};

// A choice of words on row 25, such as "Weitersuchen/Abbrechen/Drucken/".
class SearchChoiceBar {
 public:
  explicit SearchChoiceBar(toolkit::Console& console);
  // Every choice word followed by "/".
  void setChoices(std::string_view text);
  const std::string& choices() const { return choices_; }
  // Shows the words on row 25 and returns the number of the chosen word
  // (from 1): arrows move, Enter takes, a first letter takes its word;
  // Escape answers 0. Row 25 is restored afterwards.
  int ask() { return bar_.ask(); }
  // The foot-line colours; the chosen word in the highlight colour.
  void setColours(ColourPair colours, std::uint8_t highlight);

 private:
  toolkit::ChoiceBar bar_;
  std::string choices_;
};

// Edits a foreground/background colour pair in place.
class ColourPicker {
 public:
  explicit ColourPicker(toolkit::Console& console) : console_(console) {}
  // Box 54 x 8 at column 18, row 13: lines "Vordergrund", "Hintergrund",
  // "Ende & Farben sichern" with the numbers and a sample. V/H select a
  // line, Up/Down move (wrapping), Right/Left change the colour of line 1
  // or 2 by one (wrapping 15 <-> 0; a beep on line 3), Enter moves on and
  // ends on line 3, E or Escape end. Changes apply at once; no cancel.
  // `changed`, when set, runs after every change (to redraw what the pair
  // colours). Stored values above 15 are shown and stepped as their low
  // four bits, and stay as they are until the user changes them.
  void pick(std::string_view title, std::uint8_t& fg, std::uint8_t& bg,
            const std::function<void()>& changed = {});
  void setColours(ColourPair colours) { attr_ = colours.attr(); }
  void setShadow(bool on) { shadow_ = on; }

 private:
  toolkit::Console& console_;
  std::uint8_t attr_ = toolkit::makeAttr(15, 3);
  bool shadow_ = true;
};

// Picks a character from the code table (box at column 56, row 4).
class AsciiTable {
 public:
  explicit AsciiTable(toolkit::Console& console) : console_(console) {}
  // Arrows move the cursor (colour 14), Enter takes the character, Escape
  // cancels (nullopt).
  std::optional<std::uint8_t> pick();
  void setColours(ColourPair colours) { attr_ = colours.attr(); }
  void setShadow(bool on) { shadow_ = on; }

 private:
  toolkit::Console& console_;
  std::uint8_t attr_ = toolkit::makeAttr(15, 3);
  bool shadow_ = true;
  std::uint8_t current_ = 65;  // character under the cursor
};

// The disk-access error report: a MessageBox with its eight fixed lines.
class DiskErrorBox : public MessageBox {
 public:
  explicit DiskErrorBox(toolkit::Console& console);
  // Shows the eight lines with OK and waits for the key.
  void report();
};

// All standard dialogs, created in this order at start.
struct StandardDialogs {
  // `mode` is the program's insert/overwrite mode; it must outlive them.
  StandardDialogs(toolkit::Console& console, toolkit::InsertMode& mode);

  MessageLine messageLine;
  ColourPicker colourPicker;
  AsciiTable asciiTable;
  YesNoPrompt yesNoPrompt;
  MessageBox messageBox;
  InputBox inputBox;
  InfoWindow infoWindow;
  SearchChoiceBar searchChoiceBar;
  DiskErrorBox diskErrorBox;
  // The directory pick list (card files, printer drivers), in the message
  // colours.
  toolkit::FilePicker filePicker;

  // Gives every dialog its colours from the settings; on a monochrome
  // display the message colours become 0 on 7 first (stored back).
  void applyColours(ProfileSettings& settings, bool monochrome);
  // Gives every dialog the shadow switch.
  void applyShadow(bool on);
};

}  // namespace plattero::shell
