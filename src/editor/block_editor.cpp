/*
 * Runs the toolkit's editor core on the lines of one card block and turns special keys into
 * changes of the text or of a marked rectangle. EditTextField installs two hooks for the length of
 * one edit. The key hook copies the mark out of the editor state, applies a line or block command,
 * and copies the mark back; the redraw hook then shows lines and mark from that same state. Saving
 * and loading share the file name kept in the object, so a block saved from one field can be
 * loaded into another.
 */
#include "editor/block_editor.h"

#include <algorithm>

#include "shell/app_context.h"
#include "toolkit/console.h"

namespace plattero::editor {

namespace {

using toolkit::EditorState;

// Key codes of the commands (extended keys: 128 + scan code).
constexpr int kAltD = 160;
constexpr int kAltC = 174;
constexpr int kAltF = 161;
constexpr int kAltR = 147;
constexpr int kAltB = 176;
constexpr int kAltE = 146;
constexpr int kAltH = 163;
constexpr int kAltS = 159;
constexpr int kAltL = 166;
constexpr int kCtrlK = 11;
constexpr int kRuleKey = 31;  // Ctrl with the hyphen/underscore key
// Commands reached only through Ctrl-K (codes of our own, no key has them).
constexpr int kBlockDelete = 1000;
constexpr int kBlockFrame = 1001;

constexpr std::uint8_t kBlockAttr = 15;
constexpr const char* kBlockFileMask = "AXXXXXXXXXXX";
// Twelve characters, one for each position of the mask above; the typed name is cut to this length
// before it is kept.
constexpr std::size_t kBlockFileNameLength = 12;

// The bytes are code page 437. Literals are split after \x84 and \x9A because a hex escape
// swallows the hex digits that follow it: the c of "chste" and the b of "berschreibemodus" would
// otherwise become part of the number.
const char* const kEditorHelp[] = {
    "- Editorbefehle -",
    " ",
    "\x10\x11\x1E\x1F   : Cursor bewegen                   ",
    "PgUp   : Cursor in 1. Zeile               ",
    "PgDown : Cursor in unterste Zeile         ",
    "Tab    : Cursor auf n\x84" "chste 10er Pos.     ",
    "Insert : Einf\x81ge-/\x9A" "berschreibemodus umsch.",
    "Delete : Zeichen unter dem Cursor l\x94schen ",
    "\x1B (BS) : Zeichen links vom Cursor l\x94schen ",
    "End    : Cursor an Zeilenende             ",
    "Home   : Cursor an Zeilenanfang           ",
    "Ctrl \x11 : Wort links                       ",
    "Ctrl \x10 : Wort rechts                      ",
    "Ctrl-N : Zeile einf\x81gen                   ",
    "Ctrl-Y : Zeile l\x94schen                    ",
    "Ctrl-T : Wort l\x94schen                     ",
};

const char* const kBlockHelp[] = {
    "- Blockbefehle -",
    " ",
    "Alt-D : Datum einf\x81gen       ",
    "Alt-C : Zeile zentrieren     ",
    "Alt-F : Zeile formatieren    ",
    "Alt-R : Zeile reformatieren  ",
    "Alt-B : Blockbeginn markieren",
    "        (auch Ctrl-K B)      ",
    "Alt-E : Blockende markieren  ",
    "        (auch Ctrl-K K)      ",
    "Alt-H : Block aufheben       ",
    "        (auch Ctrl-K H)      ",
    "Alt-S : Block speichern      ",
    "        (auch Ctrl-K W)      ",
    "Alt-L : Block lesen/laden    ",
    "        (auch Ctrl-K R)      ",
    "^KY   : Block l\x94schen        ",
    "^KU   : Block umrahmen       ",
};

// Both conversions fill the members by position, left, right, top, bottom. If one of the two types
// changed its member order, the code would still compile and mix up edges.
Block toBlock(const toolkit::EditorBlock& b) { return Block{b.left, b.right, b.top, b.bottom}; }
toolkit::EditorBlock fromBlock(const Block& b) {
  return toolkit::EditorBlock{b.left, b.right, b.top, b.bottom};
}

// The command a key after Ctrl-K stands for, or 0.
int prefixedCommand(toolkit::Key key) {
  if (key.extended) return 0;
  int c = key.code;
  // Folds small letters so that the switch needs just the capital; the control codes below 32 pass
  // through unchanged.
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  switch (c) {
    // Besides the letter, its control code (the letter's place in the alphabet) is accepted, so
    // Ctrl may stay down for the second key: Ctrl-K Ctrl-B arrives as 2 and marks the block begin
    // like Ctrl-K B.
    case 'B': case 2: return kAltB;
    case 'K': case 11: return kAltE;
    case 'H': case 8: return kAltH;
    case 'W': case 23: return kAltS;
    case 'R': case 18: return kAltL;
    case 'Y': case 25: return kBlockDelete;
    case 'U': case 21: return kBlockFrame;
    default: return 0;
  }
}

// A typed file name without the blanks around it.
std::string trimmedName(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Trailing blanks are gone by now, so npos means the name is empty, and substr(npos) would
  // throw. The empty string returned instead makes the block file functions report failure.
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : name.substr(first);
}

void showLines(shell::MessageBox& box, const char* const* lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) box.setLine(static_cast<int>(i), lines[i]);
  box.showWithOk();
}

}  // namespace

