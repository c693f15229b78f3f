/*
 * Edits a fixed block of text lines in a screen field. edit copies the caller's lines into an
 * EditorState, then loops: it places the cursor, reads an event, lets applyEditorKey change the
 * state, calls the key hook and redraws. applyEditorKey touches no console and reports through its
 * result whether to go on, beep or leave. Throughout, the state holds exactly the field's number
 * of lines, each padded to kEditorLineLength, and the column and row count from 1; helpers and
 * edits restore those lengths, which the indexing relies on.
 */
#include "toolkit/text_editor.h"

#include <algorithm>

#include "toolkit/console.h"

namespace plattero::toolkit {
namespace {

constexpr Key kCtrlN = Key::ch(14);
constexpr Key kCtrlT = Key::ch(20);
constexpr Key kCtrlY = Key::ch(25);
constexpr int kHookCodeF1 = 255;

std::string blankLine() { return std::string(kEditorLineLength, ' '); }

// A start position past the end counts as blank.
bool isBlank(const std::string& s, std::size_t from = 0) {
  return s.find_first_not_of(' ', from) == std::string::npos;
}

// These codes go into the text; control codes, 127, 254 and 255 do not.
bool isTyped(Key key) {
  return !key.extended && key.code >= 32 && key.code <= 253 && key.code != 127;
}

// Column behind the last non-blank character, at most w; 1 for a blank line.
int endColumn(const std::string& line, int w) {
  // find_last_not_of counts from 0, so 2 is added to get the 1-based column behind the character:
  // "abc" gives 2 and then column 4.
  const std::size_t last = line.find_last_not_of(' ');
  if (last == std::string::npos) return 1;
  return std::min(static_cast<int>(last) + 2, w);
}

// The blank added at the end keeps the line at its full length.
void eraseAt(std::string& line, std::size_t i) {
  if (i >= line.size()) return;
  line.erase(i, 1);
  line.push_back(' ');
}

}  // namespace

// Longer lines are cut and shorter ones padded; surplus lines are dropped and absent ones are
// blank.
EditorState makeEditorState(const EditorField& field, const std::vector<std::string>& lines) {
  EditorState st;
  st.field = field;
  st.lines.assign(static_cast<std::size_t>(field.lines), blankLine());
  for (std::size_t i = 0; i < st.lines.size() && i < lines.size(); ++i) {
    std::string l = lines[i].substr(0, kEditorLineLength);
    l.resize(kEditorLineLength, ' ');
    st.lines[i] = std::move(l);
  }
  return st;
}

bool placeCursorAtClick(EditorState& st, const MouseEvent& click) {
  const EditorField& f = st.field;
  if (!click.within(f.left, f.top, f.left + f.width - 1, f.top + f.lines - 1)) return false;
  st.row = click.row - f.top + 1;
  // The row is set first because the limit comes from the line clicked on. In a field starting at
  // column 10, a click at column 30 on "abc" asks for column 21 and gets 4, just behind the text.
  st.col = std::min(click.col - f.left + 1, endColumn(st.line(), f.width));
  return true;
}

// Typed characters give -1, which means no hook call. Plain 0 and 255 are held back too, because
// edit passes 0 when the field is left and 255 stands for F1.
int editorHookCode(Key key) {
  if (key.extended) return key == keys::kF1 ? kHookCodeF1 : key.code;
  if (isTyped(key) || key.code == 0 || key.code == 255) return -1;
  return key.code;
}

// A refused key returns before anything has changed. The insert mode is the caller's object, so a
// switch with Ins outlasts this field.
EditorKeyResult applyEditorKey(EditorState& st, Key key, InsertMode& mode, const EditorSettings& settings) {
  using Outcome = EditorKeyResult::Outcome;
  const int w = st.field.width;
  const int n = st.field.lines;
  std::string& line = st.line();
  const auto c = static_cast<std::size_t>(st.col - 1);  // cursor index in the line
  const auto leave = [](FieldExit exit) { return EditorKeyResult{Outcome::Leave, exit}; };
  const auto bottomHasText = [&] { return !isBlank(st.lines.back()); };

  if (isTyped(key)) {
    if (mode.insert) {
      // A character in column w would be pushed out of the field and cut
      // off when the block is stored: refused, nothing is lost.
      if (!isBlank(line, static_cast<std::size_t>(w - 1))) return {Outcome::Refused, FieldExit::Next};
      line.insert(c, 1, static_cast<char>(key.code));
      line.resize(kEditorLineLength);  // what is pushed past column 100 is lost
    } else {
      line[c] = static_cast<char>(key.code);
    }
    // At the last column the cursor stays put, so in overwrite mode further characters replace the
    // one there.
    st.col = std::min(st.col + 1, w);
    return {};
  }
  if (key == keys::kLeft) {
    st.col = std::max(st.col - 1, 1);
  } else if (key == keys::kRight) {
    st.col = std::min(st.col + 1, w);
  } else if (key == keys::kUp) {
    if (st.row > 1) --st.row;
    else if (settings.leaveOnUpInFirstLine) return leave(FieldExit::Previous);
  } else if (key == keys::kDown) {
    if (st.row < n) ++st.row;
    else if (settings.leaveOnDownInLastLine) return leave(FieldExit::Next);
  } else if (key == keys::kPgUp) {
    st.row = 1;
  } else if (key == keys::kPgDn) {
    st.row = n;
  } else if (key == keys::kTab) {
    // Goes to the next multiple of 10: column 1 leads to 10, column 10 to 20, column 19 to 20.
    st.col = std::min((st.col / 10 + 1) * 10, w);
  } else if (key == keys::kIns) {
    mode.insert = !mode.insert;
  } else if (key == keys::kDel) {
    eraseAt(line, c);
  } else if (key == keys::kBackspace) {
    if (st.col > 1) {
      --st.col;
      eraseAt(line, c - 1);
    }
  } else if (key == keys::kEnd) {
    st.col = endColumn(line, w);
  } else if (key == keys::kHome) {
    st.col = 1;
  } else if (key == keys::kCtrlLeft) {
    // To the start of the word left of the cursor.
    int i = static_cast<int>(c) - 1;
    while (i >= 0 && line[static_cast<std::size_t>(i)] == ' ') --i;
    while (i >= 0 && line[static_cast<std::size_t>(i)] != ' ') --i;
    // The scan stops on the blank before the word, or at -1, so 2 leads to the word's first
    // column. In "foo bar" from column 7 it stops at index 3 and gives column 5.
    st.col = std::clamp(i + 2, 1, w);
  } else if (key == keys::kCtrlRight) {
    // To the start of the next word; behind the last word when none follows.
    std::size_t i = c;
    while (i < line.size() && line[i] != ' ') ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    // From column 1 of "foo bar" the scan ends at index 4, column 5. From there it runs to the end
    // of the padded line, so the cursor goes behind the text, and max keeps it from moving left.
    if (i < static_cast<std::size_t>(w)) st.col = static_cast<int>(i) + 1;
    else st.col = std::max(st.col, endColumn(line, w));
  } else if (key == kCtrlN) {
    // A line of text would fall off the bottom: refused, nothing is lost.
    if (bottomHasText()) return {Outcome::Refused, FieldExit::Next};
    st.lines.insert(st.lines.begin() + (st.row - 1), blankLine());
    st.lines.pop_back();
  } else if (key == kCtrlY) {
    st.lines.erase(st.lines.begin() + (st.row - 1));
    // The blank line at the bottom keeps the number of lines equal to the field's.
    st.lines.push_back(blankLine());
  } else if (key == kCtrlT) {
    std::size_t j = c;
    while (j < line.size() && line[j] != ' ') ++j;
    while (j < line.size() && line[j] == ' ') ++j;
    // Removes the rest of the word and the blanks after it: "foo bar baz" at column 5 becomes "foo
    // baz". On a blank only the blanks up to the next word go.
    line.erase(c, j - c);
    line.resize(kEditorLineLength, ' ');
  } else if (key == keys::kEnter) {
    if (st.row == n) {
      if (settings.enterInLastLineLeaves) return leave(FieldExit::Next);
      return {};
    }
    // With nothing behind the cursor and text in the bottom line, Enter just moves down instead of
    // being refused, since no new line is needed. In overwrite mode it moves down without
    // splitting.
    if (mode.insert && !(isBlank(line, c) && bottomHasText())) {
      // Split: the rest of the line becomes a new line below.
      if (bottomHasText()) return {Outcome::Refused, FieldExit::Next};
      std::string rest = line.substr(c);
      rest.resize(kEditorLineLength, ' ');
      // The old line must be finished before the insert below, which may move the strings and
      // leave the reference line dangling.
      line.replace(c, std::string::npos, kEditorLineLength - c, ' ');
      st.lines.insert(st.lines.begin() + st.row, std::move(rest));
      st.lines.pop_back();
    }
    ++st.row;
    st.col = 1;
  } else if (key == keys::kEscape) {
    return leave(FieldExit::Escape);
  } else if (key == keys::kF10 || key == keys::kAltX || key == keys::kCtrlEnter) {
    return leave(FieldExit::Next);
  }
  return {};
}

TextEditor::TextEditor(Console& console, InsertMode& mode) : console_(console), mode_(mode) {}

void TextEditor::drawLines(const EditorState& st) {
  for (int r = 1; r <= st.field.lines; ++r)
    console_.writeAbs(st.field.left, st.field.top + r - 1,
                      std::string_view(st.lines[static_cast<std::size_t>(r - 1)]).substr(0, static_cast<std::size_t>(st.field.width)),
                      st.field.attr);
}

void TextEditor::redraw(EditorState& st) {
  // A redraw hook replaces the drawing altogether; drawLines does not run as well.
  if (redrawHook_) redrawHook_(st);
  else drawLines(st);
}

// The edited text is written back on every exit, Escape included, so a caller that wants to
// discard it must look at the returned value.
FieldExit TextEditor::edit(std::vector<std::string>& lines, const EditorField& field,
                           const EditorOptions& options) {
  EditorState st = makeEditorState(field, lines);
  if (options.startClick) placeCursorAtClick(st, *options.startClick);
  const bool cursorWasVisible = console_.screen().cursorVisible();
  const CursorShape shapeBefore = console_.screen().cursorShape();
  InputFieldScope inField(console_);
  // Hooks may move the cursor or change the lines; keep the state sound.
  const auto keepSound = [&] {
    st.lines.resize(static_cast<std::size_t>(field.lines), blankLine());
    for (std::string& l : st.lines) l.resize(kEditorLineLength, ' ');
    st.col = std::clamp(st.col, 1, field.width);
    st.row = std::clamp(st.row, 1, field.lines);
  };

  redraw(st);
  FieldExit exit = FieldExit::Next;
  for (;;) {
    // Set again on each pass, since drawing and hooks may have moved the cursor. Its shape shows
    // the mode: underline for insert, block for overwrite.
    console_.screen().setCursor(field.left + st.col - 1, field.top + st.row - 1);
    console_.setCursorShape(mode_.insert ? CursorShape::Underline : CursorShape::Block);
    console_.showCursor(true);
    const UserEvent input = console_.readEvent();
    if (input.mouse && input.mouse->isLeftPress()) {
      // The clickLeaves callback is asked only about presses outside the field; a press inside
      // just moves the cursor.
      if (!placeCursorAtClick(st, *input.mouse) && options.clickLeaves &&
          options.clickLeaves(*input.mouse)) {
        lastClick_ = *input.mouse;
        exit = FieldExit::Click;
        break;
      }
      continue;
    }
    if (!input.key) continue;
    const Key key = *input.key;
    const EditorKeyResult result = applyEditorKey(st, key, mode_, settings_);
    if (result.outcome == EditorKeyResult::Outcome::Refused) console_.beep();
    // Runs after the key has taken effect, so the hook sees the new cursor position. It is also
    // called for refused keys and for keys that leave the field.
    if (const int code = editorHookCode(key); code >= 0 && keyHook_) {
      keyHook_(code, st.col, st.row, st);
      // The next pass indexes the lines by row and column, so whatever the hook changed is brought
      // back into range first.
      keepSound();
    }
    redraw(st);
    if (result.outcome == EditorKeyResult::Outcome::Leave) {
      exit = result.exit;
      break;
    }
  }
  if (keyHook_) {
    keyHook_(0, st.col, st.row, st);
    keepSound();
  }
  // Reset before the last redraw, so that the field is drawn without the block before edit
  // returns.
  st.block = EditorBlock{};
  redraw(st);

  lines.assign(st.lines.size(), std::string{});
  // Each line comes back cut or padded to exactly the field's width, so trailing blanks are part
  // of it.
  for (std::size_t i = 0; i < st.lines.size(); ++i) lines[i] = st.lines[i].substr(0, static_cast<std::size_t>(field.width));
  console_.showCursor(cursorWasVisible);
  console_.setCursorShape(shapeBefore);
  lastExit_ = exit;
  return exit;
}

}  // namespace plattero::toolkit
