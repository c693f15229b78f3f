// The block editor's commands as scenarios: keys through the editor core,
// prompts and message boxes of the shell, block files on disk.
#include "editor/block_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/test_app.h"
#include "toolkit/key.h"

namespace plattero::editor {
namespace {

namespace keys = toolkit::keys;
using toolkit::altLetter;
using toolkit::FieldExit;
using toolkit::Key;

// Binary mode keeps the CR LF pairs visible to the comparisons. A file that cannot be opened gives
// an empty string, the same as an empty file, so tests about absence ask std::filesystem::exists
// instead.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The base class is constructed first, so console and ctx.insertMode already exist when the editor
// member is built from them. One editor serves every edit() of a test, which is how state can
// carry from field to field.
struct EditorApp : shell::testing::TestApp {
  // A field like the left title-directory column, but of `width` x `lines`.
  BlockField field(int width = 35, int lines = 9) const {
    // The first text line lies at screen column 5, row 14, so field column c is screen column 5 +
    // c - 1. The redraw test relies on these numbers.
    return BlockField{5, 14, width, lines, toolkit::makeAttr(0, 7)};
  }
  // Runs on the keys queued beforehand and changes `lines` in place. The queue therefore has to
  // hold the whole scenario, including the Escape that leaves the field.
  FieldExit edit(std::vector<std::string>& lines, const BlockField& f) {
    return editor.EditTextField(ctx, f, lines);
  }
  // Queues the answer to one message box. It belongs at the point in the key sequence where the
  // box will appear, before edit() is called.
  void ok() {
    backend.key(keys::kEnter);
    backend.idle(1);
  }
  BlockEditor editor{console, ctx.insertMode};
};

// Lines come back padded to the field width; this drops the padding where only the text matters.
// Leading blanks stay, so a shifted text still fails.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(BlockEditor, LinesComeBackAtTheFieldWidth) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  app.backend.key(keys::kEscape);
  EXPECT_EQ(app.edit(lines, app.field(8, 3)), FieldExit::Escape);
  // One line went in, but the field has three: the missing ones are added as blanks.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "abc     ");
  EXPECT_EQ(lines[2], "        ");
}

TEST(BlockEditor, CentreJustifyNormaliseAndRuleLine) {
  EditorApp app;
  std::vector<std::string> lines = {"abc", "aaaa bbbb cccc", "  x   y", ""};
  app.backend.key(altLetter('C'));
  app.backend.key(keys::kDown);
  app.backend.key(altLetter('F'));
  app.backend.key(keys::kDown);
  app.backend.key(altLetter('R'));
  app.backend.key(keys::kDown);
  app.backend.key(Key::ch(31));
  app.backend.key(keys::kEscape);
  app.edit(lines, app.field(20, 4));
  // 20 - 3 leaves 17 blanks, and the odd one goes to the right: 8 before, 9 after.
  EXPECT_EQ(lines[0], std::string(8, ' ') + "abc" + std::string(9, ' '));
  // 12 letters in 20 columns leave 8 blanks, shared over two gaps as 4 each.
  EXPECT_EQ(lines[1], "aaaa    bbbb    cccc");
  EXPECT_EQ(trimmed(lines[2]), "x y");
  EXPECT_EQ(lines[3], std::string(20, '\xC4'));
}

TEST(BlockEditor, DateIsInsertedAtTheCursorInBothModes) {
  EditorApp app;
  app.platform.time.year = 1994;
  app.platform.time.month = 3;
  app.platform.time.day = 5;
  std::vector<std::string> lines = {"abXY"};
  app.backend.keys({keys::kRight, keys::kRight, altLetter('D'), keys::kEscape});
  app.edit(lines, app.field(20, 1));
  // The date takes the form dd.mm.yy. Insert mode is off here, yet "XY" moves right instead of
  // being overwritten.
  EXPECT_EQ(trimmed(lines[0]), "ab05.03.94XY");
}

TEST(BlockEditor, AFullLineRefusesTypingInInsertModeAndTheDate) {
  // The widths of the card form's blocks: artist block and title lists.
  for (const int width : {59, 35, 34}) {
    SCOPED_TRACE(width);
    EditorApp app;
    app.ctx.insertMode.insert = true;
    const std::string full(static_cast<std::size_t>(width), 'a');
    const std::string nearlyFull = std::string(static_cast<std::size_t>(width - 7), 'b');
    std::vector<std::string> lines = {full, nearlyFull, ""};
    app.backend.type("x");            // full line: beep
    app.backend.key(altLetter('D'));  // the date would push the line out
    app.backend.key(keys::kDown);
    app.backend.key(altLetter('D'));  // 7 blanks left, the date needs 8
    app.backend.key(keys::kDown);
    app.backend.key(keys::kEnd);
    // Moving width - 4 steps right leaves at most 4 cells up to the edge, for example columns 32
    // to 35 at width 35, so the 8 characters of the date cannot fit even though the line is blank.
    for (int i = 0; i < width - 4; ++i) app.backend.key(keys::kRight);
    app.backend.key(altLetter('D'));  // too close to the end: it would be cut
    app.backend.key(keys::kEscape);
    app.edit(lines, app.field(width, 3));
    // One beep for the refused "x" and one for each of the three refused dates.
    EXPECT_EQ(app.backend.beeps, 4);
    EXPECT_EQ(lines[0], full);
    EXPECT_EQ(lines[1], nearlyFull + std::string(7, ' '));
    EXPECT_EQ(trimmed(lines[2]), "");
  }
}

TEST(BlockEditor, BlockSavedAndLoadedThroughTheirPrompts) {
  EditorApp app;
  std::vector<std::string> lines = {"abcdefg", "hijklmn", "opqrstu", "vwxyz12", ""};
  // Block from column 3, row 2 to column 5, row 4, with Ctrl-K B / Ctrl-K K.
  app.backend.keys({keys::kDown, keys::kRight, keys::kRight, Key::ch(11), Key::ch('b')});
  // The letter after Ctrl-K works in either case: a small b set the start, a capital K sets the
  // end.
  app.backend.keys({keys::kDown, keys::kDown, keys::kRight, keys::kRight, Key::ch(11),
                    Key::ch('K')});
  app.backend.key(altLetter('S'));
  app.backend.key(keys::kEnter);  // "Block speichern" with BLOCK.TMP
  // Load it at column 1 of the last line: only that line changes.
  app.backend.keys({keys::kPgDn, keys::kHome, altLetter('L'), keys::kEnter, keys::kEscape});
  app.edit(lines, app.field(7, 5));
  // Columns 3 to 5 of rows 2 to 4: "hijklmn" gives "jkl", "opqrstu" gives "qrs", "vwxyz12" gives
  // "xyz". Each row ends with CR LF, the last one too.
  EXPECT_EQ(fileBytes("BLOCK.TMP"), "jkl\r\nqrs\r\nxyz\r\n");
  // The file has three rows, but only one field line remains from the cursor down, so the other
  // two rows are dropped.
  EXPECT_EQ(lines[4], "jkl    ");
  EXPECT_EQ(lines[3], "vwxyz12");
  EXPECT_EQ(app.editor.blockFileName(), "BLOCK.TMP");
}

TEST(BlockEditor, ABlockFileNameOfTwelveCharactersIsUsedWhole) {
  EditorApp app;
  std::vector<std::string> lines = {"abc", ""};
  app.backend.keys({altLetter('B'), keys::kRight, keys::kRight, altLetter('E'), altLetter('S')});
  app.backend.type("SAMMLUNG.BLK");  // 12 characters over "BLOCK.TMP"
  app.backend.key(keys::kEnter);
  app.backend.keys({keys::kDown, keys::kHome, altLetter('L'), keys::kEnter, keys::kEscape});
  app.edit(lines, app.field(10, 2));
  EXPECT_EQ(app.editor.blockFileName(), "SAMMLUNG.BLK");
  EXPECT_EQ(fileBytes("SAMMLUNG.BLK"), "abc\r\n");
  // This would be the name cut to 11 characters. The load below it would still succeed with a name
  // cut the same way twice, so the name on disk is checked as well.
  EXPECT_FALSE(std::filesystem::exists("SAMMLUNG.BL"));
  EXPECT_EQ(lines[1], "abc       ");  // loaded from the same file
}

TEST(BlockEditor, EscapeInTheSavePromptKeepsTheName) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  // Alt-B marks a block even without Alt-E, so Alt-S does reach its prompt here.
  app.backend.keys({altLetter('B'), altLetter('S')});
  app.backend.type("OTHER");
  app.backend.key(keys::kEscape);  // the prompt: nothing saved, name kept
  app.backend.key(keys::kEscape);  // the field
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(app.editor.blockFileName(), "BLOCK.TMP");
  EXPECT_FALSE(std::filesystem::exists("BLOCK.TMP"));
  EXPECT_FALSE(std::filesystem::exists("OTHERTMP"));
}

