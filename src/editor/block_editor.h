// BlockEditor: the editor of the card form's multi-line fields (blocks).
//
// It runs the toolkit's multi-line editor core on a copy of a block's lines
// and adds, through the core's key and redraw hooks, this program's own
// commands: the help boxes (F1), the date (Alt-D), centring (Alt-C),
// justifying (Alt-F), normalising (Alt-R), the rule line (Ctrl-_), and the
// rectangular block commands with the Ctrl-K prefix (begin, end, remove,
// delete, frame, save to and load from a block file). The block mark lives
// while one field is edited; the block file name ("BLOCK.TMP" at first)
// and the insert/overwrite mode (an InsertMode shared with the field input)
// last for the run. The card layer's module owns one BlockEditor; the
// Console and the InsertMode must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/line_commands.h"
#include "toolkit/field_input.h"
#include "toolkit/text_editor.h"

namespace plattero::shell {
struct AppContext;
}
namespace plattero::toolkit {
class Console;
}

namespace plattero::editor {

// The rectangle and colours of one block on the screen (absolute).
using BlockField = toolkit::EditorField;

// Key codes the key hook receives besides the keys themselves.
inline constexpr int kHookHelp = 255;  // F1
inline constexpr int kHookEnd = 0;     // editing ends

// The two help boxes: the editor commands and the block commands, each
// starting with its heading line and a blank line.
std::vector<std::string> editorHelpLines();
std::vector<std::string> blockHelpLines();

class BlockEditor {
 public:
  // The console and the mode must outlive the editor.
  BlockEditor(toolkit::Console& console, toolkit::InsertMode& mode);
  BlockEditor(const BlockEditor&) = delete;
  BlockEditor& operator=(const BlockEditor&) = delete;

  // Edits the lines of a block in its field until the user leaves it and
  // returns how it was left. `lines` holds the block's lines on entry and,
  // on return, each line at exactly the field width (typed text, then
  // blanks). Up on the first line and Down on the last leave towards the
  // previous and the next field; Enter on the last line, F10, Alt-X and
  // Ctrl-Enter go to the next; Escape ends the list. `options` say where
  // a click started the editing and which clicks elsewhere leave the block
  // (FieldExit::Click, the click in lastClick()).
  toolkit::FieldExit EditTextField(shell::AppContext& ctx, const BlockField& field,
                                   std::vector<std::string>& lines,
                                   const toolkit::EditorOptions& options = {});
  // The click that left the last EditTextField with FieldExit::Click.
  const toolkit::MouseEvent& lastClick() const { return core_.lastClick(); }

  // Draws the lines into the field without editing: each line from its
  // first character, cut to the width, the rest of the row blank.
  void showBlock(toolkit::Console& console, const BlockField& field,
                 const std::vector<std::string>& lines) const;

  // This program's commands, called by the editor core after its own
  // handling of every key that is no plain printable character: `code` is
  // the key code (extended keys 128 + scan code; kHookHelp for F1, kHookEnd
  // when editing ends), col and row the cursor (1-based). Works on the
  // state's lines and block; Ctrl-K reads its second key from the console.
  void EditorKeyHook(shell::AppContext& ctx, int code, int col, int row,
                     toolkit::EditorState& state);
  // Redraws the field from the state, with the marked block in colour 15.
  void EditorRedrawHook(toolkit::Console& console, toolkit::EditorState& state) const;

  // The block file name, kept for the run.
  const std::string& blockFileName() const { return blockFileName_; }
  toolkit::InsertMode& insertMode() { return mode_; }

 private:
  void saveBlock(shell::AppContext& ctx, const toolkit::EditorState& state);
  void loadBlock(shell::AppContext& ctx, toolkit::EditorState& state, int col, int row);
  void showHelp(shell::AppContext& ctx);

  toolkit::InsertMode& mode_;
  toolkit::TextEditor core_;                 // the editor core with our hooks
  std::string blockFileName_ = "BLOCK.TMP";  // at most 12 characters
};

}  // namespace plattero::editor
