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

// Upper-cases the letters a to z only.
char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c); }

// The words of a choice text "Word1/Word2/".
std::vector<std::string> choiceWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/') {
      words.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) words.emplace_back(text.substr(start));
  return words;
}

// Reads keys for a row of choice words drawn at (col, row) with one blank
// around each word; returns the chosen number (from 1) or 0 for Escape.
int runChoice(Console& console, const std::vector<std::string>& words, int col, int row,
              std::uint8_t attr, std::uint8_t selectedAttr, std::uint8_t hotAttr) {
  if (words.empty()) return 0;
  int current = 0;
  for (;;) {
    int c = col;
    for (int i = 0; i < static_cast<int>(words.size()); ++i) {
      const std::string label = " " + words[static_cast<std::size_t>(i)] + " ";
      const bool sel = i == current;
      console.writeAbs(c, row, label, sel ? selectedAttr : attr);
      if (!words[static_cast<std::size_t>(i)].empty() && !sel)
        console.writeAbs(c + 1, row, words[static_cast<std::size_t>(i)].substr(0, 1), hotAttr);
      c += static_cast<int>(label.size()) + 1;
    }
    const Key key = console.readKey();
    const int n = static_cast<int>(words.size());
    if (key == keys::kLeft || key == keys::kUp) current = (current + n - 1) % n;
    else if (key == keys::kRight || key == keys::kDown || key == keys::kTab) current = (current + 1) % n;
    else if (key == keys::kHome) current = 0;
    else if (key == keys::kEnd) current = n - 1;
    else if (key == keys::kEnter) return current + 1;
    else if (key == keys::kEscape) return 0;
    else if (!key.extended) {
      const char letter = upper(key.code);
      for (int i = 0; i < n; ++i) {
        const std::string& w = words[static_cast<std::size_t>(i)];
        if (!w.empty() && upper(static_cast<unsigned char>(w[0])) == letter) return i + 1;
      }
    }
  }
}

// Width of a choice row drawn by runChoice.
int choiceWidth(const std::vector<std::string>& words) {
  int width = 0;
  for (const std::string& w : words) width += static_cast<int>(w.size()) + 3;
  return std::max(width - 1, 0);
}

}  // namespace

// --- MessageLine -------------------------------------------------------------

void MessageLine::show(std::string_view text) {
  text_ = std::string(text.substr(0, toolkit::kColumns));
  console_.fillAbs(Rect{1, kFootRow, toolkit::kColumns, kFootRow}, Cell{' ', attr_});
  const int col = 1 + (toolkit::kColumns - static_cast<int>(text_.size())) / 2;
  console_.writeAbs(col, kFootRow, text_, attr_);
}

void MessageLine::confirm() {
  std::vector<Cell> saved;
  for (int c = 1; c <= toolkit::kColumns; ++c) saved.push_back(console_.screen().at(c, kFootRow));
  const std::string savedText = text_;
  show("Mit einer [Taste] best\x84tigen");
  console_.readKey();
  for (int c = 1; c <= toolkit::kColumns; ++c)
    console_.screen().put(c, kFootRow, saved[static_cast<std::size_t>(c - 1)]);
  text_ = savedText;
}

void MessageLine::setColours(ColourPair colours) {
  attr_ = console_.isMonochrome() ? toolkit::makeAttr(0, 7) : colours.attr();
}

// --- TextWindow ----------------------------------------------------------------

void TextWindow::setLine(int number, std::string_view text) {
  if (number < 0 || number >= kMaxMessageLines) return;
  if (number == 0) lines_.fill(std::string());
  lines_[static_cast<std::size_t>(number)] = std::string(text.substr(0, kMaxMessageWidth));
}

int TextWindow::shownLines() const {
  int n = 0;
  while (n < kMaxMessageLines && !lines_[static_cast<std::size_t>(n)].empty()) ++n;
  return n;
}

void TextWindow::show(std::string_view text) {
  if (!text.empty()) setLine(0, text);
  draw(0, 0);
}

