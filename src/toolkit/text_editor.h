// TextEditor: the multi-line field editor core.
//
// Edits a block of n lines (at most 25) of width w (at most 100) inside a
// fixed rectangle on the screen; the field never scrolls and never wraps
// words. The buffer holds every line padded with blanks to 100 characters;
// typing in insert mode into a line whose column w is used is refused, so
// no character is pushed out of the field. The key handling is a pure function on an EditorState, testable
// without a screen; TextEditor runs it over the Console's key reader and
// calls two hooks: the key hook after the core's own handling of every key
// that is not a plain printable character (code 0 to 255: the character, or
// 128 + scan code for an extended key, 255 for F1, 0 once when editing
// ends), and the redraw hook after every key. Both may change the state
// (buffer, cursor, block). A click in the field puts the cursor on the
// clicked line at the clicked column, or behind the line's text when the
// click lies beyond it; a click elsewhere leaves the field only when the
// caller's options say so. The insert/overwrite mode is an InsertMode the
// program keeps for the run. The program owns one TextEditor.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/field_input.h"
#include "toolkit/key.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"

namespace plattero::toolkit {

class Console;

inline constexpr int kEditorMaxLines = 25;     // lines of the buffer at most
inline constexpr int kEditorLineLength = 100;  // characters per buffer line

// Where a field lies and how it is drawn.
struct EditorField {
  int left = 1;   // absolute column of the field's first character
  int top = 1;    // absolute row of its first line
  int width = 1;  // w: visible columns, 1 to 100
  int lines = 1;  // n: lines, 1 to 25
  std::uint8_t attr = makeAttr(0, 7);
};

// A rectangular block in buffer coordinates; none is marked while left is 0.
struct EditorBlock {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool marked() const { return left != 0; }
};

// What the editor works on; the hooks get it by reference.
struct EditorState {
  EditorField field;
  std::vector<std::string> lines;  // field.lines lines, each exactly 100 characters
  int col = 1;                     // cursor column, 1 to field.width
  int row = 1;                     // cursor row, 1 to field.lines
  EditorBlock block;
  // The cursor line.
  std::string& line() { return lines[static_cast<std::size_t>(row - 1)]; }
};

// Which of the ways to leave a field the editor takes.
struct EditorSettings {
  bool leaveOnUpInFirstLine = true;    // Up in line 1 leaves (Previous)
  bool leaveOnDownInLastLine = true;   // Down in the last line leaves (Next)
  bool enterInLastLineLeaves = true;   // Enter in the last line leaves (Next)
};

// The effect of one key on the state.
struct EditorKeyResult {
  enum class Outcome {
    Done,     // handled, or a key without meaning to the core
    Refused,  // refused (the caller beeps): it would push text out of the field
    Leave,    // editing ends with `exit`
  };
  Outcome outcome = Outcome::Done;
  FieldExit exit = FieldExit::Next;
};

// How an edit starts and which clicks end it.
struct EditorOptions {
  // A click that started the editing: the cursor starts there (as a click
  // in the field puts it). Unset: at (1, 1).
  std::optional<MouseEvent> startClick;
  // Asked for a left click outside the field: true when it leaves the
  // field (FieldExit::Click). Unset: such clicks do nothing.
  std::function<bool(const MouseEvent&)> clickLeaves;
};

// Puts the cursor where a click in the field points: its line, its column
// or behind the line's text when the click lies beyond it. False (nothing
// changed) for a click outside the field.
bool placeCursorAtClick(EditorState& state, const MouseEvent& click);

// Makes a state for a field: the given lines (missing ones blank, each cut
// or padded to 100 characters), cursor at (1, 1), no block.
EditorState makeEditorState(const EditorField& field, const std::vector<std::string>& lines);

// Applies one key to the state as the core's key table says: arrows, PgUp,
// PgDn, Tab, Ins, Del, Backspace, End, Home, Ctrl-Left/Right, Ctrl-N,
// Ctrl-Y, Ctrl-T, Enter, Escape, F10, Alt-X, Ctrl-Enter and the characters
// 32 to 253 except 127. Ins toggles `mode`.
EditorKeyResult applyEditorKey(EditorState& state, Key key, InsertMode& mode, const EditorSettings& settings);

// The key hook's code for a key, or -1 for a key the hook is not called
// for (the typed characters 32 to 253 except 127, character 0 and 255).
int editorHookCode(Key key);

class TextEditor {
 public:
  // code, cursor column, cursor row, the state.
  using KeyHook = std::function<void(int code, int col, int row, EditorState& state)>;
  using RedrawHook = std::function<void(EditorState& state)>;

  // `mode` must outlive the editor.
  TextEditor(Console& console, InsertMode& mode);

  EditorSettings& settings() { return settings_; }
  void setKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }
  // Replaces the default redraw (drawLines); an empty hook restores it.
  void setRedrawHook(RedrawHook hook) { redrawHook_ = std::move(hook); }

  // Edits `lines` in the field until the user leaves it. On return the
  // vector holds field.lines lines of exactly field.width characters each.
  // Returns how the field was left (also kept in lastExit()).
  // Requires: 1 <= field.width <= 100, 1 <= field.lines <= 25.
  FieldExit edit(std::vector<std::string>& lines, const EditorField& field,
                 const EditorOptions& options = {});
  FieldExit lastExit() const { return lastExit_; }
  // The click that left the last edit with FieldExit::Click.
  const MouseEvent& lastClick() const { return lastClick_; }

  // The default redraw: the first w characters of every line at the field's
  // position in its colours.
  void drawLines(const EditorState& state);

 private:
  void redraw(EditorState& state);

  Console& console_;
  InsertMode& mode_;
  EditorSettings settings_;
  KeyHook keyHook_;
  RedrawHook redrawHook_;
  FieldExit lastExit_ = FieldExit::Next;
  MouseEvent lastClick_;
};

}  // namespace plattero::toolkit