TEST(BlockEditor, EscapeInTheLoadPromptStillReportsAMissingFileAndLoadsNothing) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  app.backend.key(altLetter('L'));
  app.backend.key(keys::kEscape);  // the prompt, BLOCK.TMP missing
  app.ok();                        // "Block nicht gefunden"
  app.backend.key(keys::kEscape);  // the field
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Block nicht gefunden");
  // An empty script shows that the prompt, the message box and the field each took their key; a
  // box that failed to appear would leave one over.
  EXPECT_TRUE(app.backend.scriptEmpty());

  // With the file present, Escape loads nothing and keeps the name.
  std::ofstream("BLOCK.TMP", std::ios::binary) << "XY\r\n";
  app.backend.key(altLetter('L'));
  app.backend.type("OTHER");
  // One Escape for the prompt and one for the field. No ok() is queued, because with the file
  // present no box may appear.
  app.backend.keys({keys::kEscape, keys::kEscape});
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(lines[0], "abc       ");
  EXPECT_EQ(app.editor.blockFileName(), "BLOCK.TMP");
  EXPECT_TRUE(app.backend.scriptEmpty());
}

TEST(BlockEditor, NameOfTheLastPromptIsKeptForTheRun) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  app.backend.keys({altLetter('B'), altLetter('S')});
  app.backend.type("A.TXT");
  app.backend.keys({keys::kDel, keys::kDel, keys::kDel, keys::kDel});  // "A.TXT.TMP" -> "A.TXT"
  app.backend.keys({keys::kEnter, keys::kEscape});
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(trimmed(app.editor.blockFileName()), "A.TXT");
  // With Alt-B alone the block is the single cell under the cursor, hence "a" and not "abc".
  EXPECT_EQ(fileBytes("A.TXT"), "a\r\n");

  // A later field: the prompt offers the name again; a missing file is
  // reported.
  std::filesystem::remove("A.TXT");
  app.backend.keys({altLetter('L'), keys::kEnter});
  app.ok();  // "Block nicht gefunden"
  app.backend.key(keys::kEscape);
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Block nicht gefunden");
}