std::vector<std::string> editorHelpLines() {
  return {std::begin(kEditorHelp), std::end(kEditorHelp)};
}
std::vector<std::string> blockHelpLines() { return {std::begin(kBlockHelp), std::end(kBlockHelp)}; }

BlockEditor::BlockEditor(toolkit::Console& console, toolkit::InsertMode& mode)
    : mode_(mode), core_(console, mode) {
  // The card form's blocks: leave upwards from the first line, downwards
  // from the last, Enter in the last line goes on; no word wrap.
  core_.settings().leaveOnUpInFirstLine = true;
  // Together with the setting for Up, this lets the arrow keys walk through the card's fields
  // without a separate key for leaving a block.
  core_.settings().leaveOnDownInLastLine = true;
  core_.settings().enterInLastLineLeaves = true;
}

toolkit::FieldExit BlockEditor::EditTextField(shell::AppContext& ctx, const BlockField& field,
                                              std::vector<std::string>& lines,
                                              const toolkit::EditorOptions& options) {
  // The hooks hold ctx by reference, which is valid just for this call. That is why both are
  // cleared right after the edit; a hook left in place would refer to a context that may be gone.
  core_.setKeyHook([this, &ctx](int code, int col, int row, EditorState& state) {
    EditorKeyHook(ctx, code, col, row, state);
  });
  core_.setRedrawHook([this, &ctx](EditorState& state) { EditorRedrawHook(ctx.console, state); });
  const toolkit::FieldExit exit = core_.edit(lines, field, options);
  core_.setKeyHook({});
  core_.setRedrawHook({});
  // During editing the redraw hook pads lines to the buffer length; here they are cut back, or
  // filled up, to the field width that callers expect.
  for (std::string& line : lines) line.resize(static_cast<std::size_t>(field.width), ' ');
  return exit;
}

void BlockEditor::showBlock(toolkit::Console& console, const BlockField& field,
                            const std::vector<std::string>& lines) const {
  for (int r = 0; r < field.lines; ++r) {
    // A field row for which there is no line is written too, as blanks, so that nothing drawn
    // there earlier remains visible.
    std::string text = static_cast<std::size_t>(r) < lines.size() ? lines[static_cast<std::size_t>(r)]
                                                                  : std::string();
    text.resize(static_cast<std::size_t>(field.width), ' ');
    console.writeAbs(field.left, field.top + r, text, field.attr);
  }
}

void BlockEditor::EditorRedrawHook(toolkit::Console& console, EditorState& state) const {
  const BlockField& field = state.field;
  // Padding comes before drawing: a line that has become shorter must still paint blanks over its
  // former tail.
  for (std::string& line : state.lines) line = padLine(line);
  for (int r = 0; r < field.lines && r < static_cast<int>(state.lines.size()); ++r)
    console.writeAbs(field.left, field.top + r,
                     std::string_view(state.lines[static_cast<std::size_t>(r)])
                         .substr(0, static_cast<std::size_t>(field.width)),
                     field.attr);
  const toolkit::EditorBlock& b = state.block;
  if (!b.marked()) return;
  // The mark is clipped to the field, so cells outside it keep their colour. Text is drawn first,
  // then the cell is read back and just its attribute replaced. With the field at column 10,
  // marked column 3 is screen column 12.
  for (int row = std::max(b.top, 1); row <= std::min(b.bottom, field.lines); ++row) {
    for (int col = std::max(b.left, 1); col <= std::min(b.right, field.width); ++col) {
      const int x = field.left + col - 1;
      const int y = field.top + row - 1;
      toolkit::Cell cell = console.screen().at(x, y);
      cell.attr = kBlockAttr;
      console.screen().put(x, y, cell);
    }
  }
}

