/*
 * Lays out and runs the dialogs: centred text boxes, boxes closed by a key, and choices in a box
 * or on one screen row. Both kinds of choice share runChoice(), which holds the key loop and gets
 * drawing and click testing as callbacks, so it knows no geometry. open() computes the rectangle
 * and the choice row that later drawing and hit tests rely on, so it comes first. A message window
 * remembers the console's window depth and removes itself only while that depth still stands.
 */
#include "toolkit/message_window.h"

#include <algorithm>
#include <functional>

#include "platform/platform.h"

namespace plattero::toolkit {
namespace {

constexpr int kOkWaitMillis = 250;  // pause after the key of " OK "
constexpr int kChoiceSpacing = 2;   // blanks between two answers

std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// The answers laid out on one line: " Ja    Nein " (each with a blank on
// either side, kChoiceSpacing blanks between them).
int choiceLineWidth(const std::vector<std::string>& words) {
  int width = 0;
  for (const std::string& w : words) width += static_cast<int>(w.size()) + 2;
  // The words "Ja" and "Nein" take 4 + 6 cells plus a gap of 2, so 12. The max() keeps an empty
  // list at 0 instead of -2.
  return width + kChoiceSpacing * std::max(static_cast<int>(words.size()) - 1, 0);
}

// Draws the answers from (col, row), the highlighted one (1-based) in
// `highlightAttr`.
void drawChoiceLine(Console& console, int col, int row, const std::vector<std::string>& words, int highlighted,
                    std::uint8_t attr, std::uint8_t highlightAttr) {
  for (int i = 1; i <= static_cast<int>(words.size()); ++i) {
    const std::string shown = " " + words[static_cast<std::size_t>(i - 1)] + " ";
    console.writeAbs(col, row, shown, i == highlighted ? highlightAttr : attr);
    col += static_cast<int>(shown.size()) + kChoiceSpacing;
  }
}

// The answer (1-based) whose cells, as drawChoiceLine lays them out from
// (col, row), hold the pointer; 0 for none.
int choiceAt(int col, int row, const std::vector<std::string>& words, const MouseEvent& event) {
  if (event.row != row) return 0;
  for (int i = 1; i <= static_cast<int>(words.size()); ++i) {
    const int width = static_cast<int>(words[static_cast<std::size_t>(i - 1)].size()) + 2;
    // Drawn from column 35, "Ja" covers 35 to 38 and "Nein" 41 to 46; the gap at 39 and 40 hits
    // neither.
    if (event.col >= col && event.col < col + width) return i;
    col += width + kChoiceSpacing;
  }
  return 0;
}

// The key loop of a choice: returns the answer from 1, or 0 for Escape.
// `hit` gives the answer a click is on (0: none).
int runChoice(Console& console, const std::vector<std::string>& words,
              const std::function<void(int)>& draw,
              const std::function<int(const MouseEvent&)>& hit) {
  const int count = static_cast<int>(words.size());
  if (count == 0) return 0;
  int current = 1;
  for (;;) {
    draw(current);
    const UserEvent input = console.readEvent();
    if (input.mouse && input.mouse->isLeftPress()) {
      if (const int answer = hit(*input.mouse); answer != 0) {
        draw(answer);
        return answer;
      }
    }
    if (!input.key) continue;
    const Key key = *input.key;
    if (key == keys::kEnter) return current;
    if (key == keys::kEscape) return 0;
    if (key == keys::kLeft || key == keys::kUp) {
      current = current == 1 ? count : current - 1;
    } else if (key == keys::kRight || key == keys::kDown) {
      current = current == count ? 1 : current + 1;
    } else if (key == keys::kHome) {
      current = 1;
    } else if (key == keys::kEnd) {
      current = count;
    } else if (!key.extended) {
      // Extended keys are kept out because their codes overlap the plain characters. The first
      // answer with the letter wins; a later one with the same letter is reached by moving the
      // highlight or by a click. w[0] exists because parseChoices() drops empty words.
      for (int i = 1; i <= count; ++i) {
        const std::string& w = words[static_cast<std::size_t>(i - 1)];
        if (upper(static_cast<std::uint8_t>(w[0])) == upper(key.code)) {
          draw(i);
          return i;
        }
      }
    }
  }
}

}  // namespace

std::vector<std::string> parseChoices(std::string_view choices) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < choices.size()) {
    std::size_t slash = choices.find('/', start);
    if (slash == std::string_view::npos) slash = choices.size();
    if (slash > start) words.emplace_back(choices.substr(start, slash - start));
    // For "Ja/Nein/" start goes from 0 to 3 to 8, which ends the loop; without the last slash it
    // ends at 8 as well.
    start = slash + 1;
  }
  return words;
}

MessageWindow::MessageWindow(Console& console) : console_(console) {}

MessageWindow::~MessageWindow() {
  // closeWindow() is not told which window to close, so the depth check keeps one opened later
  // from being closed in place of this one.
  if (open_ && console_.windowDepth() == depth_) console_.closeWindow();
}

void MessageWindow::setLine(int number, std::string_view text) {
  if (number < 0 || number >= kMessageLines) return;
  if (number == 0) lines_.fill(std::string{});
  lines_[static_cast<std::size_t>(number)] = std::string(text.substr(0, kMessageLineWidth));
}