TEST(BlockEditor, SaveThatCannotCreateTheFileIsReported) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  app.backend.keys({altLetter('B'), altLetter('S')});
  // At 11 characters this covers the whole offered "BLOCK.TMP", so nothing of the old name remains
  // behind it. The directories do not exist, which makes creating the file fail.
  app.backend.type("NO/SUCH/DIR");
  app.backend.key(keys::kEnter);
  app.ok();
  app.backend.key(keys::kEscape);
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(app.ctx.dialogs.messageBox.line(0), "Block nicht gespeichert");
}

TEST(BlockEditor, SaveWithoutABlockDoesNothing) {
  EditorApp app;
  std::vector<std::string> lines = {"abc"};
  // Save, Ctrl-K Y (delete) and Ctrl-K U (frame) all need a block. None is marked, so the text
  // must stay and no prompt may take the Escape meant for the field.
  app.backend.keys({altLetter('S'), Key::ch(11), Key::ch('Y'), Key::ch(11), Key::ch('U'),
                    keys::kEscape});
  app.edit(lines, app.field(10, 1));
  EXPECT_EQ(lines[0], "abc       ");
  EXPECT_FALSE(std::filesystem::exists("BLOCK.TMP"));
}

TEST(BlockEditor, BlockDeleteAndFrameThroughCtrlK) {
  EditorApp app;
  std::vector<std::string> lines = {"abcdef", "ghijkl", "mnopqr"};
  app.backend.keys({altLetter('B'), keys::kDown, keys::kDown, keys::kRight, keys::kRight,
                    keys::kRight, altLetter('E'), Key::ch(11), Key::ch(21)});  // ^K ^U: frame
  app.backend.key(keys::kEscape);
  app.edit(lines, app.field(6, 3));
  // The frame overwrites the block's own border cells, columns 1 to 4 here, and keeps the inside
  // ("hi"). The literal is split because "e" and "f" are hex digits and would otherwise be read as
  // part of \xBF.
  EXPECT_EQ(lines[0], "\xDA\xC4\xC4\xBF" "ef");
  EXPECT_EQ(lines[1], "\xB3hi\xB3kl");
  EXPECT_EQ(lines[2], "\xC0\xC4\xC4\xD9qr");

  std::vector<std::string> other = {"abcdef", "ghijkl"};
  app.backend.keys({keys::kRight, altLetter('B'), keys::kDown, keys::kRight, altLetter('E'),
                    Key::ch(11), Key::ch('y'), keys::kEscape});
  app.edit(other, app.field(6, 2));
  // Deleting columns 2 and 3 blanks them; the text to the right does not move up.
  EXPECT_EQ(other[0], "a  def");
  EXPECT_EQ(other[1], "g  jkl");
}

