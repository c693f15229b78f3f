/*
 * Draws the program's dialog boxes and its foot line through one shared Console. The input box,
 * colour picker and code table open a window, handle the input and close the window themselves,
 * while the message, question and disk-error boxes leave that to the toolkit window they wrap.
 * Setters only store colours and shadow for a later drawing, and StandardDialogs passes one set of
 * settings on to all of them. The message line keeps its text beside the screen cells, and both
 * must change together for click positions to stay right.
 */
#include "shell/standard_dialogs.h"

#include <algorithm>

#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/field_input.h"
#include "toolkit/key.h"

namespace plattero::shell {
namespace {

using toolkit::Cell;
using toolkit::Console;
using toolkit::Key;
using toolkit::Rect;
namespace keys = toolkit::keys;

constexpr int kScreenMiddleCol = 40;
constexpr int kFootRow = toolkit::kRows;

}  // namespace

// --- MessageLine -------------------------------------------------------------

void MessageLine::show(std::string_view text) {
  // Cutting to one row keeps the padding below from going negative, so the text never starts left
  // of column 1.
  text_ = std::string(text.substr(0, toolkit::kColumns));
  console_.fillAbs(Rect{1, kFootRow, toolkit::kColumns, kFootRow}, Cell{' ', attr_});
  // On 80 columns a text of 21 characters starts at 1 + 59 / 2 = 30; the odd blank goes to the
  // right.
  const int col = 1 + (toolkit::kColumns - static_cast<int>(text_.size())) / 2;
  console_.writeAbs(col, kFootRow, text_, attr_);
}

// Repeats the centring of show(), so the two formulas must change together. Only the first
// occurrence counts, and 0 can mean "not found" because columns start at 1.
int MessageLine::columnOf(std::string_view part) const {
  const std::size_t at = text_.find(part);
  if (at == std::string::npos || part.empty()) return 0;
  return 1 + (toolkit::kColumns - static_cast<int>(text_.size())) / 2 + static_cast<int>(at);
}

// Reads the cells from the screen instead of rebuilding them from the text, so whatever else was
// drawn on the row, and its colours, come back too.
MessageLine::Saved MessageLine::save() const {
  Saved saved;
  for (int c = 1; c <= toolkit::kColumns; ++c) saved.cells.push_back(console_.screen().at(c, kFootRow));
  saved.text = text_;
  return saved;
}

void MessageLine::restore(const Saved& saved) {
  // The second bound lets a Saved with fewer cells than the row, even none, be restored without
  // reading past its end.
  for (int c = 1; c <= toolkit::kColumns && c <= static_cast<int>(saved.cells.size()); ++c)
    console_.screen().put(c, kFootRow, saved.cells[static_cast<std::size_t>(c - 1)]);
  text_ = saved.text;
}

void MessageLine::confirm() {
  const Saved saved = save();
  // The hex escape ends at "t"; before a letter from a to f the literal would have to be split.
  show("Mit einer [Taste] best\x84tigen");
  console_.waitAnyKeyOrClick();
  restore(saved);
}

void MessageLine::setColours(ColourPair colours) {
  attr_ = console_.isMonochrome() ? toolkit::makeAttr(0, 7) : colours.attr();
}

// --- TextWindow, MessageBox, YesNoPrompt ---------------------------------------------

void MessageBox::showLinesWithOk(std::initializer_list<std::string> lines) {
  int n = 0;
  for (const std::string& line : lines) setLine(n++, line);
  showWithOk();
}

// Keeps the copy behind attr() in step with the window's style. 15 on 3 gives a highlight of 3 on
// 15.
void TextWindow::setColours(ColourPair colours) {
  attr_ = colours.attr();
  window_.style().attr = attr_;
  window_.style().highlightAttr = toolkit::makeAttr(colours.bg, colours.fg);
}

YesNoPrompt::YesNoPrompt(Console& console) : TextWindow(console) { window_.setChoices("Ja/Nein/"); }

int YesNoPrompt::ask(std::string_view question) {
  const int answer = window_.ask(question);
  // 2 is the place of "Nein" in the choices set by the constructor; reordering those words would
  // change what Escape answers.
  return answer == 0 ? 2 : answer;
}

// --- InputBox ------------------------------------------------------------------

std::string InputBox::ask(std::string_view prompt, std::string_view mask, std::string_view value) {
  // The picture has one character for each position, so its length is also the field width;
  // without a mask the field is a single position.
  const std::string picture = mask.empty() ? std::string("X") : std::string(mask);
  const int fieldWidth = static_cast<int>(picture.size());
  const int width = std::max(static_cast<int>(prompt.size()), fieldWidth);
  // Two columns for the frame and one blank on either side. A prompt of 20 with a mask of 8 gives
  // 24, from column 29 to 52.
  const int outerWidth = width + 4;
  const int col1 = std::max(1, kScreenMiddleCol - outerWidth / 2 + 1);
  const int row1 = (toolkit::kRows - 5) / 2 + 1;
  toolkit::WindowSpec layout;
  layout.outer = Rect{col1, row1, std::min(toolkit::kColumns, col1 + outerWidth - 1), row1 + 4};
  layout.frame = toolkit::Frame::Double;
  layout.attr = attr_;
  layout.shadow = shadow_;
  console_.openWindow(layout);
  console_.writeAt(2, 1, prompt, attr_);
  std::string text(value);
  toolkit::FieldInput field(console_, mode_);
  const toolkit::FieldExit exit = field.edit(text, 2, 3, picture, fieldAttr_);
  // The text is returned after Escape as well, so callers learn of a cancel only from escaped(),
  // and must ask before the next ask() overwrites it.
  escaped_ = exit == toolkit::FieldExit::Escape;
  console_.showCursor(false);
  console_.closeWindow();
  return text;
}

// --- SearchChoiceBar ---------------------------------------------------------------

SearchChoiceBar::SearchChoiceBar(Console& console) : bar_(console) {
  setChoices("Weitersuchen/Abbrechen/Drucken/");
  bar_.setRow(kFootRow);
}

void SearchChoiceBar::setChoices(std::string_view text) {
  // The bar gets the same text, so choices() matches what is offered as long as changes go through
  // here.
  choices_ = std::string(text);
  bar_.setChoices(text);
}

void SearchChoiceBar::setColours(ColourPair colours, std::uint8_t highlight) {
  bar_.setColours(colours.attr(), toolkit::makeAttr(highlight, colours.bg));
}

// --- ColourPicker --------------------------------------------------------------------

void ColourPicker::pick(std::string_view title, std::uint8_t& fg, std::uint8_t& bg,
                        const std::function<void()>& changed) {
  toolkit::WindowSpec layout;
  layout.outer = Rect{18, 13, 18 + 54 - 1, 13 + 8 - 1};
  layout.frame = toolkit::Frame::Double;
  layout.attr = attr_;
  layout.shadow = shadow_;
  layout.title = " " + std::string(title) + " ";
  console_.openWindow(layout);
  int line = 0;  // 0 foreground, 1 background, 2 end
  // Takes the attribute apart, background in the high four bits, and swaps the halves.
  const std::uint8_t selected = toolkit::makeAttr(attr_ >> 4, attr_ & 15);
  // Each pass redraws all lines and both samples, so the key handling below only changes values.
  for (;;) {
    auto number = [](int v) {
      std::string s = std::to_string(v);
      return std::string(2 - std::min<std::size_t>(s.size(), 2), ' ') + s;
    };
    console_.writeAt(3, 2, " Vordergrund : " + number(fg & 15) + " ", line == 0 ? selected : attr_);
    console_.writeAt(3, 3, " Hintergrund : " + number(bg & 15) + " ", line == 1 ? selected : attr_);
    console_.writeAt(3, 5, " Ende & Farben sichern ", line == 2 ? selected : attr_);
    console_.writeAt(30, 2, " Beispieltext ", toolkit::makeAttr(fg, bg));
    console_.writeAt(30, 3, " Beispieltext ", toolkit::makeAttr(fg, bg));
    console_.showCursor(false);
    const Key key = console_.readKey();
    if (key == keys::kEscape || key.is('E') || key.is('e')) break;
    if (key.is('V') || key.is('v')) line = 0;
    else if (key.is('H') || key.is('h')) line = 1;
    else if (key == keys::kUp) line = (line + 2) % 3;
    else if (key == keys::kDown) line = (line + 1) % 3;
    else if (key == keys::kEnter) {
      if (line == 2) break;
      ++line;
    } else if (key == keys::kRight || key == keys::kLeft) {
      if (line == 2) {
        console_.beep();
        continue;
      }
      // A reference to the caller's own variable, which is why a change takes effect at once and
      // Escape cannot undo it.
      std::uint8_t& v = line == 0 ? fg : bg;
      // Adding 15 modulo 16 steps down without going negative: 0 becomes 15. A stored 23 counts as
      // 7, so Right stores 8.
      v = static_cast<std::uint8_t>(key == keys::kRight ? ((v & 15) + 1) % 16 : ((v & 15) + 15) % 16);
      if (changed) changed();
    }
  }
  console_.closeWindow();
}

// --- AsciiTable --------------------------------------------------------------------

std::optional<std::uint8_t> AsciiTable::pick() {
  // 16 rows of 16 characters (a gap after the 8th): the whole code table.
  toolkit::WindowSpec layout;
  layout.outer = Rect{56, 4, 56 + 21, 4 + 17};
  layout.frame = toolkit::Frame::Double;
  layout.attr = attr_;
  layout.shadow = shadow_;
  layout.title = " ASCII ";
  console_.openWindow(layout);
  std::optional<std::uint8_t> result;
  for (;;) {
    for (int code = 0; code < 256; ++code) {
      // Code 72 has remainder 8, so it lands past the gap in column 2 + 8 + 1 = 11, row 1 + 4 = 5.
      const int col = 2 + (code % 16) + (code % 16 >= 8 ? 1 : 0);
      const int row = 1 + code / 16;
      const std::uint8_t a = code == current_ ? toolkit::makeAttr(14, attr_ >> 4) : attr_;
      // Code 0 is drawn as a blank but can still be picked and is returned as 0.
      console_.writeAt(col, row, std::string(1, static_cast<char>(code == 0 ? ' ' : code)), a);
    }
    const Key key = console_.readKey();
    if (key == keys::kEscape) break;
    if (key == keys::kEnter) {
      result = current_;
      break;
    }
    // The casts wrap modulo 256, so the cursor cannot leave the table: Left from 0 gives 255, Up
    // from 5 gives 245 in the same column. The position is a member and persists after Escape, so
    // the next pick() starts there.
    if (key == keys::kLeft) current_ = static_cast<std::uint8_t>(current_ - 1);
    else if (key == keys::kRight) current_ = static_cast<std::uint8_t>(current_ + 1);
    else if (key == keys::kUp) current_ = static_cast<std::uint8_t>(current_ - 16);
    else if (key == keys::kDown) current_ = static_cast<std::uint8_t>(current_ + 16);
  }
  console_.closeWindow();
  return result;
}

// --- DiskErrorBox ---------------------------------------------------------------------

DiskErrorBox::DiskErrorBox(Console& console) : MessageBox(console) {
  setLine(0, "ACHTUNG: Fehler beim Zugriff auf Disk/Platte");
  // One space keeps the spacer row from being an empty line, which would not count among the lines
  // shown.
  setLine(1, " ");
  // The four reasons are padded to 32 characters each, so their bullets stay in one column even if
  // lines are centred singly.
  setLine(2, "o Diskette ist schreibgesch\x81tzt ");
  setLine(3, "o Diskette / Platte ist voll    ");
  setLine(4, "o Laufwerk ist nicht geschlossen");
  setLine(5, "o Diskette / Platte ist defekt  ");
  setLine(6, " ");
  setLine(7, "Fehler beheben und noch einmal versuchen");
}

// Passes no text, because a text would replace the eight lines, which only the constructor sets.
void DiskErrorBox::report() { showWithOk(); }

// --- StandardDialogs --------------------------------------------------------------------

StandardDialogs::StandardDialogs(Console& console, toolkit::InsertMode& mode)
    : messageLine(console),
      colourPicker(console),
      asciiTable(console),
      yesNoPrompt(console),
      messageBox(console),
      inputBox(console, mode),
      infoWindow(console),
      searchChoiceBar(console),
      diskErrorBox(console),
      filePicker(console) {}

void StandardDialogs::applyColours(ProfileSettings& settings, bool monochrome) {
  // Must come first: the calls below read the message colours from the settings. The message line
  // checks for monochrome itself.
  if (monochrome) settings.messages = {0, 7};
  messageLine.setColours(settings.footLine);
  colourPicker.setColours(settings.messages);
  asciiTable.setColours(settings.messages);
  yesNoPrompt.setColours(settings.messages);
  messageBox.setColours(settings.messages);
  inputBox.setColours(settings.messages);
  inputBox.setFieldColours(settings.inputField);
  infoWindow.setColours(settings.messages);
  searchChoiceBar.setColours(settings.footLine, settings.highlight);
  diskErrorBox.setColours(settings.messages);
  // The file picker is coloured through its style, with the same swapped highlight as
  // TextWindow::setColours().
  toolkit::DialogStyle& pick = filePicker.style();
  pick.attr = settings.messages.attr();
  pick.highlightAttr = toolkit::makeAttr(settings.messages.bg, settings.messages.fg);
}

// The message line and the search choice bar are left out; they have no shadow switch.
void StandardDialogs::applyShadow(bool on) {
  colourPicker.setShadow(on);
  asciiTable.setShadow(on);
  yesNoPrompt.setShadow(on);
  messageBox.setShadow(on);
  inputBox.setShadow(on);
  infoWindow.setShadow(on);
  diskErrorBox.setShadow(on);
  filePicker.style().shadow = on;
}

}  // namespace plattero::shell