void TextWindow::draw(int extraRows, int minWidth) {
  close();
  const int count = shownLines();
  int width = minWidth;
  for (int i = 0; i < count; ++i)
    width = std::max(width, static_cast<int>(lines_[static_cast<std::size_t>(i)].size()));
  // One blank margin left and right inside the frame.
  const int outerWidth = width + 4;
  const int outerHeight = std::max(count + extraRows, 1) + 2;
  const int col1 = std::max(1, kScreenMiddleCol - outerWidth / 2 + 1);
  const int row1 = std::max(1, (toolkit::kRows - outerHeight) / 2 + 1);
  outerCol1_ = col1;
  outerRow1_ = row1;
  outerCol2_ = std::min(toolkit::kColumns, col1 + outerWidth - 1);
  outerRow2_ = std::min(toolkit::kRows, row1 + outerHeight - 1);
  toolkit::WindowSpec spec;
  spec.outer = Rect{outerCol1_, outerRow1_, outerCol2_, outerRow2_};
  spec.frame = toolkit::Frame::Double;
  spec.attr = attr_;
  spec.shadow = shadow_;
  console_.openWindow(spec);
  for (int i = 0; i < count; ++i) console_.writeAt(2, i + 1, lines_[static_cast<std::size_t>(i)], attr_);
  console_.showCursor(false);
  open_ = true;
}

void TextWindow::close() {
  if (!open_) return;
  console_.closeWindow();
  open_ = false;
}

// --- MessageBox ----------------------------------------------------------------

void MessageBox::showWithOk(std::string_view text) {
  if (!text.empty()) setLine(0, text);
  draw(0, 4);
  const int middle = (outerCol1_ + outerCol2_) / 2;
  console_.writeAbs(middle - 1, outerRow2_, " OK ", attr_);
  console_.readKey();
  console_.platform().sleepMillis(250);
  console_.discardTypeAhead();
  close();
}

// --- YesNoPrompt ---------------------------------------------------------------

int YesNoPrompt::ask(std::string_view question) {
  if (!question.empty()) setLine(0, question);
  const std::vector<std::string> words = choiceWords("Ja/Nein/");
  const int width = choiceWidth(words);
  draw(2, width);
  const int interiorCol1 = outerCol1_ + 1;
  const int interiorWidth = outerCol2_ - outerCol1_ - 1;
  const int col = interiorCol1 + (interiorWidth - width) / 2;
  const std::uint8_t selected = toolkit::makeAttr(attr_ >> 4, attr_ & 15);
  const std::uint8_t hot = static_cast<std::uint8_t>((attr_ & 0xF0) | (highlight_ & 15));
  const int answer = runChoice(console_, words, col, outerRow2_ - 1, attr_, selected, hot);
  close();
  return answer == 0 ? 2 : answer;
}

// --- InputBox ------------------------------------------------------------------

std::string InputBox::ask(std::string_view prompt, std::string_view mask, std::string_view value) {
  const std::string picture = mask.empty() ? std::string("X") : std::string(mask);
  const int fieldWidth = static_cast<int>(picture.size());
  const int width = std::max(static_cast<int>(prompt.size()), fieldWidth);
  const int outerWidth = width + 4;
  const int col1 = std::max(1, kScreenMiddleCol - outerWidth / 2 + 1);
  const int row1 = (toolkit::kRows - 5) / 2 + 1;
  toolkit::WindowSpec spec;
  spec.outer = Rect{col1, row1, std::min(toolkit::kColumns, col1 + outerWidth - 1), row1 + 4};
  spec.frame = toolkit::Frame::Double;
  spec.attr = attr_;
  spec.shadow = shadow_;
  console_.openWindow(spec);
  console_.writeAt(2, 1, prompt, attr_);
  std::string text(value);
  toolkit::FieldInput field(console_, mode_);
  const toolkit::FieldExit exit = field.edit(text, 2, 3, picture, fieldAttr_);
  escaped_ = exit == toolkit::FieldExit::Escape;
  console_.showCursor(false);
  console_.closeWindow();
  return text;
}

// --- SearchChoiceBar ---------------------------------------------------------------

int SearchChoiceBar::ask() {
  std::vector<Cell> saved;
  for (int c = 1; c <= toolkit::kColumns; ++c) saved.push_back(console_.screen().at(c, kFootRow));
  console_.fillAbs(Rect{1, kFootRow, toolkit::kColumns, kFootRow}, Cell{' ', attr_});
  const std::vector<std::string> words = choiceWords(choices_);
  const int col = 1 + (toolkit::kColumns - choiceWidth(words)) / 2;
  const std::uint8_t selected = toolkit::makeAttr(attr_ >> 4, attr_ & 15);
  const std::uint8_t hot = static_cast<std::uint8_t>((attr_ & 0xF0) | (highlight_ & 15));
  const int answer = runChoice(console_, words, col, kFootRow, attr_, selected, hot);
  for (int c = 1; c <= toolkit::kColumns; ++c)
    console_.screen().put(c, kFootRow, saved[static_cast<std::size_t>(c - 1)]);
  return answer;
}