TEST(BlockEditor, RedrawHighlightsTheBlockInsideTheField) {
  EditorApp app;
  toolkit::EditorState state = toolkit::makeEditorState(app.field(6, 3), {"abcdef", "ghijkl"});
  // Columns 5 to 9 of rows 2 to 3, while the field is 6 wide: only columns 5 and 6 may be
  // highlighted.
  state.block = toolkit::EditorBlock{5, 9, 2, 3};  // reaches beyond the width
  app.editor.EditorRedrawHook(app.console, state);
  const auto& screen = app.console.screen();
  EXPECT_EQ(app.text(5, 15, 6), "ghijkl");
  // Field column 4, just left of the block, keeps the field colour; the next cell is the first
  // highlighted one.
  EXPECT_EQ(screen.at(5 + 3, 15).attr, 0x70);
  EXPECT_EQ(screen.at(5 + 4, 15).attr, 15);
  EXPECT_EQ(screen.at(5 + 5, 16).attr, 15);
  EXPECT_EQ(screen.at(5 + 6, 15).attr, 7);  // outside the field: untouched
  // Column 5 again, but in row 1, above the block.
  EXPECT_EQ(screen.at(5 + 4, 14).attr, 0x70);
}

TEST(BlockEditor, HelpShowsTheTwoBoxes) {
  EditorApp app;
  std::vector<std::string> lines = {""};
  app.backend.key(keys::kF1);
  app.ok();
  app.ok();
  app.backend.key(keys::kEscape);
  app.edit(lines, app.field(10, 1));
  // The message box keeps its last contents after closing, so these lines belong to the second
  // box, the one with the block commands.
  const auto& box = app.ctx.dialogs.messageBox;
  EXPECT_EQ(box.line(0), "- Blockbefehle -");
  EXPECT_EQ(box.line(1), " ");
  EXPECT_EQ(box.line(2), "Alt-D : Datum einf\x81gen       ");
  EXPECT_EQ(box.line(17), "^KU   : Block umrahmen       ");
  const auto help = editorHelpLines();
  ASSERT_EQ(help.size(), 16u);
  EXPECT_EQ(help[2], "\x10\x11\x1E\x1F   : Cursor bewegen                   ");
  EXPECT_EQ(help[8], "\x1B (BS) : Zeichen links vom Cursor l\x94schen ");
  // From the third line on, all entries must be equally long. Sizes count bytes, and in code page
  // 437 an umlaut is one byte.
  for (std::size_t i = 2; i < help.size(); ++i) EXPECT_EQ(help[i].size(), 42u) << i;
  EXPECT_EQ(blockHelpLines().size(), 18u);
}

TEST(BlockEditor, InsertModeCarriesFromFieldToField) {
  EditorApp app;
  std::vector<std::string> first = {"abc"};
  app.backend.keys({keys::kIns, keys::kEscape});
  app.edit(first, app.field(10, 1));
  EXPECT_TRUE(app.ctx.insertMode.insert);
  std::vector<std::string> second = {"abc"};
  app.backend.type("X");
  app.backend.key(keys::kEscape);
  app.edit(second, app.field(10, 1));
  // No Ins key is sent in the second field: the mode left on in ctx.insertMode makes "X" push
  // "abc" right. In overwrite mode the result would begin with "Xbc".
  EXPECT_EQ(second[0], "Xabc      ");
}

}  // namespace
}  // namespace plattero::editor