int MessageWindow::shownLineCount() const {
  int n = 0;
  while (n < kMessageLines && !lines_[static_cast<std::size_t>(n)].empty()) ++n;
  return n;
}

void MessageWindow::open(bool withChoices) {
  close();
  const int extraRows = withChoices && !choices_.empty() ? 2 : 0;  // a blank row and the answers
  int shown = shownLineCount();
  // At most 23 lines fit between the frame lines on 25 rows, 21 with a choice; further lines are
  // left out.
  shown = std::min(shown, kRows - 2 - extraRows);  // what fits between the frame lines
  int longest = 0;
  for (int i = 0; i < shown; ++i) longest = std::max(longest, static_cast<int>(lines_[static_cast<std::size_t>(i)].size()));
  if (extraRows) longest = std::max(longest, choiceLineWidth(choices_));
  const int interior = std::min(std::max(longest + 2, 6), kColumns - 2);  // room for " OK " too
  const int width = interior + 2;
  const int height = std::max(shown, 1) + extraRows + 2;
  // For a single line of 24 characters the interior is 26 and the window 28 by 3, starting at
  // column 27 and row 12.
  const int col1 = (kColumns - width) / 2 + 1;
  const int row1 = (kRows - height) / 2 + 1;
  rect_ = Rect{col1, row1, col1 + width - 1, row1 + height - 1};

  WindowSpec layout;
  layout.outer = rect_;
  layout.frame = style_.frame;
  layout.attr = style_.attr;
  layout.shadow = style_.shadow;
  console_.openWindow(layout);
  console_.showCursor(false);
  open_ = true;
  // Read after openWindow(), so that the depth counts this window.
  depth_ = console_.windowDepth();
  for (int i = 0; i < shown; ++i) {
    const std::string& text = lines_[static_cast<std::size_t>(i)];
    const int pad = std::max((interior - static_cast<int>(text.size())) / 2, 0);
    console_.writeAbs(col1 + 1 + pad, row1 + 1 + i, text.substr(0, static_cast<std::size_t>(interior)), style_.attr);
  }
  // A one-line question gives a window of 5 rows from row 11: text in row 12, a blank row, answers
  // in row 14.
  choiceRow_ = row1 + 1 + std::max(shown, 1) + 1;
}

// Works from rect_, so it holds only after open(). Drawing and hit test both call it and so agree.
int MessageWindow::choiceColumn() const {
  const int interior = rect_.width() - 2;
  return rect_.col1 + 1 + std::max((interior - choiceLineWidth(choices_)) / 2, 0);
}

void MessageWindow::drawChoices(int highlighted) {
  drawChoiceLine(console_, choiceColumn(), choiceRow_, choices_, highlighted, style_.attr,
                 style_.highlightAttr);
}

void MessageWindow::show(std::string_view text) {
  if (!text.empty()) setLine(0, text);
  open(false);
}

void MessageWindow::close() {
  if (!open_) return;
  if (console_.windowDepth() == depth_) console_.closeWindow();
  open_ = false;
}

void MessageWindow::showWithOk(std::string_view text) {
  show(text);
  const int okCol = rect_.col1 + (rect_.width() - 4) / 2;
  console_.writeAbs(okCol, rect_.row2, " OK ", style_.highlightAttr);
  for (;;) {
    const UserEvent input = console_.readEvent();
    if (input.key) break;
    if (input.mouse && input.mouse->isLeftPress() &&
        input.mouse->within(okCol, rect_.row2, okCol + 3, rect_.row2))
      break;
  }
  // The box stays up during the pause, and typed-ahead keys are dropped only after it, so a key
  // struck in that time does not answer the next prompt.
  console_.platform().sleepMillis(kOkWaitMillis);
  console_.discardTypeAhead();
  close();
}

int MessageWindow::ask(std::string_view question) {
  if (!question.empty()) setLine(0, question);
  open(true);
  const int answer = runChoice(
      console_, choices_, [this](int h) { drawChoices(h); },
      [this](const MouseEvent& e) { return choiceAt(choiceColumn(), choiceRow_, choices_, e); });
  close();
  return answer;
}

int ChoiceBar::column() const {
  return std::max((kColumns - choiceLineWidth(choices_)) / 2 + 1, 1);
}

void ChoiceBar::draw(int highlighted) {
  console_.fillAbs(Rect{1, row_, kColumns, row_}, Cell{' ', attr_});
  drawChoiceLine(console_, column(), row_, choices_, highlighted, attr_, highlightAttr_);
}

// The bar opens no console window, so the row's cells and the cursor state are saved before
// anything is drawn and put back by hand after the choice.
int ChoiceBar::ask() {
  std::vector<Cell> saved;
  for (int c = 1; c <= kColumns; ++c) saved.push_back(console_.screen().at(c, row_));
  const bool cursorVisible = console_.screen().cursorVisible();
  console_.showCursor(false);
  const int answer = runChoice(
      console_, choices_, [this](int h) { draw(h); },
      [this](const MouseEvent& e) { return choiceAt(column(), row_, choices_, e); });
  for (int c = 1; c <= kColumns; ++c) console_.screen().put(c, row_, saved[static_cast<std::size_t>(c - 1)]);
  console_.showCursor(cursorVisible);
  return answer;
}

}  // namespace plattero::toolkit