// --- ColourPicker --------------------------------------------------------------------

void ColourPicker::pick(std::string_view title, std::uint8_t& fg, std::uint8_t& bg) {
  toolkit::WindowSpec spec;
  spec.outer = Rect{18, 13, 18 + 54 - 1, 13 + 8 - 1};
  spec.frame = toolkit::Frame::Double;
  spec.attr = attr_;
  spec.shadow = shadow_;
  spec.title = " " + std::string(title) + " ";
  console_.openWindow(spec);
  int line = 0;  // 0 foreground, 1 background, 2 end
  const std::uint8_t selected = toolkit::makeAttr(attr_ >> 4, attr_ & 15);
  for (;;) {
    auto number = [](int v) {
      std::string s = std::to_string(v);
      return std::string(2 - std::min<std::size_t>(s.size(), 2), ' ') + s;
    };
    console_.writeAt(3, 2, " Vordergrund : " + number(fg) + " ", line == 0 ? selected : attr_);
    console_.writeAt(3, 3, " Hintergrund : " + number(bg) + " ", line == 1 ? selected : attr_);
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
      std::uint8_t& v = line == 0 ? fg : bg;
      v = static_cast<std::uint8_t>(key == keys::kRight ? (v + 1) % 16 : (v + 15) % 16);
    }
  }
  console_.closeWindow();
}

// --- AsciiTable --------------------------------------------------------------------

std::optional<std::uint8_t> AsciiTable::pick() {
  // 16 rows of 16 characters (a gap after the 8th): the whole code table.
  toolkit::WindowSpec spec;
  spec.outer = Rect{56, 4, 56 + 21, 4 + 17};
  spec.frame = toolkit::Frame::Double;
  spec.attr = attr_;
  spec.shadow = shadow_;
  spec.title = " ASCII ";
  console_.openWindow(spec);
  std::optional<std::uint8_t> result;
  for (;;) {
    for (int code = 0; code < 256; ++code) {
      const int col = 2 + (code % 16) + (code % 16 >= 8 ? 1 : 0);
      const int row = 1 + code / 16;
      const std::uint8_t a = code == current_ ? toolkit::makeAttr(14, attr_ >> 4) : attr_;
      console_.writeAt(col, row, std::string(1, static_cast<char>(code == 0 ? ' ' : code)), a);
    }
    const Key key = console_.readKey();
    if (key == keys::kEscape) break;
    if (key == keys::kEnter) {
      result = current_;
      break;
    }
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
  setLine(1, " ");
  setLine(2, "o Diskette ist schreibgesch\x81tzt ");
  setLine(3, "o Diskette / Platte ist voll    ");
  setLine(4, "o Laufwerk ist nicht geschlossen");
  setLine(5, "o Diskette / Platte ist defekt  ");
  setLine(6, " ");
  setLine(7, "Fehler beheben und noch einmal versuchen");
}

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
      diskErrorBox(console) {}

void StandardDialogs::applyColours(ProfileSettings& settings, bool monochrome) {
  if (monochrome) settings.messages = {0, 7};
  messageLine.setColours(settings.footLine);
  colourPicker.setColours(settings.messages);
  asciiTable.setColours(settings.messages);
  yesNoPrompt.setColours(settings.messages);
  yesNoPrompt.setHighlight(settings.highlight);
  messageBox.setColours(settings.messages);
  inputBox.setColours(settings.messages);
  inputBox.setFieldColours(settings.inputField);
  infoWindow.setColours(settings.messages);
  searchChoiceBar.setColours(settings.footLine);
  searchChoiceBar.setHighlight(settings.highlight);
  diskErrorBox.setColours(settings.messages);
}

void StandardDialogs::applyShadow(bool on) {
  colourPicker.setShadow(on);
  asciiTable.setShadow(on);
  yesNoPrompt.setShadow(on);
  messageBox.setShadow(on);
  inputBox.setShadow(on);
  infoWindow.setShadow(on);
  diskErrorBox.setShadow(on);
}

}  // namespace plattero::shell