void BlockEditor::EditorKeyHook(shell::AppContext& ctx, int code, int col, int row,
                                EditorState& state) {
  const int width = state.field.width;
  // The second key is read here, inside the hook, and replaces the code, so the switch below
  // serves the Alt key and its Ctrl-K form with the same case.
  if (code == kCtrlK) code = prefixedCommand(ctx.console.readKey());
  // Commands change this copy of the mark; it reaches the editor state at the end of the method.
  Block block = toBlock(state.block);
  // Taken for each key, even where the command ignores the line, so row must be from 1 to the
  // number of lines. The reference stays valid because the commands change lines in place and do
  // not resize the vector.
  std::string& line = state.lines[static_cast<std::size_t>(row - 1)];
  switch (code) {
    case kHookEnd: block = Block{}; break;
    case kHookHelp: showHelp(ctx); break;
    case kAltD: {
      // Refused with a beep, like a typed character, when the date or the
      // text it pushes right would not fit in the field.
      const std::string date = dateText(ctx.platform.now());
      // The date has eight characters. In a field 35 wide it fits from column 28 (27 + 8 = 35) but
      // not from column 29, and the last eight columns must be blank.
      if (roomToInsert(line, col, static_cast<int>(date.size()), width)) line = insertAt(line, col, date);
      else ctx.console.beep();
      break;
    }
    case kAltC: line = centreLine(line, width); break;
    case kAltF: line = justifyLine(line, width); break;
    case kAltR: line = normaliseLine(line, width); break;
    case kRuleKey: line = ruleLine(width); break;
    case kAltB: blockBegin(block, col, row); break;
    case kAltE: blockEnd(block, col, row); break;
    case kAltH: block = Block{}; break;
    // Blanks the rectangle but leaves the mark, so the same block can be framed or saved next.
    case kBlockDelete: deleteBlock(state.lines, block); break;
    case kBlockFrame: frameBlock(state.lines, block); break;
    case kAltS:
      // Tested before saving so that no file name is asked for when nothing is marked.
      if (block.marked()) saveBlock(ctx, state);
      break;
    case kAltL: loadBlock(ctx, state, col, row); break;
    default: break;
  }
  state.block = fromBlock(block);
}

void BlockEditor::saveBlock(shell::AppContext& ctx, const EditorState& state) {
  shell::InputBox& input = ctx.dialogs.inputBox;
  const std::string typed = input.ask("Block speichern", kBlockFileMask, blockFileName_);
  // Left before the name is stored, so Escape keeps the former name as the next suggestion.
  if (input.escaped()) return;
  blockFileName_ = typed.substr(0, std::min(typed.size(), kBlockFileNameLength));
  const Block block = toBlock(state.block);
  // Blanks around the name are removed just for the file access. A regular file of that name is
  // replaced without a question.
  if (!writeBlockFile(trimmedName(blockFileName_), blockLines(state.lines, block)))
    ctx.dialogs.messageBox.showWithOk("Block nicht gespeichert");
}

void BlockEditor::loadBlock(shell::AppContext& ctx, EditorState& state, int col, int row) {
  shell::InputBox& input = ctx.dialogs.inputBox;
  const std::string typed = input.ask("Block laden", kBlockFileMask, blockFileName_);
  // Escape keeps the name; a missing file is still reported before the
  // command ends.
  const bool escaped = input.escaped();
  if (!escaped) blockFileName_ = typed.substr(0, std::min(typed.size(), kBlockFileNameLength));
  const auto lines = readBlockFile(trimmedName(blockFileName_));
  // An unreadable or too large file arrives here as well, since readBlockFile gives the same empty
  // answer for each failure.
  if (!lines) {
    ctx.dialogs.messageBox.showWithOk("Block nicht gefunden");
    return;
  }
  if (escaped) return;
  // Pastes over the text from the cursor on; what would pass the right or lower edge of the field
  // is dropped.
  pasteLines(state.lines, *lines, col, row, state.field.width, state.field.lines);
}

void BlockEditor::showHelp(shell::AppContext& ctx) {
  shell::MessageBox& box = ctx.dialogs.messageBox;
  showLines(box, kEditorHelp, std::size(kEditorHelp));
  showLines(box, kBlockHelp, std::size(kBlockHelp));
}

}  // namespace plattero::editor
